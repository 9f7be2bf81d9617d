#include "app/Module1.h"

#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "frame/CommonFrame.h"
#include "toolkit/Form.h"
#include "toolkit/Services.h"

namespace Module1 {

qint64 iIdFicha = 0;

void Main()
{
    // Started again, the program is being looked for: the running copy comes forward.
    if (tk::App::PrevInstance()) {
        tk::App::ActivatePrevInstance();
        tk::App::End(0);
    }
    tk::App::setActivationHandler(tk::BringFormsForward);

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
