#include "db/TextRules.h"

#include <QChar>
#include <QString>

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace db {

namespace {

// ---- Order ----

// Blanks besides the space, which the collation's rules make equal to it.
constexpr char16_t kOtherBlanks[] = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// ICU's Spanish collator with numbers by value and punctuation and symbols shifted out of the
// way (ignored, case and accents still breaking ties). Shifting would take the blanks with
// them: they become letters before a instead, below which ICU has no room that it does not
// shift or number. Null when ICU could not make it.
const UCollator *buildSpanishCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::u16string rules;
    UCollator *spanish = ucol_open("es", &status);
    if (U_SUCCESS(status)) {
        int32_t length = 0;
        const UChar *tailoring = ucol_getRules(spanish, &length);
        rules.assign(tailoring, tailoring + length);
    }
    ucol_close(spanish);
    rules += u"&[before 1]a<' '";
    for (const char16_t blank : kOtherBlanks) {
        rules += u"='";
        rules += blank;
        rules += u'\'';
    }
    status = U_ZERO_ERROR;
    UParseError error;
    UCollator *c = ucol_openRules(rules.data(), int32_t(rules.size()), UCOL_ON, UCOL_TERTIARY,
                                  &error, &status);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    ucol_setAttribute(c, UCOL_CASE_FIRST, UCOL_UPPER_FIRST, &status); // "Café", "café"
    ucol_setMaxVariable(c, UCOL_REORDER_CODE_CURRENCY, &status);
    if (U_FAILURE(status)) {
        ucol_close(c);
        return nullptr;
    }
    return c; // lives as long as the program, like ICU's own data
}

// Building the rules takes ICU 10 to 20 ms: begun on another core when the first handle gets
// the text rules, it is ready by the time a catalogue's rows have been read. Each user
// takes a clone.
const std::shared_future<const UCollator *> &spanishCollatorBuilt()
{
    // Never destroyed: the collator it holds outlives every handle, and a leak check at exit
    // must still find it.
    static const auto *built = new std::shared_future<const UCollator *>([] {
        try {
            return std::async(std::launch::async, buildSpanishCollator).share();
        } catch (const std::system_error &) {
            return std::async(std::launch::deferred, buildSpanishCollator).share();
        }
    }());
    return *built;
}

const UCollator *spanishCollator()
{
    return spanishCollatorBuilt().get();
}

// A collator of one's own; null only when ICU could not make one.
UCollator *newCollator()
{
    const UCollator *spanish = spanishCollator();
    if (!spanish)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UCollator *c = ucol_clone(spanish, &status);
    if (U_FAILURE(status)) {
        ucol_close(c);
        return nullptr;
    }
    return c;
}

// Appends the collator's key of a UTF-8 text, its NUL included, to out. belowMarks: a
// clone that skips ICU's normalization check, for texts it then reads the same (see
// SpanishSortKeys::append).
void appendSortKey(UCollator *collator, std::u16string &scratch, const char *utf8, int size,
                   Growable<unsigned char> &out, UCollator *belowMarks = nullptr)
{
    size = std::max(size, 0);
    // UTF-16, as ICU makes keys from; a byte that is not UTF-8 reads as U+FFFD, as the
    // collation reads it. ASCII, most of any title, is widened here.
    scratch.resize(std::size_t(size) + 1);
    int32_t length = 0;
    bool ascii = true;
    unsigned char top = 0;
    for (; length < size; ++length) {
        const auto b = static_cast<unsigned char>(utf8[length]);
        top = std::max(top, b);
        if (b >= 0x80) {
            ascii = false;
            break;
        }
        scratch[std::size_t(length)] = char16_t(b);
    }
    if (!ascii) {
        for (int i = length; i < size; ++i)
            top = std::max(top, static_cast<unsigned char>(utf8[i]));
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(scratch.data(), int32_t(scratch.size()), &length, utf8, size, 0xFFFD,
                             nullptr, &status);
        if (U_FAILURE(status))
            throw std::bad_alloc();
    }
    // Below U+0300 (UTF-8 lead bytes below CC) every text is in the canonical form ICU checks
    // for, and the check costs it a third of the key.
    if (belowMarks && top < 0xCC)
        collator = belowMarks;
    // A key takes a few bytes a character: room for most at once, else as much as it says.
    int32_t room = 4 * length + 16;
    unsigned char *key = out.extend(std::size_t(room));
    int32_t written = ucol_getSortKey(collator, scratch.data(), length, key, room);
    if (written > room) {
        out.truncate(out.size() - std::size_t(room));
        room = written;
        key = out.extend(std::size_t(room));
        written = ucol_getSortKey(collator, scratch.data(), length, key, room);
    }
    if (written <= 0 || written > room)
        throw std::bad_alloc();
    out.truncate(out.size() - std::size_t(room - written));
}

// Whether a UTF-8 text holds a character from U+0640 on, whose lead bytes start at D9: the
// first digits other than ASCII's (Arabic-Indic) are there.
bool beyondArabic(const char *utf8, int size)
{
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(utf8[i]) >= 0xD9)
            return true;
    }
    return false;
}

