// Ranking a column's distinct values as SQLite would order them, within the reading's time.
#pragma once

#include "db/EngineLimits.h"
#include "db/Errors.h"
#include "db/cards/StoredColumn.h"
#include "db/util/Growable.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

// The order of a column's values as SQLite's would be with every text in the Spanish
// collation: what lists the cards by title without a sort at each search.
namespace db::cards {

// The moment (this thread's processor time, EngineLimits.h) past which reading and ordering a
// catalogue stops with the error that names its path; none: no bound. Checked every so many
// calls, where the clock's cost is lost.
class Deadline
{
public:
    Deadline() = default;
    Deadline(const qint64 *at, const QString &path) : m_at(at), m_path(&path) { }
    void check() const
    {
        if (m_at && (++m_calls & 1023) == 0 && limits::threadTime() > *m_at)
            throw errors::error(errors::tooMuchWork, *m_path, limits::current().readSeconds);
    }

private:
    const qint64 *m_at = nullptr;
    const QString *m_path = nullptr;
    mutable unsigned m_calls = 0;
};

// A column's distinct values, and the sort key of each text among them (of its letters alone:
// case and accents are left to a compare where the letters tie).
struct DistinctValues
{
    std::vector<Row> valueOf; // each row's distinct value
    std::vector<Row> distinct; // each distinct value's first row
    Growable<unsigned char> keys; // end to end, each ending in its only NUL
    // Those of the values from moreFrom on, made on the second core at the end.
    Growable<unsigned char> moreKeys;
    std::size_t moreFrom = ~std::size_t(0);
    std::vector<std::size_t> keyAt; // where each distinct value's key starts (a text's only)

    const unsigned char *key(Row v) const
    {
        return (v >= moreFrom ? moreKeys.data() : keys.data()) + keyAt[v];
    }
};

// Finds the distinct values among those it is given, a row at a time, and makes the keys of
// the texts among them. It keeps a copy of each distinct value, so that the rows may be read
// anywhere.
class DistinctFinder
{
public:
    // The next row's value; throws std::bad_alloc.
    void add(int type, const char *data, std::size_t size);
    // Makes the keys of up to most of the texts found since: whether any is left. The first
    // builds ICU's collator, or waits for the thread building it.
    bool makeKeys(std::size_t most);
    // Once c holds every row given: the values found with their keys, those left made on
    // both cores (when many) from c. The finder then starts anew.
    DistinctValues take(const Column &c);

private:
    static constexpr Row kEmpty = std::numeric_limits<Row>::max();
    std::string_view value(Row v) const;
    void grow();

    // Sized by the distinct values, not the rows: a column of a few dozen values stays in
    // the cache however many rows repeat them.
    std::vector<Row> m_table = std::vector<Row>(64, kEmpty); // a distinct value's number
    std::vector<std::size_t> m_hashes; // each distinct value's hash
    std::vector<std::uint8_t> m_types; // its type
    std::vector<std::uint32_t> m_ends; // where its bytes end in m_bytes
    Growable<char> m_bytes;
    DistinctValues m_found; // its keyAt, up to the values keyed so far
    std::optional<SpanishSortKeys> m_maker;
};

// The distinct values of the column's first n rows and their keys, made on this thread.
DistinctValues findDistinct(const Column &c, Row n);

struct Ranking
{
    std::vector<Row> valueOf; // each row's distinct value
    std::vector<Row> distinct; // each distinct value's first row
    std::vector<Row> rankOf; // each distinct value's place in the column's order
};

// The order of the column's distinct values, equal values sharing a place. Throws the
// deadline's error past it.
Ranking rankValues(const Column &c, DistinctValues found, const Deadline &deadline = Deadline());

// Sorts rows by their rank; stable: rows of equal rank keep the order they had.
void sortByRank(std::vector<Row> &order, const std::vector<Row> &rank);

// Keeps each of the column's distinct values once, in their order.
void keepValuesOnce(Column &c, Ranking ranking);

} // namespace db::cards
