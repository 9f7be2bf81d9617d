// A Jet (Access) catalogue read into the card store: libmdb gives the rows, the store holds
// the columns the searches read and the card table module serves them to SQLite, as for a
// SQLite catalogue. The other columns of a card are read from the file when a statement asks
// for them. Runs on the thread that reads the catalogue (the read-ahead's, or the window's);
// the columns not held are read on the thread of the statement that asks.
#include "db/jet/JetSnapshot.h"

#include "db/EngineLimits.h"
#include "db/Errors.h"
#include "db/cards/CardSchema.h"
#include "db/cards/CardStore.h"
#include "db/cards/CardTable.h"
#include "db/file/SqliteSnapshot.h"
#include "db/jet/JetFile.h"
#include "db/util/Sqlite.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace db::jet {

namespace {

// Where a file is read: its header checked, then libmdb opens it. Throws orlaneva::Error.
std::unique_ptr<File> openFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw errors::cannotOpen(path, errno);
    const QByteArray head = file.read(4096);
    const qint64 fileSize = file.size();
    file.close();

    const std::optional<Header> header = parseHeader(head);
    if (!header)
        throw errors::error(errors::jetUnrecognised, path);
    // libmdb opens such a file as if it had none; the program always brings an empty one.
    if (header->passwordSet)
        throw errors::error(errors::jetPassword, path);
    // Access writes whole pages; the header page, a spare page and the catalogue come first.
    if (fileSize % header->pageSize != 0 || fileSize < 3 * header->pageSize)
        throw errors::error(errors::jetDamaged, path);
    return std::make_unique<File>(path, *header, fileSize);
}

// A statement that gives back its count parameters as its columns, on a scratch database of
// its own: the one door through which a Jet row's values reach the store, typed as SQLite
// types them.
struct ValuesStatement
{
    ValuesStatement() = default;
    explicit ValuesStatement(unsigned count) : scratch(sqlite::openMemory())
    {
        QByteArray sql = "SELECT ";
        for (unsigned i = 1; i <= count; ++i)
            sql += (i > 1 ? ",?" : "?") + QByteArray::number(i);
        if (count == 0)
            sql += "NULL";
        if (scratch)
            statement = sqlite::prepare(scratch.get(), sql);
        if (!statement)
            throw std::bad_alloc();
    }
    sqlite3_stmt *get() const { return statement.get(); }

    sqlite::Handle scratch;
    sqlite::Statement statement;
};

MdbColumn *columnAt(MdbTableDef *table, unsigned i)
{
    return static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
}

// The values of columns (by number) of a cracked row bound to the statement's first
// parameters, in that order.
void bindColumns(File &file, sqlite3_stmt *statement, MdbTableDef *table,
                 const std::vector<unsigned> &columns, const std::vector<MdbField> &fields)
{
    for (std::size_t k = 0; k < columns.size(); ++k)
        file.bindValue(statement, int(k) + 1, columnAt(table, columns[k]), fields[columns[k]]);
}

// A table's rows in the file's order, each the held columns, then, with places, where the
// row lies (for reading the rest of it later).
class TableRows final : public CardRows
{
public:
    TableRows(File &file, MdbTableDef *table, std::vector<unsigned> held, bool places)
        : m_file(file),
          m_table(table),
          m_held(std::move(held)),
          m_places(places),
          m_values(unsigned(m_held.size()) + (places ? 1 : 0))
    {
        mdb_rewind_table(table);
    }

    int step() override
    {
        qint64 place = 0;
        if (!m_file.nextRow(m_table, m_fields, &place))
            return SQLITE_DONE;
        ++m_read;
        sqlite3_reset(m_values.get());
        bindColumns(m_file, m_values.get(), m_table, m_held, m_fields);
        if (m_places)
            sqlite3_bind_int64(m_values.get(), int(m_held.size()) + 1, place);
        return sqlite3_step(m_values.get());
    }
    sqlite3_stmt *values() override { return m_values.get(); }
    quint64 read() const { return m_read; }

private:
    File &m_file;
    MdbTableDef *m_table;
    std::vector<unsigned> m_held;
    bool m_places;
    ValuesStatement m_values;
    std::vector<MdbField> m_fields;
    quint64 m_read = 0;
};

// The columns of a card not held, read from the file by where the row lies, the held columns
// read beside them telling a row that is no longer the card the store holds. The file opened
// for a reader is kept for the next one: a card's click then costs no new open.
class RestOfRows final : public RowSource
{
public:
    // columns: those not held, then the held ones, every column of the table.
    RestOfRows(QString path, QString table, std::vector<unsigned> columns)
        : m_path(std::move(path)), m_table(std::move(table)), m_columns(std::move(columns))
    { }

    std::unique_ptr<RowReader> open(int *rc, std::string *message) override
    {
        return toldAsCode(rc, message, [&]() -> std::unique_ptr<RowReader> {
            const CLocale cLocale;
            std::unique_ptr<Opened> opened;
            {
                const std::lock_guard lock(m_mutex);
                opened = std::move(m_spare);
            }
            return std::make_unique<Reader>(*this, opened ? std::move(opened) : openTable());
        });
    }

private:
    // The file opened, its table's definition, and the statement that gives a row's values.
    struct Opened
    {
        std::unique_ptr<File> file;
        ValuesStatement values;
        TablePtr table;
        std::vector<MdbField> fields;
    };

