// The grid's cell store: texts kept compactly, or referred to where a result set keeps them.
#include "toolkit/grid/GridCells.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include <unicode/utf8.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tk {

namespace {

// Copies the characters to one byte each while they are Latin-1, sixteen and then eight at a
// time where SSE2 is there. Returns how many were copied.
quint32 narrowLatin1(const char16_t *chars, quint32 length, char *to)
{
    quint32 i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(short(0xFF00));
    for (; i + 16 <= length; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i + 8));
        const __m128i beyond = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(beyond, _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packus_epi16(a, b));
    }
    // Most cells are short: eight at a time too.
    if (i + 8 <= length) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
        const __m128i beyond = _mm_and_si128(a, high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(beyond, _mm_setzero_si128())) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(to + i),
                             _mm_packus_epi16(a, _mm_setzero_si128()));
            i += 8;
        }
    }
#endif
    while (i < length && chars[i] <= 0xFF) {
        to[i] = char(chars[i]);
        ++i;
    }
    return i;
}

constexpr quint32 kBeyondLatin1 = ~quint32(0);

// Decodes UTF-8 one byte a character while it stays within Latin-1, eight ASCII bytes at a
// time, and reads it as ICU does everywhere else. Returns how many characters it wrote, or
// kBeyondLatin1 for a text beyond Latin-1 or no valid UTF-8, which Qt's decoder then takes as
// it comes. to holds size bytes.
quint32 narrowUtf8(const char *from, quint32 size, char *to)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(from);
    int32_t i = 0;
    quint32 n = 0;
    while (quint32(i) < size) {
        quint64 eight;
        if (quint32(i) + 8 <= size) {
            std::memcpy(&eight, bytes + i, 8);
            if ((eight & 0x8080808080808080ull) == 0) {
                std::memcpy(to + n, &eight, 8);
                i += 8;
                n += 8;
                continue;
            }
        }
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, int32_t(size), c);
        if (c > 0xFF) // U+FFFD for what is no UTF-8
            return kBeyondLatin1;
        to[n++] = char(c);
    }
    return n;
}

} // namespace

template<class Char>
Q_ALWAYS_INLINE bool GridCells::keepDigits(Ref &ref, const Char *chars, quint32 length)
{
    if (length > kMaxDigits)
        return false;
    quint32 packed = 0;
    for (quint32 i = 0; i < length; ++i) {
        const auto digit = quint32(std::make_unsigned_t<Char>(chars[i])) - '0';
        if (digit > 9)
            return false;
        packed |= digit << (28 - 4 * i);
    }
    ref = Ref::of(Ref::Digits, packed, length);
    return true;
}

template<class Char>
Q_ALWAYS_INLINE bool GridCells::keptInRef(Ref &ref, const Char *chars, qsizetype length)
{
    release(ref);
    if (length == 0)
        return true;
    if (length > qsizetype(kMaxLength))
        throw std::bad_alloc();
    return keepDigits(ref, chars, quint32(length));
}

QString GridCells::text(int r, int c, qsizetype most) const
{
    const Ref &ref = m_refs[index(r, c)];
    if (ref.kind() == Ref::Held) // a few kilobytes at most
        return orlaneva::HeldText::unpack(ref.bits).toString().left(most);
    const qsizetype length = std::min(ref.length(), most);
    if (length == 0)
        return QString();
    if (ref.kind() == Ref::Digits) {
        QString digits(length, Qt::Uninitialized);
        for (qsizetype i = 0; i < length; ++i)
            digits[i] = QLatin1Char(char('0' + (ref.place() >> (28 - 4 * i) & 0xF)));
        return digits;
    }
    const char *bytes = m_chunks[ref.chunk()].data.get() + ref.offset();
    if (ref.kind() == Ref::Wide)
        return QString(reinterpret_cast<const QChar *>(bytes), length);
    return QString::fromLatin1(bytes, length);
}

void GridCells::set(int r, int c, const QString &text)
{
    Ref &ref = m_refs[index(r, c)];
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    if (keptInRef(ref, chars, text.size()))
        return;
    const quint32 length = quint32(text.size());
    // Narrowed as it is checked; the rare text beyond Latin-1 starts again in UTF-16.
    const auto [chunk, offset] = allocate(length, 1);
    if (narrowLatin1(chars, length, m_chunks[chunk].data.get() + offset) == length) {
        keepNarrow(ref, chunk, offset, length);
        return;
    }
    m_chunks[chunk].used = offset;
    const auto [wideChunk, wideOffset] = allocate(2 * length, 2);
    std::memcpy(m_chunks[wideChunk].data.get() + wideOffset, chars, 2 * size_t(length));
    ref = Ref::of(Ref::Wide, wideChunk << 16 | wideOffset, length);
    compactIfWasteful();
}

