#include "db/CardTable.h"

#include "db/EngineLimits.h"
#include "db/Growable.h"
#include "db/Sqlite.h"
#include "db/TextRules.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace db {

namespace {

using Row = std::uint32_t;

// Does work(first, last, part) over 0 to count: with many, the second core takes the second
// half as part 1 while this thread does the first as part 0. Returns where the second half
// starts (count when there was none).
template<class Work>
std::size_t onBothCores(std::size_t count, const Work &work)
{
    constexpr std::size_t kWorthASecondCore = 4096; // below, starting a thread costs more
    std::size_t half = count;
    if (count >= kWorthASecondCore && std::thread::hardware_concurrency() > 1)
        half = count / 2;
    std::future<void> other;
    if (half < count) {
        try {
            other = std::async(std::launch::async, [&] { work(half, count, 1); });
        } catch (const std::system_error &) {
            half = count; // no thread to be had: all of it here
        }
    }
    try {
        work(0, half, 0);
    } catch (...) {
        if (other.valid())
            other.wait(); // the other half uses what the caller holds
        throw;
    }
    if (other.valid())
        other.get();
    return half;
}

// One column's values: a type per value and the payloads end to end (whole and real numbers
// as their 8 bytes); a value per row, or, for a column that repeats its values, each value
// once and a value number per row.
class Column
{
public:
    void append(sqlite3_stmt *rows, int i, bool textAffinity)
    {
        // The value itself: one lookup, where sqlite3_column_* each look it up again.
        sqlite3_value *value = sqlite3_column_value(rows, i);
        int type = sqlite3_value_type(value);
        // A view's values come without the affinity a table would have given them.
        if (textAffinity && (type == SQLITE_INTEGER || type == SQLITE_FLOAT))
            type = SQLITE_TEXT;
        switch (type) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_value_int64(value);
            add(type, &v, sizeof v);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_value_double(value);
            add(type, &v, sizeof v);
            break;
        }
        case SQLITE_NULL:
            add(type, nullptr, 0);
            break;
        case SQLITE_TEXT: {
            // Numbers made text, and texts of a UTF-16 file, are converted here.
            const auto *text = sqlite3_value_text(value);
            if (!text)
                throw std::bad_alloc();
            add(type, text, std::size_t(sqlite3_value_bytes(value)));
            break;
        }
        default: {
            const void *blob = sqlite3_value_blob(value);
            add(SQLITE_BLOB, blob, std::size_t(sqlite3_value_bytes(value)));
            break;
        }
        }
    }

    void appendInteger(sqlite3_int64 v) { add(SQLITE_INTEGER, &v, sizeof v); }

    int type(Row r) const { return m_types[valueOf(r)]; }
    const char *data(Row r) const { return m_bytes.data() + begin(valueOf(r)); }
    int size(Row r) const
    {
        const Row v = valueOf(r);
        return int(m_ends[v] - begin(v));
    }
    // With each value kept once: the row's value number, the values in the column's order.
    bool numbered() const { return !m_valueOf.empty(); }
    Row valueNumber(Row r) const { return m_valueOf[r]; }
    Row valueCount() const { return Row(m_types.size()); }
    sqlite3_int64 integer(Row r) const
    {
        sqlite3_int64 v;
        std::memcpy(&v, data(r), sizeof v);
        return v;
    }
    double real(Row r) const
    {
        double v;
        std::memcpy(&v, data(r), sizeof v);
        return v;
    }
    // Every value text or Null: LIKE on it can be tested here.
    bool textOrNull() const { return held() && m_textOrNull; }
    // Every value a whole number.
    bool integers() const { return rowIdAlias || (held() && m_integers); }
    bool held() const { return restIndex < 0; }
    // What the values take, as read: their bytes, a type and an end each.
    std::size_t footprint() const
    {
        return m_bytes.size() + m_types.size() * (sizeof(std::uint8_t) + sizeof(std::uint32_t));
    }

    // Its place among the columns read from the source when asked for; -1 when held.
    int restIndex = -1;
    // Held: where the source's row gives its value, to be compared; -1 when it is not read.
    int checkIndex = -1;
    // An INTEGER PRIMARY KEY: its values are the row ids, kept once, not here.
    bool rowIdAlias = false;
    bool readsAsText = false; // text affinity: numbers read become text

    // Whether row r holds what append would have taken from the value.
    bool holds(Row r, sqlite3_value *value) const
    {
        int t = sqlite3_value_type(value);
        if (readsAsText && (t == SQLITE_INTEGER || t == SQLITE_FLOAT))
            t = SQLITE_TEXT;
        if (t != type(r))
            return false;
        switch (t) {
        case SQLITE_NULL:
            return true;
        case SQLITE_INTEGER:
            return sqlite3_value_int64(value) == integer(r);
        case SQLITE_FLOAT: {
            const double v = sqlite3_value_double(value);
            return std::memcmp(&v, data(r), sizeof v) == 0;
        }
        case SQLITE_TEXT: {
            const auto *text = sqlite3_value_text(value);
            return text && sqlite3_value_bytes(value) == size(r)
                && std::memcmp(text, data(r), std::size_t(size(r))) == 0;
        }
        default: {
            const int n = sqlite3_value_bytes(value);
            return n == size(r)
                && (n == 0 || std::memcmp(sqlite3_value_blob(value), data(r), std::size_t(n)) == 0);
        }
        }
    }

    // The rows in the order given, laid out anew so that reading them in that order reads
    // memory in turn.
    void reorder(const std::vector<Row> &order)
    {
        if (!held() || rowIdAlias)
            return;
        if (numbered()) {
            std::vector<Row> numbers(order.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                numbers[i] = m_valueOf[order[i]];
            m_valueOf.swap(numbers);
            return;
        }
        std::vector<std::uint8_t> types(order.size());
        std::vector<std::uint32_t> ends(order.size());
        Growable<char> bytes(m_bytes.size());
        std::uint32_t end = 0;
        // The rows are read out of order: each one's place is fetched ahead, then its bytes.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + 2 * kAhead < order.size()) {
                const Row far = order[i + 2 * kAhead];
                __builtin_prefetch(&m_ends[far]);
                __builtin_prefetch(&m_types[far]);
                if (far > 0)
                    __builtin_prefetch(&m_ends[far - 1]);
            }
            if (i + kAhead < order.size())
                __builtin_prefetch(data(order[i + kAhead]));
            const Row r = order[i];
            const std::uint32_t n = std::uint32_t(size(r));
            if (n)
                std::memcpy(bytes.data() + end, data(r), n);
            end += n;
            types[i] = m_types[r];
            ends[i] = end;
        }
        m_types.swap(types);
        m_ends.swap(ends);
        m_bytes.swap(bytes);
    }

    // Each distinct value kept once, in the order given by their first rows; number: each
    // row's place in that order.
    void keepValuesOnce(const std::vector<Row> &firstRows, std::vector<Row> number)
    {
        std::vector<std::uint8_t> types(firstRows.size());
        std::vector<std::uint32_t> ends(firstRows.size());
        Growable<char> bytes;
        for (std::size_t i = 0; i < firstRows.size(); ++i) {
            const Row r = firstRows[i];
            bytes.append(data(r), std::size_t(size(r)));
            types[i] = m_types[r];
            ends[i] = std::uint32_t(bytes.size());
        }
        m_types.swap(types);
        m_ends.swap(ends);
        m_bytes.swap(bytes);
        m_valueOf.swap(number);
    }

    // What LIKE compares of each text value (see foldForMatching), folded once here where a
    // search would fold it again for every row it tests. With many values the second core
    // folds half of them.
    void fold()
    {
        const std::size_t count = m_types.size();
        m_foldedEnds.resize(count);
        Growable<char> rest;
        const std::size_t half
            = onBothCores(count, [&](std::size_t first, std::size_t last, int part) {
                  foldValues(first, last, part == 0 ? m_folded : rest);
              });
        const std::size_t before = m_folded.size();
        if (rest.size() > std::numeric_limits<std::uint32_t>::max() - before)
            throw std::bad_alloc();
        m_folded.append(rest.data(), rest.size());
        for (std::size_t v = half; v < count; ++v)
            m_foldedEnds[v] += std::uint32_t(before);
    }
    const char *folded(Row r) const { return m_folded.data() + foldedBegin(valueOf(r)); }
    int foldedSize(Row r) const
    {
        const Row v = valueOf(r);
        return int(m_foldedEnds[v] - foldedBegin(v));
    }

