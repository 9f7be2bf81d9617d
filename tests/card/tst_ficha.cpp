/*
 * Exercises the card window frm_Ficha and, where the two share parts, the guide window
 * frm_Orlaneva. An SQLite auto-extension registered once in initTestCase traces every connection
 * the process opens, so tests can count the by-id lookups the card makes through cardQueries.
 * Before each test, init writes a fresh application folder holding the kCards catalogue and three
 * pictures, and installs recorders for message boxes, program ends and shell requests. cleanup
 * unloads both windows, flushes events, and only then drops the recorders. Tests set
 * Module1::iIdFicha before they show or click, because the card shown and the link opened follow
 * its value.
 */
#include "app/Module1.h"
#include "card/frm_Ficha.h"
#include "db/Connection.h"
#include "frame/CommonFrame.h"
#include "guide/frm_Orlaneva.h"
#include "toolkit/Services.h"
#include "toolkit/ShownText.h"

#include "ShellRecorder.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Every statement that any catalogue connection of this process runs, as it was written.
QStringList g_statements;

// Trace callback. sqlite3_sql returns the statement's text as it was prepared, so the literal id
// written into the query can be compared character by character.
int recordStatement(unsigned type, void *, void *statement, void *)
{
    // traceConnection subscribes only to statement starts. This check keeps any other event type
    // out of g_statements.
    if (type == SQLITE_TRACE_STMT)
        g_statements << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    return 0;
}

// Has the signature of an SQLite auto-extension entry point, which runs for each newly opened
// connection. Returning SQLITE_OK lets the open proceed with the trace attached.
int traceConnection(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, recordStatement, nullptr);
    return SQLITE_OK;
}

// Keeps only the card lookups. For example, " Select * FROM Ficha where id=7" matches because it
// contains "Ficha where id=".
QStringList cardQueries()
{
    QStringList queries;
    for (const QString &statement : g_statements)
        if (statement.contains(u"Ficha where id="_s))
            queries << statement;
    return queries;
}

// The caption text that follows the card's title, as the caption checks expect it.
const QString kCaptionTail
    = u" /  Pinche en el botón de Intenet para abrir el enlace asociado a cada Ficha."_s;

// The catalogue that init writes. Card 3 is null in every column after the id, card 4 has an empty
// link and an empty picture name, card 5 has a link of blanks, and card 8 names a picture file
// that init never writes. No card has id 6 or 99.
const std::vector<testing::Card> kCards{
    {1, u"Mapa de Galicia"_s, u"Primaria"_s, u"Geografía"_s, u"https://www.xunta.gal/mapa"_s,
     u"1.png"_s},
    {2, u"Cuentos populares"_s, u"Infantil"_s, u"Lengua"_s, u"Documentos\\cuentos.pdf"_s,
     u"2.png"_s},
    {3, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {4, u"Sin imagen"_s, u"ESO"_s, u"Música"_s, QString(), QString()},
    {5, u"Enlace en blanco"_s, u"ESO"_s, u"Música"_s, u"   "_s, u"5.png"_s},
    {7, u"Ficha siete"_s, u"ESO"_s, u"Historia"_s, u"https://example.org/7"_s, u"1.png"_s},
    {8, u"Sin archivo"_s, u"ESO"_s, u"Historia"_s, u"https://example.org/8"_s, u"falta.png"_s},
};

// Returns null when the form has no control of that name or the control is not a PictureBox.
tk::PictureBox *imageBox(tk::Form &form)
{
    return dynamic_cast<tk::PictureBox *>(form.Controls().find(u"pic_Imagen"_s));
}

// Clicks the Qt button underneath, so the command's handler runs as it would for a user's click.
void click(tk::CommandButton &button)
{
    button.button()->click();
}

// A click on the container's own surface, away from the picture the viewer holds.
void clickContainer(tk::PictureBox &container, QPoint at = QPoint(800, 500))
{
    // The point is in the client widget's pixels. The default lies far from the top-left corner,
    // where the picture-click test clicks at (20, 20).
    QTest::mouseClick(container.client(), Qt::LeftButton, {}, at);
}

// Uses frm_Ficha's own Show when the form is a card window and the base Form::Show otherwise. Both
// run on the toolkit's dispatch.
void show(tk::Form &form)
{
    tk::dispatch([&] {
        if (auto *card = dynamic_cast<frm_Ficha *>(&form))
            card->Show();
        else
            form.Show();
    });
}

// The parts both link windows share, looked up by window name.
struct LinkWindowParts
{
    // The members are references into a window's Default instance, so the data-driven tests can
    // run one body against either window.
    tk::Form &form;
    tk::CommandButton &cmdVinculo;
    tk::CommandButton &cmdVolver;
    tk::PictureBox &PicContenedor;
    tk::PictureBox &logo;
    tk::Label &Label;
    tk::HiddenButton &Command1;
};

// Any name other than "frm_Ficha" selects the guide window. In both windows, Picture(3) is the
// control the tests treat as the sponsor logo.
LinkWindowParts partsOf(const QString &window)
{
    if (window == u"frm_Ficha"_s) {
        frm_Ficha &f = frm_Ficha::Default();
        return {f, f.cmdVinculo, f.cmdVolver, f.PicContenedor, f.Picture(3), f.Label, f.Command1};
    }
    frm_Orlaneva &g = frm_Orlaneva::Default();
    return {g, g.cmdVinculo, g.cmdVolver, g.PicContenedor, g.Picture(3), g.Label, g.Command1};
}

// The shared "card" and "guide" rows, used by three of the _data functions.
void addWindowRows()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("card") << u"frm_Ficha"_s;
    QTest::newRow("guide") << u"frm_Orlaneva"_s;
}

