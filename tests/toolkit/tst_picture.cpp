/*
 * Exercises the toolkit's picture box and its picture loader against real files in a temporary
 * folder. Helpers build the inputs byte by byte or through Qt's and libjpeg's encoders: bitmap and
 * PNG headers without pixels, JPEGs in colour layouts Qt's writer cannot make, and files swollen
 * with scans or segments. Each test function gets a freshly loaded BoxForm from init and loses it
 * in cleanup, while the one temporary folder lives as long as the test object. Decoded pictures
 * are checked against QImageReader's output pixel for pixel. Refusals are checked by error number
 * and Spanish description, and for the oversized JPEGs by how far resident memory peaked.
 */
#include "common/Error.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Services.h"

#include "TestSupport.h"
#include "toolkit/pictures/JpegDecoder.h"
#include "toolkit/pictures/Picture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

// A form whose only design-time control is PicContenedor, placed at 300,300 and sized 6000 x 4500
// twips in createControls. Tests that need a container or a box with a fixed size use it.
class BoxForm : public tk::Form
{
public:
    BoxForm() : Form({QStringLiteral("frm_Cajas"), QStringLiteral("Cajas"), 9000, 6000, {}}) { }
    tk::PictureBox PicContenedor;

protected:
    void createControls() override
    {
        PicContenedor.create(*this, QStringLiteral("PicContenedor"));
        PicContenedor.Move(300, 300, 6000, 4500);
    }
};

// Twips per screen pixel, used to turn pixel sizes into the twip values the controls report, and
// back.
double tppX()
{
    return tk::Screen::TwipsPerPixelX();
}

double tppY()
{
    return tk::Screen::TwipsPerPixelY();
}

// A solid, opaque picture of the given size; only its dimensions matter to the tests that use it.
QImage testImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image;
}

// Writes the bytes and replaces any earlier file, since WriteOnly truncates. A failed check
// returns from this helper only: the failure is recorded, but the caller goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A Windows bitmap header that claims the given size and carries no pixels.
QByteArray bitmapHeader(qint32 width, qint32 height)
{
    // Fourteen bytes of file header and forty of info header, all zero except the fields set
    // below. The file size and the pixel offset both say 54, so the header is the whole file and
    // no pixel bytes follow.
    QByteArray bytes(54, '\0');
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, bytes.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    // Info header size 40, then width and height, one plane and 24 bits per pixel; compression
    // stays zero.
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    put16(26, 1);
    put16(28, 24);
    return bytes;
}

quint32 crc32(const QByteArray &bytes)
{
    // Bitwise CRC-32 with the reflected polynomial 0xedb88320, which PNG chunks require; starting
    // from all ones and inverting at the end follow the same standard.
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for odd values, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds a PNG chunk: the big-endian length counts only the data, while the CRC covers type and
// data. For an empty IDAT the length is 0 and the CRC is that of the four type letters alone.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return length + body + crc;
}

// A PNG whose header claims the given size; its pixel data is missing.
QByteArray pngHeader(quint32 width, quint32 height, char bitsPerSample = 8)
{
    // The 13 IHDR bytes: big-endian width and height, bit depth, then colour type 2. Compression,
    // filter and interlace stay zero.
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = bitsPerSample;
    ihdr[9] = 2; // RGB
    // Header and an empty IDAT, with no IEND after them: a reader learns the size but finds no
    // image data.
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr)
        + pngChunk("IDAT", QByteArray());
}

// The smallest GIF there is: one pixel. Qt reads GIF but does not write it.
const QByteArray kOnePixelGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

// Photographs take the toolkit's own JPEG path; the user must see exactly what Qt's reader
// would have shown.
// Edges and gradients in every channel, so chroma upsampling and rounding show.
QImage sample(int width, int height)
{
    // For 203 x 157, red and green each climb from 0 to 253, since x * 255 / width stays below 255
    // for x < width; blue takes the low eight bits of x XOR y.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xff));
    QPainter painter(&image);
    painter.setBrush(QColor(250, 30, 60));
    // The red ellipse covers the middle half in each direction, laying sharp curved edges across
    // the gradients.
    painter.drawEllipse(image.rect().adjusted(width / 4, height / 4, -width / 4, -height / 4));
    return image;
}