int compareWith(UCollator *collator, const char *a, int na, const char *b, int nb)
{
    na = std::max(na, 0);
    nb = std::max(nb, 0);
    if (collator && (beyondArabic(a, na) || beyondArabic(b, nb))) {
        // ICU 72 compares numbers written in other digits than ASCII's ("٣", "५") otherwise
        // than their keys order them when it skips what two texts share; the keys are right.
        try {
            std::u16string scratch;
            Growable<unsigned char> ka, kb;
            appendSortKey(collator, scratch, a, na, ka);
            appendSortKey(collator, scratch, b, nb, kb);
            const int c = std::strcmp(reinterpret_cast<const char *>(ka.data()),
                                      reinterpret_cast<const char *>(kb.data()));
            return (c > 0) - (c < 0);
        } catch (const std::bad_alloc &) {
            // ICU's own compare then
        }
    }
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult order = ucol_strcollUTF8(collator, a, na, b, nb, &status);
        if (U_SUCCESS(status))
            return order;
    }
    // Without ICU the bytes decide, which still orders every text one way.
    const int c = std::min(na, nb) > 0 ? std::memcmp(a, b, std::size_t(std::min(na, nb))) : 0;
    return c != 0 ? c : (na > nb) - (na < nb);
}

// A handle's collator, made on its first compare: a handle is used by one thread at a time,
// a collator must be.
struct HandleCollator
{
    UCollator *collator = nullptr;
    bool made = false;
};

int collate(void *user, int na, const void *a, int nb, const void *b)
{
    auto *own = static_cast<HandleCollator *>(user);
    if (!own)
        return compareWith(nullptr, static_cast<const char *>(a), na, static_cast<const char *>(b),
                           nb);
    if (!own->made) {
        own->collator = newCollator();
        own->made = true;
    }
    return compareWith(own->collator, static_cast<const char *>(a), na,
                       static_cast<const char *>(b), nb);
}

void closeCollator(void *user)
{
    auto *own = static_cast<HandleCollator *>(user);
    ucol_close(own->collator);
    delete own;
}

// ---- Matching ----

// What one code point is to matching: its keys, folded for case, accents and compatibility
// forms. Built from Qt's Unicode tables, one 256-code-point page at a time on first use, so
// the cost stays with the scripts in use.
struct Entry
{
    char32_t key = 0; // the first key; 0: an ignorable mark, no key at all
    std::uint16_t more = 0; // how many keys follow it, in its page's list
    std::uint16_t at = 0; // where in that list
};

struct Page
{
    std::array<Entry, 256> entries;
    std::vector<char32_t> more;
};

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEnye = 0x00F1;
constexpr char32_t kNulKey = 0x110000;