// Gives the widget's position among its parent's children. Qt paints later siblings over earlier
// ones, so a higher index means the widget is further in front.
int stackIndex(tk::Control &control)
{
    return control.widget()->parentWidget()->children().indexOf(control.widget());
}

} // namespace

// Every test starts with a new folder and new recorders, which init creates and cleanup destroys.
class TestFicha : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::AppFolder> m_folder;
    // Holds each message box shown, with its title, prompt and buttons, in boxes.
    std::unique_ptr<testing::MsgBoxRecorder> m_boxes;
    // Holds the code of each program-ending call in codes.
    std::unique_ptr<testing::EndRecorder> m_ends;
    // Records shell-open requests; files() lists their targets in order.
    std::unique_ptr<testing::ShellRecorder> m_shell;

    // Most tests end with this check. A test that expects a box clears boxes first, so this still
    // passes.
    void expectNoMessageAndNoEnd()
    {
        QCOMPARE(m_boxes->boxes.size(), size_t(0));
        QCOMPARE(m_ends->codes.size(), size_t(0));
    }

private slots:
    // One registration covers every connection opened afterwards in this process, including those
    // the windows open themselves. The cast is needed because sqlite3_auto_extension takes a plain
    // void(*)() pointer.
    void initTestCase() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection)); }

    // The pictures are 1.png at 300x200, 2.png at 150x500 and 5.png at 40x40. falta.png is
    // deliberately absent. Clearing the statements last means each test counts only its own
    // queries.
    void init()
    {
        m_folder = std::make_unique<testing::AppFolder>(kCards);
        m_folder->writeDocuments();
        m_folder->writePicture(u"Fichas/1.png"_s, {300, 200});
        m_folder->writePicture(u"Fichas/2.png"_s, {150, 500}, Qt::darkRed);
        m_folder->writePicture(u"Fichas/5.png"_s, {40, 40});
        m_boxes = std::make_unique<testing::MsgBoxRecorder>();
        m_ends = std::make_unique<testing::EndRecorder>();
        m_shell = std::make_unique<testing::ShellRecorder>();
        Module1::iIdFicha = 1;
        g_statements.clear();
    }

    // Events are flushed after the unload so that deferred work from the windows runs while the
    // recorders still exist. The recorders are then reset in reverse order of creation, and the
    // folder last.
    void cleanup()
    {
        tk::dispatch([] {
            frm_Ficha::Default().Unload();
            frm_Orlaneva::Default().Unload();
        });
        testing::flushEvents();
        m_shell.reset();
        m_ends.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    // Besides the one existing card (7, which returns one row), the rows try zero, a negative id
    // and 40000, which lies beyond a 16-bit integer. Each id must appear in the SQL text exactly
    // as written.
    void commandTextIsTheQueryByIdAsWritten_data()
    {
        QTest::addColumn<qint32>("id");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("rows");
        QTest::newRow("7") << 7 << u" Select * FROM Ficha where id=7"_s << qint64(1);
        QTest::newRow("zero") << 0 << u" Select * FROM Ficha where id=0"_s << qint64(0);
        QTest::newRow("negative") << -3 << u" Select * FROM Ficha where id=-3"_s << qint64(0);
        QTest::newRow("past 16 bits")
            << 40000 << u" Select * FROM Ficha where id=40000"_s << qint64(0);
    }

    // Calls the query function directly on a connection that asks for a server cursor. The checks
    // are that the function issues exactly one lookup, switches the cursor to the client side,
    // returns the expected row count, and never loads the form.
    void commandTextIsTheQueryByIdAsWritten()
    {
        QFETCH(qint32, id);
        QFETCH(QString, expected);
        QFETCH(qint64, rows);
        db::Connection conexion;
        conexion.ConnectionString = frame::connectionString(m_folder->file(u"fichas.mdb"_s));
        conexion.Open();
        conexion.CursorLocation = db::adUseServer;
        Module1::iIdFicha = id;
        g_statements.clear();

        // For id 7, the traced text must equal " Select * FROM Ficha where id=7", including the
        // leading space.
        const auto rsFicha = frm_Ficha::Default().FNC_ConsultaPoridFicha(conexion);

        QCOMPARE(cardQueries(), QStringList{expected});
        QCOMPARE(conexion.CursorLocation, db::adUseClient);
        QCOMPARE(rsFicha->RecordCount(), rows);
        if (rows > 0)
            QCOMPARE(rsFicha->Fields(1).Value().toString(), u"Ficha siete"_s);
        QVERIFY(!frm_Ficha::Default().isLoaded());
    }

    // Card 3 has a null title, so the caption keeps its prefix with nothing after it before the
    // tail.
    void captionComesFromColumnOne_data()
    {
        QTest::addColumn<qint32>("id");
        QTest::addColumn<QString>("caption");
        QTest::newRow("title") << 1 << u"Datos de la Ficha: Mapa de Galicia"_s + kCaptionTail;
        QTest::newRow("null title") << 3 << u"Datos de la Ficha: "_s + kCaptionTail;
    }

    // The toolkit's Caption and the Qt window title must agree.
    void captionComesFromColumnOne()
    {
        QFETCH(qint32, id);
        QFETCH(QString, caption);
        Module1::iIdFicha = id;
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        QVERIFY(f.isVisible());
        QCOMPARE(f.Caption(), caption);
        QCOMPARE(f.window()->windowTitle(), caption);
        expectNoMessageAndNoEnd();
    }

    // Values of megabytes: the caption, the card's text (shown in the picture's place and
    // given to a screen reader) and the viewer's message hold a beginning of each, and the
    // words around them stay.
    void longValuesAreShownByTheirBeginning()
    {
        // 20 << 20 is 20,971,520 characters. The picture name is 1 << 20 'n' characters, and no
        // file of that name exists, so SetPicture's error box is expected. Its prompt ends with
        // the cut-off name.
        const QString title(20 << 20, u't');
        m_folder->writeCatalogue({{1, title, u"Primaria"_s, QString(4 << 20, u'd'),
                                   QString(4 << 20, u'e'), QString(1 << 20, u'n')}});
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        QVERIFY(f.isVisible());
        QCOMPARE(f.Caption(), u"Datos de la Ficha: "_s + tk::shownText(title) + kCaptionTail);
        QCOMPARE(f.window()->windowTitle(), f.Caption());
        const QString row = imageBox(f)->widget()->accessibleDescription();
        QVERIFY2(row.contains(u"\nTítulo: "_s + tk::shownText(title) + u"\n"_s),
                 qPrintable(row.left(100)));
        // The description has about six lines. Each line holds at most tk::ShownValueMost
        // characters of value plus up to 20 of label and line break.
        QVERIFY(row.size() < 6 * (tk::ShownValueMost + 20));
        // Some lines of text drawn, not megabytes.
        QVERIFY(imageBox(f)->Picture().height() < 2000);
        // The only box is SetPicture's, raised for the unreadable picture name.
        QCOMPARE(m_boxes->boxes.size(), size_t(1));
        QCOMPARE(m_boxes->boxes[0].title, u"Error en SetPicture"_s);
        QVERIFY2(m_boxes->boxes[0].prompt.endsWith(u"nnn…'."_s),
                 qPrintable(m_boxes->boxes[0].prompt.right(100)));
    }

    // A card whose picture cannot be shown (none named, the file missing) shows its fields in
    // the picture's place, and gives them to the screen reader as the picture would.
    void pictureComesFromColumnEleven_data()
    {
        // field is one line the description must contain when the card's text stands in for its
        // picture. message says whether SetPicture's error box is expected.
        QTest::addColumn<qint32>("id");
        QTest::addColumn<QSize>("picture"); // invalid: the card's text instead
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("message");
        // Card 1's picture is the 300x200 file written in init.
        QTest::newRow("picture") << 1 << QSize(300, 200) << QString() << false;
        // With a null title, the text still names the card by its number.
        QTest::newRow("null name") << 3 << QSize() << u"Ficha número: 3"_s << false;
        QTest::newRow("empty name") << 4 << QSize() << u"Título: Sin imagen"_s << false;
        // Only a named file that is missing raises a box. A null or empty name shows the text
        // without one.
        QTest::newRow("file missing") << 8 << QSize() << u"Título: Sin archivo"_s << true;
    }
    void pictureComesFromColumnEleven()
    {
        QFETCH(qint32, id);
        QFETCH(QSize, picture);
        QFETCH(QString, field);
        QFETCH(bool, message);
        Module1::iIdFicha = id;
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        tk::PictureBox *image = imageBox(f);
        QVERIFY(image);
        QVERIFY(image->Visible());
        if (picture.isValid()) {
            QCOMPARE(image->Picture().size(), picture);
        } else {
            const QString description = image->widget()->accessibleDescription();
            QVERIFY2(description.split(u'\n').contains(field), qPrintable(description));
            // The text version can be reached with Tab, so a screen reader can read its
            // description.
            QVERIFY(image->widget()->focusPolicy() & Qt::TabFocus);
            // The text is drawn, inside the container's width.
            const QImage text = image->Picture();
            QVERIFY(!text.isNull());
            QVERIFY(image->Width() <= f.PicContenedor.ScaleWidth());
            // The top-left pixel is taken as the background colour. Any pixel that differs from it
            // counts as drawn text.
            const QRgb background = text.pixel(0, 0);
            bool inked = false;
            for (int y = 0; y < text.height() && !inked; ++y)
                for (int x = 0; x < text.width() && !inked; ++x)
                    inked = text.pixel(x, y) != background;
            QVERIFY(inked);
        }
        QCOMPARE(m_boxes->boxes.size(), size_t(message ? 1 : 0));
        if (message) {
            QCOMPARE(m_boxes->boxes.front().title, u"Error en SetPicture"_s);
            // Cleared so that the shared check below still holds.
            m_boxes->boxes.clear();
        }
        expectNoMessageAndNoEnd();
    }

    // Between the two clicks the catalogue file is rewritten with a new link for card 1. Each
    // click must query the catalogue again and open what it finds at that moment.
    void twoClicksOpenTheLinkTwiceEachWithAFreshRead()
    {
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        g_statements.clear();
        click(f.cmdVinculo);
        // A connection kept from the first click would still see the old link.
        std::vector<testing::Card> changed = kCards;
        changed[0].enlace = u"https://www.xunta.gal/mapa-nuevo"_s;
        m_folder->writeCatalogue(changed);
        click(f.cmdVinculo);

        QCOMPARE(
            m_shell->files(),
            (QStringList{u"https://www.xunta.gal/mapa"_s, u"https://www.xunta.gal/mapa-nuevo"_s}));
        // One lookup for each click.
        QCOMPARE(cardQueries().size(), 2);
        for (const tk::ShellExecuteRequest &request : m_shell->requests) {
            // Each request must carry the card window's handle, the "Open" operation, no
            // parameters, the directory "0" and show command 1.
            QCOMPARE(request.owner, f.hWnd());
            QCOMPARE(request.operation, u"Open"_s);
            QCOMPARE(request.parameters, QString());
            QCOMPARE(request.directory, u"0"_s);
            QCOMPARE(request.showCommand, 1);
        }
        expectNoMessageAndNoEnd();
    }

    // Showing the window while it is already open either just brings it forward (same id) or
    // reloads it (new id). The link button and a click on the container then open the current
    // card's link.
    void cardHandedOverWhileOpenIsShownAndItsLinkOpened()
    {
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        g_statements.clear();
        show(f); // the same card again: only brought to the front
        // Showing the same card again issues no lookup.
        QCOMPARE(cardQueries().size(), 0);

        Module1::iIdFicha = 2;
        show(f);
        QCOMPARE(f.Caption(), u"Datos de la Ficha: Cuentos populares"_s + kCaptionTail);
        QCOMPARE(imageBox(f)->Picture().size(), QSize(150, 500));
        click(f.cmdVinculo);
        clickContainer(f.PicContenedor);
        QCOMPARE(m_shell->files(),
                 (QStringList{u"Documentos\\cuentos.pdf"_s, u"Documentos\\cuentos.pdf"_s}));

        // A card without a picture must not keep the previous card's: its fields stand there.
        Module1::iIdFicha = 4;
        show(f);
        QCOMPARE(f.Caption(), u"Datos de la Ficha: Sin imagen"_s + kCaptionTail);
        // Card 4 names no picture, so card 2's 150x500 picture must be gone and its text must
        // stand in that place.
        QVERIFY(imageBox(f)->Picture().size() != QSize(150, 500));
        QVERIFY(imageBox(f)->widget()->accessibleDescription().contains(u"Título: Sin imagen"_s));

        // Even a choice that arrives without a Show is on screen before its link opens.
        Module1::iIdFicha = 1;
        click(f.cmdVinculo);
        // The click alone brings card 1 on screen, with its caption and its picture, before its
        // link is opened.
        QCOMPARE(f.Caption(), u"Datos de la Ficha: Mapa de Galicia"_s + kCaptionTail);
        QCOMPARE(imageBox(f)->Picture().size(), QSize(300, 200));
        QCOMPARE(m_shell->files().last(), u"https://www.xunta.gal/mapa"_s);
        expectNoMessageAndNoEnd();
    }

    // Showing through a base Form reference must reload the card just as frm_Ficha's own Show
    // does.
    void cardHandedOverIsShownThroughAnyWindowReference()
    {
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        Module1::iIdFicha = 2;
        tk::Form &window = f;
        tk::dispatch([&] { window.Show(); });
        QCOMPARE(f.Caption(), u"Datos de la Ficha: Cuentos populares"_s + kCaptionTail);
        QCOMPARE(imageBox(f)->Picture().size(), QSize(150, 500));
        expectNoMessageAndNoEnd();
    }

    // A click on the container opens the link only in the card window. The guide window opens
    // nothing.
    void containerClickOpensTheLinkOnlyInTheCardWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("card") << u"frm_Ficha"_s << QStringList{u"https://www.xunta.gal/mapa"_s};
        QTest::newRow("guide") << u"frm_Orlaneva"_s << QStringList{};
    }

    // Neither the container click in the guide nor a click on the picture itself may open anything
    // or beep.
    void containerClickOpensTheLinkOnlyInTheCardWindow()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, opened);
        LinkWindowParts parts = partsOf(window);
        show(parts.form);
        const int beeps = tk::beepCountForTesting();
        clickContainer(parts.PicContenedor);
        // A click on the picture is the picture's, not the container's.
        QTest::mouseClick(imageBox(parts.form)->client(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(m_shell->files(), opened);
        QCOMPARE(tk::beepCountForTesting(), beeps);
        expectNoMessageAndNoEnd();
    }

    // Each row expects two beeps: one from the link button and one from the container click.
    void linkWithoutTargetBeepsAndSaysWhy_data()
    {
        QTest::addColumn<qint32>("id");
        QTest::addColumn<int>("beeps");
        QTest::newRow("null link") << 3 << 2;
        QTest::newRow("empty link") << 4 << 2;
        QTest::newRow("blank link") << 5 << 2;
    }

    // For a card whose link is null, empty or blank, both ways of opening it beep, no shell
    // request is made and the window stays open.
    void linkWithoutTargetBeepsAndSaysWhy()
    {
        QFETCH(qint32, id);
        QFETCH(int, beeps);
        Module1::iIdFicha = id;
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        const int before = tk::beepCountForTesting();
        click(f.cmdVinculo);
        clickContainer(f.PicContenedor);
        QCOMPARE(tk::beepCountForTesting() - before, beeps);
        QCOMPARE(m_shell->requests.size(), size_t(0));
        QVERIFY(f.isVisible());
        // The beep's reason, for a screen reader: a notification beside the button.
        QStringList said;
        // The reason is found as a visible child of the link button whose accessible role is
        // Notification.
        for (QWidget *w : f.cmdVinculo.widget()->findChildren<QWidget *>()) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            if (iface && iface->role() == QAccessible::Notification && w->isVisible())
                said << iface->text(QAccessible::Name);
        }
        QCOMPARE(said, QStringList{u"Esta ficha no tiene enlace."_s});
        expectNoMessageAndNoEnd();
    }

    // An Id that selects no row (the card gone, or an Id that is no whole number in the file)
    // gets a message that says so: never an empty card window, never a silent click.
    void aCardTheCatalogueDoesNotHoldGetsAMessage()
    {
        Module1::iIdFicha = 99;
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        QVERIFY(!f.isLoaded());
        QCOMPARE(m_boxes->boxes.size(), size_t(1));
        QVERIFY2(m_boxes->boxes.front().prompt.contains(u"el número 99"_s),
                 qPrintable(m_boxes->boxes.front().prompt));

        // The window open on another card: the link of the card now chosen cannot be read.
        Module1::iIdFicha = 1;
        show(f);
        QVERIFY(f.isVisible());
        Module1::iIdFicha = 99;
        click(f.cmdVinculo);
        clickContainer(f.PicContenedor);
        // The first box comes from the failed opening. The next two come from the button and the
        // container clicks made with 99, while card 1 stays on screen.
        QCOMPARE(m_boxes->boxes.size(), size_t(3));
        QCOMPARE(m_shell->requests.size(), size_t(0));
        QCOMPARE(f.Caption(), u"Datos de la Ficha: Mapa de Galicia"_s + kCaptionTail);
        QCOMPARE(m_ends->codes.size(), size_t(0));
    }

    void layoutRuleLeavesTheStripBelowTheContainer_data() { addWindowRows(); }

    // Form size is 15180 by 10455. The container starts at (10, 10) and is 15160 wide, leaving 10
    // on each side.
    void layoutRuleLeavesTheStripBelowTheContainer()
    {
        QFETCH(QString, window);
        LinkWindowParts parts = partsOf(window);
        show(parts.form);
        QCOMPARE(parts.form.ScaleWidth(), 15180);
        QCOMPARE(parts.form.ScaleHeight(), 10455);

        // The container stops 70 twips above the sponsor logo (9360), above the strip that
        // Command1's height would leave (725 at the first layout, 485 after).
        tk::PictureBox &box = parts.PicContenedor;
        QCOMPARE(QRect(box.Left(), box.Top(), box.Width(), box.Height()),
                 QRect(10, 10, 15160, 9290));
        tk::HiddenButton &strip = parts.Command1;
        QCOMPARE(QRect(strip.Left(), strip.Top(), strip.Width(), strip.Height()),
                 QRect(13120, 9360, 2000, 375));

        // A second layout leaves the container as it was and hides the strip.
        parts.form.handleResize();
        QCOMPARE(QRect(box.Left(), box.Top(), box.Width(), box.Height()),
                 QRect(10, 10, 15160, 9290));
        QVERIFY(!strip.Visible());
        // The viewer follows its container.
        auto *vertical = parts.form.Controls().find(u"Vertical_Scroll"_s);
        QVERIFY(vertical);
        // The vertical scroll bar is as tall as the container, 9290.
        QCOMPARE(vertical->Height(), 9290);
        // Nothing covers the container's bottom, its horizontal bar included: "Patrocinan:"
        // and the logo stand below it, whole.
        const QRect container(box.Left(), box.Top(), box.Width(), box.Height());
        for (tk::Control *sponsor :
             {static_cast<tk::Control *>(&parts.logo), static_cast<tk::Control *>(&parts.Label)})
            QVERIFY2(!container.intersects(QRect(sponsor->Left(), sponsor->Top(), sponsor->Width(),
                                                 sponsor->Height())),
                     qPrintable(sponsor->Name()));
        auto *label = qobject_cast<QLabel *>(parts.Label.widget());
        QVERIFY(label);
        // The label's text must fit within its width in its own font, so no character is cut off.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        expectNoMessageAndNoEnd();
    }

    // A resize while minimised must keep the container's size from the normal layout and not
    // shrink it to the minimised size.
    void minimisedWindowLeavesTheContainerInPlace()
    {
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        f.window()->showMinimized();
        QTRY_VERIFY(f.window()->isMinimized());
        f.handleResize();
        QCOMPARE(f.PicContenedor.Width(), 15160);
        QCOMPARE(f.PicContenedor.Height(), 9290);
        expectNoMessageAndNoEnd();
    }

    void buttonsStayInFrontAndFocusStartsOnReturn_data() { addWindowRows(); }

    // Required front-to-back order: link button, logo, return button, container, with the label in
    // front of the logo. Focus settles on the return button. QTRY waits because focus may arrive
    // only after the show's events are processed.
    void buttonsStayInFrontAndFocusStartsOnReturn()
    {
        QFETCH(QString, window);
        LinkWindowParts parts = partsOf(window);
        show(parts.form);
        QVERIFY(stackIndex(parts.cmdVinculo) > stackIndex(parts.logo));
        QVERIFY(stackIndex(parts.logo) > stackIndex(parts.cmdVolver));
        QVERIFY(stackIndex(parts.cmdVolver) > stackIndex(parts.PicContenedor));
        // "Patrocinan:" reaches into the logo's box: in front of it, its colon shows.
        QVERIFY(stackIndex(parts.Label) > stackIndex(parts.logo));
        QTRY_COMPARE(parts.form.window()->focusWidget(), parts.cmdVolver.widget());
    }

    // Each list is the expected focus widget's name after each Tab, starting from the link button.
    // In the card, the cycle wraps from the link button back to the picture.
    void viewerBarsFollowTheWindowsControlsInTheTabOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("afterLinkButton");
        // The guide's cover overflows both ways; the card's picture fits, so no bar is shown.
        // Each picture, which says what it shows, is reached itself.
        QTest::newRow("guide") << u"frm_Orlaneva"_s
                               << QStringList{u"pic_Imagen"_s, u"Vertical_Scroll"_s,
                                              u"Horizontal_Scroll"_s, u"cmdVolver"_s,
                                              u"cmdVinculo"_s};
        QTest::newRow("card") << u"frm_Ficha"_s
                              << QStringList{u"pic_Imagen"_s, u"cmdVolver"_s, u"cmdVinculo"_s,
                                             u"pic_Imagen"_s};
    }
    // The wait makes the window active, because QApplication::focusWidget only reports focus in
    // the active window.
    void viewerBarsFollowTheWindowsControlsInTheTabOrder()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, afterLinkButton);
        LinkWindowParts parts = partsOf(window);
        show(parts.form);
        QVERIFY(QTest::qWaitForWindowActive(parts.form.window()));
        parts.cmdVinculo.SetFocus();
        QStringList order;
        for (qsizetype i = 0; i < afterLinkButton.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, afterLinkButton);
    }

    // left and returnLeft are the link and return buttons' Left values; in both windows they are
    // 2325 apart. bitmap is the icon size shown above the caption.
    void linkButtonsAsDesigned_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("returnLeft");
        QTest::addColumn<QSize>("bitmap");
        QTest::newRow("card") << u"frm_Ficha"_s << u"Abrir enlace"_s << 11640 << 13965
                              << QSize(49, 44);
        QTest::newRow("guide") << u"frm_Orlaneva"_s << u"Descargar guía"_s << 11520 << 13845
                               << QSize(45, 43);
    }

    void linkButtonsAsDesigned()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(int, left);
        QFETCH(int, returnLeft);
        QFETCH(QSize, bitmap);
        LinkWindowParts parts = partsOf(window);
        show(parts.form);
        QCOMPARE(parts.cmdVinculo.Caption(), caption);
        QCOMPARE(parts.cmdVinculo.ToolTipText(),
                 u"Haga clic en el botón para abrir el vínculo asociado a la Ficha."_s);
        QCOMPARE(parts.cmdVinculo.Left(), left);
        QCOMPARE(parts.cmdVolver.Left(), returnLeft);
        QCOMPARE(parts.cmdVinculo.button()->iconSize(), bitmap);
        QCOMPARE(parts.cmdVinculo.button()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }

    // Return unloads the window and removes it from tk::Forms. Reopening it on card 2 must show
    // card 2 with the container at its first-layout height.
    void returnUnloadsAndTheNextOpeningStartsAfresh()
    {
        frm_Ficha &f = frm_Ficha::Default();
        show(f);
        click(f.cmdVolver);
        testing::flushEvents();
        QVERIFY(!f.isLoaded());
        const auto &loaded = tk::Forms();
        QVERIFY(std::find(loaded.begin(), loaded.end(), &f) == loaded.end());

        Module1::iIdFicha = 2;
        show(f);
        QCOMPARE(f.Caption(), u"Datos de la Ficha: Cuentos populares"_s + kCaptionTail);
        QCOMPARE(imageBox(f)->Picture().size(), QSize(150, 500));
        QCOMPARE(f.PicContenedor.Height(), 9290);
        expectNoMessageAndNoEnd();
    }

    void missingCatalogueEndsTheOpeningNotTheProgram_data() { addWindowRows(); }

    // With the catalogue deleted, showing either window raises one critical box naming fichas.mdb.
    // The form stays unloaded and the program does not end.
    void missingCatalogueEndsTheOpeningNotTheProgram()
    {
        QFETCH(QString, window);
        QVERIFY(QFile::remove(m_folder->file(u"fichas.mdb"_s)));
        LinkWindowParts parts = partsOf(window);
        show(parts.form);
        QCOMPARE(m_boxes->boxes.size(), size_t(1));
        QVERIFY(m_boxes->boxes[0].buttons & tk::vbCritical);
        QVERIFY(m_boxes->boxes[0].prompt.contains(u"fichas.mdb"_s));
        m_boxes->boxes.clear();
        QVERIFY(!parts.form.isLoaded());
        expectNoMessageAndNoEnd();
    }
};

QTEST_MAIN(TestFicha)
#include "tst_ficha.moc"