private:
    Row valueOf(Row r) const { return m_valueOf.empty() ? r : m_valueOf[r]; }
    std::uint32_t foldedBegin(Row v) const { return v == 0 ? 0 : m_foldedEnds[v - 1]; }

    // Folds the values from first to last into out, each one's end, from out's start, in
    // m_foldedEnds.
    void foldValues(std::size_t first, std::size_t last, Growable<char> &out)
    {
        std::string folded;
        for (std::size_t v = first; v < last; ++v) {
            if (m_types[v] == SQLITE_TEXT) {
                folded.clear();
                const std::uint32_t from = begin(Row(v));
                foldForMatching(m_bytes.data() + from, int(m_ends[v] - from), folded);
                if (folded.size() > std::numeric_limits<std::uint32_t>::max() - out.size())
                    throw std::bad_alloc();
                out.append(folded.data(), folded.size());
            }
            m_foldedEnds[v] = std::uint32_t(out.size());
        }
    }
    std::uint32_t begin(Row v) const { return v == 0 ? 0 : m_ends[v - 1]; }

    void add(int type, const void *data, std::size_t size)
    {
        // Offsets are 32 bits: a column of more than 4 GB does not fit.
        if (size > std::numeric_limits<std::uint32_t>::max() - m_bytes.size())
            throw std::bad_alloc();
        const auto *p = static_cast<const char *>(data);
        if (size)
            m_bytes.append(p, size);
        m_types.push_back(std::uint8_t(type));
        m_ends.push_back(std::uint32_t(m_bytes.size()));
        m_textOrNull = m_textOrNull && (type == SQLITE_TEXT || type == SQLITE_NULL);
        m_integers = m_integers && type == SQLITE_INTEGER;
    }

    std::vector<std::uint8_t> m_types;
    std::vector<std::uint32_t> m_ends;
    Growable<char> m_bytes;
    std::vector<Row> m_valueOf; // when numbered
    Growable<char> m_folded; // once fold() has run
    std::vector<std::uint32_t> m_foldedEnds;
    bool m_textOrNull = true;
    bool m_integers = true;
};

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

