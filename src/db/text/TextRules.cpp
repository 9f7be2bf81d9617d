// LIKE as Jet matches (% and _, case and accents ignored): the matcher and the SQL function.
#include "db/text/TextRules.h"

#include "db/text/Folding.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

namespace {

using folding::kEnye;
using folding::keysOf;
using folding::nextCodePoint;
using folding::putUtf8;
using folding::readUtf8;

// A LIKE pattern is folded once per statement into literal keys and the two wildcard markers
// (like::kAnyRun, like::kAnyOne), then split at its % into segments.
using like::kAnyOne;
using like::kAnyRun;

constexpr std::size_t kNotFound = std::size_t(-1);

// Where a run of literal keys (no wildcard) first occurs: Knuth-Morris-Pratt, so that no text
// costs more than a pass over it, whatever repeats in the word.
class LiteralSearch
{
public:
    explicit LiteralSearch(const char32_t *word, std::size_t size) : m_word(word, word + size)
    {
        m_fallback.assign(size, 0);
        for (std::size_t i = 1, k = 0; i < size; ++i) {
            while (k > 0 && m_word[i] != m_word[k])
                k = m_fallback[k - 1];
            if (m_word[i] == m_word[k])
                ++k;
            m_fallback[i] = k;
        }
    }

    std::size_t find(const char32_t *text, std::size_t from, std::size_t end) const
    {
        const std::size_t m = m_word.size();
        for (std::size_t i = from, k = 0; i < end; ++i) {
            while (k > 0 && text[i] != m_word[k])
                k = m_fallback[k - 1];
            if (text[i] == m_word[k] && ++k == m)
                return i + 1 - m;
        }
        return kNotFound;
    }

private:
    std::vector<char32_t> m_word;
    std::vector<std::size_t> m_fallback;
};

// Where a run of literal keys and _ first occurs: the shift-and automaton, one bit per key of
// the run, so a text costs its length times the run's length / 64. A key that occurs often in
// the run has a mask of its own; the rest keep their positions, which cost less than a mask.
class WildcardSearch
{
public:
    WildcardSearch(const char32_t *run, std::size_t size)
        : m_size(size), m_words((size + 63) / 64), m_any(m_words, 0), m_state(m_words, 0)
    {
        std::vector<std::pair<char32_t, std::uint32_t>> keyed;
        for (std::size_t i = 0; i < size; ++i) {
            if (run[i] == kAnyOne)
                m_any[i / 64] |= std::uint64_t(1) << (i % 64);
            else
                keyed.emplace_back(run[i], std::uint32_t(i));
        }
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < keyed.size();) {
            std::size_t j = i;
            while (j < keyed.size() && keyed[j].first == keyed[i].first)
                ++j;
            Key key;
            if (j - i >= m_words) {
                key.mask = std::uint32_t(m_masks.size() / m_words);
                m_masks.insert(m_masks.end(), m_any.begin(), m_any.end());
                std::uint64_t *mask = m_masks.data() + std::size_t(key.mask) * m_words;
                for (std::size_t k = i; k < j; ++k)
                    mask[keyed[k].second / 64] |= std::uint64_t(1) << (keyed[k].second % 64);
            } else {
                key.first = std::uint32_t(m_positions.size());
                for (std::size_t k = i; k < j; ++k)
                    m_positions.push_back(keyed[k].second);
                key.count = std::uint32_t(j - i);
            }
            m_keys.emplace_back(keyed[i].first, key);
            i = j;
        }
    }

