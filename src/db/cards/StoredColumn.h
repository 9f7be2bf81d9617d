// One held column of the card store: its values end to end, optionally each kept once, and
// their folded copy for LIKE. Folded on both cores; read-only once the store is read.
#pragma once

#include "db/text/TextRules.h"
#include "db/util/BothCores.h"
#include "db/util/Growable.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db::cards {

using Row = std::uint32_t;

// One column's values: a type per value and the payloads end to end (whole and real numbers
// as their 8 bytes); a value per row, or, for a column that repeats its values, each value
// once and a value number per row.
class Column
{
public:
    void append(sqlite3_stmt *rows, int i)
    {
        // The value itself: one lookup, where sqlite3_column_* each look it up again.
        Number number;
        std::string_view bytes;
        const int type = read(sqlite3_column_value(rows, i), readsAsText, number, bytes);
        if (type < 0)
            throw std::bad_alloc();
        add(type, bytes.data(), bytes.size());
    }

    void appendInteger(sqlite3_int64 v) { add(SQLITE_INTEGER, &v, sizeof v); }

    int type(Row r) const { return m_types[valueOf(r)]; }
    const char *data(Row r) const { return m_bytes.data() + begin(valueOf(r)); }
    int size(Row r) const
    {
        const Row v = valueOf(r);
        return int(m_ends[v] - begin(v));
    }
    // With each value kept once: the row's value number, the values in the column's order;
    // else the row itself.
    bool numbered() const { return !m_valueOf.empty(); }
    Row valueOf(Row r) const { return m_valueOf.empty() ? r : m_valueOf[r]; }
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
    bool textOrNull() const { return held() && !rowIdAlias && m_textOrNull; }
    bool anyNull() const { return m_anyNull; }
    int valueType(Row v) const { return m_types[v]; }
    // Every value a whole number.
    bool integers() const { return rowIdAlias || (held() && m_integers); }
    bool held() const { return restIndex < 0; }
    // Every value's bytes, end to end: unchanged once the store is read.
    std::span<const char> bytes() const { return {m_bytes.data(), m_bytes.size()}; }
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
        Number number;
        std::string_view bytes;
        return read(value, readsAsText, number, bytes) == type(r)
            && bytes == std::string_view(data(r), std::size_t(size(r)));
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
        keepValuesOf(order, m_bytes.size());
    }

    // Each distinct value kept once, in the order given by their first rows; number: each
    // row's place in that order.
    void keepValuesOnce(const std::vector<Row> &firstRows, std::vector<Row> number)
    {
        std::size_t room = 0;
        for (const Row r : firstRows)
            room += std::size_t(size(r));
        keepValuesOf(firstRows, room);
        m_valueOf.swap(number);
    }

    // What LIKE compares of each text value (see foldForMatching), folded once here where a
    // search would fold it again for every row it tests. With many values the second core
    // folds half of them. Some texts fold to many times their size: a folded copy that would
    // pass budget bytes is not kept, and LIKE folds each value as it tests it.
    void fold(std::size_t budget)
    {
        const std::size_t count = m_types.size();
        m_foldedEnds.resize(count);
        Growable<char> rest;
        const std::size_t half = budget / 2;
        std::size_t secondFrom = count;
        try {
            secondFrom = onBothCores(count, [&](std::size_t first, std::size_t last, int part) {
                foldValues(first, last, part == 0 ? m_folded : rest, half);
            });
        } catch (const FoldedPastBudget &) {
            Growable<char>().swap(m_folded);
            std::vector<std::uint32_t>().swap(m_foldedEnds);
            m_foldedKept = false;
            return;
        }
        const std::size_t before = m_folded.size();
        m_folded.append(rest.data(), rest.size());
        for (std::size_t v = secondFrom; v < count; ++v)
            m_foldedEnds[v] += std::uint32_t(before);
    }
    // Whether fold() kept the folded copy.
    bool foldedKept() const { return m_foldedKept; }
    std::size_t foldedBytes() const { return m_folded.size(); }
    // Distinct value v's bytes.
    std::string_view value(Row v) const
    {
        return {m_bytes.data() + begin(v), std::size_t(m_ends[v] - begin(v))};
    }
    // Value v folded, when fold() kept the copy.
    std::string_view foldedValue(Row v) const
    {
        const std::uint32_t begin = v == 0 ? 0 : m_foldedEnds[v - 1];
        return {m_folded.data() + begin, m_foldedEnds[v] - begin};
    }
    // Every value folded, end to end: value v's from the end of v - 1 (or 0) to foldedEnds()[v].
    const char *foldedValues() const { return m_folded.data(); }
    const std::uint32_t *foldedEnds() const { return m_foldedEnds.data(); }