QByteArray qtJpeg(const QImage &image, int quality, bool progressive = false)
{
    // The QBuffer writes into bytes, so after write() bytes holds the whole encoded file; quality
    // and progressive are the only settings changed from the writer's defaults.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// How libjpegJpeg stores the picture; the defaults give a baseline YCbCr JPEG with libjpeg's
// default chroma subsampling.
struct Encoding
{
    J_COLOR_SPACE stored = JCS_YCbCr;
    bool fullChroma = false; // 4:4:4 instead of the usual 4:2:0
    bool progressive = false;
};

// Variants Qt's writer cannot make: CMYK, RGB-coded, 4:4:4.
QByteArray libjpegJpeg(const QImage &picture, Encoding encoding)
{
    // Format_RGB888 gives three bytes per pixel in R, G, B order, which the row loop indexes as
    // source[x * 3 + c].
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates the output buffer and fills in out and size as compression runs; the
    // buffer is released with std::free once copied.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    const bool cmyk = encoding.stored == JCS_CMYK || encoding.stored == JCS_YCCK;
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    // CMYK and YCCK are both fed as four-channel CMYK input and everything else as RGB;
    // jpeg_set_colorspace then chooses what is stored.
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, encoding.stored);
    jpeg_set_quality(&info, 85, TRUE);
    // Sampling factor 1 on every component stores each channel at full resolution, which is 4:4:4.
    if (encoding.fullChroma)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (encoding.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Sized for four samples per pixel, so the same buffer serves three- and four-component rows.
    std::vector<JSAMPLE> row(size_t(rgb.width()) * 4);
    while (info.next_scanline < info.image_height) {
        const uchar *source = rgb.constScanLine(int(info.next_scanline));
        // For CMYK each channel is 255 minus a source byte: C, M and Y invert R, G and B, and the
        // fourth reuses red, halved. So red 200 gives 55 for C and 155 for the fourth.
        for (int x = 0; x < rgb.width(); ++x)
            for (int c = 0; c < info.input_components; ++c)
                row[size_t(x * info.input_components + c)] = cmyk
                    ? JSAMPLE(255 - source[x * 3 + (c % 3)] / (c == 3 ? 2 : 1))
                    : source[x * 3 + c];
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies the encoded bytes into Qt's container before libjpeg's buffer is freed.
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// Format_RGB32 promises 0xff in the fourth byte; painting relies on it.
bool opaque(const QImage &image)
{
    // Only Format_RGB32 carries a fourth byte that must stay 0xff; other formats pass without a
    // scan.
    if (image.format() != QImage::Format_RGB32)
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0xff)
                return false;
    }
    return true;
}

using testing::errorNumber;
using testing::repeatedScans;

// Returns one field of /proc/self/status in KiB: a line such as "VmRSS:   20480 kB" gives 20480.
// It returns -1 when the file cannot be opened or no line starts with the field, and 0 when the
// number fails to parse.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    return -1;
}

// How far resident memory rose while `work` ran, in MiB; -1 where the system cannot tell.
qint64 peakRiseMiB(const std::function<void()> &work)
{
    // "5" sets the peak to what is resident now.
    const int clear = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    // reset is true only when the write took; without it, VmHWM could still hold a peak from
    // earlier work.
    const bool reset = clear >= 0 && ::write(clear, "5", 1) == 1;
    if (clear >= 0)
        ::close(clear);
    const qint64 before = statusKiB("VmRSS:");
    work();
    const qint64 peak = statusKiB("VmHWM:");
    // Shifting by ten bits turns KiB into MiB: a peak of 167936 KiB over 102400 KiB before is
    // 65536 KiB, or 64 MiB. Any missing reading gives -1.
    return reset && before >= 0 && peak >= 0 ? (peak - before) >> 10 : -1;
}

} // namespace