    std::unique_ptr<Opened> openTable() const
    {
        auto opened = std::make_unique<Opened>();
        opened->file = openFile(m_path);
        opened->values = ValuesStatement(unsigned(m_columns.size()));
        MdbCatalogEntry *entry = opened->file->userTable(m_table);
        if (!entry)
            throw errors::error(errors::noTableFicha, m_path);
        opened->table = opened->file->readDefinition(entry);
        // The table as it was read, or the rows are not the ones held.
        if (opened->table->num_cols != m_columns.size())
            throw errors::error(errors::jetDamaged, m_path);
        return opened;
    }

    class Reader final : public RowReader
    {
    public:
        Reader(RestOfRows &rows, std::unique_ptr<Opened> opened)
            : m_rows(rows), m_opened(std::move(opened))
        { }
        ~Reader() override
        {
            const std::lock_guard lock(m_rows.m_mutex);
            if (!m_rows.m_spare)
                m_rows.m_spare = std::move(m_opened);
        }
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

        sqlite3_stmt *find(std::int64_t rowId, int *rc, std::string *message) override
        {
            return toldAsCode(rc, message, [&]() -> sqlite3_stmt * {
                const CLocale cLocale;
                Opened &o = *m_opened;
                if (!o.file->crackAt(o.table.get(), rowId, o.fields))
                    return nullptr;
                sqlite3_reset(o.values.get());
                bindColumns(*o.file, o.values.get(), o.table.get(), m_rows.m_columns, o.fields);
                if (sqlite3_step(o.values.get()) != SQLITE_ROW)
                    throw std::bad_alloc(); // stepping a statement of parameters only
                return o.values.get();
            });
        }

    private:
        RestOfRows &m_rows;
        std::unique_ptr<Opened> m_opened;
    };

    QString m_path;
    QString m_table;
    std::vector<unsigned> m_columns;
    std::mutex m_mutex; // statements on several threads may read cards at once
    std::unique_ptr<Opened> m_spare;
};

// Reads a table into a store declared as main.name of snapshot. With rest, only the columns the
// searches read are held, the others read from the file when asked for. Returns where the held
// texts lie (CardStore::heldTexts); nothing for a table without columns, which SQLite cannot
// declare and which would hold nothing to read.
std::optional<std::vector<std::span<const char>>>
readTable(File &file, MdbCatalogEntry *entry, sqlite3 *snapshot, const QString &name, bool rest)
{
    TablePtr table = file.readDefinition(entry);
    QList<CardColumn> columns;
    std::vector<unsigned> held;
    std::vector<unsigned> others;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const MdbColumn *column = columnAt(table.get(), i);
        const QString columnName = QString::fromUtf8(column->name);
        const bool isHeld = !rest || schema::isSearched(columnName);
        (isHeld ? held : others).push_back(i);
        columns.append({columnName, File::declaredType(column->col_type), isHeld});
    }
    if (columns.isEmpty())
        return std::nullopt;
    std::shared_ptr<RowSource> source;
    if (!others.empty()) {
        others.insert(others.end(), held.begin(), held.end());
        source = std::make_shared<RestOfRows>(file.path(), QString::fromUtf8(entry->object_name),
                                              std::move(others));
    }
    TableRows rows(file, table.get(), held, source != nullptr);
    int rc = SQLITE_OK;
    const qint64 deadline = limits::deadlineFromNow();
    std::shared_ptr<CardStore> cards
        = readCards(rows, columns, -1, std::move(source), &deadline, file.path(), &rc);
    if (!cards)
        throw std::bad_alloc(); // the values statement fails only for want of memory
    // libmdb passes over a row or a page it cannot read with a warning on standard error and
    // goes on: the table definition's own count of rows is what tells a table read whole.
    if (rows.read() != table->num_rows)
        throw errors::error(errors::jetIncomplete, file.path(), name, qint64(rows.read()),
                            qint64(table->num_rows));
    std::vector<std::span<const char>> texts = cards->heldTexts();
    if (createCardTable(snapshot, std::move(cards), name) != SQLITE_OK)
        throw errors::error(errors::jetEngine, file.path(), sqlite::message(snapshot));
    return texts;
}

} // namespace

std::shared_ptr<sqlite3> readSnapshot(const QString &nativePath,
                                      std::vector<std::span<const char>> *heldTexts)
{
    const CLocale cLocale;
    std::unique_ptr<File> file = openFile(nativePath);
    // The same check as for a SQLite catalogue, at the open rather than at the first search.
    MdbCatalogEntry *cards = file->userTable(QLatin1String(schema::kCards));
    if (!cards)
        throw errors::error(errors::noTableFicha, nativePath);
    sqlite::Handle snapshot = sqlite::newSnapshot(nativePath);
    auto texts = readTable(*file, cards, snapshot.get(), QLatin1String(schema::kCards), true);
    if (!texts)
        throw errors::error(errors::noTableFicha, nativePath);
    *heldTexts = std::move(*texts);
    sqlite::run(snapshot.get(), "PRAGMA query_only = 1", nativePath);
    return sqlite::share(std::move(snapshot));
}

std::shared_ptr<sqlite3> readSnapshot(const QString &nativePath)
{
    const CLocale cLocale;
    std::unique_ptr<File> file = openFile(nativePath);
    sqlite::Handle snapshot = sqlite::newSnapshot(nativePath);
    for (MdbCatalogEntry *entry : file->userTables()) {
        const QString name = QString::fromUtf8(entry->object_name);
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue; // a name SQLite keeps for itself; no catalogue table is called so
        readTable(*file, entry, snapshot.get(), name, false);
    }
    return sqlite::share(std::move(snapshot));
}

} // namespace db::jet
