// Reading a SQLite catalogue's table Ficha into the card store, through the read-only VFS, and
// its other columns later, a card at a time. Runs on the reading thread; a RowReader on the
// thread of the statement that asks.
#include "db/file/SqliteSnapshot.h"

#include "db/EngineLimits.h"
#include "db/Errors.h"
#include "db/cards/CardSchema.h"
#include "db/cards/CardStore.h"
#include "db/cards/CardTable.h"
#include "db/file/ReadOnlyVfs.h"
#include "db/text/TextRules.h"
#include "db/util/Sqlite.h"

#include <QStringList>

#include <algorithm>
#include <new>

namespace db::sqlite {

namespace {

// What the handle's last failure means for the user.
orlaneva::Error engineError(sqlite3 *handle, const QString &path)
{
    const int extended = sqlite3_extended_errcode(handle);
    const int code = extended & 0xFF;
    const QString reason = errors::engineReason(extended, sqlite::message(handle));
    if (code == SQLITE_NOMEM)
        return limits::engineCeilingReached()
            ? errors::error(errors::tooLarge, path, limits::current().engineBytes >> 20)
            : errors::error(errors::outOfMemory, path);
    // Nothing but the watch on a reader's time interrupts it.
    if (code == SQLITE_INTERRUPT)
        return errors::error(errors::tooMuchWork, path, limits::current().readSeconds);
    if (code == SQLITE_CANTOPEN && sqlite3_system_errno(handle) != 0)
        return errors::cannotOpen(path, sqlite3_system_errno(handle));
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        return errors::error(errors::notCatalogue, path, reason);
    return errors::error(errors::cannotRead, path, reason);
}

} // namespace

sqlite::Handle newSnapshot(const QString &path)
{
    sqlite::Handle snapshot = sqlite::openMemory();
    if (!snapshot)
        throw errors::error(errors::outOfMemory, path);
    installTextRules(snapshot.get());
    // Sorting a large catalogue (an order no card order serves) spills past the page cache
    // into scratch files unless they too are kept in memory.
    run(snapshot.get(), "PRAGMA temp_store = MEMORY", path);
    return snapshot;
}

// Runs statements that return no rows while the snapshot is built.
void run(sqlite3 *handle, const char *sql, const QString &path)
{
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw engineError(handle, path);
}

namespace {

struct Column
{
    QString name;
    QString type;
    bool primaryKey = false;
};

// The columns of Ficha in the table's own order, its real name and whether it is a view.
// Reading the schema is the first read of the file's pages: a damaged or foreign file fails
// here.
QList<Column> columnsOf(sqlite3 *source, const QString &path, QString *tableName, bool *view)
{
    sqlite::Statement find
        = sqlite::prepare(source,
                          "SELECT name, type = 'view' FROM main.sqlite_schema WHERE type IN "
                          "('table','view') AND name = 'Ficha' COLLATE NOCASE");
    if (!find)
        throw engineError(source, path);
    const int rc = sqlite3_step(find.get());
    if (rc == SQLITE_DONE)
        throw errors::error(errors::noTableFicha, path);
    if (rc != SQLITE_ROW)
        throw engineError(source, path);
    *tableName = sqlite::columnText(find.get(), 0);
    *view = sqlite3_column_int(find.get(), 1) != 0;

    // Hidden columns (1) belong to virtual tables and are not part of the row; generated
    // ones (2, 3) are.
    sqlite::Statement info = sqlite::prepare(
        source, "SELECT name, type, pk FROM pragma_table_xinfo(?) WHERE hidden <> 1");
    if (!info)
        throw engineError(source, path);
    const QByteArray name = tableName->toUtf8();
    sqlite3_bind_text(info.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QList<Column> columns;
    int step;
    while ((step = sqlite3_step(info.get())) == SQLITE_ROW)
        columns.append({sqlite::columnText(info.get(), 0), sqlite::columnText(info.get(), 1),
                        sqlite3_column_int(info.get(), 2) != 0});
    if (step != SQLITE_DONE)
        throw engineError(source, path);
    return columns;
}

// A schema may name collations this program does not have; the copy only scans, so any
// consistent order will do.
int compareBytes(void *, int leftSize, const void *left, int rightSize, const void *right)
{
    const int common = std::min(leftSize, rightSize);
    const int c = common > 0 ? std::memcmp(left, right, std::size_t(common)) : 0;
    return c != 0 ? c : leftSize - rightSize;
}

// The catalogue as SQLite opens it through the read-only VFS, in session, its statements
// bounded (see EngineLimits.h) by deadline; both outlive it.
sqlite::Handle openSource(const QString &path, const QByteArray &encoded, const qint64 *deadline,
                          const vfs::Session &session)
{
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(
        encoded.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, session.vfsName());
    sqlite::Handle source(raw);
    if (!raw)
        throw errors::error(errors::outOfMemory, path);
    if (opened != SQLITE_OK)
        throw engineError(raw, path);
    limits::limitReader(raw, deadline);
    sqlite3_extended_result_codes(raw, 1);
    // A writer finishing its commit holds the file for a moment.
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_collation_needed(raw, nullptr, [](void *, sqlite3 *handle, int, const char *name) {
        sqlite3_create_collation(handle, name, SQLITE_UTF8, nullptr, compareBytes);
    });
    // Exclusive before the first read: a WAL index is then built in heap memory, not in a
    // -shm file.
    run(raw, "PRAGMA locking_mode = EXCLUSIVE", path);
    run(raw, "PRAGMA temp_store = MEMORY", path);
    return source;
}

// A connection of its own for each reader: locks are held only while one reads. The file
// is read as it was when the cards were copied, from the same session, while that holds;
// once the file has been written to, that state is gone and the row is read as it is now.
class SqliteRows : public RowSource
{
public:
    SqliteRows(QString path, QByteArray encoded, std::shared_ptr<vfs::Session> session)
        : m_path(std::move(path)), m_encoded(std::move(encoded)), m_session(std::move(session))
    { }

    // Set once the columns are known.
    QByteArray select;

    std::unique_ptr<RowReader> open(int *rc, std::string *message) override
    {
        return toldAsCode(rc, message, [&]() -> std::unique_ptr<RowReader> {
            return std::make_unique<Reader>(*this);
        });
    }

private:
    class Reader : public RowReader
    {
    public:
        explicit Reader(SqliteRows &rows) : m_rows(rows) { connect(rows.m_session); }

        sqlite3_stmt *find(std::int64_t rowId, int *rc, std::string *message) override
        {
            for (int attempt = 0;; ++attempt) {
                m_deadline = limits::deadlineFromNow();
                sqlite3_reset(m_select.get());
                sqlite3_bind_int64(m_select.get(), 1, rowId);
                const int step = sqlite3_step(m_select.get());
                if (step != SQLITE_ROW && step != SQLITE_DONE) {
                    *rc = kOwnMessage;
                    *message
                        = engineError(m_source.get(), m_rows.m_path).description().toStdString();
                    return nullptr;
                }
                if (m_session->unchanged() || attempt > 0)
                    return step == SQLITE_ROW ? m_select.get() : nullptr;
                // Written to while it was read: from here on, the file as it is.
                if (!toldAsCode(rc, message, [&] {
                        connect(nullptr);
                        return this;
                    }))
                    return nullptr;
            }
        }

    private:
        // Opens the file in session, or in a new one when that is null or the file has since
        // been written to.
        void connect(std::shared_ptr<vfs::Session> session)
        {
            m_select.reset();
            m_source.reset();
            if (!session || !session->unchanged())
                session = std::make_shared<vfs::Session>();
            m_session = std::move(session);
            m_deadline = limits::deadlineFromNow();
            m_source = openSource(m_rows.m_path, m_rows.m_encoded, &m_deadline, *m_session);
            m_select = sqlite::prepare(m_source.get(), m_rows.select);
            if (!m_select)
                throw engineError(m_source.get(), m_rows.m_path);
        }

        const SqliteRows &m_rows;
        std::shared_ptr<vfs::Session> m_session;
        qint64 m_deadline = 0; // of the statement running on m_source
        sqlite::Handle m_source;
        sqlite::Statement m_select;
    };

    QString m_path;
    QByteArray m_encoded;
    std::shared_ptr<vfs::Session> m_session;
};

// How a row of an ordinary table is named, if one of SQLite's names for its row id is not
// taken by a column; empty for a view or a WITHOUT ROWID table, whose rows have none. A view
// is told by the schema: SQLite gives it a row id column, always Null.
QString rowIdName(sqlite3 *source, const QString &table, bool view, const QList<Column> &columns)
{
    if (view)
        return {};
    for (const char *name : {"_rowid_", "rowid", "oid"}) {
        const bool taken = std::any_of(columns.begin(), columns.end(), [name](const Column &c) {
            return c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        });
        if (taken)
            continue;
        if (sqlite::prepare(source,
                            QStringLiteral("SELECT %1 FROM main.%2 LIMIT 0")
                                .arg(QLatin1String(name), quoted(table))
                                .toUtf8()))
            return QLatin1String(name);
        return {};
    }
    return {};
}

// Reads table Ficha into the snapshot as main.Ficha, every column in the Spanish collation.
// With rest, only what the searches read is copied; the rest of a row is read from the file
// when asked for, by its row id. Returns where the held texts lie (CardStore::heldTexts).
std::vector<std::span<const char>> copyFicha(sqlite3 *source, sqlite3 *snapshot,
                                             const QString &path, const QString &table,
                                             const QList<Column> &columns,
                                             std::shared_ptr<SqliteRows> rest, const QString &rowId,
                                             const qint64 *deadline)
{
    const auto keys = int(std::count_if(columns.begin(), columns.end(),
                                        [](const Column &c) { return c.primaryKey; }));
    QStringList names;
    QStringList others;
    QList<CardColumn> cardColumns;
    int rowIdColumn = -1;
    for (const Column &c : columns) {
        // An INTEGER PRIMARY KEY stays the row id.
        const bool isRowId = schema::isRowIdColumn(keys, c.primaryKey, c.type);
        if (isRowId)
            rowIdColumn = int(cardColumns.size());
        const bool held = !rest || isRowId || schema::isSearched(c.name);
        (held ? names : others).append(quoted(c.name));
        cardColumns.append({c.name, c.type, held});
    }
    if (others.isEmpty())
        rest.reset();
    if (rest) {
        // The held columns too: they tell whether the row is still the card they hold.
        rest->select = QStringLiteral("SELECT %1 FROM main.%2 WHERE %3 = ?")
                           .arg((others + names).join(u','), quoted(table), rowId)
                           .toUtf8();
        names.append(rowId);
    }
    sqlite::Statement select = sqlite::prepare(
        source,
        QStringLiteral("SELECT %1 FROM main.%2").arg(names.join(u','), quoted(table)).toUtf8());
    if (!select)
        throw engineError(source, path);
    int rc = SQLITE_OK;
    StatementRows rows(select.get());
    std::shared_ptr<CardStore> cards
        = readCards(rows, cardColumns, rowIdColumn, std::move(rest), deadline, path, &rc);
    if (!cards)
        throw engineError(source, path);
    std::vector<std::span<const char>> texts = cards->heldTexts();
    if (createCardTable(snapshot, std::move(cards)) != SQLITE_OK)
        throw engineError(snapshot, path);
    return texts;
}

} // namespace

// SQLite opens the file itself, through the read-only VFS, so that it sees the committed
// state as any reader would; table Ficha is then copied into the snapshot with every column
// in the Spanish collation, which holds for any file, whatever its own schema declares. Only
// the pages Ficha needs are read. *read is what the file was when SQLite opened it.
std::shared_ptr<sqlite3> readSnapshot(const QString &path, const QByteArray &encoded,
                                      struct stat *read,
                                      std::vector<std::span<const char>> *heldTexts)
{
    // Kept by the snapshot for reading the rest of its rows.
    auto session = std::make_shared<vfs::Session>();
    const qint64 deadline = limits::deadlineFromNow();
    sqlite::Handle source = openSource(path, encoded, &deadline, *session);
    sqlite3 *raw = source.get();
    run(raw, "BEGIN", path);

    QString table;
    bool view = false;
    const QList<Column> columns = columnsOf(raw, path, &table, &view);
    const QString rowId = rowIdName(raw, table, view, columns);
    std::shared_ptr<SqliteRows> rest;
    if (!rowId.isEmpty())
        rest = std::make_shared<SqliteRows>(path, encoded, session);

    sqlite::Handle snapshot = newSnapshot(path);
    sqlite3 *memory = snapshot.get();
    *heldTexts = copyFicha(raw, memory, path, table, columns, rest, rowId, &deadline);
    run(raw, "COMMIT", path);
    *read = {};
    if (session->database)
        *read = *session->database;
    source.reset();
    run(memory, "PRAGMA query_only = 1", path);
    return sqlite::share(std::move(snapshot));
}

} // namespace db::sqlite
