// Folding a text into what LIKE compares: case, accents and compatibility forms gone, ñ kept.
#include "db/text/Folding.h"

#include "db/text/TextRules.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace db {

namespace folding {

namespace {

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

} // namespace

bool putKeys(char32_t c, Keys &out)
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

// ICU's unchecked macros: they write kNulKey, past the last code point, in the same four-byte
// form as any other, and read back only what they wrote.
void putUtf8(char32_t key, std::string &out)
{
    char bytes[4];
    int32_t size = 0;
    U8_APPEND_UNSAFE(bytes, size, UChar32(key));
    out.append(bytes, std::size_t(size));
}

void readUtf8(const unsigned char *p, std::size_t size, Keys &out)
{
    for (std::size_t at = 0; at < size;) {
        UChar32 c;
        U8_NEXT_UNSAFE(p, at, c);
        out.push_back(char32_t(c));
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
            // A run of ASCII at once: a character at a time, the string's bookkeeping costs
            // more than the folding.
            const unsigned char *run = p;
            while (p < end && *p < 0x80 && *p != 0)
                ++p;
            const std::size_t at = out.size();
            out.resize(at + std::size_t(p - run));
            for (char *to = out.data() + at; run < p; ++run, ++to)
                *to = char(*run >= 'A' && *run <= 'Z' ? *run + 32 : *run);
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

} // namespace folding

void foldForMatching(const char *utf8, int size, std::string &out)
{
    folding::fold(reinterpret_cast<const unsigned char *>(utf8), size, out);
}

} // namespace db
