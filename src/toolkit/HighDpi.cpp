// Pictures and icons at the screen's pixel ratio.
#include "toolkit/HighDpi.h"

#include <QGuiApplication>

namespace tk {

namespace {

// "a/b.png" -> "a/b@2x.png".
QString doubleSizeName(const QString &resource)
{
    const qsizetype dot = resource.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = resource.lastIndexOf(QLatin1Char('/'));
    QString name = resource;
    name.insert(dot > slash ? dot : resource.size(), QStringLiteral("@2x"));
    return name;
}

} // namespace

QImage LoadArt(const QString &resource)
{
    // The highest pixel ratio of the screens.
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        QImage large(doubleSizeName(resource));
        if (!large.isNull()) {
            large.setDevicePixelRatio(2.0);
            return large;
        }
    }
    return QImage(resource);
}

QIcon ArtIcon(const QString &resource)
{
    // Qt's icon reads every image of a file, keeping the deepest of an .ico's copies of one
    // size; on a screen above ratio 1 it adds the @2x variant itself, and at ratio 1 the
    // variant's larger sizes are added here. A missing variant adds nothing.
    QIcon icon(resource);
    if (!qGuiApp || qGuiApp->devicePixelRatio() <= 1.0)
        icon.addFile(doubleSizeName(resource));
    return icon;
}

} // namespace tk
