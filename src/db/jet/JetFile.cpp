// Opening a Jet file with libmdb and reading its tables' definitions and rows, with the checks
// on page numbers that libmdb leaves out.
#include "db/jet/JetFile.h"

#include "db/Errors.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace db::jet {

namespace {

constexpr unsigned kOffsetMask = 0x1FFF;
constexpr unsigned kDeletedRow = 0x4000;

} // namespace

CLocale::CLocale() : m_c(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
{
    if (m_c)
        m_previous = uselocale(m_c);
}

CLocale::~CLocale()
{
    if (m_c) {
        uselocale(m_previous);
        freelocale(m_c);
    }
}

void File::failDamaged() const
{
    throw errors::error(errors::jetDamaged, m_path);
}

File::File(const QString &path, const Header &header, qint64 fileSize)
    : m_path(path),
      m_header(header),
      m_pageCount(static_cast<quint64>(fileSize) / static_cast<quint64>(header.pageSize))
{
    errno = 0;
    m_handle.reset(mdb_open(QFile::encodeName(m_path).constData(), MDB_NOFLAGS));
    m_mdb = m_handle.get();
    if (!m_mdb) {
        // The system's reasons are told as such, not as damage to the file.
        const int error = errno;
        if (error == EMFILE || error == ENFILE || error == ENOMEM || error == EIO
            || error == EACCES)
            throw errors::cannotOpen(m_path, error);
        failDamaged();
    }

    // The catalogue itself is a table (MSysObjects, page 2): check it before libmdb walks it.
    MdbCatalogEntry catalogue{};
    catalogue.mdb = m_mdb;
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
            failDamaged();
    }
    if (!mdb_read_catalog(m_mdb, MDB_TABLE))
        failDamaged();
}

std::vector<MdbCatalogEntry *> File::userTables() const
{
    std::vector<MdbCatalogEntry *> tables;
    for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
        if (mdb_is_user_table(entry))
            tables.push_back(entry);
    }
    return tables;
}

MdbCatalogEntry *File::userTable(const QString &name) const
{
    for (MdbCatalogEntry *entry : userTables()) {
        if (QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

// libmdb follows page numbers without looking at the file's size: a cut-short file would make
// it read zeros or stop early without a word. Every page a table needs is checked first.
void File::checkDefinitionPages(unsigned long page)
{
    for (quint64 hops = 0;; ++hops) {
        if (!pageExists(page) || hops > m_pageCount || !mdb_read_pg(m_mdb, page)
            || m_mdb->pg_buf[0] != MDB_PAGE_TABLE)
            failDamaged();
        if (hops == 0) {
            const quint32 used = mdb_get_int32(m_mdb->pg_buf, m_mdb->fmt->tab_usage_map_offset);
            const quint32 free = mdb_get_int32(m_mdb->pg_buf, m_mdb->fmt->tab_free_map_offset);
            if (!pageExists(used >> 8) || !pageExists(free >> 8))
                failDamaged();
        }
        page = mdb_get_int32(m_mdb->pg_buf, 4);
        if (page == 0)
            return;
    }
}

TablePtr File::readDefinition(MdbCatalogEntry *entry)
{
    checkDefinitionPages(entry->table_pg);
    TablePtr table(mdb_read_table(entry));
    if (!table || table->num_cols > MDB_MAX_COLS || table->map_sz < 5 || !table->usage_map)
        failDamaged();

    const unsigned char *map = table->usage_map;
    const size_t mapSize = table->map_sz;
    if (map[0] == 1) {
        for (size_t at = 1; at + 4 <= mapSize; at += 4) {
            const quint32 mapPage = qFromLittleEndian<quint32>(map + at);
            if (mapPage && !pageExists(mapPage))
                failDamaged();
        }
    }
    if (map[0] == 0 || map[0] == 1) {
        guint32 page = 0;
        for (quint64 count = 0;; ++count) {
            const gint32 next = mdb_map_find_next(m_mdb, table->usage_map, mapSize, page);
            if (next <= 0)
                break;
            if (!pageExists(static_cast<quint64>(next)) || count > m_pageCount)
                failDamaged();
            page = static_cast<guint32>(next);
        }
    }
    if (!mdb_read_columns(table.get()))
        failDamaged();
    return table;
}

bool File::nextRow(MdbTableDef *table, std::vector<MdbField> &fields, qint64 *pageRow)
{
    // As mdb_fetch_row() walks the table's pages, but each row cracked once, here, where that
    // cracks it and leaves Null and empty text apart only in its bound buffers.
    if (!table->cur_pg_num) {
        table->cur_pg_num = 1;
        table->cur_row = 0;
        if (!mdb_read_next_dpg(table))
            return false;
    }
    for (;;) {
        if (table->cur_row
            >= unsigned(mdb_get_int16(m_mdb->pg_buf, m_mdb->fmt->row_count_offset))) {
            table->cur_row = 0;
            if (!mdb_read_next_dpg(table))
                return false;
            continue;
        }
        const int row = int(table->cur_row++);
        int start = 0;
        size_t size = 0;
        // A row that cannot be found or cracked is passed over, as libmdb passes it over: the
        // table's own count of rows then tells what is missing.
        if (mdb_find_row(m_mdb, row, &start, &size) != 0 || (start & kDeletedRow)
            || !crack(table, start, size, fields))
            continue;
        *pageRow = qint64(table->cur_phys_pg) << 16 | qint64(row);
        return true;
    }
}

bool File::crackAt(MdbTableDef *table, qint64 pageRow, std::vector<MdbField> &fields)
{
    const auto page = static_cast<quint64>(pageRow >> 16);
    const int row = int(pageRow & 0xFFFF);
    if (!pageExists(page) || !mdb_read_pg(m_mdb, page) || m_mdb->pg_buf[0] != MDB_PAGE_DATA
        || quint32(mdb_get_int32(m_mdb->pg_buf, 4)) != quint32(table->entry->table_pg)
        || row >= mdb_get_int16(m_mdb->pg_buf, m_mdb->fmt->row_count_offset))
        return false;
    int start = 0;
    size_t size = 0;
    if (mdb_find_row(m_mdb, row, &start, &size) != 0 || (start & kDeletedRow))
        return false;
    if (!crack(table, start, size, fields))
        failDamaged();
    return true;
}

bool File::crack(MdbTableDef *table, int start, size_t size, std::vector<MdbField> &fields)
{
    m_cracked.resize(table->num_cols);
    if (mdb_crack_row(table, int(unsigned(start) & kOffsetMask), size, m_cracked.data()) < 0)
        return false;
    fields.assign(table->num_cols, MdbField{});
    for (const MdbField &f : m_cracked) {
        if (f.colnum < 0 || unsigned(f.colnum) >= table->num_cols)
            return false;
        fields[std::size_t(f.colnum)] = f;
    }
    return true;
}

} // namespace db::jet
