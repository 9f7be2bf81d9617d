// Decoding a JPEG within bounds.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <cstdio>

namespace tk {

// What a walk over the file's markers found before any decoding: the scans it holds (counted
// up to one past JpegMaxScans) and the size its frame header claims (empty without one).
struct JpegOutline
{
    qsizetype scans = 0;
    QSize size;
};

// Decodes a JPEG straight into the picture's own rows: the same pixels Qt's reader gives
// (same decoder, same settings), without its per-row copies, which are a sixth of the time
// on a photograph. Unlike Qt's reader, its work is bounded: the pixel limit, the working
// memory of the largest picture allowed, and JpegMaxScans.
struct JpegDecode
{
    enum Status {
        Decoded,
        // Colour spaces neither this decoder nor Qt's reader can show (two components, five).
        Unsupported,
        // More than the pixel limit, or more working memory than the decoder is allowed.
        TooLarge,
        // More scans than JpegMaxScans.
        TooManyScans,
        Damaged,
    };
    Status status = Damaged;
    QImage image;
    JpegOutline outline;
};

// Encoders write 10 scans for a colour progressive picture (libjpeg's default script), and
// those that search for the smallest script a few more; no picture gains anything from scan
// after scan over the same coefficients. Each scan costs a pass over the whole picture, so
// a forged file repeating one of 20 bytes thousands of times would hold the program for
// minutes at the largest size allowed. 100 leaves ample room for any encoder and keeps the
// worst case within a few times an ordinary photograph's.
inline constexpr int JpegMaxScans = 100;

JpegDecode decodeJpeg(QByteArrayView data, qint64 maxPixels);
// The same, read from an open file as it goes (from its start, whatever its position): for files
// too big to hold in memory.
JpegDecode decodeJpeg(std::FILE *file, qint64 maxPixels);

} // namespace tk
