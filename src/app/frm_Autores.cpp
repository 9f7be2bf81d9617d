/*
 * Builds the authors window: a borderless picture of the team, a heading label, the return button
 * and the sponsor strip, with Tab stops numbered 0 to 4 in that order. The return button only
 * unloads this window.
 */
#include "app/frm_Autores.h"

#include "frame/CommonFrame.h"
#include "resources/Art.h"

frm_Autores::frm_Autores()
    : DefaultForm({QStringLiteral("frm_Autores"), QStringLiteral("Orlaneva. - Autores."),
                   frame::kClientWidth, frame::kClientHeight, QString::fromUtf8(art::kIconAutores)})
{ }

void frm_Autores::createControls()
{
    // This picture is element 0 of the Picture array, which is also passed to createSponsorStrip.
    tk::PictureBox &authors = Picture.create(*this, 0);
    authors.setBorderStyle(tk::PictureBox::vbBSNone);
    authors.Move(3270, 1912, 8940, 7050);
    authors.setBackColor(tk::SystemColor::WindowBackground());
    authors.setPicture(QString::fromUtf8(art::kAuthorsPicture));
    authors.widget()->setAccessibleName(QStringLiteral("Autores"));
    // What the picture says, for those who cannot see it; it also makes Tab stop there.
    authors.setDescription(QStringLiteral(
        "Equipo Orlaneva: coordinación del proyecto; contenidos y fichas; ilustración y diseño; "
        "documentación y catálogo; revisión pedagógica; maquetación y edición."));
    authors.setTabIndex(0);

    lblProvincia.create(*this, QStringLiteral("lblProvincia"));
    lblProvincia.Move(3360, 1440, 1605, 285);
    lblProvincia.setCaption(QStringLiteral("Autores:"));
    frame::styleLabel(lblProvincia);
    lblProvincia.setTabIndex(1);

    frame::createReturnButton(*this, cmdVolver, 13845, frame::ReturnPicture::ReturnBitmap);
    cmdVolver.setTabIndex(2);
    cmdVolver.Click = [this] { cmdVolver_Click(); };

    frame::createSponsorStrip(*this, Label, QStringLiteral("Label"), {10800, 9600, 1335, 375},
                              Picture, {12000, 9240, 2895, 975});
    // Element 3 of the Picture array and the sponsor label come last in the Tab order, after the
    // return button.
    Picture(3).setTabIndex(3);
    Label.setTabIndex(4);
}

void frm_Autores::cmdVolver_Click()
{
    Unload();
}