// Each private slot is a Qt Test function; init and cleanup run around every one of them and every
// data row, so no test sees controls left by another.
class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_form = std::make_unique<BoxForm>();
        m_form->Load();
    }
    void cleanup()
    {
        m_form->Unload();
        m_form.reset();
        // Delivers pending deleteLater requests now, so the widgets of the unloaded form are
        // destroyed before the next test builds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void autoSize_data()
    {
        // framePixels is how many pixels the test expects the border to add to each dimension:
        // none without a border, 4 for fixed single.
        QTest::addColumn<int>("border");
        QTest::addColumn<int>("framePixels");
        QTest::newRow("no border") << int(tk::PictureBox::vbBSNone) << 0;
        QTest::newRow("fixed single") << int(tk::PictureBox::vbFixedSingle) << 4;
    }
    void autoSize()
    {
        QFETCH(int, border);
        QFETCH(int, framePixels);
        auto &box = m_form->Controls().Add<tk::PictureBox>(QStringLiteral("pic_Imagen"));
        // Controls added at run time start hidden, and AutoSize must still resize them.
        QVERIFY(!box.Visible());
        box.setBorderStyle(border);
        box.setAutoSize(true);
        box.setPicture(testImage(123, 45));
        // The outer size includes the border, in twips. At 15 twips per pixel, 123 pixels with a
        // fixed single border give (123 + 4) * 15 = 1905, while the scale width leaves the border
        // out: 1845.
        QCOMPARE(box.Width(), qRound((123 + framePixels) * tppX()));
        QCOMPARE(box.Height(), qRound((45 + framePixels) * tppY()));
        QCOMPARE(box.ScaleWidth(), qRound(123 * tppX()));
        QCOMPARE(box.ScaleHeight(), qRound(45 * tppY()));
        QVERIFY(box.hasPicture());
    }

    void withoutAutoSizeTheBoxKeepsItsSize()
    {
        auto &box = m_form->PicContenedor;
        box.setPicture(testImage(2000, 2000));
        // The 6000 x 4500 twips set in createControls remain, even though the picture is larger.
        QCOMPARE(box.Width(), 6000);
        QCOMPARE(box.Height(), 4500);
    }

    void resizeIsNotifiedAtOnceOnlyWhenTheSizeChanges()
    {
        auto &box = m_form->PicContenedor;
        QStringList seen;
        box.Resize = [&] { seen << QStringLiteral("%1x%2").arg(box.Width()).arg(box.Height()); };
        // A move that keeps the size raises no Resize.
        box.Move(0, 0);
        QCOMPARE(seen, QStringList());
        box.Move(0, 0, 3000, 4500);
        box.setHeight(1500);
        // One notification per change, each seeing the new size already in place.
        QCOMPARE(seen, (QStringList{QStringLiteral("3000x4500"), QStringLiteral("3000x1500")}));
        // The handler captures locals of this function; clearing it keeps later resizes from
        // reaching locals that no longer exist.
        box.Resize = nullptr;
    }

    void containerReparentsIntoTheInnerArea()
    {
        auto &box = m_form->Controls().Add<tk::PictureBox>(QStringLiteral("pic_Imagen"));
        auto &bar = m_form->Controls().Add<tk::VScrollBar>(QStringLiteral("Vertical_Scroll"));
        // Positions are in twips and relative to the container's inner area; at 15 twips per
        // pixel, 150, 300, 1500 and 1500 become 10, 20, 100 and 100 pixels.
        box.Move(150, 300, 1500, 1500);
        box.setContainer(m_form->PicContenedor);
        bar.setContainer(m_form->PicContenedor);
        QWidget *inner = m_form->PicContenedor.client();
        QCOMPARE(box.widget()->parentWidget(), inner);
        QCOMPARE(box.widget()->geometry(),
                 QRect(qRound(150 / tppX()), qRound(300 / tppY()), qRound(1500 / tppX()),
                       qRound(1500 / tppY())));
        QVERIFY(!box.Visible()); // re-parenting keeps it hidden
        QCOMPARE(box.Left(), 150);

        // Bring to front: the last child paints on top.
        QCOMPARE(inner->children().last(), bar.widget());
        // bar was moved into the container last, so it was the last child until ZOrder puts box
        // after it.
        box.ZOrder();
        QCOMPARE(inner->children().last(), box.widget());
    }

    void runTimeControlsAreAddedAndRemovedByName()
    {
        auto &controls = m_form->Controls();
        auto &box = controls.Add<tk::PictureBox>(QStringLiteral("pic_Imagen"));
        // QPointer turns null when the widget is destroyed, which shows whether Remove really
        // frees it.
        QPointer<QWidget> widget = box.widget();
        QCOMPARE(widget->objectName(), QStringLiteral("pic_Imagen"));
        QCOMPARE(controls.find(QStringLiteral("pic_Imagen")), &box);
        // A second control under a name already in use is refused instead of replacing the first.
        QCOMPARE(errorNumber([&] { controls.Add<tk::PictureBox>(QStringLiteral("pic_Imagen")); }),
                 orlaneva::ErrorNumber::ControlNameInUse);
        controls.Remove(QStringLiteral("pic_Imagen"));
        QVERIFY(!controls.find(QStringLiteral("pic_Imagen")));
        // Destruction is checked only after posted deferred deletes have been delivered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!widget);
        QCOMPARE(errorNumber([&] { controls.Remove(QStringLiteral("pic_Imagen")); }),
                 orlaneva::ErrorNumber::ControlNotFound);
    }

    void loadsTheUsualFormats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("bmp") << QStringLiteral("a.bmp") << QSize(31, 17);
        QTest::newRow("png") << QStringLiteral("a.png") << QSize(31, 17);
        QTest::newRow("jpeg") << QStringLiteral("a.jpg") << QSize(31, 17);
        QTest::newRow("gif") << QStringLiteral("a.gif") << QSize(1, 1);
        // png.bmp holds PNG data under a bitmap suffix, so the loader has to go by the contents
        // and not the extension.
        QTest::newRow("png named bmp") << QStringLiteral("png.bmp") << QSize(31, 17);
    }
    void loadsTheUsualFormats()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString path = m_dir.filePath(name);
        // Qt cannot write GIF, so the one-pixel file is written from its bytes. Every other row is
        // saved by Qt, which takes the format from the suffix except for png.bmp.
        if (name.endsWith(QLatin1String(".gif")))
            writeBytes(path, kOnePixelGif);
        else
            QVERIFY(testImage(size.width(), size.height())
                        .save(path, name.startsWith(QLatin1String("png")) ? "PNG" : nullptr));
        QCOMPARE(tk::LoadPicture(path).size(), size);
    }

    void sameAsQtsReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = sample(203, 157); // odd sizes: partial blocks on both edges
        const QByteArray photo = qtJpeg(picture, 90);
        QTest::newRow("baseline 4:2:0") << photo;
        QTest::newRow("low quality") << qtJpeg(picture, 20);
        QTest::newRow("progressive") << qtJpeg(picture, 90, true);
        QTest::newRow("grey") << qtJpeg(picture.convertToFormat(QImage::Format_Grayscale8), 90);
        QTest::newRow("one pixel") << qtJpeg(sample(1, 1), 90);
        QTest::newRow("4:4:4") << libjpegJpeg(picture, {JCS_YCbCr, true, false});
        QTest::newRow("4:4:4 progressive") << libjpegJpeg(picture, {JCS_YCbCr, true, true});
        QTest::newRow("stored as RGB") << libjpegJpeg(picture, {JCS_RGB, true, false});
        QTest::newRow("CMYK") << libjpegJpeg(picture, {JCS_CMYK, true, false});
        QTest::newRow("CMYK progressive") << libjpegJpeg(picture, {JCS_CMYK, true, true});
        QTest::newRow("YCCK") << libjpegJpeg(picture, {JCS_YCCK, false, false});
        // Exactly the scan limit, which must still decode; the row in failures with one scan more
        // must not.
        QTest::newRow("as many scans as allowed")
            << repeatedScans(libjpegJpeg(picture, {JCS_YCbCr, false, true}), tk::JpegMaxScans);
        // A download cut short: the rows that arrived, the rest filled as Qt fills them.
        QTest::newRow("cut in the scan") << photo.left(photo.size() * 3 / 5);
    }
    void sameAsQtsReader()
    {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(QStringLiteral("foto.jpg"));
        writeBytes(path, bytes);

        // Qt's own reader sets the expectation; a difference in format, in size or in a single
        // pixel fails the row.
        const QImage expected = QImageReader(path).read();
        QVERIFY(!expected.isNull());
        const QImage shown = tk::LoadPicture(path);
        QCOMPARE(shown.format(), expected.format());
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(shown == expected);
        // Checked separately: every pixel's fourth byte must be 0xff.
        QVERIFY(opaque(shown));
    }

    // Past 1 GiB the file is read as the decoder goes, with the same bounds.
    void jpegFilesPastOneGibibyte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says"); // empty: shown as Qt's reader shows the bytes
        const QImage small = sample(16, 16);
        // An empty says means the picture must load and match what QImageReader reads from the
        // same file.
        QTest::newRow("photograph") << qtJpeg(small, 90) << QString();
        QTest::newRow("2000 scans")
            << repeatedScans(libjpegJpeg(small, {JCS_YCbCr, false, true}), 2000)
            << QStringLiteral("barridos");
        // The decoder would hold 512 MiB of coefficients by the time it met the scan too many.
        QTest::newRow("one scan too many, claiming 16384 x 16384")
            << testing::stallingJpeg(tk::JpegMaxScans + 1) << QStringLiteral("barridos");
    }
    void jpegFilesPastOneGibibyte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        const QString path = m_dir.filePath(QStringLiteral("grande.jpg"));
        writeBytes(path, bytes);
        // A hole after the picture: no disk space, and nothing the decoder reads.
        QVERIFY(QFile::resize(path, (qint64(1) << 30) + 4096));
        QString description;
        if (says.isEmpty()) {
            QVERIFY(tk::LoadPicture(path) == QImageReader(path).read());
        } else {
            int number = 0;
            // The whole load, refusal included, runs inside the memory probe, so the rise covers
            // whatever the decoder allocated before giving up.
            const qint64 rise = peakRiseMiB(
                [&] { number = errorNumber([&] { tk::LoadPicture(path); }, &description); });
            // 481 is the number these refusals report; the description names the reason, here too
            // many scans.
            QCOMPARE(number, 481);
            QVERIFY2(description.contains(says), qPrintable(description));
            // Refused from its markers, before the decoder takes any memory.
            QVERIFY2(rise < 64, qPrintable(QStringLiteral("%1 MiB").arg(rise)));
        }
    }

    // Segments a reader may keep, by the million: a pass over the file, and the picture as
    // Qt's reader shows it without them.
    void segmentsCostAPassOverTheFile_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("forged");
        using testing::withSegments;
        const QByteArray photo = qtJpeg(sample(64, 48), 90);
        QTest::newRow("2,000,000 comments (8 MB)") << photo << withSegments(photo, 2'000'000);
        // 0xe1 and 0xe2 are the APP1 and APP2 markers, which carry Exif data and colour profiles.
        QTest::newRow("200,000 Exif segments") << photo << withSegments(photo, 200'000, 0xe1);
        QTest::newRow("200,000 colour profile segments")
            << photo << withSegments(photo, 200'000, 0xe2);
        const QByteArray progressive = qtJpeg(sample(64, 48), 90, true);
        // The segments go just before the last start-of-scan marker, between scans of the
        // progressive picture.
        QTest::newRow("200,000 comments before the last scan")
            << progressive
            << withSegments(progressive, 200'000, 0xfe, progressive.lastIndexOf("\xff\xda"));
    }
    void segmentsCostAPassOverTheFile()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, forged);
        const QString original = m_dir.filePath(QStringLiteral("original.jpg"));
        const QString path = m_dir.filePath(QStringLiteral("comentada.jpg"));
        writeBytes(original, plain);
        writeBytes(path, forged);
        const QImage expected = QImageReader(original).read();
        QVERIFY(!expected.isNull());
        // The forged file must give exactly the picture of the plain one: the extra segments may
        // cost time, but they must neither change the result nor fail the load.
        QVERIFY(tk::LoadPicture(path) == expected);
    }

    void windowsPathsIgnoreLetterCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Fichas")));
        QVERIFY(testImage(9, 7).save(m_dir.filePath(QStringLiteral("Fichas/Ficha Ñu.JPG"))));
        // Backslashes, a lower-case folder and letters in swapped case, including Ñ against ñ, so
        // case folding must reach beyond ASCII.
        const QString windowsPath = m_dir.path() + QStringLiteral("\\fichas\\FICHA ñU.jpg");
        QCOMPARE(tk::LoadPicture(windowsPath).size(), QSize(9, 7));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("says");
        // Empty bytes means no file is written, so this row meets a path that does not exist.
        QTest::newRow("missing") << QStringLiteral("nada.bmp") << QByteArray() << 53
                                 << QStringLiteral("No se encuentra");
        QTest::newRow("not a picture")
            << QStringLiteral("texto.jpg") << QByteArray("esto no es una imagen\n") << 481
            << QStringLiteral("no es una imagen");
        QTest::newRow("truncated") << QStringLiteral("corta.bmp") << bitmapHeader(40, 40) << 481
                                   << QStringLiteral("dañada");
        QTest::newRow("pixels missing")
            << QStringLiteral("vacia.png") << pngHeader(40, 40) << 481 << QStringLiteral("dañada");
        // Without the header check the decoder would be asked for 13 GiB.
        QTest::newRow("too large") << QStringLiteral("enorme.png") << pngHeader(60000, 60000) << 7
                                   << QStringLiteral("demasiado grande");
        const QImage small = sample(16, 16);
        QByteArray forged = libjpegJpeg(small, {JCS_YCbCr, true, true});
        // The frame header of a progressive picture, then its height and width: 16384 x 16384
        // is within the pixel limit, but holding its coefficients would take 1.5 GiB.
        const qsizetype frame = forged.indexOf("\xff\xc2");
        QVERIFY(frame > 0);
        // After the SOF2 marker come two length bytes and one precision byte, so frame + 5 is the
        // height and frame + 7 the width, and 0x4000 is 16384. Three full-resolution components at
        // two bytes per coefficient take 3 * 2 * 16384 * 16384 bytes, the 1.5 GiB.
        forged.replace(frame + 5, 4, QByteArray("\x40\x00\x40\x00", 4));
        QTest::newRow("forged progressive jpeg")
            << QStringLiteral("forjada.jpg") << forged << 7 << QStringLiteral("demasiado grande");
        const QByteArray grey = libjpegJpeg(small.convertToFormat(QImage::Format_Grayscale8),
                                            {JCS_GRAYSCALE, false, true});
        // The expected text carries the limit itself, so it follows any change to JpegMaxScans.
        const QString scans = QStringLiteral("más de %1 barridos").arg(tk::JpegMaxScans);
        QTest::newRow("2000 scans claiming 16384 x 16384")
            << QStringLiteral("barridos.jpg") << testing::stallingJpeg() << 481 << scans;
        QTest::newRow("one scan more than allowed")
            << QStringLiteral("uno-mas.jpg") << repeatedScans(grey, tk::JpegMaxScans + 1) << 481
            << scans;
        // Qt's reader, which CMYK pictures went to, has no bound on scans.
        QTest::newRow("CMYK, 2000 scans")
            << QStringLiteral("cmyk.jpg")
            << repeatedScans(libjpegJpeg(small, {JCS_CMYK, true, true}), 2000) << 481 << scans;
        // 16384 squared pixels at 64 bits each is 2 GiB, even though the pixel count alone is
        // within the limit.
        QTest::newRow("16 bits a channel at the pixel limit")
            << QStringLiteral("profunda.png") << pngHeader(16384, 16384, 16) << 7
            << QStringLiteral("demasiado grande para mostrarla (16384 x 16384 píxeles de 64 bits");
        const QByteArray photo = qtJpeg(small, 90);
        // The file ends just before the first start-of-scan marker: headers and tables, but no
        // image data.
        QTest::newRow("jpeg cut before the scan")
            << QStringLiteral("sin-datos.jpg") << photo.left(photo.indexOf("\xff\xda")) << 481
            << QStringLiteral("dañada");
    }
    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, number);
        QFETCH(QString, says);
        const QString path = m_dir.filePath(name);
        // Rows without bytes leave the path absent.
        if (!bytes.isEmpty())
            writeBytes(path, bytes);
        QString description;
        QCOMPARE(errorNumber([&] { tk::LoadPicture(path); }, &description), number);
        QVERIFY2(description.contains(says), qPrintable(description));
        // Every refusal must name the file it refused.
        QVERIFY2(description.contains(name), qPrintable(description));
    }

    // Opening a FIFO for reading waits for a writer, for ever; a device may do anything.
    void specialFilesAreRefusedWithoutWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("tuberia.bmp");
        QTest::newRow("link to a fifo")
            << QStringLiteral("link to fifo") << QStringLiteral("enlace.png");
        QTest::newRow("socket") << QStringLiteral("socket") << QStringLiteral("socket.jpg");
        QTest::newRow("device") << QStringLiteral("device") << QStringLiteral("nulo.bmp");
    }
    void specialFilesAreRefusedWithoutWaiting()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        // The path in the file system's encoding, as the POSIX calls below need.
        const QByteArray native = QFile::encodeName(path);
        int socketFd = -1;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == QLatin1String("link to fifo")) {
            const QString fifo = m_dir.filePath(QStringLiteral("real-fifo"));
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == QLatin1String("socket")) {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // address is zero-filled and the path is shorter than sun_path, so the name stays
            // NUL-terminated after memcpy.
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        } else {
            // The device row uses a symbolic link to /dev/null, a character device.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        }
        QString description;
        const int number = errorNumber([&] { tk::LoadPicture(path); }, &description);
        // The socket is closed only after the load, so it exists while LoadPicture examines the
        // path.
        if (socketFd >= 0)
            ::close(socketFd);
        QCOMPARE(number, orlaneva::ErrorNumber::InvalidPicture);
        QVERIFY2(description.contains(QStringLiteral("no es un archivo de imagen")),
                 qPrintable(description));
        QVERIFY2(description.contains(name), qPrintable(description));
    }

    // The owner may keep the pictures on another disk: a link is followed.
    void aLinkToAPictureElsewhereIsFollowed()
    {
        QTemporaryDir elsewhere;
        QVERIFY(testImage(5, 3).save(elsewhere.filePath(QStringLiteral("lejos.png"))));
        // A link from the test folder to a folder elsewhere; the backslash path below must pass
        // through it.
        QVERIFY(QFile::link(elsewhere.path(), m_dir.filePath(QStringLiteral("Enlazadas"))));
        QCOMPARE(tk::LoadPicture(m_dir.path() + QStringLiteral("\\Enlazadas\\lejos.png")).size(),
                 QSize(5, 3));
    }

    // The system's refusal said in Spanish, its own words after it; only a refused permission
    // is called one.
    void aPictureThatCannotBeOpenedSaysWhy()
    {
        const QString path = m_dir.filePath(QStringLiteral("foto.png"));
        QVERIFY(testImage(5, 3).save(path));
        QString description;
        int number = 0;
        {
            // The load must fail with TooManyFiles only while exhausted is alive; the successful
            // load after the block shows the failure is not remembered.
            testing::DescriptorsExhausted exhausted;
            number = errorNumber([&] { tk::LoadPicture(path); }, &description);
        }
        QCOMPARE(number, orlaneva::ErrorNumber::TooManyFiles);
        QVERIFY2(description.contains(QStringLiteral("'%1': el programa tiene abiertos demasiados "
                                                     "archivos (mensaje del sistema: «")
                                          .arg(path)),
                 qPrintable(description));
        // Running out of descriptors is not a permission problem and must not be described as one.
        QVERIFY2(!description.contains(QStringLiteral("permiso")), qPrintable(description));
        QCOMPARE(tk::LoadPicture(path).size(), QSize(5, 3));
    }

    void aFolderIsNotAPicture()
    {
        // A directory path is reported as a missing path, not as an invalid picture.
        QCOMPARE(errorNumber([&] { tk::LoadPicture(m_dir.path()); }),
                 orlaneva::ErrorNumber::PathNotFound);
    }

private:
    // Replaced by init before every test and released by cleanup after it.
    std::unique_ptr<BoxForm> m_form;
    // One folder for the whole run: files persist between tests and rows, so a name that must stay
    // absent, such as nada.bmp, is never written.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
