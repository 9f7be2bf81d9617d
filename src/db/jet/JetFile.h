#pragma once

// An open Jet (Access) file as libmdb reads it, with the checks libmdb does not make: every
// page a table needs exists, every long value is read whole. Its values are bound to a
// statement's parameters, so that they enter the card store as a SQLite catalogue's do.
// Internal to the Jet reader. One thread at a time; libmdb reads the charset variables at
// each open (set once at start-up).

#include "db/jet/JetHeader.h"

#include <QString>

#include <sqlite3.h>

// mdbtools.h includes glib.h inside extern "C", which g++ 12 refuses: glib goes first.
#include <glib.h>
#include <mdbtools.h>

#include <clocale>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace db::jet {

struct MdbCloser
{
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};

struct TableFreer
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableFreer>;

// libmdb formats some values with printf; the C locale keeps them readable whatever the
// process locale is. uselocale() is per thread, so nothing else in the program notices.
class CLocale
{
public:
    CLocale();
    ~CLocale();
    CLocale(const CLocale &) = delete;
    CLocale &operator=(const CLocale &) = delete;

private:
    locale_t m_c;
    locale_t m_previous = locale_t(nullptr);
};

class File
{
public:
    // Opens a file whose header was parsed and whose size is a whole number of pages, and
    // checks its catalogue of objects. Throws orlaneva::Error.
    File(const QString &path, const Header &header, qint64 fileSize);
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    const QString &path() const { return m_path; }
    // The user tables, in the file's order.
    std::vector<MdbCatalogEntry *> userTables() const;
    // The table named so, in any letter case; null when there is none.
    MdbCatalogEntry *userTable(const QString &name) const;
    // The table's definition and columns, its pages checked.
    TablePtr readDefinition(MdbCatalogEntry *entry);

    // The table's next row, from its start after mdb_rewind_table(), cracked into fields (one
    // per column, by its number), and where it lies (page << 16 | row); false after the last.
    bool nextRow(MdbTableDef *table, std::vector<MdbField> &fields, qint64 *pageRow);
    // The row at pageRow of the table, cracked; false when no row of the table is there
    // (deleted, or another table's page).
    bool crackAt(MdbTableDef *table, qint64 pageRow, std::vector<MdbField> &fields);

    // Binds the field's value to parameter index of statement, as SQLite would store it.
    // Texts are bound without a copy: valid until the next bind to that index.
    void bindValue(sqlite3_stmt *statement, int index, const MdbColumn *column,
                   const MdbField &field);

    // Text columns, Memo too, are read as text; the rest by SQLite's affinity of these names.
    static QLatin1String declaredType(int columnType);

    [[noreturn]] void failDamaged() const;

private:
    bool pageExists(quint64 page) const { return page > 0 && page < m_pageCount; }
    void checkDefinitionPages(unsigned long page);
    bool crack(MdbTableDef *table, int start, size_t size, std::vector<MdbField> &fields);
    void bindText(sqlite3_stmt *statement, int index, const unsigned char *data, size_t size);
    std::pair<const unsigned char *, size_t> readLongValue(const unsigned char *field, size_t size);

    QString m_path;
    Header m_header;
    quint64 m_pageCount;
    // Owned apart from its raw pointer: closed even when the constructor's checks throw.
    std::unique_ptr<MdbHandle, MdbCloser> m_handle;
    MdbHandle *m_mdb = nullptr;
    std::vector<MdbField> m_cracked;
    // One per parameter, bound without a copy: a deque, so that one added for a later
    // parameter moves none bound before it.
    std::deque<std::string> m_text;
    std::u16string m_units; // a Jet 4 text's UTF-16, on its way to UTF-8
    std::string m_chain;
};

} // namespace db::jet
