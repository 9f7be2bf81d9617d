// Qt's own texts in Spanish.
#include "toolkit/desktop/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace tk {

bool loadQtTranslations(const QString &folder)
{
    // Holds the one translator installed by this function; QPointer becomes null if the
    // application object, the translator's parent, deletes it first, so nothing is deleted twice.
    static QPointer<QTranslator> installed;
    const QString dir
        = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_es"), dir)) {
        delete translator;
        return false;
    }
    // The old translator is removed only after the new one has loaded, so a folder without
    // qtbase_es keeps the previous Spanish texts in place.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace tk
