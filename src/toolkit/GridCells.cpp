#include "toolkit/GridCells.h"

#include <algorithm>
#include <cstring>
#include <tuple>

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

} // namespace

GridCells::GridCells(int rows, int cols) : m_cols(cols)
{
    m_refs.resize(size_t(rows) * size_t(cols));
    forgetRecent();
}

std::size_t GridCells::recentSlot(const QString &text)
{
    // Its length and first and last four characters: distinct titles of one series share
    // their beginning and length, and differ at the end.
    const qsizetype n = text.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    quint64 head = 0;
    quint64 tail = 0;
    const std::size_t bytes = std::size_t(std::min<qsizetype>(n, 4)) * sizeof(char16_t);
    std::memcpy(&head, chars, bytes);
    std::memcpy(&tail, chars + n - std::min<qsizetype>(n, 4), bytes);
    const quint64 hash
        = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + quint64(n)) * 0xC2B2AE3D27D4EB4Full);
    return std::size_t(hash >> (64 - kRecentBits));
}

bool GridCells::holds(const Ref &ref, const QString &text) const
{
    if (ref.size == 0 || ref.length() != text.size())
        return false;
    const char *bytes = m_chunks[ref.chunk].data.get() + ref.offset;
    if (ref.wide())
        return std::memcmp(bytes, text.constData(), std::size_t(ref.bytes())) == 0;
    // From the end, where texts that share the slot most likely differ.
    const QChar *chars = text.constData();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (chars[i].unicode() != static_cast<unsigned char>(bytes[i]))
            return false;
    }
    return true;
}

// Also after compacting: the texts remembered are no longer where they were.
void GridCells::forgetRecent()
{
    m_recent.assign(std::size_t(m_cols) << kRecentBits, Ref());
}

QString GridCells::text(int r, int c) const
{
    const Ref &ref = m_refs[index(r, c)];
    const qsizetype length = ref.length();
    if (length == 0)
        return QString();
    const char *bytes = m_chunks[ref.chunk].data.get() + ref.offset;
    if (ref.wide())
        return QString(reinterpret_cast<const QChar *>(bytes), length);
    return QString::fromLatin1(bytes, length);
}

void GridCells::set(int r, int c, const QString &text)
{
    Ref &ref = m_refs[index(r, c)];
    release(ref);
    if (text.isEmpty())
        return;
    Ref &recent = m_recent[(std::size_t(c) << kRecentBits) + recentSlot(text)];
    if (holds(recent, text)) {
        ref = recent;
        ref.size |= kShared;
        return;
    }
    const quint32 length = quint32(text.size());
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    // Narrowed as it is checked; the rare text beyond Latin-1 starts again in UTF-16.
    auto [chunk, offset] = allocate(length, 1);
    char *to = m_chunks[chunk].data.get() + offset;
    const quint32 i = narrowLatin1(chars, length, to);
    const bool wide = i < length;
    if (wide) {
        m_chunks[chunk].used = offset;
        std::tie(chunk, offset) = allocate(2 * length, 2);
        std::memcpy(m_chunks[chunk].data.get() + offset, chars, 2 * size_t(length));
    }
    ref = {chunk, offset, length | (wide ? kWide : 0)};
    recent = ref;
    compactIfWasteful();
}

void GridCells::clear()
{
    m_refs.reset();
    m_chunks.clear();
    m_garbage = 0;
    forgetRecent();
}

void GridCells::resizeRows(int rows)
{
    const size_t size = size_t(rows) * size_t(m_cols);
    // With no text kept there is nothing to count: a grid just cleared shrinks at once.
    if (!m_chunks.empty()) {
        const detail::BlockVector<Ref> &refs = m_refs;
        for (size_t i = size; i < refs.size(); ++i)
            m_garbage += refs[i].ownBytes();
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
            if (ref.size == 0)
                continue;
            if (c < cols)
                refs[size_t(r) * size_t(cols) + size_t(c)] = ref;
            else
                m_garbage += ref.ownBytes();
        }
    m_refs = std::move(refs);
    m_cols = cols;
    forgetRecent();
    compactIfWasteful();
}

void GridCells::release(Ref &ref)
{
    m_garbage += ref.ownBytes();
    ref = Ref();
}

std::pair<quint32, quint32> GridCells::allocate(quint32 bytes, quint32 align)
{
    if (!m_chunks.empty()) {
        Chunk &last = m_chunks.back();
        const quint32 start = (last.used + align - 1) & ~(align - 1);
        if (qsizetype(start) + bytes <= qsizetype(last.capacity)) {
            last.used = start + bytes;
            return {quint32(m_chunks.size() - 1), start};
        }
    }
    const quint32 capacity = std::max(kChunkBytes, bytes);
    m_chunks.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, bytes});
    return {quint32(m_chunks.size() - 1), 0};
}

// Rewritten and dropped cells leave their old text behind; past half of it all, it goes.
void GridCells::compactIfWasteful()
{
    if (m_garbage < qsizetype(kChunkBytes) || 2 * m_garbage < usedBytes())
        return;
    std::vector<Chunk> old = std::move(m_chunks);
    m_chunks.clear();
    m_garbage = 0;
    const detail::BlockVector<Ref> &refs = m_refs;
    for (size_t i = 0; i < refs.size(); ++i) {
        if (refs[i].size == 0)
            continue; // read without making its block
        Ref &ref = m_refs[i];
        const quint32 bytes = quint32(ref.bytes());
        const auto [chunk, offset] = allocate(bytes, ref.wide() ? 2 : 1);
        std::memcpy(m_chunks[chunk].data.get() + offset, old[ref.chunk].data.get() + ref.offset,
                    bytes);
        ref.chunk = chunk;
        ref.offset = offset;
        ref.size &= ~kShared; // each cell its own copy now
    }
    forgetRecent();
}

qsizetype GridCells::usedBytes() const
{
    qsizetype used = 0;
    for (const Chunk &chunk : m_chunks)
        used += chunk.used;
    return used;
}

} // namespace tk