    std::size_t find(const char32_t *text, std::size_t from, std::size_t end) const
    {
        std::fill(m_state.begin(), m_state.end(), 0);
        std::uint64_t *state = m_state.data();
        const std::size_t last = (m_size - 1) / 64;
        const std::uint64_t lastBit = std::uint64_t(1) << ((m_size - 1) % 64);
        for (std::size_t i = from; i < end; ++i) {
            const Key *key = lookup(text[i]);
            const std::uint64_t *allowed = key && key->mask != kNoMask
                ? m_masks.data() + std::size_t(key->mask) * m_words
                : m_any.data();
            // Shift in a 1 (a match may start here) and keep what the key allows; a key with
            // positions of its own adds those the shifted state reaches.
            std::uint64_t carry = 1;
            for (std::size_t w = 0; w < m_words; ++w) {
                const std::uint64_t word = state[w];
                const std::uint64_t shifted = (word << 1) | carry;
                carry = word >> 63;
                m_shifted[w] = shifted;
                state[w] = shifted & allowed[w];
            }
            if (key && key->count > 0) {
                for (std::uint32_t k = key->first; k < key->first + key->count; ++k) {
                    const std::uint32_t bit = m_positions[k];
                    state[bit / 64] |= m_shifted[bit / 64] & (std::uint64_t(1) << (bit % 64));
                }
            }
            if (state[last] & lastBit)
                return i + 1 - m_size;
        }
        return kNotFound;
    }

private:
    static constexpr std::uint32_t kNoMask = std::uint32_t(-1);
    struct Key
    {
        std::uint32_t mask = kNoMask;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    const Key *lookup(char32_t c) const
    {
        const auto found = std::lower_bound(
            m_keys.begin(), m_keys.end(), c,
            [](const std::pair<char32_t, Key> &entry, char32_t k) { return entry.first < k; });
        return found != m_keys.end() && found->first == c ? &found->second : nullptr;
    }

    std::size_t m_size;
    std::size_t m_words;
    std::vector<std::uint64_t> m_any; // the positions of _
    std::vector<std::uint64_t> m_masks; // per frequent key: its positions and those of _
    std::vector<std::uint32_t> m_positions; // per other key: its positions
    std::vector<std::pair<char32_t, Key>> m_keys; // sorted by key
    mutable std::vector<std::uint64_t> m_state;
    mutable std::vector<std::uint64_t> m_shifted = std::vector<std::uint64_t>(m_words, 0);
};

// The keys between two %: its _ at either end only shift where the rest may lie.
class Segment
{
public:
    Segment(const char32_t *keys, std::size_t size) : m_keys(keys, keys + size)
    {
        while (m_lead < size && keys[m_lead] == kAnyOne)
            ++m_lead;
        while (m_trail < size - m_lead && keys[size - 1 - m_trail] == kAnyOne)
            ++m_trail;
        const char32_t *core = keys + m_lead;
        const std::size_t coreSize = size - m_lead - m_trail;
        if (coreSize == 0)
            return;
        if (std::find(core, core + coreSize, kAnyOne) == core + coreSize)
            m_literal.emplace(core, coreSize);
        else
            m_wildcard.emplace(core, coreSize);
    }

    std::size_t size() const { return m_keys.size(); }

    bool matchesAt(const char32_t *text) const
    {
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] != kAnyOne && m_keys[i] != text[i])
                return false;
        }
        return true;
    }

    // The left-most start from `from` on of a match that ends by `end`.
    std::size_t find(const char32_t *text, std::size_t from, std::size_t end) const
    {
        if (end < from || end - from < m_keys.size())
            return kNotFound;
        const std::size_t coreFrom = from + m_lead;
        const std::size_t coreEnd = end - m_trail;
        std::size_t at = coreFrom;
        if (m_literal)
            at = m_literal->find(text, coreFrom, coreEnd);
        else if (m_wildcard)
            at = m_wildcard->find(text, coreFrom, coreEnd);
        return at == kNotFound ? kNotFound : at - m_lead;
    }

private:
    std::vector<char32_t> m_keys;
    std::size_t m_lead = 0;
    std::size_t m_trail = 0;
    std::optional<LiteralSearch> m_literal;
    std::optional<WildcardSearch> m_wildcard;
};

