// A text referred to where another keeps it, in eight bytes: the one packing the result set's
// cells and the grid's cells share, so that a catalogue's text goes from one to the other
// uncopied. Any thread; it holds no state.
#pragma once

#include <QUtf8StringView>
#include <QtGlobal>

#include <memory>

namespace orlaneva {

// What keeps a held text's bytes where they are, unchanged, for as long as it lives: its
// holders keep a copy of it beside their packed references.
using TextKeeper = std::shared_ptr<const void>;

// UTF-8 bytes a keeper holds, packed into 61 bits: their address in 48 (what a user-space
// pointer takes) and their size in the 13 above it. The low three bits are the packer's own,
// to tell a held text from what else it packs there.
struct HeldText
{
    static constexpr int kTagBits = 3;
    static constexpr int kAddressBits = 48;
    static constexpr qsizetype kMaxSize = (qsizetype(1) << (64 - kTagBits - kAddressBits)) - 1;

    // Whether the text can be packed: a longer one, or one beyond 48 bits, is kept otherwise.
    static bool fits(const char *utf8, qsizetype size)
    {
        return size <= kMaxSize && quintptr(utf8) >> kAddressBits == 0;
    }
    // For a text that fits, and a tag below 1 << kTagBits.
    static quint64 pack(const char *utf8, qsizetype size, quint64 tag)
    {
        return (quint64(size) << kAddressBits | quint64(quintptr(utf8))) << kTagBits | tag;
    }
    static QUtf8StringView unpack(quint64 bits)
    {
        const quint64 address = bits >> kTagBits & ((quint64(1) << kAddressBits) - 1);
        return QUtf8StringView(reinterpret_cast<const char *>(quintptr(address)),
                               qsizetype(bits >> (kTagBits + kAddressBits)));
    }
};

} // namespace orlaneva
