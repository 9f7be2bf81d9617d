/*
 * Runs the guide window. It builds the controls shared with the card window, with the guide's own
 * button, picture and names, opens the catalogue on load and shows the guide's cover in a
 * cPicScroll hosted by the container. The link button opens the catalogue again and then hands the
 * guide's PDF to the desktop; a resize reapplies the shared layout.
 */
#include "guide/frm_Orlaneva.h"

#include "db/Connection.h"
#include "frame/CommonFrame.h"
#include "frame/LinkWindow.h"
#include "resources/Art.h"
#include "toolkit/Services.h"
#include "toolkit/desktop/CatalogueFolder.h"
#include "viewer/cPicScroll.h"

frm_Orlaneva::frm_Orlaneva()
    : ViewerWindow({QStringLiteral("frm_Orlaneva"), QStringLiteral("Orlaneva. - Guía."),
                    frame::kClientWidth, frame::kClientHeight,
                    QString::fromUtf8(art::kIconOrlaneva)})
{ }

frm_Orlaneva::~frm_Orlaneva() = default;

void frm_Orlaneva::createControls()
{
    linkwindow::createControls(*this,
                               {cmdVinculo, cmdVolver, PicContenedor, Picture, Label, Command1},
                               {11520, art::kDownloadBitmap, QStringLiteral("Descargar guía"),
                                QStringLiteral("Abre el documento de la guía con el programa del "
                                               "escritorio."),
                                13845, QStringLiteral("Portada de la guía")});

    cmdVinculo.Click = [this] { cmdVinculo_Click(); };
    cmdVolver.Click = [this] { cmdVolver_Click(); };
}

void frm_Orlaneva::Form_Load()
{
    // Never queried: the guide only needs the catalogue to be reachable.
    frame::openCatalogue(conexion, sPathBD);
    mcPicScroll = std::make_unique<cPicScroll>();
    mcPicScroll->Init(PicContenedor, *this);
    // Named only, the cover was passed over by Tab and never heard.
    mcPicScroll->SetDescription(QStringLiteral("Portada de la guía de uso del catálogo."));
    // The cover is looked up under cataloguePath's Documentos folder, not derived from sPathBD.
    sPathImage = tk::App::cataloguePath() + QStringLiteral("\\Documentos\\Orlaneva.bmp");
    mcPicScroll->SetPicture(sPathImage);
}

void frm_Orlaneva::Form_Resize()
{
    linkwindow::layout(*this, {cmdVinculo, cmdVolver, PicContenedor, Picture, Label, Command1});
}

void frm_Orlaneva::cmdVinculo_Click()
{
    // openCatalogue throws when the catalogue will not open, so the document reaches the desktop
    // only when the catalogue is reachable.
    frame::openCatalogue(conexion, sPathBD);
    linkwindow::openWithDesktop(
        *this, tk::App::cataloguePath() + QStringLiteral("\\Documentos\\Orlaneva.pdf"));
}

void frm_Orlaneva::cmdVolver_Click()
{
    Unload();
}

void frm_Orlaneva::Form_Unload(int &Cancel)
{
    (void)Cancel;
    // Cancel is left as it is, so the unload goes on; the viewer is released, and Form_Load makes
    // a new one.
    mcPicScroll.reset();
    Hide();
}
