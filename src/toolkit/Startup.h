// The toolkit's settings for the whole process.
#pragma once

#include <QString>

namespace tk {

// The toolkit's process-wide settings: picture readers may allocate up to 1 GiB, Verdana,
// rarely installed on Linux, is substituted by a wide humanist sans, Qt's own texts speak
// Spanish (when Qt's translations are installed), and the desktop learns the id of the menu
// entry. Called once, after the application object exists and before any window is made.
void initialize();

// Installs Qt's Spanish texts (message box buttons, context menus) from folder, by default
// Qt's own translations folder. False when they are not there: Qt then speaks English and
// the program runs all the same.
bool loadQtTranslations(const QString &folder = QString());

} // namespace tk