private:
    struct FoldedPastBudget
    {
    };

    // Folds the values from first to last into out, each one's end, from out's start, in
    // m_foldedEnds; throws FoldedPastBudget once out would hold more than budget bytes (under
    // 2 GB: ends from the second half's are added to the first's).
    void foldValues(std::size_t first, std::size_t last, Growable<char> &out, std::size_t budget)
    {
        budget = std::min<std::size_t>(budget, std::numeric_limits<std::int32_t>::max());
        std::string folded;
        for (std::size_t v = first; v < last; ++v) {
            if (m_types[v] == SQLITE_TEXT) {
                folded.clear();
                const std::uint32_t from = begin(Row(v));
                foldForMatching(m_bytes.data() + from, int(m_ends[v] - from), folded);
                if (folded.size() > budget - out.size())
                    throw FoldedPastBudget();
                out.append(folded.data(), folded.size());
            }
            m_foldedEnds[v] = std::uint32_t(out.size());
        }
    }
    union Number {
        sqlite3_int64 integer;
        double real;
    };

    // The type a value is kept as, numbers made text by text affinity (a view's values come
    // without the affinity a table would have given them), and its bytes: a number's 8, in
    // number. -1 when SQLite could not give the text (out of memory).
    static int read(sqlite3_value *value, bool asText, Number &number, std::string_view &bytes)
    {
        int type = sqlite3_value_type(value);
        if (asText && (type == SQLITE_INTEGER || type == SQLITE_FLOAT))
            type = SQLITE_TEXT;
        bytes = {};
        switch (type) {
        case SQLITE_INTEGER:
            number.integer = sqlite3_value_int64(value);
            bytes = {reinterpret_cast<const char *>(&number), sizeof number};
            return type;
        case SQLITE_FLOAT:
            number.real = sqlite3_value_double(value);
            bytes = {reinterpret_cast<const char *>(&number), sizeof number};
            return type;
        case SQLITE_NULL:
            return type;
        case SQLITE_TEXT: {
            // Numbers made text, and texts of a UTF-16 file, are converted here.
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            if (!text)
                return -1;
            bytes = {text, std::size_t(sqlite3_value_bytes(value))};
            return type;
        }
        default:
            bytes = {static_cast<const char *>(sqlite3_value_blob(value)),
                     std::size_t(sqlite3_value_bytes(value))};
            return SQLITE_BLOB;
        }
    }

    // Keeps the values of the rows given, in their order; room: the bytes they take.
    void keepValuesOf(const std::vector<Row> &rows, std::size_t room)
    {
        std::vector<std::uint8_t> types(rows.size());
        std::vector<std::uint32_t> ends(rows.size());
        Growable<char> bytes(room);
        std::uint32_t end = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row r = rows[i];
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
        m_anyNull = m_anyNull || type == SQLITE_NULL;
        m_integers = m_integers && type == SQLITE_INTEGER;
    }

    std::vector<std::uint8_t> m_types;
    std::vector<std::uint32_t> m_ends;
    Growable<char> m_bytes;
    std::vector<Row> m_valueOf; // when numbered
    Growable<char> m_folded; // once fold() has run
    std::vector<std::uint32_t> m_foldedEnds;
    bool m_foldedKept = true;
    bool m_textOrNull = true;
    bool m_anyNull = false;
    bool m_integers = true;
};

} // namespace db::cards
