/*
 * Declares a window built on frame::ViewerWindow, which takes the class itself as its template
 * argument; each of the four command buttons pairs with a click handler, and the window overrides
 * control creation, load, resize and unload.
 */
#pragma once

#include "frame/ViewerWindow.h"

class frm_Principal : public frame::ViewerWindow<frm_Principal>
{
public:
    frm_Principal();
    ~frm_Principal() override;

    tk::CommandButton cmdGuia;
    tk::CommandButton cmdBusqueda;
    tk::CommandButton cmdAutores;
    tk::CommandButton cmdVolver;
    tk::Label Label2;
    tk::Label Label3;
    tk::Label Label4;
    tk::ControlArray<tk::PictureBox> Picture{QStringLiteral("Picture")};
    tk::Label Label;
    tk::PictureBox PicContenedor;

    void cmdGuia_Click();
    void cmdBusqueda_Click();
    void cmdAutores_Click();
    void cmdVolver_Click();

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int &Cancel) override;
};