// The full compatibility decomposition: º to o, ﬁ to fi, ² to 2, fullwidth to plain, accented
// letters to a letter and marks.
void decompose(char32_t c, std::u32string &out)
{
    // Decomposing a Hangul syllable would leave its parts, which no pattern types.
    if ((c >= 0xAC00 && c <= 0xD7A3) || QChar::decompositionTag(c) == QChar::NoDecomposition) {
        out.push_back(c);
        return;
    }
    const QString parts = QChar::decomposition(c);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        char32_t part = parts.at(i).unicode();
        if (parts.at(i).isHighSurrogate() && i + 1 < parts.size()) {
            part = QChar::surrogateToUcs4(parts.at(i), parts.at(i + 1));
            ++i;
        }
        if (part == c)
            out.push_back(c);
        else
            decompose(part, out);
    }
    if (parts.isEmpty())
        out.push_back(c);
}

std::u32string keysOf(char32_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF)
        c = kReplacement;
    if (c == 0)
        return {kNulKey}; // U+0000 is a character like any other, not an ignorable mark
    // Ñ is a letter of its own in Spanish, not an accented N.
    if (c == 0x00D1 || c == kEnye)
        return {kEnye};
    std::u32string parts;
    decompose(c, parts);
    std::u32string keys;
    for (const char32_t part : parts) {
        const QChar::Category category = QChar::category(part);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue; // accents, precomposed or typed as marks
        // The letters that sort as others, or as two, match as those.
        switch (const char32_t folded = QChar::toCaseFolded(part)) {
        case 0x00DF: // ß, and ẞ folded to it
            keys += U"ss";
            break;
        case 0x00E6: // æ
            keys += U"ae";
            break;
        case 0x0153: // œ
            keys += U"oe";
            break;
        case 0x00F8: // ø
            keys += U'o';
            break;
        case 0x0142: // ł
            keys += U'l';
            break;
        case 0x0111: // đ
            keys += U'd';
            break;
        default:
            keys += folded;
            break;
        }
    }
    return keys;
}

constexpr std::size_t kPageCount = (kLastCodePoint + 1) / 256;
std::array<std::atomic<const Page *>, kPageCount> pages{};
std::mutex pagesMutex;

const Page &buildPage(std::size_t index)
{
    const std::lock_guard lock(pagesMutex);
    if (const Page *page = pages[index].load(std::memory_order_acquire))
        return *page;
    auto *page = new Page; // lives as long as the program, like Qt's own tables
    for (char32_t i = 0; i < 256; ++i) {
        const std::u32string keys = keysOf(char32_t(index * 256 + i));
        Entry &e = page->entries[i];
        if (keys.empty())
            continue;
        e.key = keys.front();
        e.more = std::uint16_t(keys.size() - 1);
        e.at = std::uint16_t(page->more.size());
        page->more.insert(page->more.end(), keys.begin() + 1, keys.end());
    }
    pages[index].store(page, std::memory_order_release);
    return *page;
}

// Most text is Latin-1: its page is built before main and read directly.
const Page &latin1 = buildPage(0);

// The entry of c and the page that holds its further keys.
inline const Entry &entryFor(char32_t c, const Page **in)
{
    if (c > kLastCodePoint)
        c = kReplacement;
    const std::size_t index = c >> 8;
    const Page *page = c < 256 ? &latin1 : pages[index].load(std::memory_order_acquire);
    if (!page)
        page = &buildPage(index);
    *in = page;
    return page->entries[c & 0xFF];
}

// Decodes UTF-8 leniently: a malformed byte reads as U+FFFD and decoding goes on.
class Utf8Reader
{
public:
    Utf8Reader(const void *data, int size)
        : m_p(static_cast<const unsigned char *>(data)), m_end(m_p + (size > 0 ? size : 0))
    { }

    bool atEnd() const { return m_p >= m_end; }
    const unsigned char *position() const { return m_p; }

