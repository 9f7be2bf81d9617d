#pragma once

// What LIKE compares of a text: its keys, one or more a character, folded for case, accents
// and compatibility forms (ñ kept apart). Shared by the folding done once per catalogue and
// the patterns compiled per statement.

#include <unicode/utf8.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace db::folding {

inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr char32_t kEnye = 0x00F1;

// Decodes UTF-8 leniently: a malformed sequence reads as U+FFFD and decoding goes on.
class Utf8Reader
{
public:
    Utf8Reader(const void *data, int size)
        : m_p(static_cast<const unsigned char *>(data)), m_end(m_p + (size > 0 ? size : 0))
    { }

    bool atEnd() const { return m_p >= m_end; }
    const unsigned char *position() const { return m_p; }

    // ICU's reading of UTF-8, as its collation reads the same text.
    char32_t next()
    {
        UChar32 c;
        int32_t taken = 0;
        U8_NEXT_OR_FFFD(m_p, taken, int32_t(m_end - m_p), c);
        m_p += taken;
        return char32_t(c);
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
bool putKeys(char32_t c, Keys &out);

// Keys as UTF-8, the key of U+0000 (past the last code point) in the same four-byte form.
void putUtf8(char32_t key, std::string &out);

// Reads back what putUtf8 wrote.
void readUtf8(const unsigned char *p, std::size_t size, Keys &out);

// A text's keys, appended to out as UTF-8 (see putUtf8).
void fold(const unsigned char *text, int size, std::string &out);

} // namespace db::folding
