// Loading a picture file for a picture box, within bounds, with a message for what fails.
#include "toolkit/pictures/Picture.h"

#include "common/Error.h"
#include "common/Paths.h"
#include "common/SystemError.h"
#include "toolkit/ShownText.h"
#include "toolkit/desktop/PlainFile.h"
#include "toolkit/pictures/JpegDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <unistd.h>

namespace tk {

using orlaneva::Error;
namespace ErrorNumber = orlaneva::ErrorNumber;

namespace {

// Catalogues written on Windows name files in any letter case: when the exact path is
// missing, each missing component is matched ignoring case. Unresolvable: the path as given.
QString resolveIgnoringCase(const QString &file)
{
    if (QFileInfo::exists(file))
        return file;
    const QString absolute = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    for (const QString &part : parts) {
        QString next = QDir(current).filePath(part);
        if (!QFileInfo::exists(next)) {
            const QStringList entries = QDir(current).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            auto match = std::find_if(entries.begin(), entries.end(), [&](const QString &e) {
                return e.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (match == entries.end())
                return file;
            next = QDir(current).filePath(*match);
        }
        current = next;
    }
    return QDir::toNativeSeparators(current);
}

// Why a picture file could not be opened, in the words the windows have always used for a
// permission refused.
Error unreadable(const QString &file, int error)
{
    if (error == EACCES || error == EPERM)
        return Error(ErrorNumber::PermissionDenied,
                     QStringLiteral("No se puede leer el archivo de imagen '%1': permiso denegado.")
                         .arg(shownText(file)));
    return Error(error == EMFILE || error == ENFILE ? ErrorNumber::TooManyFiles
                                                    : ErrorNumber::FileAccessError,
                 QStringLiteral("No se puede leer el archivo de imagen '%1': %2.")
                     .arg(shownText(file), orlaneva::systemErrorText(error)));
}

Error tooLarge(const QString &file, QSize size)
{
    return Error(ErrorNumber::OutOfMemory,
                 QStringLiteral("La imagen '%1' es demasiado grande para mostrarla (%2 x %3 "
                                "píxeles; como mucho %4 píxeles).")
                     .arg(shownText(file))
                     .arg(size.width())
                     .arg(size.height())
                     .arg(PictureMaxPixels));
}

Error damaged(const QString &file)
{
    return Error(ErrorNumber::InvalidPicture,
                 QStringLiteral("La imagen '%1' no es válida o está dañada.").arg(shownText(file)));
}

// Through the toolkit's own decoder: the same pixels as Qt's reader, less copying, and bounds
// on the header, the scans and the memory, which Qt's reader lacks. The file is read, not
// mapped: a mapping of a file truncated meanwhile (a share, a copy in progress) ends in
// SIGBUS. Over 1 GiB it is read as the decoder goes.
QImage loadJpeg(const QString &file, QFile &source)
{
    JpegDecode jpeg;
    if (source.size() <= qint64(1) << 30) {
        jpeg = decodeJpeg(source.readAll(), PictureMaxPixels);
    } else {
        const int fd = ::dup(source.handle());
        std::FILE *stream = fd < 0 ? nullptr : ::fdopen(fd, "rb");
        if (!stream) {
            if (fd >= 0)
                ::close(fd);
            throw damaged(file);
        }
        // The descriptor is shared, and the look at the first bytes moved it.
        std::rewind(stream);
        jpeg = decodeJpeg(stream, PictureMaxPixels);
        std::fclose(stream);
    }
    switch (jpeg.status) {
    case JpegDecode::Decoded:
        return jpeg.image;
    case JpegDecode::TooLarge:
        throw tooLarge(file, jpeg.outline.size);
    case JpegDecode::TooManyScans:
        throw Error(ErrorNumber::InvalidPicture,
                    QStringLiteral("La imagen '%1' no se muestra: está dividida en más de %2 "
                                   "barridos progresivos (una fotografía lleva unos 10), y "
                                   "descodificarla llevaría demasiado tiempo.")
                        .arg(shownText(file))
                        .arg(JpegMaxScans));
    case JpegDecode::Unsupported:
        throw Error(ErrorNumber::InvalidPicture,
                    QStringLiteral("La imagen '%1' es un JPEG con un espacio de color que no "
                                   "se puede mostrar.")
                        .arg(shownText(file)));
    case JpegDecode::Damaged:
        break;
    }
    throw damaged(file);
}

} // namespace

QImage LoadPicture(const QString &path)
{
    const QString given = orlaneva::nativePath(path);
    const auto missing = [&] {
        return Error(
            ErrorNumber::FileNotFound,
            QStringLiteral("No se encuentra el archivo de imagen '%1'.").arg(shownText(given)));
    };
    // No file has a longer name (a UTF-8 byte or more a character): not worth looking for in
    // every letter case.
    if (given.size() >= PATH_MAX)
        throw missing();
    const QString file = resolveIgnoringCase(given);
    const QFileInfo info(file);
    if (!info.exists())
        throw missing();
    if (info.isDir())
        throw Error(
            ErrorNumber::PathNotFound,
            QStringLiteral("'%1' es una carpeta, no un archivo de imagen.").arg(shownText(file)));
    QFile device;
    if (openPlainFile(file, device) == FileKind::Special)
        throw Error(ErrorNumber::InvalidPicture,
                    QStringLiteral("'%1' no es un archivo de imagen: es una tubería, un "
                                   "dispositivo o un socket.")
                        .arg(shownText(file)));
    if (!device.isOpen())
        throw unreadable(file, errno);
    // A JPEG never reaches Qt's reader, which keeps every comment of a header in a list it
    // walks to its end for each new one: 100,000 comments (617 KB) held the window for half
    // a minute. The toolkit's decoder walks the markers once and keeps none.
    if (device.peek(2) == QByteArrayView("\xff\xd8", 2))
        return loadJpeg(file, device);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        throw Error(ErrorNumber::InvalidPicture,
                    QStringLiteral("El archivo '%1' no es una imagen o su formato no se reconoce.")
                        .arg(shownText(file)));
    // The header tells the size: a picture too large is refused before any pixel is decoded.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > PictureMaxPixels)
        throw tooLarge(file, size);
    // Within the pixel limit, deep pixels (16 bits a channel) may still not fit in memory.
    // The format is asked only of a header that was read: some readers answer garbage else.
    const QImage::Format format = size.isValid() ? reader.imageFormat() : QImage::Format_Invalid;
    const qint64 bits = format > QImage::Format_Invalid && format < QImage::NImageFormats
        ? qint64(QImage::toPixelFormat(format).bitsPerPixel())
        : 32;
    if (size.isValid() && qint64(size.width()) * size.height() * bits / 8 > PictureMaxBytes)
        throw Error(ErrorNumber::OutOfMemory,
                    QStringLiteral("La imagen '%1' es demasiado grande para mostrarla (%2 x %3 "
                                   "píxeles de %4 bits: %5 MB en memoria; como mucho %6 MB).")
                        .arg(shownText(file))
                        .arg(size.width())
                        .arg(size.height())
                        .arg(bits)
                        .arg(qint64(size.width()) * size.height() * bits / 8 >> 20)
                        .arg(PictureMaxBytes >> 20));
    // Readers that cannot tell the size beforehand allocate within tk::initialize()'s limit.
    QImage image = reader.read();
    if (image.isNull())
        throw damaged(file);
    return image;
}

} // namespace tk