// The whole pattern: an anchored first segment unless it starts with %, an anchored last one
// unless it ends with %, and between them each segment at its left-most place after the one
// before. Left-most is always right: a later place only leaves less text to the rest.
class Matcher
{
public:
    explicit Matcher(const std::vector<char32_t> &keys)
    {
        m_anyRun = std::find(keys.begin(), keys.end(), kAnyRun) != keys.end();
        m_openStart = !keys.empty() && keys.front() == kAnyRun;
        m_openEnd = !keys.empty() && keys.back() == kAnyRun;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= keys.size(); ++i) {
            if (i == keys.size() || keys[i] == kAnyRun) {
                if (i > start || !m_anyRun) {
                    m_segments.emplace_back(keys.data() + start, i - start);
                    m_minimum += i - start;
                }
                start = i + 1;
            }
        }
        if (m_anyRun) {
            // An empty first or last segment would be anchored to nothing.
            m_openStart = m_openStart || m_segments.empty();
            m_openEnd = m_openEnd || m_segments.empty();
        }
    }

    bool matches(const char32_t *text, std::size_t size) const
    {
        if (size < m_minimum)
            return false;
        if (!m_anyRun)
            return size == m_minimum && m_segments.front().matchesAt(text);
        std::size_t first = 0;
        std::size_t last = m_segments.size();
        std::size_t from = 0;
        std::size_t end = size;
        if (!m_openStart) {
            if (!m_segments.front().matchesAt(text))
                return false;
            from = m_segments.front().size();
            ++first;
        }
        if (!m_openEnd) {
            const Segment &s = m_segments.back();
            if (end - from < s.size() || !s.matchesAt(text + end - s.size()))
                return false;
            end -= s.size();
            --last;
        }
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t at = m_segments[i].find(text, from, end);
            if (at == kNotFound)
                return false;
            from = at + m_segments[i].size();
        }
        return true;
    }

private:
    std::vector<Segment> m_segments;
    std::size_t m_minimum = 0; // keys a text needs at least: every key but %
    bool m_anyRun = false;
    bool m_openStart = false;
    bool m_openEnd = false;
};

// A statement's pattern, kept by SQLite while the pattern argument stays the same.
struct StatementPattern
{
    char32_t escape;
    LikeMatcher matcher;
};

void deletePattern(void *p)
{
    delete static_cast<StatementPattern *>(p);
}

void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // Null in, Null out, as SQL's LIKE.
    if (std::any_of(argv, argv + argc,
                    [](sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }))
        return;
    char32_t escape = 0;
    if (argc == 3) {
        const auto *e = sqlite3_value_text(argv[2]);
        const unsigned char *end = e + sqlite3_value_bytes(argv[2]);
        if (e != end)
            escape = nextCodePoint(e, end);
        if (escape == 0 || e != end) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    auto *pattern = static_cast<StatementPattern *>(sqlite3_get_auxdata(context, 0));
    if (!pattern || pattern->escape != escape) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        pattern
            = new StatementPattern{escape, LikeMatcher(text, sqlite3_value_bytes(argv[0]), escape)};
        sqlite3_set_auxdata(context, 0, pattern, deletePattern);
        pattern = static_cast<StatementPattern *>(sqlite3_get_auxdata(context, 0));
        if (!pattern) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(context,
                       pattern->matcher.matches(text, sqlite3_value_bytes(argv[1])) ? 1 : 0);
}

} // namespace

struct LikeMatcher::Compiled
{
    explicit Compiled(const std::vector<char32_t> &keys) : matcher(keys)
    {
        if (keys.size() >= 3 && keys.front() == kAnyRun && keys.back() == kAnyRun
            && std::none_of(keys.begin() + 1, keys.end() - 1,
                            [](char32_t k) { return k == kAnyRun || k == kAnyOne; })) {
            word.emplace();
            for (auto k = keys.begin() + 1; k != keys.end() - 1; ++k)
                putUtf8(*k, *word);
        }
    }

    Matcher matcher;
    // '%word%', the form every search statement uses: the word's keys as UTF-8, found in a
    // folded text by a byte search.
    std::optional<std::string> word;
};

LikeMatcher::LikeMatcher(const char *utf8, int size, char32_t escape)
    : m_compiled(std::make_unique<Compiled>(like::foldPattern(utf8, size, escape)))
{ }

