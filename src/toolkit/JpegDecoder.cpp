#include "toolkit/JpegDecoder.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstring>
#include <vector>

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

bool outOfMemory(int code)
{
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
}

// The scans a file in memory announces, counted by walking its markers as the library finds
// them (stray bytes between markers skipped): a file with too many is refused before the
// decoder takes the memory of the picture it claims.
qsizetype countScans(QByteArrayView data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    const qsizetype size = data.size();
    const auto nextFF = [&](qsizetype from) {
        const void *found
            = from < size ? std::memchr(bytes + from, 0xff, size_t(size - from)) : nullptr;
        return found ? static_cast<const unsigned char *>(found) - bytes : size;
    };
    qsizetype scans = 0;
    qsizetype at = nextFF(2);
    while (at + 1 < size) {
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == JPEG_EOI)
            break;
        const bool standalone = marker == 0x01 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7);
        if (marker == 0x00 || standalone || at + 1 >= size) {
            at = nextFF(at);
            continue;
        }
        at += (bytes[at] << 8) | bytes[at + 1];
        if (marker == 0xda) {
            ++scans;
            // Entropy-coded data runs to the first 0xff not followed by a stuffed 0.
            at = nextFF(at);
            while (at + 1 < size && bytes[at + 1] == 0x00)
                at = nextFF(at + 2);
        } else {
            at = nextFF(at);
        }
    }
    return scans;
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
        return outOfMemory(errors.base.msg_code) ? JpegDecode::TooLarge : JpegDecode::Damaged;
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

} // namespace

namespace {

JpegDecode decode(Source source, qint64 maxPixels)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    std::vector<JSAMPLE> cmykRows;
    JpegDecode result;
    result.status = run(info, errors, progress, source, maxPixels, result.image, cmykRows);
    jpeg_destroy_decompress(&info);
    if (result.status != JpegDecode::Decoded)
        result.image = QImage();
    return result;
}

} // namespace

JpegDecode decodeJpeg(QByteArrayView data, qint64 maxPixels)
{
    if (countScans(data) > JpegMaxScans)
        return {JpegDecode::TooManyScans, QImage()};
    return decode({data, nullptr}, maxPixels);
}

JpegDecode decodeJpeg(std::FILE *file, qint64 maxPixels)
{
    return decode({{}, file}, maxPixels);
}

} // namespace tk