    char32_t next()
    {
        const unsigned char b = *m_p++;
        if (b < 0x80)
            return b;
        int extra;
        char32_t c;
        if (b >= 0xF0 && b < 0xF5) {
            extra = 3;
            c = b & 0x07;
        } else if (b >= 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if (b >= 0xC2 && b < 0xE0) {
            extra = 1;
            c = b & 0x1F;
        } else {
            return kReplacement;
        }
        if (m_end - m_p < extra)
            return kReplacement;
        for (int i = 0; i < extra; ++i) {
            if ((m_p[i] & 0xC0) != 0x80)
                return kReplacement;
            c = (c << 6) | (m_p[i] & 0x3F);
        }
        m_p += extra;
        return c;
    }

    // A combining tilde comes next (U+0303, bytes CC 83): "n" + tilde spells ñ.
    bool takeTilde()
    {
        if (m_end - m_p >= 2 && m_p[0] == 0xCC && m_p[1] == 0x83) {
            m_p += 2;
            return true;
        }
        return false;
    }

private:
    const unsigned char *m_p;
    const unsigned char *m_end;
};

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

    std::size_t size() const { return m_word.size(); }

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

    std::size_t size() const { return m_size; }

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

// Keys of one text; most fit the stack buffer.
class Keys
{
public:
    Keys() = default;
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;

    const char32_t *begin() const { return m_keys; }
    std::size_t size() const { return m_size; }
    char32_t &back() { return m_keys[m_size - 1]; }
    void clear() { m_size = 0; }

    void push_back(char32_t key)
    {
        if (m_size == m_capacity)
            grow();
        m_keys[m_size++] = key;
    }

private:
    void grow()
    {
        if (m_keys == m_buffer.data())
            m_heap.assign(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_size));
        m_heap.resize(m_capacity * 2);
        m_keys = m_heap.data();
        m_capacity = m_heap.size();
    }

    std::array<char32_t, 256> m_buffer;
    std::vector<char32_t> m_heap;
    char32_t *m_keys = m_buffer.data();
    std::size_t m_size = 0;
    std::size_t m_capacity = 256;
};

// Appends c's keys; false when it has none (an ignorable mark).
inline bool putKeys(char32_t c, Keys &out)
{
    const Page *page = nullptr;
    const Entry &e = entryFor(c, &page);
    if (e.key == 0)
        return false;
    out.push_back(e.key);
    for (std::uint16_t i = 0; i < e.more; ++i)
        out.push_back(page->more[e.at + i]);
    return true;
}

// Keys as UTF-8, kNulKey (past the last code point) in the same four-byte form.
void putUtf8(char32_t key, std::string &out)
{
    if (key < 0x80) {
        out += char(key);
    } else if (key < 0x800) {
        out += char(0xC0 | (key >> 6));
        out += char(0x80 | (key & 0x3F));
    } else if (key < 0x10000) {
        out += char(0xE0 | (key >> 12));
        out += char(0x80 | ((key >> 6) & 0x3F));
        out += char(0x80 | (key & 0x3F));
    } else {
        out += char(0xF0 | (key >> 18));
        out += char(0x80 | ((key >> 12) & 0x3F));
        out += char(0x80 | ((key >> 6) & 0x3F));
        out += char(0x80 | (key & 0x3F));
    }
}

// Reads back what putUtf8 wrote.
void readUtf8(const unsigned char *p, std::size_t size, Keys &out)
{
    const unsigned char *end = p + size;
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80) {
            out.push_back(b);
            continue;
        }
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        char32_t c = b & (0x3F >> extra);
        for (int i = 0; i < extra && p < end; ++i)
            c = (c << 6) | (*p++ & 0x3F);
        out.push_back(c);
    }
}

