// Claims the single instance and reports: exit 3 if another copy holds it, after asking that
// one to come forward; otherwise prints "claimed" and, with "hold", stays, printing "asked"
// each time a later copy asks it to come forward, until it is killed.
#include "toolkit/Services.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (tk::App::PrevInstance()) {
        tk::App::ActivatePrevInstance();
        return 3;
    }
    tk::App::setActivationHandler([] {
        std::printf("asked\n");
        std::fflush(stdout);
    });
    std::printf("claimed\n");
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "hold") == 0)
        return QCoreApplication::exec();
    return 0;
}