LikeMatcher::~LikeMatcher() = default;
LikeMatcher::LikeMatcher(LikeMatcher &&) noexcept = default;
LikeMatcher &LikeMatcher::operator=(LikeMatcher &&) noexcept = default;

bool LikeMatcher::matches(const char *utf8, int size) const
{
    thread_local std::string folded; // its room kept from one row to the next
    folded.clear();
    foldForMatching(utf8, size, folded);
    return matchesFolded(folded.data(), folded.size());
}

bool LikeMatcher::matchesFolded(const char *folded, std::size_t size) const
{
    const Compiled &c = *m_compiled;
    // glibc's memmem is linear in the text, whatever the word.
    if (c.word) // an empty text may come without bytes, which memmem must not see
        return size >= c.word->size()
            && memmem(folded, size, c.word->data(), c.word->size()) != nullptr;
    thread_local std::vector<char32_t> keys; // its room kept from one text to the next
    keys.clear();
    readUtf8(reinterpret_cast<const unsigned char *>(folded), size, keys);
    return c.matcher.matches(keys.data(), keys.size());
}

void LikeMatcher::matchFoldedRun(const char *folded, const std::uint32_t *ends, std::size_t count,
                                 std::int8_t *verdicts) const
{
    if (!m_compiled->word) {
        for (std::size_t v = 0; v < count; ++v) {
            const std::uint32_t begin = v == 0 ? 0 : ends[v - 1];
            verdicts[v] = matchesFolded(folded + begin, ends[v] - begin) ? 1 : 0;
        }
        return;
    }
    std::fill(verdicts, verdicts + count, std::int8_t(0));
    if (count == 0)
        return;
    const std::string &word = *m_compiled->word;
    const char *end = folded + ends[count - 1];
    const char *from = folded;
    std::size_t v = 0;
    while (end - from >= std::ptrdiff_t(word.size())) {
        const auto *hit = static_cast<const char *>(
            memmem(from, std::size_t(end - from), word.data(), word.size()));
        if (!hit)
            break;
        const auto at = std::uint32_t(hit - folded);
        v = std::size_t(std::upper_bound(ends + v, ends + count, at) - ends);
        if (at + word.size() <= ends[v]) {
            verdicts[v] = 1;
            from = folded + ends[v]; // the rest of this text can add nothing
        } else {
            from = hit + 1; // it ran on into the next text
        }
    }
}

namespace like {

std::vector<char32_t> foldPattern(const char *utf8, int size, char32_t escape)
{
    std::vector<char32_t> keys;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const unsigned char *end = p + std::max(size, 0);
    bool escaped = false;
    while (p < end) {
        const char32_t c = nextCodePoint(p, end);
        if (!escaped && escape != 0 && c == escape) {
            escaped = true;
            continue;
        }
        if (!escaped && c == '%') {
            if (keys.empty() || keys.back() != kAnyRun)
                keys.push_back(kAnyRun);
            continue;
        }
        if (!escaped && c == '_') {
            keys.push_back(kAnyOne);
            continue;
        }
        escaped = false;
        const std::u32string_view one = keysOf(c);
        keys.insert(keys.end(), one.begin(), one.end());
        // "n" and a combining tilde (U+0303, bytes CC 83) right after it spell ñ.
        if (!one.empty() && keys.back() == 'n' && end - p >= 2 && p[0] == 0xCC && p[1] == 0x83) {
            p += 2;
            keys.back() = kEnye;
        }
    }
    return keys;
}

std::vector<char32_t> foldText(const char *utf8, int size)
{
    std::string folded;
    foldForMatching(utf8, size, folded);
    std::vector<char32_t> keys;
    readUtf8(reinterpret_cast<const unsigned char *>(folded.data()), folded.size(), keys);
    return keys;
}

} // namespace like

void installTextRules(sqlite3 *handle)
{
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(handle, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(handle, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
    installSpanishCollation(handle);
}

} // namespace db
