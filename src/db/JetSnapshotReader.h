#pragma once

#include "db/JetHeader.h"
#include "db/Sqlite.h"

#include <QString>

#include <sqlite3.h>

// mdbtools.h includes glib.h inside extern "C", which g++ 12 refuses: glib goes first.
#include <glib.h>
#include <mdbtools.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Shared by the files that read a Jet table into the snapshot; nothing else includes it.
namespace db::jet {

constexpr unsigned kOffsetMask = 0x1FFF;

[[noreturn]] void failDamaged(const QString &path);

struct MdbCloser
{
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};
struct TableFreer
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;
using TablePtr = std::unique_ptr<MdbTableDef, TableFreer>;
using StatementPtr = sqlite::Statement;

class SnapshotReader
{
public:
    SnapshotReader(const QString &path, const Header &header, qint64 fileSize,
                   const QString &onlyTable)
        : m_path(path),
          m_header(header),
          m_pageCount(static_cast<quint64>(fileSize) / static_cast<quint64>(header.pageSize)),
          m_onlyTable(onlyTable)
    { }

    std::shared_ptr<sqlite3> read();

private:
    void openMemoryDatabase();
    void exec(const char *sql);
    [[noreturn]] void failEngine();
    bool pageExists(quint64 page) const { return page > 0 && page < m_pageCount; }
    void checkDefinitionPages(unsigned long page);
    TablePtr readDefinition(MdbCatalogEntry *entry);
    void copyTable(MdbCatalogEntry *entry);
    void checkRowCount(MdbTableDef *table, const QString &name, quint64 read);
    void bindValue(sqlite3_stmt *statement, int index, const MdbColumn *column,
                   const MdbField &field);
    void bindText(sqlite3_stmt *statement, int index, const unsigned char *data, size_t size);
    std::pair<const unsigned char *, size_t> readLongValue(const unsigned char *field, size_t size);

    QString m_path;
    Header m_header;
    quint64 m_pageCount;
    QString m_onlyTable;
    MdbPtr m_mdb;
    std::shared_ptr<sqlite3> m_db;
    std::vector<std::string> m_text; // one per column: bound without a copy until the step
    std::string m_chain;
};

} // namespace db::jet