// A text's keys, appended to out as UTF-8 (see putUtf8); plain ASCII, most of any title,
// byte by byte.
void fold(const unsigned char *text, int size, std::string &out)
{
    const unsigned char *p = text;
    const unsigned char *end = p + std::max(size, 0);
    const unsigned char *markEnd = nullptr; // where the last ignorable mark ended
    const std::size_t first = out.size(); // what was there is another text's
    out.reserve(first + std::size_t(end - p));
    Keys keys;
    while (p < end) {
        if (*p < 0x80 && *p != 0) {
            out += char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
            ++p;
            continue;
        }
        const unsigned char *start = p;
        Utf8Reader reader(p, int(end - p));
        const char32_t c = reader.next();
        p = reader.position();
        keys.clear();
        if (putKeys(c, keys)) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                putUtf8(keys.begin()[i], out);
        } else {
            // "n" and a combining tilde right after it spell ñ, as the pattern reads them;
            // after another mark the tilde is a mark like it. No key but n ends in byte 'n'.
            if (c == 0x0303 && start != markEnd && out.size() > first && out.back() == 'n') {
                out.pop_back();
                putUtf8(kEnye, out);
            }
            markEnd = p;
        }
    }
}

struct Pattern
{
    char32_t escape = 0;
    std::vector<char32_t> keys;
    Matcher matcher;
    // '%word%', the form every search statement uses: the word's keys as UTF-8, found in a
    // folded text by a byte search.
    std::optional<std::string> word;
};

Pattern compilePattern(const unsigned char *text, int size, char32_t escape)
{
    std::vector<char32_t> keys;
    Utf8Reader reader(text, size);
    bool escaped = false;
    while (!reader.atEnd()) {
        const char32_t c = reader.next();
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
        Keys one;
        if (!putKeys(c, one))
            continue;
        keys.insert(keys.end(), one.begin(), one.begin() + std::ptrdiff_t(one.size()));
        if (keys.back() == 'n' && reader.takeTilde())
            keys.back() = kEnye;
    }
    Pattern p{escape, keys, Matcher(keys), std::nullopt};
    if (keys.size() >= 3 && keys.front() == kAnyRun && keys.back() == kAnyRun
        && std::none_of(keys.begin() + 1, keys.end() - 1,
                        [](char32_t k) { return k == kAnyRun || k == kAnyOne; })) {
        p.word.emplace();
        for (auto k = keys.begin() + 1; k != keys.end() - 1; ++k)
            putUtf8(*k, *p.word);
    }
    return p;
}

bool matchesFolded(const Pattern &pattern, const char *folded, std::size_t size)
{
    // glibc's memmem is linear in the text, whatever the word.
    if (pattern.word) // an empty text may come without bytes, which memmem must not see
        return size >= pattern.word->size()
            && memmem(folded, size, pattern.word->data(), pattern.word->size()) != nullptr;
    Keys keys;
    readUtf8(reinterpret_cast<const unsigned char *>(folded), size, keys);
    return pattern.matcher.matches(keys.begin(), keys.size());
}

bool matches(const Pattern &pattern, const unsigned char *text, int size)
{
    thread_local std::string folded; // its room kept from one row to the next
    folded.clear();
    fold(text, size, folded);
    return matchesFolded(pattern, folded.data(), folded.size());
}

void deletePattern(void *p)
{
    delete static_cast<Pattern *>(p);
}

void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return; // Null in, Null out, as SQL's LIKE
    }
    char32_t escape = 0;
    if (argc == 3) {
        const auto *e = sqlite3_value_text(argv[2]);
        const int n = sqlite3_value_bytes(argv[2]);
        Utf8Reader reader(e, n);
        if (!reader.atEnd())
            escape = reader.next();
        if (escape == 0 || !reader.atEnd()) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const auto *patternText = sqlite3_value_text(argv[0]);
    const int patternSize = sqlite3_value_bytes(argv[0]);
    auto *pattern = static_cast<Pattern *>(sqlite3_get_auxdata(context, 0));
    // SQLite keeps the compiled pattern while the pattern argument stays the same.
    if (!pattern || pattern->escape != escape) {
        pattern = new Pattern(compilePattern(patternText, patternSize, escape));
        sqlite3_set_auxdata(context, 0, pattern, deletePattern);
        pattern = static_cast<Pattern *>(sqlite3_get_auxdata(context, 0));
        if (!pattern) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    const auto *text = sqlite3_value_text(argv[1]);
    const int textSize = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(context, matches(*pattern, text, textSize) ? 1 : 0);
}

} // namespace

