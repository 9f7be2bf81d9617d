// The grid's cells, held apart from the view.
#pragma once

#include "common/HeldText.h"

#include <QString>
#include <QUtf8StringView>

#include <memory>
#include <utility>
#include <vector>

namespace tk {

namespace detail {

// A vector in fixed blocks: growing it one row at a time never copies what it holds, nor
// touches more memory than it needs. A block is made when an element in it is first written
// to; until then its elements read as T().
template<class T>
class BlockVector
{
public:
    size_t size() const { return m_size; }
    T &operator[](size_t i)
    {
        std::unique_ptr<T[]> &block = m_blocks[i / kBlock];
        if (!block)
            block = std::make_unique<T[]>(kBlock);
        return block[i % kBlock];
    }
    const T &operator[](size_t i) const
    {
        static const T empty{};
        const std::unique_ptr<T[]> &block = m_blocks[i / kBlock];
        return block ? block[i % kBlock] : empty;
    }
    // New elements are T().
    void resize(size_t size)
    {
        const size_t blocks = (size + kBlock - 1) / kBlock;
        for (size_t i = size; i < std::min(m_size, blocks * kBlock); ++i) {
            if (m_blocks[i / kBlock])
                m_blocks[i / kBlock][i % kBlock] = T();
        }
        m_blocks.resize(blocks);
        m_size = size;
    }
    // Every element T() again, at the cost of releasing the blocks.
    void reset()
    {
        for (std::unique_ptr<T[]> &block : m_blocks)
            block.reset();
    }

private:
    static constexpr size_t kBlock = 4096;
    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_size = 0;
};

} // namespace detail

// The results grid's cell texts, row-major, header row first; no widget involved.
//
// The texts are packed into 64 KB chunks filled in turn: Latin-1 texts one byte a
// character, the others in UTF-16. A grid of 100,000 rows is then a few hundred allocations
// holding little more than its characters, so emptying it costs next to nothing (releasing
// 400,000 separate strings would cost the next search tens of milliseconds) and filling it
// touches little fresh memory, which the first search of a run pays for page by page. UTF-8
// that another keeps unchanged (the catalogue's titles) is not copied at all.
// Callers keep r and c within the shape they gave.
class GridCells
{
public:
    GridCells(int rows, int cols) : m_cols(cols) { m_refs.resize(size_t(rows) * size_t(cols)); }

    QString text(int r, int c) const { return text(r, c, kMaxLength); }
    // Its first `most` characters at most, the rest not even read.
    QString text(int r, int c, qsizetype most) const;
    void set(int r, int c, const QString &text);
    // The same text from UTF-8: a Latin-1 one is narrowed straight into the cell, with no
    // QString made on the way.
    void set(int r, int c, QUtf8StringView text);
    // The same, left where it lies when keeper keeps those bytes unchanged for as long as it
    // lives: the cell then refers to them, and the grid keeps keeper until it is cleared. With
    // no keeper, or a text too long to refer to, as above.
    void set(int r, int c, QUtf8StringView text, const orlaneva::TextKeeper &keeper);
    // Every cell empty; the shape stays.
    void clear();
    void resizeRows(int rows);
    // Cells beyond the new last column go; rows is the current row count.
    void resizeCols(int rows, int cols);

    // Bytes the chunks hold, live texts and left-over ones alike.
    qsizetype usedBytes() const;

private:
    static constexpr quint32 kMaxLength = (quint32(1) << 29) - 1;
    static constexpr quint32 kChunkBytes = 64 * 1024;
    // Card numbers: up to eight decimal digits are kept in the reference itself, four bits
    // each, in place of a chunk and an offset.
    static constexpr quint32 kMaxDigits = 8;
    static constexpr quint32 kMaxChunks = 0x10000;
    static constexpr quint32 kMaxOffset = 0xFFFF;

    // Eight bytes a cell: a million rows of four columns take 32 MB of them. The low three
    // bits say what the rest is: nothing; a text in a chunk, Latin-1 or UTF-16, its chunk and
    // offset (texts start in a chunk's first 64 KB) and then its length in characters; digits
    // kept here, with their count; or UTF-8 a keeper holds (orlaneva::HeldText).
    struct Ref
    {
        enum Kind : quint64 { Empty = 0, Narrow = 1, Wide = 2, Digits = 3, Held = 4 };
        quint64 bits = 0;

        Kind kind() const { return Kind(bits & 7); }
        // The chunk and the offset, sixteen bits each, or the digits.
        quint32 place() const { return quint32(bits >> 3); }
        quint32 chunk() const { return place() >> 16; }
        quint32 offset() const { return place() & 0xFFFF; }
        qsizetype length() const { return qsizetype(bits >> 35); }
        // Chunk bytes, which letting it go leaves unused: none for digits or a held text.
        qsizetype bytes() const
        {
            return kind() == Narrow ? length() : kind() == Wide ? 2 * length() : 0;
        }
        static Ref of(Kind kind, quint32 place, quint32 length)
        {
            return {quint64(length) << 35 | quint64(place) << 3 | kind};
        }
    };
    static_assert(sizeof(Ref) == 8);
    void keepNarrow(Ref &ref, quint32 chunk, quint32 offset, quint32 length);
    // Keeps a text of kMaxDigits decimal digits or fewer in ref itself; false for another.
    template<class Char>
    static bool keepDigits(Ref &ref, const Char *chars, quint32 length);
    // Lets ref's text go and keeps the new one there if it needs no chunk (empty, or digits);
    // false when it does. Throws std::bad_alloc for a text longer than a length can say.
    template<class Char>
    bool keptInRef(Ref &ref, const Char *chars, qsizetype length);
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        quint32 capacity;
        quint32 used;
    };

    size_t index(int r, int c) const { return size_t(r) * size_t(m_cols) + size_t(c); }
    void release(Ref &ref);
    std::pair<quint32, quint32> allocate(quint32 bytes, quint32 align);
    quint32 newChunk(quint32 bytes);
    // Rewritten and dropped cells leave their old text behind; past half of it all, it goes.
    void compactIfWasteful()
    {
        if (m_garbage >= qsizetype(kChunkBytes))
            compactIfHalfGarbage();
    }
    void compactIfHalfGarbage();

    int m_cols;
    detail::BlockVector<Ref> m_refs;
    std::vector<Chunk> m_chunks;
    qsizetype m_garbage = 0; // bytes of texts no cell holds any more
    std::vector<orlaneva::TextKeeper> m_keepers; // of held texts, until clear()
};

} // namespace tk
