#pragma once

// Hostile JPEG files made in code, for the tests and the benchmarks.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QtEndian>

#include <stdexcept>

namespace testing {

// A progressive JPEG whose last scan comes again until there are `scans` of them, its frame
// header claiming `claimed` if given: each repeat is a few bytes of the file and a pass over
// the whole claimed picture for a decoder.
inline QByteArray repeatedScans(const QByteArray &progressiveJpeg, int scans,
                                QSize claimed = QSize())
{
    // Entropy-coded data stuffs every 0xff byte, so each FF DA starts a scan.
    const QByteArrayView sos("\xff\xda", 2);
    const QByteArrayView eoi("\xff\xd9", 2);
    const qsizetype last = progressiveJpeg.lastIndexOf(sos);
    const qsizetype end = progressiveJpeg.lastIndexOf(eoi);
    if (last < 0 || end < last)
        throw std::runtime_error("not a JPEG with scans");
    const QByteArray scan = progressiveJpeg.mid(last, end - last);
    QByteArray result = progressiveJpeg.left(end);
    for (qsizetype present = progressiveJpeg.count(sos); present < scans; ++present)
        result += scan;
    result += eoi;
    if (claimed.isValid()) {
        const qsizetype frame = result.indexOf(QByteArrayView("\xff\xc2", 2));
        if (frame < 0)
            throw std::runtime_error("not a progressive JPEG");
        qToBigEndian(quint16(claimed.height()), result.data() + frame + 5);
        qToBigEndian(quint16(claimed.width()), result.data() + frame + 7);
    }
    return result;
}

// The JPEG with `count` empty segments of `marker` (a comment unless told) at byte `at` (after
// its start unless told): four bytes of the file each, and for a reader that keeps a header's
// comments in a list it walks to its end for each new one, time in the square of their number.
inline QByteArray withSegments(const QByteArray &jpeg, qsizetype count, uchar marker = 0xfe,
                               qsizetype at = 2)
{
    const char segment[] = {'\xff', char(marker), '\0', '\2'};
    return jpeg.left(at) + QByteArray(segment, sizeof segment).repeated(count) + jpeg.mid(at);
}

// 16 x 16 grey pixels in `scans` scans (2000: 22 KB), claiming 16384 x 16384: a file that
// held a decoder for half a minute and most of a gigabyte.
inline QByteArray stallingJpeg(int scans = 2000)
{
    QImage grey(16, 16, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar(x * 16 + y);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(grey))
        throw std::runtime_error("cannot write a JPEG");
    return repeatedScans(bytes, scans, {16384, 16384});
}

} // namespace testing