int compareSpanish(const char *a, int aSize, const char *b, int bSize)
{
    struct Owned
    {
        UCollator *collator = newCollator();
        ~Owned() { ucol_close(collator); }
    };
    thread_local const Owned owned;
    return compareWith(owned.collator, a, aSize, b, bSize);
}

SpanishSortKeys::SpanishSortKeys(bool primaryOnly)
    : m_collator(newCollator()), m_belowMarks(newCollator())
{
    UErrorCode status = U_ZERO_ERROR;
    ucol_setAttribute(m_belowMarks, UCOL_NORMALIZATION_MODE, UCOL_OFF, &status);
    if (primaryOnly && m_collator && m_belowMarks) {
        ucol_setStrength(m_collator, UCOL_PRIMARY);
        ucol_setStrength(m_belowMarks, UCOL_PRIMARY);
    }
    if (!m_collator || !m_belowMarks || U_FAILURE(status)) {
        ucol_close(m_collator);
        ucol_close(m_belowMarks);
        throw std::bad_alloc();
    }
}

SpanishSortKeys::~SpanishSortKeys()
{
    ucol_close(m_collator);
    ucol_close(m_belowMarks);
}

void SpanishSortKeys::append(const char *utf8, int size, Growable<unsigned char> &out)
{
    appendSortKey(m_collator, m_text, utf8, size, out, m_belowMarks);
}

struct LikeMatcher::Compiled
{
    Pattern pattern;
};

LikeMatcher::LikeMatcher(const char *utf8, int size)
    : m_compiled(
        new Compiled{compilePattern(reinterpret_cast<const unsigned char *>(utf8), size, 0)})
{ }

LikeMatcher::~LikeMatcher() = default;
LikeMatcher::LikeMatcher(LikeMatcher &&) noexcept = default;
LikeMatcher &LikeMatcher::operator=(LikeMatcher &&) noexcept = default;

bool LikeMatcher::matches(const char *utf8, int size) const
{
    return db::matches(m_compiled->pattern, reinterpret_cast<const unsigned char *>(utf8), size);
}

bool LikeMatcher::matchesFolded(const char *folded, int size) const
{
    return db::matchesFolded(m_compiled->pattern, folded, std::size_t(std::max(size, 0)));
}

void foldForMatching(const char *utf8, int size, std::string &out)
{
    fold(reinterpret_cast<const unsigned char *>(utf8), size, out);
}

namespace like {

std::vector<char32_t> foldPattern(const char *utf8, int size, char32_t escape)
{
    return compilePattern(reinterpret_cast<const unsigned char *>(utf8), size, escape).keys;
}

std::vector<char32_t> foldText(const char *utf8, int size)
{
    std::string folded;
    fold(reinterpret_cast<const unsigned char *>(utf8), size, folded);
    Keys keys;
    readUtf8(reinterpret_cast<const unsigned char *>(folded.data()), folded.size(), keys);
    return std::vector<char32_t>(keys.begin(), keys.begin() + std::ptrdiff_t(keys.size()));
}

} // namespace like

void installTextRules(sqlite3 *handle)
{
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(handle, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(handle, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
    spanishCollatorBuilt();
    // Without a collator of its own the collation still orders, by the bytes.
    auto *own = new (std::nothrow) HandleCollator;
    sqlite3_create_collation_v2(handle, kSpanishCollation, SQLITE_UTF8, own, collate,
                                own ? closeCollator : nullptr);
}

} // namespace db