void GridCells::set(int r, int c, QUtf8StringView text)
{
    Ref &ref = m_refs[index(r, c)];
    if (keptInRef(ref, text.data(), text.size()))
        return;
    const quint32 size = quint32(text.size());
    const auto [chunk, offset] = allocate(size, 1);
    const quint32 length = narrowUtf8(text.data(), size, m_chunks[chunk].data.get() + offset);
    if (length == kBeyondLatin1) {
        m_chunks[chunk].used = offset;
        set(r, c, text.toString());
        return;
    }
    keepNarrow(ref, chunk, offset, length);
}

void GridCells::set(int r, int c, QUtf8StringView text, const orlaneva::TextKeeper &keeper)
{
    if (!keeper || text.empty() || !orlaneva::HeldText::fits(text.data(), text.size())) {
        set(r, c, text);
        return;
    }
    if (m_keepers.empty() || m_keepers.back() != keeper)
        m_keepers.push_back(keeper);
    Ref &ref = m_refs[index(r, c)];
    release(ref);
    ref.bits = orlaneva::HeldText::pack(text.data(), text.size(), Ref::Held);
}

// The text just narrowed at chunk and offset becomes ref's; what it took beyond its
// characters goes back to the chunk.
Q_ALWAYS_INLINE void GridCells::keepNarrow(Ref &ref, quint32 chunk, quint32 offset, quint32 length)
{
    m_chunks[chunk].used = offset + length;
    ref = Ref::of(Ref::Narrow, chunk << 16 | offset, length);
    compactIfWasteful();
}

void GridCells::clear()
{
    m_refs.reset();
    m_chunks.clear();
    m_keepers.clear();
    m_garbage = 0;
}

void GridCells::resizeRows(int rows)
{
    const size_t size = size_t(rows) * size_t(m_cols);
    // With no text kept there is nothing to count: a grid just cleared shrinks at once.
    if (!m_chunks.empty()) {
        const detail::BlockVector<Ref> &refs = m_refs;
        for (size_t i = size; i < refs.size(); ++i)
            m_garbage += refs[i].bytes();
    }
    m_refs.resize(size);
    compactIfWasteful();
}

void GridCells::resizeCols(int rows, int cols)
{
    detail::BlockVector<Ref> refs;
    refs.resize(size_t(rows) * size_t(cols));
    const detail::BlockVector<Ref> &old = m_refs;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < m_cols; ++c) {
            const Ref &ref = old[index(r, c)];
            if (ref.kind() == Ref::Empty)
                continue;
            if (c < cols)
                refs[size_t(r) * size_t(cols) + size_t(c)] = ref;
            else
                m_garbage += ref.bytes();
        }
    m_refs = std::move(refs);
    m_cols = cols;
    compactIfWasteful();
}

Q_ALWAYS_INLINE void GridCells::release(Ref &ref)
{
    m_garbage += ref.bytes();
    ref = Ref();
}

Q_ALWAYS_INLINE std::pair<quint32, quint32> GridCells::allocate(quint32 bytes, quint32 align)
{
    if (!m_chunks.empty()) {
        Chunk &last = m_chunks.back();
        const quint32 start = (last.used + align - 1) & ~(align - 1);
        if (start <= kMaxOffset && qsizetype(start) + bytes <= qsizetype(last.capacity)) {
            last.used = start + bytes;
            return {quint32(m_chunks.size() - 1), start};
        }
    }
    return {newChunk(bytes), 0};
}

quint32 GridCells::newChunk(quint32 bytes)
{
    // Past that the live texts take two gigabytes or more, far beyond any list to show.
    if (m_chunks.size() >= kMaxChunks)
        throw std::bad_alloc();
    const quint32 capacity = std::max(kChunkBytes, bytes);
    m_chunks.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, bytes});
    return quint32(m_chunks.size() - 1);
}

void GridCells::compactIfHalfGarbage()
{
    if (2 * m_garbage < usedBytes())
        return;
    std::vector<Chunk> old = std::move(m_chunks);
    m_chunks.clear();
    m_garbage = 0;
    const detail::BlockVector<Ref> &refs = m_refs;
    for (size_t i = 0; i < refs.size(); ++i) {
        if (refs[i].bytes() == 0)
            continue; // read without making its block; digits and held text have no bytes here
        Ref &ref = m_refs[i];
        const quint32 bytes = quint32(ref.bytes());
        const auto [chunk, offset] = allocate(bytes, ref.kind() == Ref::Wide ? 2 : 1);
        std::memcpy(m_chunks[chunk].data.get() + offset, old[ref.chunk()].data.get() + ref.offset(),
                    bytes);
        ref = Ref::of(ref.kind(), chunk << 16 | offset, quint32(ref.length()));
    }
}

qsizetype GridCells::usedBytes() const
{
    qsizetype used = 0;
    for (const Chunk &chunk : m_chunks)
        used += chunk.used;
    return used;
}

} // namespace tk
