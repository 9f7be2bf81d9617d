#pragma once

#include "app/frm_Autores.h"
#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "card/frm_Ficha.h"
#include "guide/frm_Orlaneva.h"
#include "search/frm_Tarvelo.h"
#include "toolkit/Services.h"

#include "TestSupport.h"

namespace testing {

// Drops every window a test may have shown, through the rule for uncaught errors as the
// program's own handlers run, so that the next test starts from a program that has shown
// nothing; the main window last, as its unload unloads the others.
inline void dropEveryWindow()
{
    tk::dispatch([] {
        frm_Ficha::dropDefault();
        frm_Tarvelo::dropDefault();
        frm_Orlaneva::dropDefault();
        frm_Autores::dropDefault();
        frm_Splash::dropDefault();
        frm_Principal::dropDefault();
    });
    flushEvents();
}

} // namespace testing
