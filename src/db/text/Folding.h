#pragma once

// What LIKE compares of a text: its keys, one or more a character, folded for case, accents
// and compatibility forms (ñ kept apart). Shared by the folding done once per catalogue and
// the patterns compiled per statement.

#include <unicode/utf8.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace db::folding {

inline constexpr char32_t kEnye = 0x00F1;

// The code point at p, read as ICU's collation reads UTF-8: a malformed sequence reads as
// U+FFFD and reading goes on. p moves past it.
inline char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    UChar32 c;
    int32_t taken = 0;
    U8_NEXT_OR_FFFD(p, taken, int32_t(end - p), c);
    p += taken;
    return char32_t(c);
}

// c's keys; none for an ignorable mark. They last as long as the program.
std::u32string_view keysOf(char32_t c);

// Keys as UTF-8, the key of U+0000 (past the last code point) in the same four-byte form.
void putUtf8(char32_t key, std::string &out);

// Reads back what putUtf8 wrote, appending to out.
void readUtf8(const unsigned char *p, std::size_t size, std::vector<char32_t> &out);

} // namespace db::folding
