// A JPEG decoder over libjpeg-turbo with bounds on its header work, scans, pixels and memory.
#include "toolkit/pictures/JpegDecoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstring>
#include <vector>

#include <unistd.h>

#include <jerror.h>
#include <jpeglib.h>

namespace tk {

namespace {

// Format_RGB32 is 0xffRRGGBB in native byte order; the A variants set the fourth byte to 0xff.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE NativeRgb32 = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE NativeRgb32 = JCS_EXT_ARGB;
#endif

struct ErrorManager
{
    jpeg_error_mgr base; // first, so the library's pointer to it is a pointer to this
    std::jmp_buf jump;
    bool tooManyScans = false;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Called before each row of blocks is read, in every scan: the only place the library lets a
// caller stop a decoding that would go on too long.
void limitScans(j_common_ptr info)
{
    const auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= JpegMaxScans)
        return;
    reinterpret_cast<ErrorManager *>(info->err)->tooManyScans = true;
    jumpBack(info);
}

// Warnings (a truncated file, stray bytes between markers) still give a picture; say nothing.
void stayQuiet(j_common_ptr) { }

// The compressed bytes, in memory or read from a file a block at a time: walking the markers
// of a file past 1 GiB holds 1 MiB of it.
class Bytes
{
public:
    explicit Bytes(QByteArrayView data)
        : m_window(reinterpret_cast<const unsigned char *>(data.data())), m_end(data.size())
    { }
    explicit Bytes(int fd) : m_fd(fd), m_block(size_t(1) << 20) { }

    // The byte at `at`; -1 past the end.
    int byte(qint64 at) { return load(at) ? m_window[at - m_start] : -1; }
    // Where the first 0xff at or after `from` lies; -1 when there is none.
    qint64 nextFF(qint64 from)
    {
        for (; load(from); from = m_end) {
            const unsigned char *begin = m_window + (from - m_start);
            if (const void *found = std::memchr(begin, 0xff, size_t(m_end - from)))
                return from + (static_cast<const unsigned char *>(found) - begin);
        }
        return -1;
    }

private:
    bool load(qint64 at)
    {
        if (at >= m_start && at < m_end)
            return true;
        if (m_fd < 0 || at < 0)
            return false;
        ssize_t got;
        do
            got = ::pread(m_fd, m_block.data(), m_block.size(), off_t(at));
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false;
        m_window = m_block.data();
        m_start = at;
        m_end = at + got;
        return true;
    }

    int m_fd = -1;
    std::vector<unsigned char> m_block;
    const unsigned char *m_window = nullptr;
    qint64 m_start = 0;
    qint64 m_end = 0;
};

bool isFrame(int marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// What a file announces, found by walking its markers as the decoder will meet them (stray
// bytes between markers skipped), before anything else reads it. Each byte is looked at once
// and nothing is kept, so a million comments cost a pass over the file, where keeping them in
// a list, as readers that collect a file's texts do, costs time in the square of their number.
// The walk stops one scan past the bound.
JpegOutline outline(Bytes &bytes)
{
    JpegOutline found;
    qint64 at = bytes.nextFF(2);
    for (int marker; at >= 0 && (marker = bytes.byte(at + 1)) >= 0;) {
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == JPEG_EOI)
            break;
        const bool standalone = marker == 0x01 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7);
        const int high = bytes.byte(at);
        const int low = bytes.byte(at + 1);
        if (marker == 0x00 || standalone || low < 0) {
            at = bytes.nextFF(at);
            continue;
        }
        if (isFrame(marker) && found.size.isEmpty() && bytes.byte(at + 6) >= 0)
            found.size = QSize(bytes.byte(at + 5) << 8 | bytes.byte(at + 6),
                               bytes.byte(at + 3) << 8 | bytes.byte(at + 4));
        at += high << 8 | low;
        if (marker == 0xda) {
            if (++found.scans > JpegMaxScans)
                break;
            // Entropy-coded data runs to the first 0xff not followed by a stuffed 0.
            at = bytes.nextFF(at);
            while (at >= 0 && bytes.byte(at + 1) == 0x00)
                at = bytes.nextFF(at + 2);
        } else {
            at = bytes.nextFF(at);
        }
    }
    return found;
}

// Where the compressed bytes come from: memory, or a file read as the decoder goes.
struct Source
{
    QByteArrayView data;
    std::FILE *file = nullptr;
};

// Qt's reader shows CMYK (and YCCK, which the library turns into CMYK) this way.
void cmykToRgb32(const JSAMPLE *cmyk, QRgb *rgb, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        rgb[x] = qRgb(k * cmyk[0] / 255, k * cmyk[1] / 255, k * cmyk[2] / 255);
    }
}