// The type a column is declared with in the card table: the name of the affinity the file's
// declared type gives it, by SQLite's rules in their order. The file's own words are not
// repeated: a virtual table reads some of them (HIDDEN) as more than a type.
QLatin1String affinityName(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return QLatin1String("INTEGER");
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return QLatin1String("TEXT");
    if (t.contains(QLatin1String("BLOB")) || t.trimmed().isEmpty())
        return QLatin1String("BLOB");
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("DOUB")))
        return QLatin1String("REAL");
    return QLatin1String("NUMERIC");
}

bool hasTextAffinity(const QString &declared)
{
    return affinityName(declared) == QLatin1String("TEXT");
}

// A text's sort key, its first bytes read ahead as a number: most keys differ there.
struct Keyed
{
    std::uint64_t head; // the first 8 bytes, big-endian, zeros past the key's end
    const unsigned char *key;
    Row value;
};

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
        std::uint64_t head = 0;
        bool ended = false;
        for (int b = 0; b < 8; ++b) {
            ended = ended || key[b] == 0;
            head = (head << 8) | (ended ? 0 : key[b]);
        }
        out[i] = {head, key, values[i]};
    }
    std::sort(out, out + count, keyedBefore);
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

struct Ranking
{
    std::vector<Row> valueOf; // each row's distinct value
    std::vector<Row> distinct; // each distinct value's first row
    std::vector<Row> rankOf; // each distinct value's place in the column's order
};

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

