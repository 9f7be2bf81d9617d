#include "db/JetSnapshot.h"
#include "db/JetSnapshotReader.h"

#include "db/Errors.h"
#include "db/JetHeader.h"
#include "db/Sqlite.h"
#include "db/TextRules.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sqlite3.h>

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace db::jet {

using sqlite::quoted;

[[noreturn]] void failDamaged(const QString &path)
{
    throw errors::jetDamaged(path);
}

namespace {

// libmdb turns names and Jet 3 text into the charset named by MDBICONV when a file is opened,
// and Jet 3 text is read in the code page named by MDB_JET3_CHARSET when set. The catalogue
// needs UTF-8 and the file's own code page whatever the environment says.
class CharsetPin
{
public:
    CharsetPin() : m_iconv(save("MDBICONV")), m_jet3(save("MDB_JET3_CHARSET"))
    {
        if (m_iconv)
            qputenv("MDBICONV", "UTF-8");
        if (m_jet3)
            qunsetenv("MDB_JET3_CHARSET");
    }
    ~CharsetPin()
    {
        if (m_iconv)
            qputenv("MDBICONV", *m_iconv);
        if (m_jet3)
            qputenv("MDB_JET3_CHARSET", *m_jet3);
    }
    CharsetPin(const CharsetPin &) = delete;
    CharsetPin &operator=(const CharsetPin &) = delete;

private:
    static std::optional<QByteArray> save(const char *name)
    {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qgetenv(name);
    }
    std::optional<QByteArray> m_iconv;
    std::optional<QByteArray> m_jet3;
};

// libmdb formats some values with printf; the C locale keeps them readable whatever the
// process locale is. uselocale() is per thread, so nothing else in the program notices.
class CLocale
{
public:
    CLocale() : m_c(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
    {
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CLocale()
    {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    CLocale(const CLocale &) = delete;
    CLocale &operator=(const CLocale &) = delete;

private:
    locale_t m_c;
    locale_t m_previous = locale_t(nullptr);
};

} // namespace

void SnapshotReader::failEngine()
{
    if ((sqlite3_errcode(m_db.get()) & 0xFF) == SQLITE_NOMEM)
        throw errors::outOfMemory(m_path);
    throw errors::jetEngine(
        m_path,
        errors::engineReason(sqlite3_extended_errcode(m_db.get()), sqlite::message(m_db.get())));
}

void SnapshotReader::exec(const char *sql)
{
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        failEngine();
}

void SnapshotReader::openMemoryDatabase()
{
    sqlite3 *handle = nullptr;
    const int rc
        = sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_db = sqlite::share(sqlite::Handle(handle));
    if (rc != SQLITE_OK)
        failEngine();
    installTextRules(handle);
    // Large pages: a third fewer allocations while a big catalogue is copied in. Sorting it
    // (its index, an order no index serves) keeps its scratch in memory, never in a file.
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=65536; "
         "PRAGMA temp_store=MEMORY;");
}

// libmdb follows page numbers without looking at the file's size: a cut-short file would make
// it read zeros or stop early without a word. Every page a table needs is checked first.
void SnapshotReader::checkDefinitionPages(unsigned long page)
{
    MdbHandle *mdb = m_mdb.get();
    for (quint64 hops = 0;; ++hops) {
        if (!pageExists(page) || hops > m_pageCount || !mdb_read_pg(mdb, page)
            || mdb->pg_buf[0] != MDB_PAGE_TABLE)
            failDamaged(m_path);
        if (hops == 0) {
            const quint32 used = mdb_get_int32(mdb->pg_buf, mdb->fmt->tab_usage_map_offset);
            const quint32 free = mdb_get_int32(mdb->pg_buf, mdb->fmt->tab_free_map_offset);
            if (!pageExists(used >> 8) || !pageExists(free >> 8))
                failDamaged(m_path);
        }
        page = mdb_get_int32(mdb->pg_buf, 4);
        if (page == 0)
            return;
    }
}

TablePtr SnapshotReader::readDefinition(MdbCatalogEntry *entry)
{
    checkDefinitionPages(entry->table_pg);
    TablePtr table(mdb_read_table(entry));
    if (!table || table->num_cols > MDB_MAX_COLS || table->map_sz < 5 || !table->usage_map)
        failDamaged(m_path);

    const unsigned char *map = table->usage_map;
    const size_t mapSize = table->map_sz;
    if (map[0] == 1) {
        for (size_t at = 1; at + 4 <= mapSize; at += 4) {
            const quint32 mapPage = qFromLittleEndian<quint32>(map + at);
            if (mapPage && !pageExists(mapPage))
                failDamaged(m_path);
        }
    }
    if (map[0] == 0 || map[0] == 1) {
        guint32 page = 0;
        for (quint64 count = 0;; ++count) {
            const gint32 next = mdb_map_find_next(m_mdb.get(), table->usage_map, mapSize, page);
            if (next <= 0)
                break;
            if (!pageExists(static_cast<quint64>(next)) || count > m_pageCount)
                failDamaged(m_path);
            page = static_cast<guint32>(next);
        }
    }
    if (!mdb_read_columns(table.get()))
        failDamaged(m_path);
    return table;
}

void SnapshotReader::copyTable(MdbCatalogEntry *entry)
{
    const QString name = QString::fromUtf8(entry->object_name);
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return; // a name SQLite keeps for itself; no catalogue table is called so

    TablePtr table = readDefinition(entry);
    const auto columnAt = [&](unsigned i) {
        return static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
    };

    QString create = QLatin1String("CREATE TABLE ") + quoted(name) + QLatin1String(" (");
    QString insert = QLatin1String("INSERT INTO ") + quoted(name) + QLatin1String(" VALUES (");
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const MdbColumn *column = columnAt(i);
        if (i) {
            create += QLatin1String(", ");
            insert += QLatin1Char(',');
        }
        create += quoted(QString::fromUtf8(column->name)) + QLatin1Char(' ');
        switch (column->col_type) {
        case MDB_BOOL:
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_COMPLEX:
            create += QLatin1String("INTEGER");
            break;
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_MONEY:
        case MDB_NUMERIC:
            create += QLatin1String("REAL");
            break;
        case MDB_TEXT:
        case MDB_MEMO:
            create += QLatin1String("TEXT COLLATE ") + QLatin1String(kSpanishCollation);
            break;
        case MDB_DATETIME:
        case MDB_REPID:
            create += QLatin1String("TEXT");
            break;
        default:
            create += QLatin1String("BLOB");
            break;
        }
        insert += QLatin1Char('?');
    }
    create += QLatin1Char(')');
    insert += QLatin1Char(')');
    if (table->num_cols == 0)
        return; // SQLite has no table without columns, and it would hold nothing to read
    exec(create.toUtf8().constData());

    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(m_db.get(), insert.toUtf8().constData(), -1, &prepared, nullptr)
        != SQLITE_OK)
        failEngine();
    StatementPtr statement(prepared);

    MdbHandle *mdb = m_mdb.get();
    std::vector<MdbField> fields(table->num_cols);
    m_text.assign(table->num_cols, std::string());
    quint64 rows = 0;
    mdb_rewind_table(table.get());
    // mdb_fetch_row() leaves the row on the current page but tells Null and empty text apart
    // only through its bound buffers, where both are "": crack the row again for the mask.
    while (mdb_fetch_row(table.get())) {
        int start = 0;
        size_t size = 0;
        if (table->cur_row == 0 || mdb_find_row(mdb, int(table->cur_row - 1), &start, &size) != 0)
            failDamaged(m_path);
        start &= kOffsetMask;
        if (mdb_crack_row(table.get(), start, size, fields.data()) < 0)
            failDamaged(m_path);
        for (unsigned i = 0; i < table->num_cols; ++i)
            bindValue(statement.get(), int(i + 1), columnAt(fields[i].colnum), fields[i]);
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            failEngine();
        sqlite3_reset(statement.get());
        ++rows;
    }
    checkRowCount(table.get(), name, rows);
}

// libmdb passes over a row or a page it cannot read with a warning on standard error and goes
// on: the table definition's own count of rows is what tells a table read whole.
void SnapshotReader::checkRowCount(MdbTableDef *table, const QString &name, quint64 read)
{
    if (read != table->num_rows)
        throw errors::jetIncomplete(m_path, name, qint64(read), qint64(table->num_rows));
}

std::shared_ptr<sqlite3> SnapshotReader::read()
{
    openMemoryDatabase();

    const CharsetPin charset;
    const CLocale cLocale;
    errno = 0;
    m_mdb.reset(mdb_open(QFile::encodeName(m_path).constData(), MDB_NOFLAGS));
    if (!m_mdb) {
        // The system's reasons are told as such, not as damage to the file.
        const int error = errno;
        if (error == EMFILE || error == ENFILE || error == ENOMEM || error == EIO
            || error == EACCES)
            throw errors::cannotOpen(m_path, error);
        failDamaged(m_path);
    }

    // The catalogue itself is a table (MSysObjects, page 2): check it before libmdb walks it.
    MdbCatalogEntry catalogue{};
    catalogue.mdb = m_mdb.get();
    catalogue.object_type = MDB_TABLE;
    catalogue.table_pg = 2;
    std::strcpy(catalogue.object_name, "MSysObjects");
    {
        // Every object of the file, tables among them: one it cannot read would be missing.
        TablePtr objects = readDefinition(&catalogue);
        quint64 rows = 0;
        mdb_rewind_table(objects.get());
        while (mdb_fetch_row(objects.get()))
            ++rows;
        if (rows != objects->num_rows)
            failDamaged(m_path);
    }

    if (!mdb_read_catalog(m_mdb.get(), MDB_TABLE))
        failDamaged(m_path);

    exec("BEGIN");
    for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
        if (mdb_is_user_table(entry)
            && (m_onlyTable.isEmpty()
                || QString::fromUtf8(entry->object_name).compare(m_onlyTable, Qt::CaseInsensitive)
                    == 0))
            copyTable(entry);
    }
    exec("COMMIT");
    return m_db;
}

std::shared_ptr<sqlite3> readSnapshot(const QString &nativePath, qint64 fileSize,
                                      const QString &onlyTable)
{
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly))
        throw errors::cannotOpen(nativePath, errno);
    const QByteArray head = file.read(4096);
    file.close();

    const std::optional<Header> header = parseHeader(head);
    if (!header)
        throw errors::jetUnrecognised(nativePath);
    // libmdb opens such a file as if it had none; the program always brings an empty one.
    if (header->passwordSet)
        throw errors::jetPassword(nativePath);
    // Access writes whole pages; the header page, a spare page and the catalogue come first.
    if (fileSize % header->pageSize != 0 || fileSize < 3 * header->pageSize)
        throw errors::jetDamaged(nativePath);

    SnapshotReader reader(nativePath, *header, fileSize, onlyTable);
    return reader.read();
}

std::shared_ptr<sqlite3> readSnapshot(const QString &nativePath)
{
    struct stat info;
    if (::stat(QFile::encodeName(nativePath).constData(), &info) != 0)
        throw errors::cannotOpen(nativePath, errno);
    return readSnapshot(nativePath, info.st_size);
}

} // namespace db::jet