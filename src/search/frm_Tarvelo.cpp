/*
 * The search window of the catalogue: three criteria (a descriptor and an educational level picked
 * from fixed lists, and a typed title) become one of eight statements when the search button is
 * pressed, and the cards found fill a four-column grid of Id, title, level and descriptors.
 * Form_Load opens the catalogue into conexion before any search. InicializarBusqueda, shared by
 * loading and the new-search button, empties the criteria and the grid. rsFichas lives only
 * through one search, copied into the grid and let go. A double-click or Enter on a row hands its
 * Id to Module1::iIdFicha and shows frm_Ficha.
 */
#include "search/frm_Tarvelo.h"

#include "app/Module1.h"
#include "card/frm_Ficha.h"
#include "common/Classification.h"
#include "db/Connection.h"
#include "frame/CommonFrame.h"
#include "resources/Art.h"
#include "toolkit/Services.h"

#include <QLabel>

#include <charconv>
#include <limits>

namespace {

// Texts.
const QString kSinResultados = QStringLiteral("NO se han encontrado Fichas con esos criteios.");
// Appended to the count, so three cards give "3 Fichas encontradas.".
const QString kEncontradas = QStringLiteral(" Fichas encontradas.");
// The headers of columns 1 to 3 in row 0; column 0 gets none.
const QString kCabeceraTITULO = QStringLiteral("TITULO");
const QString kCabeceraNIVEL = QStringLiteral("NIVEL EDUCATIVO");
const QString kCabeceraDESCRIPTORES = QStringLiteral("DESCRIPTORES");

// The two lists offered, built once from the shared classification and added in its order.
const QStringList kDescriptores = orlaneva::toStringList(orlaneva::kDescriptors);
const QStringList kNivelesEducativos = orlaneva::toStringList(orlaneva::kLevels);

// Colours.
const QColor kColorFoco{0xB9, 0xDC, 0xFF};
// Colour of the count caption.
const QColor kVerde{0x00, 0x80, 0x00};
// Selection colour while the grid has the focus; the next one is used once it loses it.
const QColor kSelFoco{0xFF, 0xE0, 0xC0};
const QColor kSelSinFoco{0xFE, 0xE1, 0xBA};
const QColor kNegro{0x00, 0x00, 0x00};
const QColor kFondoRejilla{0x80, 0x80, 0x80};
const QColor kLineasRejilla{0xC0, 0xC0, 0xC0};

// Column widths in twips; the Id column is too narrow to be seen but not hidden.
constexpr int kAnchoId = 1;
// The four widths add up to 17601 twips, more than the grid's width of 15000.
constexpr int kAnchoTitulo = 7600;
constexpr int kAnchoNivel = 5000;
constexpr int kAnchoDescriptores = 5000;

// Key codes as the KeyPress handlers receive them: the apostrophe and Enter.
constexpr int kApostrofo = 39;
constexpr int kIntro = 13;

// Blanks only, as typed; other white space stays part of the title.
QString trimBlanks(const QString &text)
{
    // Example: "  el agua " gives "el agua". An all-blank text gives an empty string, because the
    // first loop stops at last and the second then has nothing to do.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

QFont buttonFont()
{
    return tk::Font(QStringLiteral("Verdana"), 9, true);
}

// The drawing and the icons before the labels only adorn: the labels say it all.
void createIcon(tk::Form &form, tk::ControlArray<tk::PictureBox> &picture, int index,
                frame::Place place, const char *resource, int tabIndex)
{
    // The element is made at the given index, and the indexes need not run in order: this form
    // uses 0, 1, 2 and 4.
    tk::PictureBox &box = picture.create(form, index);
    box.setBorderStyle(tk::PictureBox::vbBSNone);
    box.Move(place.left, place.top, place.width, place.height);
    box.setBackColor(frame::kWhite);
    box.setPicture(QString::fromUtf8(resource));
    box.setDecorative();
    box.setTabIndex(tabIndex);
}

void createCombo(tk::Form &form, tk::ComboBox &combo, const QString &name, frame::Place place,
                 const QStringList &items, int tabIndex)
{
    combo.create(form, name);
    combo.Move(place.left, place.top, place.width, place.height);
    combo.setFont(frame::labelFont());
    combo.setForeColor(frame::kNavy);
    combo.setBackColor(frame::kWhite);
    // Items go in the order of the list they come from, so the classification's order is the order
    // offered.
    for (const QString &item : items)
        combo.AddItem(item);
    combo.setTabIndex(tabIndex);
}

void createButton(tk::Form &form, tk::CommandButton &button, const QString &name,
                  frame::Place place, const QString &caption, const QString &description,
                  const char *picture, int tabIndex)
{
    button.create(form, name);
    button.Move(place.left, place.top, place.width, place.height);
    button.setFont(buttonFont());
    button.setBackColor(frame::kWhite);
    button.setPicture(QString::fromUtf8(picture));
    button.setCaption(caption);
    // The description is what assistive tools read beside the caption.
    button.widget()->setAccessibleDescription(description);
    button.setTabIndex(tabIndex);
}

// Marks the focused list and selects its whole text, from 0 to its length, so the next pick
// replaces all of it.
void highlight(tk::ComboBox &combo)
{
    combo.setBackColor(kColorFoco);
    combo.setSelStart(0);
    combo.setSelLength(int(combo.Text().size()));
}

void refuseKey(int &KeyAscii)
{
    // Zero already means no key. Only positive codes are cancelled, and negative ones pass
    // unchanged.
    if (KeyAscii >= 1)
        KeyAscii = 0;
}

} // namespace

// The name, caption, client size and icon go to DefaultForm; the controls are made in
// createControls.
frm_Tarvelo::frm_Tarvelo()
    : DefaultForm({QStringLiteral("frm_Tarvelo"), QStringLiteral("Orlaneva. - Gestor Documental."),
                   frame::kClientWidth, frame::kSearchClientHeight,
                   QString::fromUtf8(art::kIconTarvelo)})
{ }

frm_Tarvelo::~frm_Tarvelo() = default;

void frm_Tarvelo::createControls()
{
    // Tab order: the grid 0, the three criteria 1 to 3, the two search buttons 4 and 5, Volver 6,
    // the sponsor picture 7 and its label 8, and the icons and captions after those.
    createIcon(*this, Picture, 0, {240, 120, 2535, 2415}, art::kSearchDecoration, 12);
    createIcon(*this, Picture, 1, {2880, 450, 255, 330}, art::kDescriptorIcon, 11);
    frame::createCaptionLabel(*this, lblProvincia, QStringLiteral("lblProvincia"),
                              {3240, 450, 1605, 285}, QStringLiteral("Descriptores:"), 17);
    createCombo(*this, cboDescriptores, QStringLiteral("cboDescriptores"), {5040, 420, 4995, 360},
                kDescriptores, 1);
    createIcon(*this, Picture, 2, {2880, 1170, 255, 330}, art::kLevelIcon, 10);
    frame::createCaptionLabel(*this, Label1, QStringLiteral("Label1"), {3240, 1170, 1845, 285},
                              QStringLiteral("Nivel Educativo:"), 16);
    createCombo(*this, cboNivelesEducativos, QStringLiteral("cboNivelesEducativos"),
                {5040, 1125, 4995, 360}, kNivelesEducativos, 2);
    // Index 4, because index 3 is the sponsor strip's picture, made by createSponsorStrip from the
    // same array.
    createIcon(*this, Picture, 4, {2880, 1920, 255, 330}, art::kTitleIcon, 9);
    frame::createCaptionLabel(*this, Label4, QStringLiteral("Label4"), {3240, 1920, 1605, 285},
                              QStringLiteral("Título:"), 13);

    // The title box is the only criterion that is typed rather than picked from a list.
    txtTitulo.create(*this, QStringLiteral("txtTitulo"));
    txtTitulo.Move(5040, 1800, 4935, 375);
    txtTitulo.setFont(frame::labelFont());
    txtTitulo.setTabIndex(3);

    createButton(*this, cmdBuscar, QStringLiteral("cmdBuscar"), {10080, 1300, 2295, 890},
                 QStringLiteral("&Buscar"),
                 QStringLiteral("Busca las fichas que cumplen los criterios elegidos."),
                 art::kFindIcon, 4);
    createButton(*this, cmdNuevaBusqueda, QStringLiteral("cmdNuevaBusqueda"),
                 {12480, 1300, 2295, 890}, QStringLiteral("&Nueva Búsqueda"),
                 QStringLiteral("Borra los criterios y las fichas encontradas para empezar otra "
                                "búsqueda."),
                 art::kNewSearchBitmap, 5);

    frame::createCaptionLabel(
        *this, Label2, QStringLiteral("Label2"), {2910, 2520, 9285, 285},
        QStringLiteral("Para visualizar el contenido de cada Ficha haga doble click en "
                       "la Ficha seleccionada."),
        15);
    // One line, as designed: the stand-in for Verdana runs a pixel wider than the label, and
    // a wrapped second line would show only the tops of its letters.
    Label2.label()->setWordWrap(false);
    frame::createCaptionLabel(*this, lblTotalFichas, QStringLiteral("lblTotalFichas"),
                              {12360, 2520, 3165, 285}, QString(), 14);
    lblTotalFichas.setForeColor(kVerde);

    // Columns are Id, title, level and descriptors, in the order every statement selects them.
    // CargarGridFichas copies result field j into grid column j.
    gridFichas.create(*this, QStringLiteral("gridFichas"));
    gridFichas.Move(120, 3000, 15000, 6195);
    gridFichas.widget()->setAccessibleName(QStringLiteral("Fichas encontradas"));
    gridFichas.setTabIndex(0);
    gridFichas.setCols(4);
    // The card numbers' column is too narrow to be seen and shows no header.
    gridFichas.setAccessibleColName(0, QStringLiteral("Ficha número"));
    // The header row plus one blank row, the same shape vaciarGrid leaves.
    gridFichas.setRows(2);
    gridFichas.setFont(frame::labelFont());
    gridFichas.setForeColor(frame::kNavy);
    gridFichas.setBackColor(tk::SystemColor::WindowBackground());
    gridFichas.setBackColorFixed(tk::SystemColor::ActiveBorder());
    gridFichas.setForeColorFixed(tk::SystemColor::ButtonText());
    // The starting selection colour; the focus handlers replace it with kSelFoco or kSelSinFoco.
    gridFichas.setBackColorSel(kColorFoco);
    gridFichas.setForeColorSel(kNegro);
    gridFichas.setBackColorBkg(kFondoRejilla);
    gridFichas.setGridColor(kLineasRejilla);
    gridFichas.setGridColorFixed(kNegro);

    frame::createReturnButton(*this, cmdVolver, 13845, frame::ReturnPicture::ReturnBitmap);
    cmdVolver.setTabIndex(6);
    frame::createSponsorStrip(*this, Label, QStringLiteral("Label"), {10800, 9600, 1335, 375},
                              Picture, {12000, 9240, 2895, 975});
    // Picture(3) is the element createSponsorStrip made in the Picture array.
    Picture(3).setTabIndex(7);
    Label.setTabIndex(8);

    cmdBuscar.Click = [this] { cmdBuscar_Click(); };
    cmdNuevaBusqueda.Click = [this] { cmdNuevaBusqueda_Click(); };
    cmdVolver.Click = [this] { cmdVolver_Click(); };
    cboDescriptores.GotFocus = [this] { cboDescriptores_GotFocus(); };
    cboNivelesEducativos.GotFocus = [this] { cboNivelesEducativos_GotFocus(); };
    txtTitulo.GotFocus = [this] { txtTitulo_GotFocus(); };
    cboDescriptores.LostFocus = [this] { cboDescriptores_LostFocus(); };
    cboNivelesEducativos.LostFocus = [this] { cboNivelesEducativos_LostFocus(); };
    txtTitulo.LostFocus = [this] { txtTitulo_LostFocus(); };
    cboDescriptores.KeyPress = [this](int &KeyAscii) { cboDescriptores_KeyPress(KeyAscii); };
    cboNivelesEducativos.KeyPress
        = [this](int &KeyAscii) { cboNivelesEducativos_KeyPress(KeyAscii); };
    txtTitulo.KeyPress = [this](int &KeyAscii) { txtTitulo_KeyPress(KeyAscii); };
    gridFichas.DblClick = [this] { gridFichas_DblClick(); };
    gridFichas.MouseMove = [this](int Button, int Shift, double x, double y) {
        gridFichas_MouseMove(Button, Shift, x, y);
    };
    gridFichas.GotFocus = [this] { gridFichas_GotFocus(); };
    gridFichas.LostFocus = [this] { gridFichas_LostFocus(); };
    gridFichas.KeyPress = [this](int &KeyAscii) { gridFichas_KeyPress(KeyAscii); };
}

void frm_Tarvelo::Form_Load()
{
    // conexion has to be open before any search, because cmdBuscar dereferences it without a
    // check.
    frame::openCatalogue(conexion, sPathBD);
    InicializarBusqueda();
}

void frm_Tarvelo::InicializarBusqueda()
{
    // Disabled until a search finds cards, and then cmdBuscar enables it.
    gridFichas.setEnabled(false);
    lblTotalFichas.setCaption(QString());
    cboDescriptores.setText(QString());
    cboNivelesEducativos.setText(QString());
    txtTitulo.setText(QString());
    // The widths and headers are set again after every emptying.
    vaciarGrid();
    gridFichas.setColWidth(0, kAnchoId);
    gridFichas.setColWidth(1, kAnchoTitulo);
    gridFichas.setColWidth(2, kAnchoNivel);
    gridFichas.setColWidth(3, kAnchoDescriptores);
    escribirCabeceras();
}

void frm_Tarvelo::vaciarGrid()
{
    gridFichas.Clear();
    gridFichas.setRows(2);
    // No row is current: the blank row names no card and shows no highlighted cell.
    gridFichas.setRow(0);
}

void frm_Tarvelo::escribirCabeceras()
{
    // Row 0 holds the headers. They are written after each vaciarGrid, and the fill writes only
    // from row 1.
    gridFichas.setTextMatrix(0, 1, kCabeceraTITULO);
    gridFichas.setTextMatrix(0, 2, kCabeceraNIVEL);
    gridFichas.setTextMatrix(0, 3, kCabeceraDESCRIPTORES);
}

// The search.

void frm_Tarvelo::cmdBuscar_Click()
{
    const QString sDescriptor = cboDescriptores.Text();
    const QString sNivelEducativo = cboNivelesEducativos.Text();
    const QString sTituloTecleado = txtTitulo.Text();
    const bool titulo = !sTituloTecleado.isEmpty();
    const bool descriptor = !sDescriptor.isEmpty();
    const bool nivel = !sNivelEducativo.isEmpty();
    // Only the title is trimmed; the two list texts go into the statement as picked.
    const QString sTitulo = trimBlanks(sTituloTecleado);

    db::Connection &c = *conexion;
    // The catalogue may wait on a writer's lock.
    const tk::Screen::BusyPointer busy;
    // One statement per combination of the three flags. For example, a descriptor and a title with
    // no level lead to FNC_ConsultaFichasDescriptoresTitulo.
    if (!titulo) {
        if (!descriptor && !nivel)
            rsFichas = FNC_ConsultaFichas(c);
        else if (descriptor && !nivel)
            rsFichas = FNC_ConsultaFichasDescriptores(c, sDescriptor);
        else if (!descriptor && nivel)
            rsFichas = FNC_ConsultaFichasNivelEducativo(c, sNivelEducativo);
        else
            rsFichas
                = FNC_ConsultaFichas_Descriptores_NivelEducativo(c, sNivelEducativo, sDescriptor);
    } else {
        if (!descriptor && !nivel)
            rsFichas = FNC_ConsultaFichasTitulo(c, sTitulo);
        else if (descriptor && !nivel)
            rsFichas = FNC_ConsultaFichasDescriptoresTitulo(c, sDescriptor, sTitulo);
        else if (!descriptor && nivel)
            rsFichas = FNC_ConsultaFichasNivelEducativoTitulo(c, sNivelEducativo, sTitulo);
        else
            rsFichas = FNC_ConsultaFichas_Descriptores_NivelEducativoTitulo(c, sNivelEducativo,
                                                                            sDescriptor, sTitulo);
    }

    // Any count that is not positive is taken as nothing found.
    const qint64 total = rsFichas->RecordCount();
    if (total <= 0) {
        lblTotalFichas.setCaption(kSinResultados);
        vaciarGrid();
        lblTotalFichas.Announce();
    } else {
        // Emptied before the new count is shown and the rows loaded, so the previous search's rows
        // never sit under the new count.
        vaciarGrid();
        lblTotalFichas.setCaption(QString::number(total) + kEncontradas);
        gridFichas.setEnabled(true);
        // Takes rsFichas by reference and lets the result go once the rows are in.
        CargarGridFichas(gridFichas, rsFichas);
        // The fill leaves the last row current, out of sight: Enter would open a card the
        // user never saw. The first card found is the one in view.
        gridFichas.setRow(1);
        gridFichas.setCol(1);
        // Spoken where the focus stays: the title box, the button or the grid.
        lblTotalFichas.Announce();
    }
    // On the found branch the fill has already let the result go, so this does nothing. On the
    // empty branch this is what lets it go.
    rsFichas.reset();
    // vaciarGrid cleared row 0, and the fill writes only from row 1.
    escribirCabeceras();
}

void frm_Tarvelo::cmdNuevaBusqueda_Click()
{
    // The same reset as on loading; the catalogue stays open.
    InicializarBusqueda();
}

void frm_Tarvelo::cmdVolver_Click()
{
    Unload();
}

// The grid.

void frm_Tarvelo::CargarGridFichas(tk::FlexGrid &grid, std::unique_ptr<db::Recordset> &rs)
{
    // The grid stays hidden under the hourglass until the loop ends. Both are restored only after
    // the last row.
    grid.setVisible(false);
    tk::Screen::setMousePointer(tk::Screen::vbHourglass);
    // MoveFirst runs only when the result has rows. An empty result skips it, and the loop below
    // never runs.
    if (!rs->BOF() && !rs->isEOF())
        rs->MoveFirst();
    // As wide as the grid's own row count, so that no result is too long for it.
    int i = 1;
    const int columnas = grid.Cols();
    while (!rs->isEOF()) {
        // The grid grows one row at a time, with result row i in grid row i and row 0 left to the
        // headers. Three cards end with Rows() at 4 and row 3 current.
        grid.setRows(i + 1);
        grid.setRow(i);
        // columnas is the grid's 4, and each statement selects exactly four fields in the grid's
        // column order.
        for (int j = 0; j <= columnas - 1; ++j) {
            grid.setCol(j);
            // Texts and whole numbers go in as the result holds them: a QString a cell would
            // cost a million rows more than the rest of the fill. A text the catalogue holds
            // stays there, the grid referring to it.
            const db::Field &campo = rs->Fields(j);
            if (const std::optional<QUtf8StringView> texto = campo.utf8()) {
                grid.setTextUtf8(*texto, campo.keeper());
                continue;
            }
            const db::Value &valor = campo.Value();
            if (valor.isInteger()) {
                char cifras[24];
                // to_chars writes no terminator, so the view's length comes from fin.ptr. For
                // example, 1234 takes four characters and fin.ptr - cifras is 4.
                const auto fin = std::to_chars(cifras, cifras + sizeof cifras, valor.toInteger());
                grid.setTextUtf8(QUtf8StringView(cifras, fin.ptr - cifras));
            } else {
                // A value that is neither text nor a whole number goes in through its string form.
                grid.setText(valor.toString());
            }
        }
        rs->MoveNext();
        ++i;
    }
    tk::Screen::setMousePointer(tk::Screen::vbDefault);
    grid.setVisible(true);
    // rs is the caller's pointer, so the result is released here, after the last row.
    rs.reset();
}

void frm_Tarvelo::gridFichas_DblClick()
{
    // Only the header row exists, so there is nothing to open.
    if (gridFichas.Rows() <= 1)
        return;
    const int r = gridFichas.Row();
    // Row 0, the header, is current after vaciarGrid. A double-click before any card is found
    // opens nothing.
    if (r < 1)
        return;
    const QString sId = gridFichas.TextMatrix(r, 0);
    // The blank row a search that found nothing leaves names no card.
    bool enBlanco = true;
    for (int j = 0; j < gridFichas.Cols() && enBlanco; ++j)
        enBlanco = gridFichas.TextMatrix(r, j).isEmpty();
    if (enBlanco)
        return;
    // The card is looked up by its Id written as a whole number: a cell that is not one as
    // the lookup writes it ("010", "2.5", text) would find another card, or none.
    bool esNumero = false;
    const qint64 id = sId.toLongLong(&esNumero);
    if (!esNumero || QString::number(id) != sId) {
        QString sTitulo = gridFichas.Cols() > 1 ? gridFichas.TextMatrix(r, 1) : QString();
        // A title over 200 characters is cut and given an ellipsis, so the message stays short.
        if (sTitulo.size() > 200)
            sTitulo = sTitulo.left(200) + QStringLiteral("…");
        tk::MsgBox(sId.isEmpty()
                       ? QStringLiteral("No se puede abrir la ficha «%1»: no tiene Id, y una ficha "
                                        "se abre por su Id.")
                             .arg(sTitulo)
                       : QStringLiteral("No se puede abrir la ficha «%1»: su Id, «%2», no es un "
                                        "número entero escrito como tal, y una ficha se abre por "
                                        "su Id.")
                             .arg(sTitulo, sId),
                   tk::vbExclamation);
        return;
    }
    // The Id and the title are set before Show, so both are in place when the card window appears.
    Module1::iIdFicha = id;
    frm_Ficha::Default().setChosenTitle(gridFichas.Cols() > 1 ? gridFichas.TextMatrix(r, 1)
                                                              : QString());
    frm_Ficha::Default().Show();
}

void frm_Tarvelo::gridFichas_MouseMove(int Button, int Shift, double x, double y)
{
    (void)Button;
    (void)Shift;
    (void)x;
    (void)y;
    // The tooltip shows the text of the cell under the pointer. With only the header row no
    // tooltip is set, and on the blank row it is empty.
    if (gridFichas.Rows() > 1)
        gridFichas.setToolTipText(
            gridFichas.TextMatrix(gridFichas.MouseRow(), gridFichas.MouseCol()));
}

void frm_Tarvelo::gridFichas_GotFocus()
{
    // The selected cell switches between two colours as the focus comes and goes.
    gridFichas.setBackColorSel(kSelFoco);
}

void frm_Tarvelo::gridFichas_LostFocus()
{
    gridFichas.setBackColorSel(kSelSinFoco);
}

void frm_Tarvelo::gridFichas_KeyPress(int &KeyAscii)
{
    // Enter opens the current row's card, as a double-click does.
    if (KeyAscii == kIntro) {
        // Zeroing the key stops the grid from handling it as well.
        KeyAscii = 0;
        gridFichas_DblClick();
    }
}

// Criteria boxes.

void frm_Tarvelo::cboDescriptores_GotFocus()
{
    highlight(cboDescriptores);
}

void frm_Tarvelo::cboNivelesEducativos_GotFocus()
{
    highlight(cboNivelesEducativos);
}

void frm_Tarvelo::txtTitulo_GotFocus()
{
    // The same marking as highlight, done for the text box.
    txtTitulo.setBackColor(kColorFoco);
    txtTitulo.setSelStart(0);
    txtTitulo.setSelLength(int(txtTitulo.Text().size()));
}

void frm_Tarvelo::cboDescriptores_LostFocus()
{
    // The system window colour comes back on leaving.
    cboDescriptores.setBackColor(tk::SystemColor::WindowBackground());
}

void frm_Tarvelo::cboNivelesEducativos_LostFocus()
{
    cboNivelesEducativos.setBackColor(tk::SystemColor::WindowBackground());
}

void frm_Tarvelo::txtTitulo_LostFocus()
{
    txtTitulo.setBackColor(tk::SystemColor::WindowBackground());
}

// The lists are the only way to set a criterion: every typed character is refused.
void frm_Tarvelo::cboDescriptores_KeyPress(int &KeyAscii)
{
    // Any positive code is cancelled, so only a pick from the list changes the text.
    refuseKey(KeyAscii);
}

void frm_Tarvelo::cboNivelesEducativos_KeyPress(int &KeyAscii)
{
    refuseKey(KeyAscii);
}

void frm_Tarvelo::txtTitulo_KeyPress(int &KeyAscii)
{
    // An apostrophe typed into the title is refused with a beep. One that reaches the text another
    // way is doubled by literal when the statement is built.
    if (KeyAscii == kApostrofo) {
        KeyAscii = 0;
        tk::Beep();
    } else if (KeyAscii == kIntro) {
        // Enter searches, as the search button does.
        KeyAscii = 0;
        // Enter searches with whatever the three boxes hold at that moment.
        cmdBuscar_Click();
    }
}