// The library reports errors by jumping back into this function: every local here must be
// trivially destructible, and what survives the jump lives in the caller.
JpegDecode::Status run(jpeg_decompress_struct &info, ErrorManager &errors,
                       jpeg_progress_mgr &progress, Source source, qint64 maxPixels, QImage &image,
                       std::vector<JSAMPLE> &cmykRows)
{
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpBack;
    errors.base.output_message = stayQuiet;
    if (setjmp(errors.jump)) {
        if (errors.tooManyScans)
            return JpegDecode::TooManyScans;
        const int code = errors.base.msg_code;
        return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? JpegDecode::TooLarge
                                                                           : JpegDecode::Damaged;
    }

    jpeg_create_decompress(&info);
    // Progressive pictures hold every coefficient while decoding: allow them what the largest
    // picture itself may take, instead of letting a forged header claim gigabytes.
    info.mem->max_memory_to_use = long(maxPixels * 4);
    progress.progress_monitor = limitScans;
    info.progress = &progress;
    if (source.file)
        jpeg_stdio_src(&info, source.file);
    else
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(source.data.data()),
                     static_cast<unsigned long>(source.data.size()));
    jpeg_read_header(&info, TRUE);
    if (qint64(info.image_width) * info.image_height > maxPixels)
        return JpegDecode::TooLarge;

    QImage::Format format;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        info.out_color_space = NativeRgb32;
        format = QImage::Format_RGB32;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        format = QImage::Format_RGB32;
        break;
    default:
        return JpegDecode::Unsupported;
    }
    // Qt's reader settings at its default quality, so both give the same pixels.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);

    image = QImage(int(info.output_width), int(info.output_height), format);
    if (image.isNull())
        return JpegDecode::TooLarge;
    std::array<JSAMPROW, 16> rows;
    const bool cmyk = info.out_color_space == JCS_CMYK;
    if (cmyk)
        cmykRows.resize(size_t(info.output_width) * 4 * rows.size());
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION wanted
            = std::min<JDIMENSION>(info.output_height - first, JDIMENSION(rows.size()));
        for (JDIMENSION i = 0; i < wanted; ++i)
            rows[i] = cmyk ? cmykRows.data() + size_t(i) * info.output_width * 4
                           : image.scanLine(int(first + i));
        const JDIMENSION read = jpeg_read_scanlines(&info, rows.data(), wanted);
        if (read == 0)
            return JpegDecode::Damaged;
        for (JDIMENSION i = 0; cmyk && i < read; ++i)
            cmykToRgb32(rows[i], reinterpret_cast<QRgb *>(image.scanLine(int(first + i))),
                        info.output_width);
    }
    // Every row is in: whatever follows the last one cannot change the picture, so the rest
    // of the stream is not read.
    return JpegDecode::Decoded;
}

JpegDecode decode(Source source, qint64 maxPixels, Bytes &&bytes)
{
    JpegDecode result;
    result.outline = outline(bytes);
    if (result.outline.scans > JpegMaxScans) {
        result.status = JpegDecode::TooManyScans;
        return result;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    std::vector<JSAMPLE> cmykRows;
    result.status = run(info, errors, progress, source, maxPixels, result.image, cmykRows);
    jpeg_destroy_decompress(&info);
    if (result.status != JpegDecode::Decoded)
        result.image = QImage();
    return result;
}

} // namespace

JpegDecode decodeJpeg(QByteArrayView data, qint64 maxPixels)
{
    return decode({data, nullptr}, maxPixels, Bytes(data));
}

JpegDecode decodeJpeg(std::FILE *file, qint64 maxPixels)
{
    return decode({{}, file}, maxPixels, Bytes(::fileno(file)));
}

} // namespace tk
