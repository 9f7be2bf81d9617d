#pragma once

#include "frame/ViewerWindow.h"

#include <QtGlobal>

#include <memory>

namespace db {
class Recordset;
}

// One record card: its title in the caption, its picture in the viewer, its link handed to
// the desktop.
class frm_Ficha : public frame::ViewerWindow<frm_Ficha>
{
public:
    frm_Ficha();
    ~frm_Ficha() override;

    tk::CommandButton cmdVinculo;
    tk::CommandButton cmdVolver;
    tk::PictureBox PicContenedor;
    tk::ControlArray<tk::PictureBox> Picture{QStringLiteral("Picture")};
    tk::Label Label;
    tk::HiddenButton Command1;

    // The chosen card's row: " Select * FROM Ficha where id=" and the digits of iIdFicha.
    std::unique_ptr<db::Recordset> FNC_ConsultaPoridFicha(db::Connection &connection);

    // Loads the window, or, when it is open on another card than the one now chosen, shows
    // that card; then brings the window to the front.
    void Show() override;
    // The title the chosen card was listed with: of cards that share an Id, the one shown is
    // the one listed so.
    void setChosenTitle(const QString &title) { m_chosenTitle = title; }

    // Whether the card's picture is on screen, rather than its fields in its place.
    bool showsPicture() const;

    void cmdVinculo_Click();
    void PicContenedor_Click();
    void cmdVolver_Click();

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int &Cancel) override;

private:
    // Opens a fresh connection and reads the chosen card; returns the Id it asked for.
    qint64 readCard();
    // readCard, then whether it found the card; when not, the user has been told why: no card
    // has that Id, or the file no longer holds it as it was listed.
    bool readChosenCard(qint64 *id);
    void showCard(qint64 id);
    QString column(int position) const;
    // Every non-empty column of the card's row, "name: value", one a line, each named as the
    // card shows it.
    QString cardAsText() const;

    std::unique_ptr<db::Recordset> rsFicha;
    // The card whose title and picture are on screen, and the title it was chosen by.
    qint64 m_shownId = 0;
    QString m_shownTitle;
    QString m_chosenTitle;
    // The card rsFicha holds, when Show has read it for the load to come.
    qint64 m_readId = 0;
};
