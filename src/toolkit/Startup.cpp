// The toolkit's process-wide settings and Qt's own texts in Spanish, made once by main after
// the application object.
#include "toolkit/Startup.h"

#include "toolkit/pictures/Picture.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

namespace tk {

void initialize()
{
    // Megabytes, for readers that cannot tell a picture's size before decoding it.
    QImageReader::setAllocationLimit(int(PictureMaxBytes >> 20));
    QFont::insertSubstitutions(
        QStringLiteral("Verdana"),
        {QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans")});
    loadQtTranslations();
    // The menu entry's and the AppStream component's id: lets a Wayland shell match the
    // windows with the menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.orlaneva"));
}

bool loadQtTranslations(const QString &folder)
{
    static QPointer<QTranslator> installed;
    const QString dir
        = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_es"), dir)) {
        delete translator;
        return false;
    }
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace tk
