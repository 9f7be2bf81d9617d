#include "db/ValueOrder.h"

#include "db/BothCores.h"
#include "db/Growable.h"
#include "db/TextRules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>

namespace db::cards {

namespace {

// SQLite's order of values: Null, then numbers, then texts (here in the Spanish collation),
// then blobs.
int typeClass(int type)
{
    switch (type) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return 1;
    case SQLITE_TEXT:
        return 2;
    default:
        return 3;
    }
}

int compareCells(const Column &c, Row a, Row b)
{
    const int ta = c.type(a);
    const int tb = c.type(b);
    if (typeClass(ta) != typeClass(tb))
        return typeClass(ta) < typeClass(tb) ? -1 : 1;
    switch (typeClass(ta)) {
    case 0:
        return 0;
    case 1: {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
            const sqlite3_int64 x = c.integer(a);
            const sqlite3_int64 y = c.integer(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        // Long double holds every 64-bit whole number exactly.
        const long double x = ta == SQLITE_INTEGER ? c.integer(a) : c.real(a);
        const long double y = tb == SQLITE_INTEGER ? c.integer(b) : c.real(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    default: { // blobs; texts are ranked by their sort keys instead
        const int n = std::min(c.size(a), c.size(b));
        const int m = n > 0 ? std::memcmp(c.data(a), c.data(b), std::size_t(n)) : 0;
        return m != 0 ? m : c.size(a) - c.size(b);
    }
    }
}

// A text's sort key, its first bytes read ahead as a number: most keys differ there.
struct Keyed
{
    std::uint64_t head; // the first 8 bytes, big-endian, zeros past the key's end
    std::uint64_t chunk; // while sorting: the 8 bytes from where the keys in its range differ
    const unsigned char *key;
    Row value;
};

// Eight bytes of a key from at, big-endian, zeros past its end (its only NUL).
std::uint64_t bytesAt(const unsigned char *key, std::size_t at)
{
    std::uint64_t bytes = 0;
    bool ended = false;
    for (std::size_t b = at; b < at + 8; ++b) {
        ended = ended || key[b] == 0;
        bytes = (bytes << 8) | (ended ? 0 : key[b]);
    }
    return bytes;
}

bool keyedBefore(const Keyed &a, const Keyed &b)
{
    if (a.head != b.head)
        return a.head < b.head;
    // Equal heads that hold a key's end (its only NUL) hold both keys whole.
    if ((a.head & 0xFF) == 0)
        return false;
    return std::strcmp(reinterpret_cast<const char *>(a.key) + 8,
                       reinterpret_cast<const char *>(b.key) + 8)
        < 0;
}

// Sorts by key eight bytes at a time, each range of keys that agree so far by its next eight:
// titles that share a long beginning (a series, a numbered collection) cost a pass over what
// they share, where comparing them whole costs it at every comparison. Few keys left to tell
// apart are compared whole. A worklist, not recursion: a shared beginning may be any length.
void sortKeyed(Keyed *first, Keyed *last)
{
    struct Range
    {
        Keyed *first;
        Keyed *last;
        std::size_t depth; // the bytes every key in it shares, none of them a NUL
    };
    constexpr std::ptrdiff_t kFewEnough = 16;
    for (Keyed *k = first; k != last; ++k)
        k->chunk = k->head;
    std::vector<Range> todo{{first, last, 0}};
    while (!todo.empty()) {
        const Range range = todo.back();
        todo.pop_back();
        if (range.last - range.first <= kFewEnough) {
            std::sort(range.first, range.last, [&](const Keyed &a, const Keyed &b) {
                return std::strcmp(reinterpret_cast<const char *>(a.key) + range.depth,
                                   reinterpret_cast<const char *>(b.key) + range.depth)
                    < 0;
            });
            continue;
        }
        std::sort(range.first, range.last,
                  [](const Keyed &a, const Keyed &b) { return a.chunk < b.chunk; });
        for (Keyed *run = range.first; run != range.last;) {
            Keyed *end = run + 1;
            while (end != range.last && end->chunk == run->chunk)
                ++end;
            if (end - run > 1 && (run->chunk & 0xFF) != 0) { // not yet at their end
                for (Keyed *k = run; k != end; ++k)
                    k->chunk = bytesAt(k->key, range.depth + 8);
                todo.push_back({run, end, range.depth + 8});
            }
            run = end;
        }
    }
}

// The keys of some texts, made in keys and sorted.
void makeSortedKeys(const Column &c, const std::vector<Row> &distinct, const Row *values,
                    std::size_t count, Growable<unsigned char> &keys, Keyed *out)
{
    SpanishSortKeys maker(true); // case and accents only where the letters tie
    std::vector<std::size_t> starts(count);
    for (std::size_t i = 0; i < count; ++i) {
        starts[i] = keys.size();
        const Row r = distinct[values[i]];
        maker.append(c.data(r), c.size(r), keys);
    }
    // The buffer has stopped moving: the keys can be pointed at.
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *key = keys.data() + starts[i];
        out[i] = {bytesAt(key, 0), 0, key, values[i]};
    }
    sortKeyed(out, out + count);
}

// Ranks the texts among the distinct values from next on, texts the collation finds equal
// sharing a place. With many, each core makes and sorts the keys of half of them.
void rankTexts(const Column &c, const std::vector<Row> &distinct, const std::vector<Row> &texts,
               std::vector<Row> &rankOf, Row &next)
{
    const std::size_t count = texts.size();
    std::vector<Keyed> keyed(count);
    std::array<Growable<unsigned char>, 2> keys;
    const std::size_t half = onBothCores(count, [&](std::size_t first, std::size_t last, int part) {
        makeSortedKeys(c, distinct, texts.data() + first, last - first, keys[std::size_t(part)],
                       keyed.data() + first);
    });
    std::inplace_merge(keyed.begin(), keyed.begin() + std::ptrdiff_t(half), keyed.end(),
                       keyedBefore);
    // Texts whose letters tie are told apart by case and accents, here, where they are few.
    const auto text = [&](const Keyed &k) {
        const Row r = distinct[k.value];
        return std::string_view(c.data(r), std::size_t(c.size(r)));
    };
    const auto compare = [&](const Keyed &a, const Keyed &b) {
        const std::string_view x = text(a), y = text(b);
        return compareSpanish(x.data(), int(x.size()), y.data(), int(y.size()));
    };
    for (std::size_t first = 0, last = 0; first < count; first = last) {
        last = first + 1;
        while (last < count && !keyedBefore(keyed[first], keyed[last]))
            ++last;
        const auto begin = keyed.begin() + std::ptrdiff_t(first);
        const auto end = keyed.begin() + std::ptrdiff_t(last);
        if (last - first > 1)
            std::sort(begin, end,
                      [&](const Keyed &a, const Keyed &b) { return compare(a, b) < 0; });
        for (auto k = begin; k != end; ++k) {
            if (k != begin && compare(k[-1], *k) != 0)
                ++next;
            rankOf[k->value] = next;
        }
        ++next;
    }
}

} // namespace

// The column's distinct values and their order, equal values sharing a place. A catalogue
// repeats its levels and descriptors, and often its titles: only the distinct values are
// sorted, and a value is compared with its like by its bytes alone.
Ranking rankValues(const Column &c, Row n)
{
    const auto hashOf = [&c](Row r) {
        return std::hash<std::string_view>()(std::string_view(c.data(r), std::size_t(c.size(r))))
            ^ std::size_t(c.type(r));
    };
    const auto same = [&c](Row a, Row b) {
        // An empty column has no bytes at all: memcmp must not see its null pointer.
        return c.type(a) == c.type(b) && c.size(a) == c.size(b)
            && (c.size(a) == 0 || std::memcmp(c.data(a), c.data(b), std::size_t(c.size(a))) == 0);
    };
    // Sized by the distinct values, not the rows: a column of a few dozen values stays in
    // the cache however many rows repeat them.
    constexpr Row kEmpty = std::numeric_limits<Row>::max();
    std::vector<Row> table(64, kEmpty); // a distinct value's number
    std::vector<Row> distinct; // its first row
    std::vector<std::size_t> hashes; // its hash
    std::vector<Row> valueOf(n);
    for (Row r = 0; r < n; ++r) {
        const std::size_t hash = hashOf(r);
        std::size_t mask = table.size() - 1;
        std::size_t slot = hash & mask;
        while (table[slot] != kEmpty
               && !(hashes[table[slot]] == hash && same(distinct[table[slot]], r)))
            slot = (slot + 1) & mask;
        Row value = table[slot];
        if (value == kEmpty) {
            value = Row(distinct.size());
            table[slot] = value;
            distinct.push_back(r);
            hashes.push_back(hash);
            if (distinct.size() * 2 > table.size()) {
                std::vector<Row> grown(table.size() * 2, kEmpty);
                mask = grown.size() - 1;
                for (Row v = 0; v < Row(distinct.size()); ++v) {
                    std::size_t at = hashes[v] & mask;
                    while (grown[at] != kEmpty)
                        at = (at + 1) & mask;
                    grown[at] = v;
                }
                table.swap(grown);
            }
        }
        valueOf[r] = value;
    }
    table = {};
    hashes = {};

    // Each class of values in SQLite's order, texts ranked by their sort keys and the rest
    // by comparing.
    std::array<std::vector<Row>, 4> byClass;
    for (Row v = 0; v < Row(distinct.size()); ++v)
        byClass[std::size_t(typeClass(c.type(distinct[v])))].push_back(v);
    std::vector<Row> rankOf(distinct.size());
    Row next = 0; // the place the next distinct value takes
    for (std::size_t k = 0; k < byClass.size(); ++k) {
        std::vector<Row> &values = byClass[k];
        if (values.empty())
            continue;
        if (k == 2) {
            rankTexts(c, distinct, values, rankOf, next);
            continue;
        }
        const auto compare
            = [&](Row a, Row b) { return compareCells(c, distinct[a], distinct[b]); };
        std::sort(values.begin(), values.end(), [&](Row a, Row b) { return compare(a, b) < 0; });
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0 && compare(values[i - 1], values[i]) != 0)
                ++next;
            rankOf[values[i]] = next;
        }
        ++next;
    }
    return {std::move(valueOf), std::move(distinct), std::move(rankOf)};
}

