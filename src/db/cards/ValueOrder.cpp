// The order of a column's values in the Spanish collation, from sort keys: texts by their keys
// sorted on both cores, ties by case and accents, the other classes by comparing.
#include "db/cards/ValueOrder.h"

#include "db/text/TextRules.h"
#include "db/util/BothCores.h"
#include "db/util/Growable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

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

// The order of two values of one class: Nulls, numbers or blobs (texts are ranked by their
// sort keys instead).
int compareCells(const Column &c, Row a, Row b)
{
    const int ta = c.type(a);
    const int tb = c.type(b);
    if (ta == SQLITE_NULL)
        return 0;
    if (ta == SQLITE_BLOB) {
        const int n = std::min(c.size(a), c.size(b));
        const int m = n > 0 ? std::memcmp(c.data(a), c.data(b), std::size_t(n)) : 0;
        return m != 0 ? m : c.size(a) - c.size(b);
    }
    // Long double holds every 64-bit whole number exactly; a double would round them.
    const long double x = ta == SQLITE_INTEGER ? static_cast<long double>(c.integer(a)) : c.real(a);
    const long double y = tb == SQLITE_INTEGER ? static_cast<long double>(c.integer(b)) : c.real(b);
    return x < y ? -1 : x > y ? 1 : 0;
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

// Ranks the texts among the distinct values from next on, texts the collation finds equal
// sharing a place. With many, each core sorts half of them.
void rankTexts(const Column &c, const DistinctValues &found, const std::vector<Row> &texts,
               std::vector<Row> &rankOf, Row &next, const Deadline &deadline)
{
    const std::size_t count = texts.size();
    std::vector<Keyed> keyed(count);
    const std::size_t half = onBothCores(count, [&](std::size_t first, std::size_t last, int) {
        for (std::size_t i = first; i < last; ++i) {
            const unsigned char *key = found.key(texts[i]);
            keyed[i] = {bytesAt(key, 0), 0, key, texts[i]};
        }
        sortKeyed(keyed.data() + first, keyed.data() + last);
    });
    std::inplace_merge(keyed.begin(), keyed.begin() + std::ptrdiff_t(half), keyed.end(),
                       keyedBefore);
    // Texts whose letters tie are told apart by case and accents, by keys of their own (a sort
    // by compares would ask the collator n log n times).
    std::optional<SpanishSortKeys> wholeKeys; // case and accents too
    Growable<unsigned char> keys;
    std::vector<std::size_t> keyAt;
    for (std::size_t first = 0, last = 0; first < count; first = last) {
        last = first + 1;
        while (last < count && !keyedBefore(keyed[first], keyed[last]))
            ++last;
        const auto begin = keyed.begin() + std::ptrdiff_t(first);
        const auto end = keyed.begin() + std::ptrdiff_t(last);
        if (last - first > 1) {
            if (!wholeKeys)
                wholeKeys.emplace(false);
            keys.truncate(0);
            keyAt.clear();
            for (auto k = begin; k != end; ++k) {
                keyAt.push_back(keys.size());
                const Row r = found.distinct[k->value];
                wholeKeys->append(c.data(r), c.size(r), keys);
                deadline.check();
            }
            for (auto k = begin; k != end; ++k) {
                k->key = keys.data() + keyAt[std::size_t(k - begin)];
                k->head = bytesAt(k->key, 0);
            }
            sortKeyed(&*begin, &*begin + (end - begin));
        }
        for (auto k = begin; k != end; ++k) {
            if (k != begin && keyedBefore(k[-1], *k))
                ++next;
            rankOf[k->value] = next;
        }
        ++next;
        deadline.check();
    }
}

// The keys of the values from first to last, into keys, keyAt from its start; text(v) is
// value v when it is a text, else null.
template<class Text>
void makeKeys(Row first, Row last, const Text &text, std::optional<SpanishSortKeys> &maker,
              Growable<unsigned char> &keys, std::size_t *keyAt)
{
    for (Row v = first; v < last; ++v) {
        keyAt[v - first] = keys.size();
        if (const std::optional<std::string_view> t = text(v)) {
            if (!maker)
                maker.emplace(true); // with the first text: ICU's collator is built then
            maker->append(t->data(), int(t->size()), keys);
        }
    }
}

} // namespace

