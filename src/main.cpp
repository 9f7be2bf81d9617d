#include "app/Module1.h"
#include "process/ProcessSettings.h"
#include "toolkit/Services.h"
#include "toolkit/Startup.h"
#include "toolkit/desktop/StartupGuard.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    process::configure();
    tk::StartupGuard guard;
    QApplication app(argc, argv);
    guard.started();
    tk::initialize();
    QApplication::setApplicationName(QStringLiteral("Orlaneva"));
    // The program ends only through its main window or the rule for uncaught errors.
    QApplication::setQuitOnLastWindowClosed(false);
    tk::runOrEnd(Module1::Main);
    return QApplication::exec();
}