int findColumn(const QList<CardColumn> &columns, const char *name)
{
    for (int i = 0; i < int(columns.size()); ++i) {
        if (columns[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

class CardStore
{
public:
    std::vector<Column> columns;
    std::vector<sqlite3_int64> rowIds; // by title rank
    std::vector<Row> byRowId; // the ranks in row id order
    std::vector<Row> byId; // the ranks in Id order, when Id is not the row id
    Row rowCount = 0;
    int titleColumn = -1;
    int idColumn = -1; // when its values are whole numbers, found by lookup
    bool idIsRowId = false;
    QByteArray schema;
    std::shared_ptr<RowSource> rest; // reads the columns not held
    // The text columns folded for LIKE, begun as the cards are read and awaited by the first
    // LIKE, so that the open does not wait for it. Last: it is ended before what it reads.
    std::shared_future<void> folded;

    // Throws what folding threw (std::bad_alloc).
    void awaitFolded() const
    {
        if (folded.valid())
            folded.get();
    }

    // The ranks whose Id (or row id) is key, in rank order.
    std::vector<Row> lookup(bool rowId, sqlite3_int64 key) const
    {
        const std::vector<Row> &index = rowId || idIsRowId ? byRowId : byId;
        const auto value = [&](Row r) {
            return rowId || idIsRowId ? rowIds[r] : columns[std::size_t(idColumn)].integer(r);
        };
        const auto first = std::partition_point(index.begin(), index.end(),
                                                [&](Row r) { return value(r) < key; });
        auto last = first;
        while (last != index.end() && value(*last) == key)
            ++last;
        std::vector<Row> found(first, last);
        std::sort(found.begin(), found.end());
        return found;
    }
};

bool isSearchColumn(const QString &name)
{
    for (const char *searched : {"Id", "TITULO", "NIVEL_EDUCATIVO", "DESCRIPTORES"}) {
        if (name.compare(QLatin1String(searched), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::shared_ptr<CardStore> readCards(sqlite3_stmt *rows, const QList<CardColumn> &columns,
                                     int rowIdColumn, std::shared_ptr<RowSource> rest, int *rc)
{
    auto store = std::make_shared<CardStore>();
    const int count = int(columns.size());
    store->columns.resize(std::size_t(count));
    store->rest = std::move(rest);
    // Where each held column stands in rows.
    std::vector<int> heldAt;
    std::vector<bool> textAffinity;
    int restCount = 0;
    for (int i = 0; i < count; ++i) {
        const CardColumn &c = columns[i];
        if (!c.held && store->rest) {
            store->columns[std::size_t(i)].restIndex = restCount++;
            continue;
        }
        heldAt.push_back(i);
        textAffinity.push_back(hasTextAffinity(c.type));
        store->columns[std::size_t(i)].readsAsText = textAffinity.back();
    }
    if (store->rest) {
        for (std::size_t k = 0; k < heldAt.size(); ++k)
            store->columns[std::size_t(heldAt[k])].checkIndex = restCount + int(k);
    }
    const int rowIdAt = store->rest ? int(heldAt.size()) : -1;
    // The row ids read are then the INTEGER PRIMARY KEY's values, as long as they agree: one
    // declared DESC is a column of its own.
    if (rowIdAt >= 0 && rowIdColumn >= 0)
        store->columns[std::size_t(rowIdColumn)].rowIdAlias = true;
    std::vector<sqlite3_int64> readRowIds;
    // Whatever a file holds, the cards kept stay within the layer's limits: the order and the
    // searches made of them later take a few times as much again.
    const auto overLimits = [&] {
        std::size_t bytes = std::size_t(store->rowCount) * sizeof(sqlite3_int64);
        for (const int i : heldAt)
            bytes += store->columns[std::size_t(i)].footprint();
        return store->rowCount >= limits::current().heldRows || bytes > limits::current().heldBytes;
    };
    int step;
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        if (overLimits()) {
            *rc = kStoreFull;
            return nullptr;
        }
        const sqlite3_int64 rowId = rowIdAt >= 0 ? sqlite3_column_int64(rows, rowIdAt) : 0;
        for (std::size_t k = 0; k < heldAt.size(); ++k) {
            Column &c = store->columns[std::size_t(heldAt[k])];
            if (c.rowIdAlias) {
                sqlite3_value *v = sqlite3_column_value(rows, int(k));
                if (sqlite3_value_type(v) == SQLITE_INTEGER && sqlite3_value_int64(v) == rowId)
                    continue;
                c.rowIdAlias = false;
                for (const sqlite3_int64 earlier : readRowIds)
                    c.appendInteger(earlier);
            }
            c.append(rows, int(k), textAffinity[k]);
        }
        if (rowIdAt >= 0)
            readRowIds.push_back(rowId);
        ++store->rowCount;
    }
    if (step != SQLITE_DONE) {
        *rc = step;
        return nullptr;
    }
    *rc = SQLITE_OK;
    const Row n = store->rowCount;

    // The row ids a table would have: its INTEGER PRIMARY KEY, or the order of reading; those
    // the source gave, when the rest of a row is read by them.
    if (rowIdColumn >= 0 && !store->columns[std::size_t(rowIdColumn)].integers())
        rowIdColumn = -1;
    if (rowIdAt >= 0 && rowIdColumn >= 0 && !store->columns[std::size_t(rowIdColumn)].rowIdAlias)
        rowIdColumn = -1;
    if (rowIdAt >= 0) {
        store->rowIds.swap(readRowIds);
    } else {
        store->rowIds.resize(n);
        for (Row r = 0; r < n; ++r)
            store->rowIds[r] = rowIdColumn >= 0
                ? store->columns[std::size_t(rowIdColumn)].integer(r)
                : sqlite3_int64(r) + 1;
    }

    store->titleColumn = findColumn(columns, "TITULO");
    store->idColumn = findColumn(columns, "Id");
    store->idIsRowId = store->idColumn >= 0 && store->idColumn == rowIdColumn;
    std::vector<int> keys;
    if (store->titleColumn >= 0) {
        keys.push_back(store->titleColumn);
        for (const char *other : {"NIVEL_EDUCATIVO", "DESCRIPTORES", "Id"}) {
            const int c = findColumn(columns, other);
            if (c >= 0 && c != rowIdColumn)
                keys.push_back(c);
        }
    }
    // The order, one key at a time from the last, each sort stable: first the row ids, then
    // Id, descriptors, level and title.
    std::vector<Row> order(n);
    std::iota(order.begin(), order.end(), Row(0));
    const auto byRowIdThenRead = [&](Row a, Row b) { return store->rowIds[a] < store->rowIds[b]; };
    if (!std::is_sorted(order.begin(), order.end(), byRowIdThenRead))
        std::stable_sort(order.begin(), order.end(), byRowIdThenRead);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        const Column &c = store->columns[std::size_t(*k)];
        if (c.integers()) {
            std::stable_sort(order.begin(), order.end(),
                             [&c](Row a, Row b) { return c.integer(a) < c.integer(b); });
            continue;
        }
        Ranking ranking = rankValues(c, n);
        std::vector<Row> rankOfRow(n);
        for (Row r = 0; r < n; ++r)
            rankOfRow[r] = ranking.rankOf[ranking.valueOf[r]];
        sortByRank(order, rankOfRow);
        rankOfRow = {};
        // Values that repeat are kept once, in order, each tested once by a search.
        if (ranking.distinct.size() <= std::size_t(n) / 2)
            keepValuesOnce(store->columns[std::size_t(*k)], std::move(ranking));
    }
    // Where each row read went; read in row id order, that is also the row id order.
    std::vector<Row> rank(n);
    for (Row i = 0; i < n; ++i)
        rank[order[i]] = i;
    const bool readInRowIdOrder = std::is_sorted(store->rowIds.begin(), store->rowIds.end());
    for (Column &c : store->columns)
        c.reorder(order);
    const auto fold = [columns = &store->columns] {
        for (Column &c : *columns) {
            if (c.textOrNull() && !c.rowIdAlias)
                c.fold(); // LIKE is tested on these
        }
    };
    try {
        store->folded = std::async(std::launch::async, fold).share();
    } catch (const std::system_error &) {
        fold(); // no thread to be had
    }
    {
        std::vector<sqlite3_int64> ids(n);
        for (Row i = 0; i < n; ++i)
            ids[i] = store->rowIds[order[i]];
        store->rowIds.swap(ids);
    }
    order = {};
    if (readInRowIdOrder) {
        store->byRowId.swap(rank);
    } else {
        rank = {};
        store->byRowId.resize(n);
        std::iota(store->byRowId.begin(), store->byRowId.end(), Row(0));
        std::stable_sort(store->byRowId.begin(), store->byRowId.end(),
                         [&](Row a, Row b) { return store->rowIds[a] < store->rowIds[b]; });
    }
    if (store->idColumn >= 0 && !store->idIsRowId
        && store->columns[std::size_t(store->idColumn)].integers()) {
        const Column &id = store->columns[std::size_t(store->idColumn)];
        store->byId.resize(n);
        std::iota(store->byId.begin(), store->byId.end(), Row(0));
        std::stable_sort(store->byId.begin(), store->byId.end(),
                         [&](Row a, Row b) { return id.integer(a) < id.integer(b); });
    } else if (!store->idIsRowId) {
        store->idColumn = -1;
    }

    QStringList definitions;
    for (const CardColumn &c : columns)
        definitions.append(sqlite::quoted(c.name) + QLatin1Char(' ') + affinityName(c.type)
                           + QStringLiteral(" COLLATE ") + QLatin1String(kSpanishCollation));
    store->schema
        = QStringLiteral("CREATE TABLE x(%1)").arg(definitions.join(QStringLiteral(", "))).toUtf8();
    return store;
}

namespace {

struct Table
{
    sqlite3_vtab base{};
    std::shared_ptr<const CardStore> store;
};

struct Like
{
    int column;
    LikeMatcher matcher;
    // For a column whose values are numbered: each value's verdict, -1 until tested.
    std::vector<std::int8_t> verdicts;
};

struct Cursor
{
    sqlite3_vtab_cursor base{};
    const CardStore *store = nullptr;
    std::vector<Like> likes;
    std::vector<Row> found; // the rows of a lookup
    const Row *list = nullptr; // the rows in turn; none: every rank in title order
    std::size_t at = 0;
    std::size_t end = 0;
    // The columns not held, of the current row once asked for.
    std::unique_ptr<RowReader> reader;
    sqlite3_stmt *rest = nullptr;
    bool restRead = false;

    Row row() const { return list ? list[at] : Row(at); }
    bool matches(Row r)
    {
        for (Like &l : likes) {
            const Column &c = store->columns[std::size_t(l.column)];
            std::int8_t *verdict = nullptr;
            if (c.numbered()) {
                verdict = &l.verdicts[c.valueNumber(r)];
                if (*verdict >= 0) {
                    if (*verdict == 0)
                        return false;
                    continue;
                }
            }
            const bool match
                = c.type(r) == SQLITE_TEXT && l.matcher.matchesFolded(c.folded(r), c.foldedSize(r));
            if (verdict)
                *verdict = match ? 1 : 0;
            if (!match)
                return false;
        }
        return true;
    }
    void settle()
    {
        while (at < end && !matches(row()))
            ++at;
        restRead = false;
    }

    // The current row's columns not held; false, with the reason in context, on failure.
    bool readRest(sqlite3_context *context)
    {
        if (restRead)
            return true;
        int rc = SQLITE_OK;
        std::string message;
        if (!reader)
            reader = store->rest->open(&rc, &message);
        if (reader)
            rest = reader->find(store->rowIds[row()], &rc, &message);
        // A file written to since it was read may hold another card under that row id, or
        // none: its columns are never shown beside the held ones of the card listed.
        if (rc == SQLITE_OK && !sameCard()) {
            rc = kRowNotAsListed;
            message = "the row is no longer the card listed";
        }
        if (rc != SQLITE_OK) {
            sqlite3_result_error(context, message.c_str(), int(message.size()));
            sqlite3_result_error_code(context, rc);
            return false;
        }
        restRead = true;
        return true;
    }

    bool sameCard() const
    {
        if (!rest)
            return false;
        const Row r = row();
        for (const Column &c : store->columns) {
            if (c.checkIndex >= 0 && !c.rowIdAlias
                && !c.holds(r, sqlite3_column_value(rest, c.checkIndex)))
                return false;
        }
        return true;
    }
};

const CardStore &storeOf(sqlite3_vtab *vtab)
{
    return *reinterpret_cast<Table *>(vtab)->store;
}

int connect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **)
{
    const auto &store = *static_cast<std::shared_ptr<const CardStore> *>(aux);
    const int rc = sqlite3_declare_vtab(db, store->schema.constData());
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto *table = new (std::nothrow) Table;
    if (!table)
        return SQLITE_NOMEM;
    table->store = store;
    *out = &table->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab *vtab)
{
    delete reinterpret_cast<Table *>(vtab);
    return SQLITE_OK;
}

// The plan, for filter: 'T' (title order) or 'R' (row id order), then for each argument 'L'
// and a column (LIKE on it) or 'E' and a column, -1 for the row id (equals).
int bestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    const CardStore &store = storeOf(vtab);
    std::string plan;
    int arguments = 0;
    int likes = 0;
    bool lookup = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable)
            continue;
        if (c.op == SQLITE_INDEX_CONSTRAINT_LIKE && c.iColumn >= 0
            && store.columns[std::size_t(c.iColumn)].textOrNull()) {
            plan += 'L' + std::to_string(c.iColumn) + ',';
            info->aConstraintUsage[i].argvIndex = ++arguments;
            info->aConstraintUsage[i].omit = 1;
            ++likes;
        } else if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && !lookup
                   && (c.iColumn == -1 || (c.iColumn == store.idColumn && c.iColumn >= 0))) {
            // SQLite still compares: the lookup only narrows the rows.
            plan += 'E' + std::to_string(c.iColumn) + ',';
            info->aConstraintUsage[i].argvIndex = ++arguments;
            lookup = true;
        }
    }
    bool titleOrder = false;
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == store.titleColumn
        && store.titleColumn >= 0 && !info->aOrderBy[0].desc) {
        titleOrder = true;
        info->orderByConsumed = 1;
    }
    plan.insert(plan.begin(), titleOrder ? 'T' : 'R');
    const double rows = double(store.rowCount) + 1;
    info->estimatedRows = lookup ? 1 : sqlite3_int64(rows / std::pow(10.0, likes));
    info->estimatedCost = lookup ? 10.0 : rows * (titleOrder ? 1.0 : 1.1) - likes;
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    if (!info->idxStr)
        return SQLITE_NOMEM;
    info->needToFreeIdxStr = 1;
    return SQLITE_OK;
}

int open(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    auto *cursor = new (std::nothrow) Cursor;
    if (!cursor)
        return SQLITE_NOMEM;
    cursor->store = &storeOf(vtab);
    *out = &cursor->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor *cursor)
{
    delete reinterpret_cast<Cursor *>(cursor);
    return SQLITE_OK;
}

// The whole number a lookup key stands for; false when no whole number can equal it.
bool wholeNumber(sqlite3_value *value, sqlite3_int64 *key)
{
    sqlite3_value *copy = sqlite3_value_dup(value);
    if (!copy)
        return false;
    const int type = sqlite3_value_numeric_type(copy);
    bool whole = false;
    if (type == SQLITE_INTEGER) {
        *key = sqlite3_value_int64(copy);
        whole = true;
    } else if (type == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(copy);
        whole = std::floor(d) == d && std::fabs(d) < 9.2e18;
        if (whole)
            *key = sqlite3_int64(d);
    }
    sqlite3_value_free(copy);
    return whole;
}

int filter(sqlite3_vtab_cursor *base, int, const char *plan, int argc, sqlite3_value **argv)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    const CardStore &store = *cursor->store;
    cursor->likes.clear();
    cursor->found.clear();
    cursor->at = 0;
    bool none = false;
    bool lookedUp = false;
    try {
        const char *p = plan + 1;
        for (int i = 0; i < argc && *p; ++i) {
            const char kind = *p++;
            char *next = nullptr;
            const int column = int(std::strtol(p, &next, 10));
            p = next + 1;
            if (kind == 'L') {
                // LIKE with a Null pattern is Null: no row.
                if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
                    none = true;
                    continue;
                }
                const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
                if (!text)
                    return SQLITE_NOMEM;
                store.awaitFolded();
                const Column &c = store.columns[std::size_t(column)];
                cursor->likes.push_back(
                    {column, LikeMatcher(text, sqlite3_value_bytes(argv[i])),
                     std::vector<std::int8_t>(c.numbered() ? c.valueCount() : 0, std::int8_t(-1))});
            } else {
                sqlite3_int64 key = 0;
                if (!wholeNumber(argv[i], &key)) {
                    none = none || sqlite3_value_type(argv[i]) != SQLITE_TEXT;
                    continue; // a text SQLite may still find equal: every row, for it to judge
                }
                cursor->found = store.lookup(column < 0, key);
                lookedUp = true;
            }
        }
        if (lookedUp && plan[0] == 'R')
            std::sort(cursor->found.begin(), cursor->found.end(),
                      [&](Row a, Row b) { return store.rowIds[a] < store.rowIds[b]; });
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    if (none) {
        cursor->list = nullptr;
        cursor->end = 0;
    } else if (lookedUp) {
        cursor->list = cursor->found.data();
        cursor->end = cursor->found.size();
    } else {
        cursor->list = plan[0] == 'T' ? nullptr : store.byRowId.data();
        cursor->end = store.rowCount;
    }
    cursor->settle();
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    ++cursor->at;
    cursor->settle();
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base)
{
    const auto *cursor = reinterpret_cast<Cursor *>(base);
    return cursor->at >= cursor->end;
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *context, int i)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    const Column &c = cursor->store->columns[std::size_t(i)];
    if (!c.held()) {
        if (cursor->readRest(context))
            sqlite3_result_value(context, sqlite3_column_value(cursor->rest, c.restIndex));
        return SQLITE_OK;
    }
    const Row r = cursor->row();
    if (c.rowIdAlias) {
        sqlite3_result_int64(context, cursor->store->rowIds[r]);
        return SQLITE_OK;
    }
    // An empty text or blob still needs a pointer, or SQLite reads it as Null.
    const char *data = c.size(r) > 0 ? c.data(r) : "";
    switch (c.type(r)) {
    case SQLITE_INTEGER:
        sqlite3_result_int64(context, c.integer(r));
        break;
    case SQLITE_FLOAT:
        sqlite3_result_double(context, c.real(r));
        break;
    case SQLITE_TEXT:
        // The store outlives every statement on the snapshot.
        sqlite3_result_text(context, data, c.size(r), SQLITE_STATIC);
        break;
    case SQLITE_BLOB:
        sqlite3_result_blob(context, data, c.size(r), SQLITE_STATIC);
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

int rowId(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    const auto *cursor = reinterpret_cast<Cursor *>(base);
    *out = cursor->store->rowIds[cursor->row()];
    return SQLITE_OK;
}

const sqlite3_module kModule = [] {
    sqlite3_module m{};
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowId;
    return m;
}();

void releaseStore(void *aux)
{
    delete static_cast<std::shared_ptr<const CardStore> *>(aux);
}

} // namespace

int createCardTable(sqlite3 *snapshot, std::shared_ptr<CardStore> cards)
{
    auto *aux = new std::shared_ptr<const CardStore>(std::move(cards));
    // On failure SQLite itself releases aux.
    int rc = sqlite3_create_module_v2(snapshot, "orlaneva_cards", &kModule, aux, releaseStore);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(snapshot, "CREATE VIRTUAL TABLE main.Ficha USING orlaneva_cards", nullptr,
                          nullptr, nullptr);
    return rc;
}

} // namespace db
