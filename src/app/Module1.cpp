#include "app/Module1.h"

#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "frame/CommonFrame.h"
#include "toolkit/Services.h"

namespace Module1 {

qint64 iIdFicha = 0;

void Main()
{
    if (tk::App::PrevInstance())
        tk::App::End(0);

    // Read on the second core while the splash waits out its delay: the main window's
    // connection then finds the catalogue read.
    frame::readCatalogueAhead();
    frm_Splash::Default().Show();
    frm_Principal::Default().Load();
    do {
        tk::DoEvents();
    } while (!frm_Splash::Default().Listo);
    frm_Principal::Default().Show();
    frm_Splash::Default().Unload();
    frm_Splash::dropDefault();
}

} // namespace Module1