// Stable: rows of equal rank keep the order they had.
void sortByRank(std::vector<Row> &order, const std::vector<Row> &rank)
{
    Row top = 0;
    for (const Row r : rank)
        top = std::max(top, r);
    std::vector<Row> start(std::size_t(top) + 2, 0);
    for (const Row r : rank)
        ++start[std::size_t(r) + 1];
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<Row> sorted(order.size());
    for (const Row row : order)
        sorted[start[rank[row]]++] = row;
    order.swap(sorted);
}

void keepValuesOnce(Column &c, Ranking ranking)
{
    const std::size_t count = ranking.distinct.size();
    std::vector<Row> byRank(count);
    std::iota(byRank.begin(), byRank.end(), Row(0));
    std::stable_sort(byRank.begin(), byRank.end(),
                     [&](Row a, Row b) { return ranking.rankOf[a] < ranking.rankOf[b]; });
    std::vector<Row> firstRows(count);
    std::vector<Row> numberOf(count);
    for (Row i = 0; i < Row(count); ++i) {
        firstRows[i] = ranking.distinct[byRank[i]];
        numberOf[byRank[i]] = i;
    }
    std::vector<Row> number = std::move(ranking.valueOf);
    for (Row &v : number)
        v = numberOf[v];
    c.keepValuesOnce(firstRows, std::move(number));
}

} // namespace db::cards
