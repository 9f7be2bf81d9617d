// The card store's door: the rows of either format come in through CardRows, the columns not
// held are read later through a RowSource, and the store is served to SQLite as a table.
#pragma once

#include "common/Error.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <new>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

struct CardColumn
{
    QString name;
    QString type; // as declared: it gives the column its affinity
    bool held = true; // kept in memory; else read from the cards' source when asked for
};

// Result codes no statement gets from SQLite itself (SQLITE_NOTFOUND, SQLITE_FORMAT), with
// which a statement reading the columns not held tells the layer's own failures apart: the row
// in the file is no longer the card that was listed; the message is already the layer's own.
inline constexpr int kRowNotAsListed = 12;
inline constexpr int kOwnMessage = 24;
inline constexpr int kOutOfMemory = 7; // SQLITE_NOMEM

// Reads the columns a store does not hold, a row at a time, from where its cards came.
class RowReader
{
public:
    virtual ~RowReader() = default;
    // The row with that row id, until the next call: the columns not held as the statement's
    // first columns in their order, then the held ones in theirs, which tell whether it is
    // still the card the store holds. Null when there is no such row, or, with *rc set and
    // *message saying why, when it could not be read.
    virtual sqlite3_stmt *find(std::int64_t rowId, int *rc, std::string *message) = 0;
};

// What read returns; when it throws, null, with *rc and *message telling why as a RowReader
// and a RowSource tell it: the layer's own message, or out of memory.
template<class Read>
auto toldAsCode(int *rc, std::string *message, const Read &read) -> decltype(read())
{
    try {
        return read();
    } catch (const orlaneva::Error &e) {
        *rc = kOwnMessage;
        *message = e.description().toStdString();
    } catch (const std::bad_alloc &) {
        *rc = kOutOfMemory;
        *message = "out of memory";
    }
    return nullptr;
}

class RowSource
{
public:
    virtual ~RowSource() = default;
    // Null, with *rc and *message, when the source cannot be read.
    virtual std::unique_ptr<RowReader> open(int *rc, std::string *message) = 0;
};

// Table Ficha held in memory, column by column, already in title order, and served to SQLite
// as a virtual table main.Ficha of the snapshot. The order is the one an index on (title,
// level, descriptors, Id) in the Spanish collation gives: `order by Titulo` needs no sort, an
// Id is found without a scan, and LIKE on the text columns is tested here on the stored text.
// Scans without that order see the rows by row id, as a table would give them.
class CardStore;

// The rows a store is read from, whatever the file's format: each step() gives SQLITE_ROW with
// the row's values as the columns of values(), SQLITE_DONE after the last, or the error.
class CardRows
{
public:
    virtual ~CardRows() = default;
    virtual int step() = 0;
    virtual sqlite3_stmt *values() = 0;
};

class StatementRows final : public CardRows
{
public:
    explicit StatementRows(sqlite3_stmt *statement) : m_statement(statement) { }
    int step() override;
    sqlite3_stmt *values() override { return m_statement; }

private:
    sqlite3_stmt *m_statement;
};

// rows: the held columns in the order given, then, with rest, the row id. rowIdColumn: the column
// whose whole numbers are the row ids (an INTEGER PRIMARY KEY), or -1. rest: where the columns not
// held are read. deadline: this thread's processor time (EngineLimits.h) past which reading and
// ordering stop. Null, with *rc what stepping rows returned, when reading them failed. Throws the
// error that names path past the held limits or the deadline (EngineLimits.h), and
// std::bad_alloc.
std::shared_ptr<CardStore> readCards(CardRows &rows, const QList<CardColumn> &columns,
                                     int rowIdColumn, std::shared_ptr<RowSource> rest,
                                     const qint64 *deadline, const QString &path, int *rc);

// Declares the cards as table main.name of snapshot (Ficha unless given): SQLITE_OK or the
// snapshot's error.
int createCardTable(sqlite3 *snapshot, std::shared_ptr<CardStore> cards,
                    const QString &name = QString());

} // namespace db
