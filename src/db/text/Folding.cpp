// Folding a text into what LIKE compares: case, accents and compatibility forms gone, ñ kept.
#include "db/text/Folding.h"

#include "db/text/TextRules.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace db {

namespace folding {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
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
    const QList<uint> parts = QChar::decomposition(c).toUcs4();
    for (const char32_t part : parts) {
        if (part == c)
            out.push_back(c);
        else
            decompose(part, out);
    }
    if (parts.isEmpty())
        out.push_back(c);
}

// The letters that sort as others, or as two, match as those: ß (and ẞ, folded to it), æ, œ,
// ø, ł and đ.
constexpr std::pair<char32_t, std::u32string_view> kMatchedAs[]
    = {{0x00DF, U"ss"}, {0x00E6, U"ae"}, {0x0153, U"oe"},
       {0x00F8, U"o"},  {0x0142, U"l"},  {0x0111, U"d"}};

std::u32string foldedKeys(char32_t c)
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
        const char32_t folded = QChar::toCaseFolded(part);
        const auto *as = std::find_if(std::begin(kMatchedAs), std::end(kMatchedAs),
                                      [&](const auto &letter) { return letter.first == folded; });
        keys += as != std::end(kMatchedAs) ? as->second : std::u32string_view(&folded, 1);
    }
    return keys;
}

// What each code point is to matching, built from Qt's Unicode tables one 256-code-point
// page at a time on first use, so that the cost stays with the scripts in use.
using Page = std::array<std::u32string, 256>;

constexpr std::size_t kPageCount = (kLastCodePoint + 1) / 256;
std::array<std::atomic<const Page *>, kPageCount> pages{};
std::mutex pagesMutex;

const Page &buildPage(std::size_t index)
{
    const std::lock_guard lock(pagesMutex);
    if (const Page *page = pages[index].load(std::memory_order_acquire))
        return *page;
    auto *page = new Page; // lives as long as the program, like Qt's own tables
    for (char32_t i = 0; i < 256; ++i)
        (*page)[i] = foldedKeys(char32_t(index * 256 + i));
    pages[index].store(page, std::memory_order_release);
    return *page;
}

// Most text is Latin-1: its page is built before main and read directly.
const Page &latin1 = buildPage(0);

} // namespace

std::u32string_view keysOf(char32_t c)
{
    if (c > kLastCodePoint)
        c = kReplacement;
    const Page *page = c < 256 ? &latin1 : pages[c >> 8].load(std::memory_order_acquire);
    if (!page)
        page = &buildPage(c >> 8);
    return (*page)[c & 0xFF];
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

void readUtf8(const unsigned char *p, std::size_t size, std::vector<char32_t> &out)
{
    for (std::size_t at = 0; at < size;) {
        UChar32 c;
        U8_NEXT_UNSAFE(p, at, c);
        out.push_back(char32_t(c));
    }
}

} // namespace folding

// Plain ASCII, most of any title, is folded byte by byte.
void foldForMatching(const char *utf8, int size, std::string &out)
{
    using namespace folding;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const unsigned char *end = p + std::max(size, 0);
    const unsigned char *markEnd = nullptr; // where the last ignorable mark ended
    const std::size_t first = out.size(); // what was there is another text's
    out.reserve(first + std::size_t(end - p));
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
        const char32_t c = nextCodePoint(p, end);
        const std::u32string_view keys = keysOf(c);
        for (const char32_t key : keys)
            putUtf8(key, out);
        if (keys.empty()) {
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

} // namespace db
