#include "card/frm_Ficha.h"

#include "app/Module1.h"
#include "common/Paths.h"
#include "db/Connection.h"
#include "db/Errors.h"
#include "frame/CommonFrame.h"
#include "frame/LinkWindow.h"
#include "resources/Art.h"
#include "toolkit/Services.h"
#include "toolkit/ShownText.h"
#include "toolkit/desktop/CatalogueFolder.h"
#include "viewer/cPicScroll.h"

#include <QHash>
#include <QStringList>

namespace {
const QString kCaptionBefore = QStringLiteral("Datos de la Ficha: ");
const QString kCaptionAfter = QStringLiteral(
    " /  Pinche en el botón de Intenet para abrir el enlace asociado a cada Ficha.");
constexpr int kTitleColumn = 1;
constexpr int kLinkColumn = 3;
constexpr int kImageColumn = 11;

// The catalogue names a picture in Fichas; a name that climbs out of it ("..\\") names
// none: the program shows only the pictures of its own folder.
bool climbsOutOfFichas(const QString &fichas, const QString &imagen)
{
    const QString folder = QDir::cleanPath(orlaneva::nativePath(fichas));
    const QString file = QDir::cleanPath(orlaneva::nativePath(fichas + imagen));
    return file != folder && !file.startsWith(folder + QLatin1Char('/'));
}
// A column as the card shows it ("Nivel educativo", "Año"), not as the table spells it
// (NIVEL_EDUCATIVO, ANIO): the screen reader says what a sighted user reads.
QString shownName(const QString &column)
{
    if (column.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Ficha número");
    static const QHash<QString, QString> spelt{
        {QStringLiteral("titulo"), QStringLiteral("título")},
        {QStringLiteral("anio"), QStringLiteral("año")},
        {QStringLiteral("numero"), QStringLiteral("número")},
        {QStringLiteral("descripcion"), QStringLiteral("descripción")},
        {QStringLiteral("educacion"), QStringLiteral("educación")},
        {QStringLiteral("pagina"), QStringLiteral("página")},
        {QStringLiteral("paginas"), QStringLiteral("páginas")},
    };
    QStringList words = column.toLower().split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString &word : words)
        word = spelt.value(word, word);
    QString name = words.join(QLatin1Char(' '));
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

} // namespace

frm_Ficha::frm_Ficha()
    : ViewerWindow({QStringLiteral("frm_Ficha"), QStringLiteral("Orlaneva. - Datos de la Ficha."),
                    frame::kClientWidth, frame::kClientHeight, QString::fromUtf8(art::kIconFicha)})
{ }

frm_Ficha::~frm_Ficha() = default;

void frm_Ficha::createControls()
{
    linkwindow::createControls(*this,
                               {cmdVinculo, cmdVolver, PicContenedor, Picture, Label, Command1},
                               {11640, art::kLinkBitmap, QStringLiteral("Abrir enlace"),
                                QStringLiteral("Abre el enlace de la ficha con el programa del "
                                               "escritorio."),
                                13965, QStringLiteral("Imagen de la ficha")});

    cmdVinculo.Click = [this] { cmdVinculo_Click(); };
    PicContenedor.Click = [this] { PicContenedor_Click(); };
    cmdVolver.Click = [this] { cmdVolver_Click(); };
}

std::unique_ptr<db::Recordset> frm_Ficha::FNC_ConsultaPoridFicha(db::Connection &connection)
{
    connection.CursorLocation = db::adUseClient;
    const QString sql
        = QStringLiteral(" Select * FROM Ficha where id=") + QString::number(Module1::iIdFicha);
    return connection.Execute(sql, nullptr, db::adOptionUnspecified);
}

qint64 frm_Ficha::readCard()
{
    // A writer's lock holds the read back for up to seconds.
    const tk::Screen::BusyPointer busy;
    frame::openCatalogue(conexion, sPathBD);
    // The card is looked up in the catalogue the search listed it from, even if the file
    // has changed since.
    conexion->readAsListed();
    const qint64 id = Module1::iIdFicha;
    rsFicha.reset();
    rsFicha = FNC_ConsultaPoridFicha(*conexion);
    m_readId = id;
    return id;
}

QString frm_Ficha::cardAsText() const
{
    if (!rsFicha || rsFicha->BOF() || rsFicha->isEOF())
        return QString();
    QStringList lines;
    for (int i = 0; i < rsFicha->FieldCount(); ++i) {
        // A value may hold megabytes: the card's text, shown and read aloud, holds its
        // beginning.
        const QString value = tk::shownText(rsFicha->Fields(i).Value().toString());
        if (!value.trimmed().isEmpty())
            lines << shownName(rsFicha->Fields(i).Name()) + QStringLiteral(": ") + value;
    }
    return lines.join(QLatin1Char('\n'));
}

bool frm_Ficha::readChosenCard(qint64 *id)
{
    try {
        *id = readCard();
    } catch (const orlaneva::Error &e) {
        // The file was written to since the search: the card window shows the card listed,
        // whole, or nothing.
        if (e.number() != db::ErrorNumber::RecordDeleted)
            throw;
        tk::MsgBox(e.description(), tk::vbExclamation);
        return false;
    }
    if (!rsFicha->BOF() && !rsFicha->isEOF()) {
        // Cards that share an Id: the one the user chose, by the title it was listed with.
        if (rsFicha->RecordCount() > 1) {
            while (!rsFicha->isEOF()
                   && rsFicha->Fields(kTitleColumn).Value().toString() != m_chosenTitle)
                rsFicha->MoveNext();
            if (rsFicha->isEOF())
                rsFicha->MoveFirst();
        }
        return true;
    }
    rsFicha.reset();
    tk::MsgBox(QStringLiteral("No se puede abrir la ficha: el catálogo '%1' no tiene ninguna ficha "
                              "cuyo Id sea el número %2. Puede que su Id no sea un número entero "
                              "(un texto, un número con decimales) o que la ficha ya no esté en "
                              "el catálogo.")
                   .arg(conexion->path())
                   .arg(*id),
               tk::vbExclamation);
    return false;
}

QString frm_Ficha::column(int position) const
{
    if (!rsFicha || rsFicha->BOF() || rsFicha->isEOF())
        return QString();
    return rsFicha->Fields(position).Value().toString();
}

void frm_Ficha::showCard(qint64 id)
{
    // Of a long title, its beginning: the words after it stay in sight.
    setCaption(kCaptionBefore + tk::shownText(column(kTitleColumn)) + kCaptionAfter);
    // A fresh viewer, so that a card without a picture does not keep the previous one.
    mcPicScroll.reset();
    mcPicScroll = std::make_unique<cPicScroll>();
    mcPicScroll->Init(PicContenedor, *this);
    // The card's content exists on screen only as a picture: its row is the picture's text.
    mcPicScroll->SetDescription(cardAsText());
    const QString imagen = column(kImageColumn);
    const QString fichas = tk::App::cataloguePath() + QStringLiteral("\\Fichas\\");
    if (!imagen.isEmpty() && climbsOutOfFichas(fichas, imagen)) {
        mcPicScroll->ReportFailure(
            QStringLiteral("La imagen de la ficha, '%1', no se muestra: su nombre sale de la "
                           "carpeta Fichas, y solo se muestran las imágenes de esa carpeta.")
                .arg(imagen));
    } else if (!imagen.isEmpty()) {
        sPathImage = fichas + imagen;
        mcPicScroll->SetPicture(sPathImage);
    }
    // Without its picture the card would show nothing at all: its fields stand in its place.
    if (!mcPicScroll->HasPicture())
        mcPicScroll->ShowText(cardAsText());
    m_shownId = id;
    m_shownTitle = m_chosenTitle;
}

void frm_Ficha::Form_Load()
{
    // Show has read the card already; a load from elsewhere reads it here.
    qint64 id = Module1::iIdFicha;
    if ((rsFicha && m_readId == id) || readChosenCard(&id))
        showCard(id);
}

void frm_Ficha::Show()
{
    // The search window hands over a card by changing iIdFicha and showing this window
    // again; the window must then show the card its link opens. A card that cannot be read
    // gets a message, not a window.
    if (!isLoaded() || Module1::iIdFicha != m_shownId || m_chosenTitle != m_shownTitle) {
        qint64 id = 0;
        if (!readChosenCard(&id))
            return;
        if (isLoaded())
            showCard(id);
    }
    Form::Show();
}

bool frm_Ficha::showsPicture() const
{
    return mcPicScroll && mcPicScroll->HasPicture();
}

void frm_Ficha::Form_Resize()
{
    linkwindow::layout(*this, {cmdVinculo, cmdVolver, PicContenedor, Picture, Label, Command1});
}

void frm_Ficha::cmdVinculo_Click()
{
    qint64 id = 0;
    if (!readChosenCard(&id))
        return;
    if (id != m_shownId || m_chosenTitle != m_shownTitle)
        showCard(id);
    const QString enlace = rsFicha->Fields(kLinkColumn).Value().toString();
    rsFicha.reset();
    if (enlace.trimmed().isEmpty()) {
        tk::Beep();
        // A beep alone tells a screen-reader user nothing of why.
        tk::announce(cmdVinculo.widget(), QStringLiteral("Esta ficha no tiene enlace."));
        return;
    }
    linkwindow::openWithDesktop(*this, enlace);
}

void frm_Ficha::PicContenedor_Click()
{
    cmdVinculo_Click();
}

void frm_Ficha::cmdVolver_Click()
{
    Unload();
}

void frm_Ficha::Form_Unload(int &Cancel)
{
    (void)Cancel;
    mcPicScroll.reset();
    // The next load reads its card afresh.
    rsFicha.reset();
    Hide();
}