// A catalogue repeats its levels and descriptors, and often its titles: only the distinct
// values are sorted, and a value is compared with its like by its bytes alone.
std::string_view DistinctFinder::value(Row v) const
{
    const std::uint32_t begin = v == 0 ? 0 : m_ends[v - 1];
    return {m_bytes.data() + begin, m_ends[v] - begin};
}

void DistinctFinder::grow()
{
    std::vector<Row> grown(m_table.size() * 2, kEmpty);
    const std::size_t mask = grown.size() - 1;
    for (Row v = 0; v < Row(m_hashes.size()); ++v) {
        std::size_t at = m_hashes[v] & mask;
        while (grown[at] != kEmpty)
            at = (at + 1) & mask;
        grown[at] = v;
    }
    m_table.swap(grown);
}

void DistinctFinder::add(int type, const char *data, std::size_t size)
{
    const std::string_view bytes(size ? data : "", size);
    const std::size_t hash = std::hash<std::string_view>()(bytes) ^ std::size_t(type);
    const std::size_t mask = m_table.size() - 1;
    std::size_t slot = hash & mask;
    Row v;
    while ((v = m_table[slot]) != kEmpty
           && !(m_hashes[v] == hash && m_types[v] == type && value(v) == bytes))
        slot = (slot + 1) & mask;
    if (v == kEmpty) {
        // As a column's: offsets of 32 bits.
        if (size > std::numeric_limits<std::uint32_t>::max() - m_bytes.size())
            throw std::bad_alloc();
        v = Row(m_hashes.size());
        m_table[slot] = v;
        m_hashes.push_back(hash);
        m_types.push_back(std::uint8_t(type));
        m_bytes.append(bytes.data(), size);
        m_ends.push_back(std::uint32_t(m_bytes.size()));
        m_found.distinct.push_back(Row(m_found.valueOf.size()));
        if (m_hashes.size() * 2 > m_table.size())
            grow();
    }
    m_found.valueOf.push_back(v);
}

bool DistinctFinder::makeKeys(std::size_t most)
{
    const Row first = Row(m_found.keyAt.size());
    const Row last = Row(std::min(m_ends.size(), first + most));
    m_found.keyAt.resize(last);
    const auto text = [this](Row v) {
        return m_types[v] == SQLITE_TEXT ? std::optional(value(v)) : std::nullopt;
    };
    cards::makeKeys(first, last, text, m_maker, m_found.keys, m_found.keyAt.data() + first);
    return last < m_ends.size();
}

DistinctValues DistinctFinder::take(const Column &c)
{
    DistinctValues &found = m_found;
    // The rest of the keys are made from the column, all of whose rows are read by now: the
    // copies go before the keys take their room.
    m_table = std::vector<Row>(64, kEmpty);
    m_hashes = {};
    m_types = {};
    m_ends = {};
    m_bytes = Growable<char>();
    const std::size_t first = found.keyAt.size();
    const std::size_t count = found.distinct.size();
    found.keyAt.resize(count);
    const auto text = [&](Row v) {
        const Row r = found.distinct[v];
        return c.type(r) == SQLITE_TEXT
            ? std::optional(std::string_view(c.data(r), std::size_t(c.size(r))))
            : std::nullopt;
    };
    const std::size_t half
        = onBothCores(count - first, [&](std::size_t from, std::size_t to, int part) {
              std::optional<SpanishSortKeys> own; // the second core's: one maker, one thread
              cards::makeKeys(Row(first + from), Row(first + to), text, part == 0 ? m_maker : own,
                              part == 0 ? found.keys : found.moreKeys,
                              found.keyAt.data() + first + from);
          });
    found.moreFrom = first + half;
    // A finder is taken once: its key maker (ICU's collator and its buffers) goes now.
    m_maker.reset();
    return std::exchange(m_found, {});
}

DistinctValues findDistinct(const Column &c, Row n)
{
    DistinctFinder finder;
    for (Row r = 0; r < n; ++r)
        finder.add(c.type(r), c.data(r), std::size_t(c.size(r)));
    return finder.take(c);
}

// The column's distinct values in order, equal values sharing a place.
Ranking rankValues(const Column &c, DistinctValues found, const Deadline &deadline)
{
    // Each class of values in SQLite's order, texts ranked by their sort keys and the rest
    // by comparing.
    const std::vector<Row> &distinct = found.distinct;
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
            rankTexts(c, found, values, rankOf, next, deadline);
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
    return {std::move(found.valueOf), std::move(found.distinct), std::move(rankOf)};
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
    sortByRank(byRank, ranking.rankOf);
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
