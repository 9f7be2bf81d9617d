#pragma once

#include <QList>
#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

struct CardColumn
{
    QString name;
    QString type; // as declared: it gives the column its affinity
};

// Table Ficha held in memory, column by column, already in title order, and served to SQLite
// as a virtual table main.Ficha of the snapshot. The order is the one an index on (title,
// level, descriptors, Id) in the Spanish collation gives: `order by Titulo` needs no sort, an
// Id is found without a scan, and LIKE on the text columns is tested here on the stored text.
// Scans without that order see the rows by row id, as a table would give them.
class CardStore;

// rows: a statement on the source that yields the columns in the order given. rowIdColumn:
// the column whose whole numbers are the row ids (an INTEGER PRIMARY KEY), or -1. Null, with
// *rc what stepping rows returned, when reading them failed; throws std::bad_alloc.
std::shared_ptr<CardStore> readCards(sqlite3_stmt *rows, const QList<CardColumn> &columns,
                                     int rowIdColumn, int *rc);

// Declares the cards as main.Ficha of snapshot: SQLITE_OK or the snapshot's error.
int createCardTable(sqlite3 *snapshot, std::shared_ptr<CardStore> cards);

} // namespace db
