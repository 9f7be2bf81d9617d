/*
 * Drives the card search window through its controls and checks the SQL it runs, the cards its
 * grid lists and what opening a card does. Each test builds a throwaway application folder holding
 * a catalogue of cards, shows the window and acts on it with simulated clicks and keys. A
 * statement observer installed in init() records every SQL text the window runs. Two recorders
 * catch message boxes and program ends, and cleanup() fails any test that left either behind. The
 * grid's row 0 holds the headers, so card rows start at 1 while the underlying view model starts
 * at 0.
 */
#include "app/Module1.h"
#include "card/frm_Ficha.h"
#include "db/Connection.h"
#include "search/frm_Tarvelo.h"
#include "toolkit/Services.h"

#include "CatalogueFixture.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using testing::Card;

// The descriptor and level used as filters throughout: each matches several cards below, and
// together they match fewer.
const QString kDescriptor = u"Lengua y literatura"_s;
const QString kNivel = u"Primaria"_s;
// Common head of every query the window builds; tests append the expected where and order clauses
// to it.
const QString kSelect
    = u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha "_s;

// Every builder finds a different set of these cards, so the cards found tell which ran.
std::vector<Card> catalogue()
{
    // Sorted by title with NULL first, the full list is 6, 3, 1, 2, 5, 7, 8, 4: card 6 has no
    // title, then Acogida, Cuentos, El cuento, Historias, Mapa, Poemas, Zoo. Card 7 has no level
    // or descriptor, so it can only be found by title or with no criteria.
    return {
        {1, u"Cuentos de animales"_s, u"Infantil, Primaria"_s, u"Lengua y literatura"_s, {}, {}},
        {2, u"El cuento del agua"_s, u"Primaria"_s, u"Ciencias naturales y sociales"_s, {}, {}},
        {3, u"Acogida en el aula"_s, u"Secundaria"_s, u"Medidas acogida inmigrantes"_s, {}, {}},
        {4, u"Zoo: un cuento"_s, u"Secundaria"_s, u"Lengua y literatura"_s, {}, {}},
        {5, u"Historias de mi barrio"_s, u"Primaria"_s, u"Lengua y literatura"_s, {}, {}},
        {6, std::nullopt, u"Primaria"_s, u"Educación artística y musical"_s, {}, {}},
        {7, u"Mapa del mundo"_s, std::nullopt, std::nullopt, {}, {}},
        {8, u"Poemas para leer"_s, u"Infantil"_s, u"Lengua y literatura"_s, {}, {}},
    };
}

frm_Tarvelo &window()
{
    // Every helper goes through the window's shared default instance, so they all act on the one
    // window a test opened.
    return frm_Tarvelo::Default();
}

void choose(tk::ComboBox &combo, const QString &item)
{
    // An empty item clears the box's text instead of looking it up, which is how a search with no
    // descriptor or level is set up.
    if (item.isEmpty()) {
        combo.setText(QString());
        return;
    }
    const int index = combo.combo()->findText(item);
    // A QVERIFY here returns only from this helper; the test is marked failed but the caller goes
    // on running.
    QVERIFY(index >= 0);
    combo.combo()->setCurrentIndex(index);
}

void search(const QString &titulo, const QString &descriptor, const QString &nivel)
{
    // Each call sets all three criteria, so an empty argument clears whatever the previous search
    // left in that control.
    frm_Tarvelo &w = window();
    w.txtTitulo.setText(titulo);
    choose(w.cboDescriptores, descriptor);
    choose(w.cboNivelesEducativos, nivel);
    w.cmdBuscar.button()->click();
}

QList<qint64> gridIds()
{
    QList<qint64> ids;
    const tk::FlexGrid &grid = window().gridFichas;
    // Starts at row 1 because row 0 holds the headers; column 0 is the card Id, and a cell that is
    // not a number reads as 0.
    for (int r = 1; r < grid.Rows(); ++r)
        ids << grid.TextMatrix(r, 0).toLongLong();
    return ids;
}

QStringList headers()
{
    const tk::FlexGrid &grid = window().gridFichas;
    // Reads the four header cells, which tests expect to stay the same after searches and resets.
    return {grid.TextMatrix(0, 0), grid.TextMatrix(0, 1), grid.TextMatrix(0, 2),
            grid.TextMatrix(0, 3)};
}

// The Id column has an empty header.
const QStringList kHeaders = {QString(), u"TITULO"_s, u"NIVEL EDUCATIVO"_s, u"DESCRIPTORES"_s};

bool blankRowOnly()
{
    const tk::FlexGrid &grid = window().gridFichas;
    // True only for exactly one data row with every cell empty, the state the grid shows before
    // any search and after a search that found nothing.
    if (grid.Rows() != 2)
        return false;
    for (int c = 0; c < grid.Cols(); ++c)
        if (!grid.TextMatrix(1, c).isEmpty())
            return false;
    return true;
}

QPoint cellCentre(tk::FlexGrid &grid, int row, int col)
{
    QTableView *view = grid.view();
    // The grid counts its header as row 0 while the view's model does not, so grid row 1 is model
    // row 0.
    return view->visualRect(view->model()->index(row - 1, col)).center();
}

void doubleClickRow(int row)
{
    tk::FlexGrid &grid = window().gridFichas;
    // Double-clicks in column 1, the title, so the click lands on a data cell rather than the
    // hidden-width Id column.
    QTest::mouseDClick(grid.view()->viewport(), Qt::LeftButton, {}, cellCentre(grid, row, 1));
}

void moveMouse(QWidget *target, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(target->mapToGlobal(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sends the move straight to the widget with no button held, so the tooltip handler has run
    // before the caller reads the tooltip text.
    QApplication::sendEvent(target, &move);
}

} // namespace

// Each test gets fresh recorders from init() and has its windows, observer and folder torn down in
// cleanup().
class TestTarvelo : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::AppFolder> m_folder;
    // Collects every message box shown; a test that expects one must clear it, or cleanup() fails.
    std::unique_ptr<testing::MsgBoxRecorder> m_boxes;
    // Collects program end codes; any entry means the code under test tried to end the program.
    std::unique_ptr<testing::EndRecorder> m_ends;
    // Every SQL text the window ran since init(), in order.
    QStringList m_statements;

    void open(const std::vector<Card> &cards = catalogue())
    {
        // The old folder is destroyed before the new one is made, so two folders never exist at
        // once.
        m_folder.reset();
        m_folder = std::make_unique<testing::AppFolder>(cards);
        window().Show();
        // Waits until the window is active so keys and focus checks that follow reach it.
        QVERIFY(QTest::qWaitForWindowActive(window().window()));
    }

private slots:
    void init()
    {
        // New recorders per test, so messages from one test never count against the next.
        m_boxes = std::make_unique<testing::MsgBoxRecorder>();
        m_ends = std::make_unique<testing::EndRecorder>();
        m_statements.clear();
        // The observer captures this test's statement list and is removed in cleanup() before the
        // object goes away.
        frm_Tarvelo::setStatementObserverForTesting(
            [this](const QString &sql) { m_statements << sql; });
        // Zero before each test, so a test that opens no card can tell nothing was handed over.
        Module1::iIdFicha = 0;
    }

    void cleanup()
    {
        // Windows are dropped first and events flushed so anything they show while closing is
        // still recorded.
        frm_Ficha::dropDefault();
        frm_Tarvelo::dropDefault();
        frm_Tarvelo::setStatementObserverForTesting(nullptr);
        testing::flushEvents();
        // The recorded boxes and ends are copied before the recorders are destroyed, and checked
        // only after every reset, because a failing QVERIFY returns at once and would otherwise
        // skip the teardown.
        const auto boxes = m_boxes->boxes;
        const auto ends = m_ends->codes;
        m_ends.reset();
        m_boxes.reset();
        m_folder.reset();
        // On failure the first box's text is printed to show which message was left unhandled.
        QVERIFY2(boxes.empty(), boxes.empty() ? "" : qPrintable(boxes.front().prompt));
        QVERIFY(ends.empty());
    }

    // One row per combination of title, descriptor and level; each row pins the exact SQL text,
    // spacing included, and the Ids in the order the grid shows them.
    void eachCombinationRunsItsBuilder_data()
    {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<QString>("nivel");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<qint64>>("ids");

        // No criteria: every card, NULL title first.
        QTest::newRow("FNC_ConsultaFichas")
            << QString() << QString() << QString()
            << u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM "
               "Ficha order by Titulo asc"_s
            << QList<qint64>{6, 3, 1, 2, 5, 7, 8, 4};
        // Cards 1, 4, 5 and 8 carry the descriptor; by title that is Cuentos, Historias, Poemas,
        // Zoo.
        QTest::newRow("FNC_ConsultaFichasDescriptores")
            << QString() << kDescriptor << QString()
            << u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM "
               "Ficha where DESCRIPTORES LIKE '%Lengua y literatura%' order by Titulo asc"_s
            << QList<qint64>{1, 5, 8, 4};
        // LIKE with wildcards also matches card 1's "Infantil, Primaria", so cards 6, 1, 2 and 5
        // are found.
        QTest::newRow("FNC_ConsultaFichasNivelEducativo")
            << QString() << QString() << kNivel
            << u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM "
               "Ficha where NIVEL_EDUCATIVO LIKE '%Primaria%'  order by Titulo asc"_s
            << QList<qint64>{6, 1, 2, 5};
        // Conditions come level first, then descriptor; only cards 1 and 5 meet both.
        QTest::newRow("FNC_ConsultaFichas_Descriptores_NivelEducativo")
            << QString() << kDescriptor << kNivel
            << u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM "
               "Ficha where NIVEL_EDUCATIVO LIKE '%Primaria%' AND DESCRIPTORES LIKE '%Lengua y "
               "literatura%' order by Titulo asc"_s
            << QList<qint64>{1, 5};
        // "Cuentos de animales" is found by lowercase "cuento", so the title match ignores case in
        // this database; cards 1, 2 and 4.
        QTest::newRow("FNC_ConsultaFichasTitulo")
            << u"cuento"_s << QString() << QString()
            << u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM "
               "Ficha where Titulo LIKE '%cuento%' order by Titulo asc"_s
            << QList<qint64>{1, 2, 4};
        QTest::newRow("FNC_ConsultaFichasDescriptoresTitulo")
            << u"cuento"_s << kDescriptor << QString()
            << u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM "
               "Ficha where DESCRIPTORES LIKE '%Lengua y literatura%' AND TITULO LIKE "
               "'%cuento%' order by Titulo asc"_s
            << QList<qint64>{1, 4};
        QTest::newRow("FNC_ConsultaFichasNivelEducativoTitulo")
            << u"cuento"_s << QString() << kNivel
            << u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM "
               "Ficha where NIVEL_EDUCATIVO LIKE '%Primaria%' AND TITULO LIKE '%cuento%' order "
               "by Titulo asc"_s
            << QList<qint64>{1, 2};
        QTest::newRow("FNC_ConsultaFichas_Descriptores_NivelEducativoTitulo")
            << u"cuento"_s << kDescriptor << kNivel
            << u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM "
               "Ficha where NIVEL_EDUCATIVO LIKE '%Primaria%' AND DESCRIPTORES LIKE '%Lengua y "
               "literatura%' AND TITULO LIKE '%cuento%' order by Titulo asc"_s
            << QList<qint64>{1};
    }
    void eachCombinationRunsItsBuilder()
    {
        QFETCH(QString, titulo);
        QFETCH(QString, descriptor);
        QFETCH(QString, nivel);
        QFETCH(QString, sql);
        QFETCH(QList<qint64>, ids);
        open();
        search(titulo, descriptor, nivel);
        // Exactly one statement per search: the builder for this combination and no other.
        QCOMPARE(m_statements, QStringList{sql});
        QCOMPARE(gridIds(), ids);
        // The count label is built from the number of cards found.
        QCOMPARE(window().lblTotalFichas.Caption(),
                 QString::number(ids.size()) + u" Fichas encontradas."_s);
        QCOMPARE(headers(), kHeaders);
    }

    void buildersRunWithoutTheWindow()
    {
        // The folder is made directly, without opening the window, to show the builders need only
        // a connection.
        m_folder = std::make_unique<testing::AppFolder>(catalogue());
        db::Connection conexion;
        conexion.ConnectionString = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s
            + m_folder->file(u"fichas.mdb"_s)
            + u";Persist Security Info=False;Jet OLEDB:Database Password = "_s;
        conexion.Open();
        // The builder takes the level before the descriptor; it returns cards 1 and 5, ordered so
        // Cuentos comes first.
        auto rs = frm_Tarvelo::FNC_ConsultaFichas_Descriptores_NivelEducativo(conexion, kNivel,
                                                                              kDescriptor);
        // Calling the builder must not load the window as a side effect.
        QVERIFY(!window().isLoaded());
        // The builder leaves the connection set to client-side cursors, which the test pins.
        QCOMPARE(conexion.CursorLocation, db::adUseClient);
        QCOMPARE(rs->RecordCount(), 2);
        // Four fields, the Id, title, level and descriptors named in the SELECT.
        QCOMPARE(rs->FieldCount(), 4);
        QCOMPARE(rs->Fields(1).Value().toString(), u"Cuentos de animales"_s);
        QCOMPARE(rs->Fields(2).Value().toString(), u"Infantil, Primaria"_s);
    }

    void theWindowOpensEmpty()
    {
        open();
        frm_Tarvelo &w = window();
        // The caption is pinned exactly as shown to the user.
        QCOMPARE(w.Caption(), u"Orlaneva. - Gestor Documental."_s);
        // The grid starts disabled and holds one blank row until a search fills it.
        QVERIFY(!w.gridFichas.Enabled());
        QVERIFY(blankRowOnly());
        QCOMPARE(headers(), kHeaders);
        // Column widths are pinned; the Id column is the narrow one.
        QCOMPARE(w.gridFichas.ColWidth(0), 1);
        QCOMPARE(w.gridFichas.ColWidth(1), 7600);
        QCOMPARE(w.gridFichas.ColWidth(2), 5000);
        QCOMPARE(w.gridFichas.ColWidth(3), 5000);
        QCOMPARE(w.lblTotalFichas.Caption(), QString());
        QCOMPARE(w.cboDescriptores.Text(), QString());
        QCOMPARE(w.cboNivelesEducativos.Text(), QString());
        QCOMPARE(w.txtTitulo.Text(), QString());
        // The grid is first in tab order but disabled: the descriptor box takes the focus.
        QVERIFY(w.cboDescriptores.widget()->hasFocus());
        // The focused descriptor box shows its focus background colour.
        QCOMPARE(w.cboDescriptores.combo()->lineEdit()->palette().color(QPalette::Base),
                 QColor(0xB9, 0xDC, 0xFF));
    }

    // The two lists must hold these items in this order, independent of which cards are in the
    // catalogue.
    void theListsHoldTheirItemsInOrder()
    {
        open();
        QStringList descriptores, niveles;
        for (int i = 0; i < window().cboDescriptores.ListCount(); ++i)
            descriptores << window().cboDescriptores.List(i);
        for (int i = 0; i < window().cboNivelesEducativos.ListCount(); ++i)
            niveles << window().cboNivelesEducativos.List(i);
        QCOMPARE(descriptores,
                 (QStringList{u"Ciencias naturales y sociales"_s,
                              u"Educación artística y musical"_s, u"Educación y ciudadanía/ética"_s,
                              u"Lengua y literatura"_s, u"Medidas acogida inmigrantes"_s,
                              u"Relación Familia-Escuela"_s, u"Revisión investigaciones"_s}));
        QCOMPARE(niveles,
                 (QStringList{u"Formación profesorado."_s, u"Infantil"_s, u"Primaria"_s,
                              u"Secundaria"_s}));
    }

    void oneCardFoundIsCountedAsSuch()
    {
        // The count label keeps the plural wording even for one card.
        open();
        search(u"Poemas"_s, QString(), QString());
        QCOMPARE(window().lblTotalFichas.Caption(), u"1 Fichas encontradas."_s);
        // Two rows: the header and the single card.
        QCOMPARE(window().gridFichas.Rows(), 2);
        QCOMPARE(window().gridFichas.TextMatrix(1, 1), u"Poemas para leer"_s);
    }

    void nullFieldsShowAsEmptyCells()
    {
        // Card 7 has NULL level and descriptors.
        open();
        search(u"Mapa"_s, QString(), QString());
        const tk::FlexGrid &grid = window().gridFichas;
        QCOMPARE(grid.TextMatrix(1, 0), u"7"_s);
        QCOMPARE(grid.TextMatrix(1, 2), QString());
        QCOMPARE(grid.TextMatrix(1, 3), QString());
        // After the search the grid is visible and the mouse pointer is back to the default.
        QVERIFY(grid.Visible());
        QCOMPARE(tk::Screen::MousePointer(), int(tk::Screen::vbDefault));
    }

    // The current row is the one Enter opens: after a search, the first card found, in view;
    // once the grid is emptied, none, and no cell is highlighted.
    void theFirstCardFoundIsCurrentAndInView()
    {
        // Titles are zero-padded to three digits so sorting by title keeps them in Id order: Ficha
        // 001 first, Ficha 080 last.
        std::vector<Card> cards;
        for (int i = 1; i <= 80; ++i)
            cards.push_back(
                {i, u"Ficha %1"_s.arg(i, 3, 10, QLatin1Char('0')), kNivel, kDescriptor, {}, {}});
        open(cards);
        search(QString(), QString(), QString());
        tk::FlexGrid &grid = window().gridFichas;
        // 80 cards plus the header row.
        QCOMPARE(grid.Rows(), 81);
        QCOMPARE(grid.Row(), 1);
        QCOMPARE(grid.Col(), 1);
        QTableView *view = grid.view();
        QCOMPARE(view->currentIndex(), view->model()->index(0, 1));
        QVERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
        // Return on the current row opens card 1, the first found.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(Module1::iIdFicha, 1);

        // The search window is shown again before its buttons are used.
        window().Show();
        window().cmdNuevaBusqueda.button()->click();
        QVERIFY(!view->currentIndex().isValid());
        QVERIFY(!view->selectionModel()->hasSelection());
        // A search that finds nothing after one that found cards leaves the grid enabled.
        search(u"Ficha 001"_s, QString(), QString());
        search(u"no existe"_s, QString(), QString());
        QVERIFY(grid.Enabled());
        QVERIFY(!view->currentIndex().isValid());
        QVERIFY(!view->selectionModel()->hasSelection());
        // Enter there opens nothing.
        Module1::iIdFicha = 99;
        grid.SetFocus();
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(Module1::iIdFicha, 99);
    }

    // Two starting states, to show the empty result leaves the grid's enabled state as it was
    // rather than setting it either way.
    void aSearchThatFindsNothingKeepsTheGridsEnabledState_data()
    {
        QTest::addColumn<bool>("foundBefore");
        QTest::newRow("after a search that found cards") << true;
        QTest::newRow("right after opening") << false;
    }
    void aSearchThatFindsNothingKeepsTheGridsEnabledState()
    {
        QFETCH(bool, foundBefore);
        open();
        if (foundBefore) {
            search(QString(), QString(), QString());
            QVERIFY(window().gridFichas.Enabled());
            // Nine rows: all eight cards plus the header.
            QCOMPARE(window().gridFichas.Rows(), 9);
        }
        search(u"no existe"_s, kDescriptor, QString());
        QCOMPARE(window().lblTotalFichas.Caption(),
                 u"NO se han encontrado Fichas con esos criteios."_s);
        // Enabled only if a previous search had enabled it.
        QCOMPARE(window().gridFichas.Enabled(), foundBefore);
        QVERIFY(blankRowOnly());
        QCOMPARE(headers(), kHeaders);
        // The criteria stay for the user to refine.
        QCOMPARE(window().txtTitulo.Text(), u"no existe"_s);
        QCOMPARE(window().cboDescriptores.Text(), kDescriptor);
    }

    void aNewSearchEmptiesEverything()
    {
        open();
        // All three criteria set, so the reset has something to clear in each control.
        search(u"cuento"_s, kDescriptor, kNivel);
        window().cmdNuevaBusqueda.button()->click();
        QVERIFY(!window().gridFichas.Enabled());
        QVERIFY(blankRowOnly());
        QCOMPARE(headers(), kHeaders);
        QCOMPARE(window().lblTotalFichas.Caption(), QString());
        QCOMPARE(window().txtTitulo.Text(), QString());
        QCOMPARE(window().cboDescriptores.Text(), QString());
        QCOMPARE(window().cboNivelesEducativos.Text(), QString());
    }

    void reopeningTheWindowStartsAfreshOnANewConnection()
    {
        open();
        search(QString(), QString(), QString());
        // The return button unloads the window, so the next Show() loads it afresh.
        window().cmdVolver.button()->click();
        QVERIFY(!window().isLoaded());
        // A different catalogue now: only a fresh connection sees it.
        m_folder->writeCatalogue({{9, u"Única"_s, u"Primaria"_s, kDescriptor, {}, {}}});
        window().Show();
        QVERIFY(!window().gridFichas.Enabled());
        QVERIFY(blankRowOnly());
        search(QString(), QString(), QString());
        QCOMPARE(gridIds(), QList<qint64>{9});
    }

    // Leading and trailing blanks are removed; blanks inside the title are kept as typed.
    void theTitleIsTrimmedOfBlanksOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("blanks around")
            << u"  cuento   "_s << u"'%cuento%'"_s << QList<qint64>{1, 2, 4};
        QTest::newRow("blanks only: every card with a title")
            << u"   "_s << u"'%%'"_s << QList<qint64>{3, 1, 2, 5, 7, 8, 4};
        QTest::newRow("blanks between words stay")
            << u" El  cuento"_s << u"'%El  cuento%'"_s << QList<qint64>{};
    }
    void theTitleIsTrimmedOfBlanksOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pattern);
        QFETCH(QList<qint64>, ids);
        open();
        search(typed, QString(), QString());
        // One statement only: the title alone selects its own builder.
        QCOMPARE(m_statements.size(), 1);
        QCOMPARE(m_statements.front(),
                 kSelect + u"where Titulo LIKE "_s + pattern + u" order by Titulo asc"_s);
        if (ids.isEmpty())
            QVERIFY(blankRowOnly());
        else
            QCOMPARE(gridIds(), ids);
    }

    void typedCharactersNeverReachTheLists()
    {
        open();
        frm_Tarvelo &w = window();
        // The level box starts with a chosen item, so each box is tested both empty and holding a
        // value.
        choose(w.cboNivelesEducativos, kNivel);
        for (tk::ComboBox *combo : {&w.cboDescriptores, &w.cboNivelesEducativos}) {
            const QString before = combo->Text();
            combo->SetFocus();
            // Letters, Backspace and Return all leave the chosen text as it was.
            QTest::keyClicks(combo->widget(), u"ab"_s);
            QTest::keyClick(combo->widget(), Qt::Key_Backspace);
            QTest::keyClick(combo->widget(), Qt::Key_Return);
            // Escape is the window's: it closes it, as the return button does.
            QCOMPARE(combo->Text(), before);
        }
        // The arrow keys still choose an item.
        w.cboDescriptores.SetFocus();
        // Down moves to an item, so the box is no longer empty.
        QTest::keyClick(w.cboDescriptores.widget(), Qt::Key_Down);
        QVERIFY(w.cboDescriptores.Text() != QString());
        // No key here ran a search, Return included.
        QVERIFY(m_statements.isEmpty());
    }

    // The lists are lists for the mouse and for assistive tools too: a click on the shown item
    // opens the list, and a screen reader is told of a list holding the chosen item, not of a
    // field to type in.
    void theListsAreListsToTheMouseAndToAssistiveTools()
    {
        open();
        frm_Tarvelo &w = window();
        for (tk::ComboBox *combo : {&w.cboDescriptores, &w.cboNivelesEducativos}) {
            // Each box must report itself as a combo box that is not editable.
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo->widget());
            QVERIFY(iface);
            QCOMPARE(iface->role(), QAccessible::ComboBox);
            QVERIFY(!iface->state().editable);
            // Orca says "editable combo box" of a box with a child that takes typing.
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface *child = iface->child(i);
                QVERIFY2(!child || !child->state().editable,
                         qPrintable(combo->Name() + u" child "_s + QString::number(i)));
            }
            // The second item is chosen so the reported value can be checked against a non-empty
            // text.
            choose(*combo, combo->List(1));
            QCOMPARE(iface->text(QAccessible::Value), combo->List(1));

            QLineEdit *field = combo->combo()->lineEdit();
            // The box has a line edit but it is read-only, so a click on it opens the list instead
            // of placing a cursor.
            QVERIFY(field->isReadOnly());
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, field->height() / 2));
            QTRY_VERIFY(combo->combo()->view()->isVisible());
            QVERIFY(iface->state().expanded);
            combo->combo()->hidePopup();
            // Closing the popup keeps the chosen item.
            QCOMPARE(combo->Text(), combo->List(1));
        }
    }

    void theTitleRefusesTheApostropheWithABeep()
    {
        open();
        frm_Tarvelo &w = window();
        w.txtTitulo.SetFocus();
        // The beep counter is read before typing so only beeps from this input are counted.
        const int beeps = tk::beepCountForTesting();
        QTest::keyClicks(w.txtTitulo.widget(), u"l'agua"_s);
        // The apostrophe is dropped and the rest of the typed text is kept.
        QCOMPARE(w.txtTitulo.Text(), u"lagua"_s);
        // Exactly one beep, for the one refused key.
        QCOMPARE(tk::beepCountForTesting(), beeps + 1);
    }

    void enterInTheTitleSearches()
    {
        open();
        window().txtTitulo.SetFocus();
        QTest::keyClicks(window().txtTitulo.widget(), u"cuento"_s);
        QTest::keyClick(window().txtTitulo.widget(), Qt::Key_Return);
        // Return in the title box runs one search and keeps the typed title.
        QCOMPARE(m_statements.size(), 1);
        QCOMPARE(gridIds(), (QList<qint64>{1, 2, 4}));
        QCOMPARE(window().txtTitulo.Text(), u"cuento"_s);
    }

    void focusColoursAndSelection()
    {
        open();
        frm_Tarvelo &w = window();
        w.txtTitulo.setText(u"agua"_s);
        // Focus selects the whole title and gives the box the focus background; the descriptor
        // box, without focus, shows the system window colour.
        w.txtTitulo.SetFocus();
        QCOMPARE(w.txtTitulo.edit()->palette().color(QPalette::Base), QColor(0xB9, 0xDC, 0xFF));
        QCOMPARE(w.txtTitulo.edit()->selectedText(), u"agua"_s);
        QCOMPARE(w.cboDescriptores.combo()->lineEdit()->palette().color(QPalette::Base),
                 tk::SystemColor::WindowBackground());
        search(QString(), QString(), QString());
        w.gridFichas.SetFocus();
        // The grid's selection colour differs depending on whether the grid has the focus.
        QCOMPARE(w.gridFichas.BackColorSel(), QColor(0xFF, 0xE0, 0xC0));
        QCOMPARE(w.txtTitulo.edit()->palette().color(QPalette::Base),
                 tk::SystemColor::WindowBackground());
        w.txtTitulo.SetFocus();
        QCOMPARE(w.gridFichas.BackColorSel(), QColor(0xFE, 0xE1, 0xBA));
    }

    void aDoubleClickHandsTheCardOver()
    {
        open();
        search(QString(), QString(), QString());
        // In the full sorted list, row 3 is card 1.
        doubleClickRow(3); // "Cuentos de animales"
        QCOMPARE(Module1::iIdFicha, 1);
        QVERIFY(frm_Ficha::hasDefault() && frm_Ficha::Default().isVisible());
        // Another row while the card window is open: the new card, the same window.
        window().Show();
        // Row 8 is the last in title order, card 4.
        doubleClickRow(8);
        QCOMPARE(Module1::iIdFicha, 4);
        // The card window is reused: it appears once in the open forms.
        QCOMPARE(std::count(tk::Forms().begin(), tk::Forms().end(), &frm_Ficha::Default()), 1);
    }

    void aDoubleClickOnTheHeaderOpensNothing_data()
    {
        QTest::addColumn<int>("col");
        QTest::newRow("TITULO") << 1;
        QTest::newRow("NIVEL EDUCATIVO") << 2;
        QTest::newRow("DESCRIPTORES") << 3;
    }
    void aDoubleClickOnTheHeaderOpensNothing()
    {
        QFETCH(int, col);
        open();
        search(QString(), QString(), QString());
        tk::FlexGrid &grid = window().gridFichas;
        // A row is current, but the user double-clicks the header, not that row.
        QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, cellCentre(grid, 3, 1));
        QCOMPARE(grid.Row(), 3);
        Module1::iIdFicha = 99;
        QHeaderView *header = grid.header();
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                           QPoint(header->sectionPosition(col) + 5, header->height() / 2));
        QCOMPARE(Module1::iIdFicha, 99);
        QVERIFY(!frm_Ficha::hasDefault() || !frm_Ficha::Default().isLoaded());
        // The rows still open their cards.
        doubleClickRow(3);
        QCOMPARE(Module1::iIdFicha, 1);
    }

    void enterOnARowOpensItsCard()
    {
        open();
        search(u"cuento"_s, QString(), QString());
        tk::FlexGrid &grid = window().gridFichas;
        // The title search lists cards 1, 2 and 4; row 2 is card 2.
        QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 1));
        QTest::keyClick(grid.view(), Qt::Key_Return);
        QCOMPARE(Module1::iIdFicha, 2);
        QVERIFY(frm_Ficha::hasDefault() && frm_Ficha::Default().isVisible());
    }

    // A row is handed over by its Id: the blank row left by a search that found nothing names
    // no card; a cell that is no whole number as the lookup writes it gets a message, never an
    // empty card window or nothing at all; any whole number is handed over, and the card
    // window says when the catalogue has no card by it.
    void aRowWithoutACardNumberOpensNothing_data()
    {
        QTest::addColumn<QString>("idCell");
        // A message box is expected only where the cell text is not a plain whole number; a number
        // beyond 32 bits is handed over and the card window reports no such card.
        QTest::addColumn<qint64>("handed"); // iIdFicha afterwards; it was 5
        QTest::addColumn<QString>("message"); // in the one message box; empty: none
        QTest::newRow("blank row left by a search that found nothing")
            << QString() << qint64(5) << QString();
        QTest::newRow("not a number") << u"abc"_s << qint64(5) << u"«abc»"_s;
        QTest::newRow("leading zero") << u"010"_s << qint64(5) << u"«010»"_s;
        QTest::newRow("decimals") << u"2.5"_s << qint64(5) << u"«2.5»"_s;
        QTest::newRow("blank around it") << u" 7"_s << qint64(5) << u"« 7»"_s;
        QTest::newRow("past 64 bits")
            << u"99999999999999999999"_s << qint64(5) << u"«99999999999999999999»"_s;
        QTest::newRow("beyond 32 bits, no such card")
            << u"99999999999"_s << qint64(99999999999) << u"el número 99999999999"_s;
    }
    void aRowWithoutACardNumberOpensNothing()
    {
        QFETCH(QString, idCell);
        QFETCH(qint64, handed);
        QFETCH(QString, message);
        open();
        search(QString(), QString(), QString());
        // Two searches, so the grid is enabled and holds one blank row whose cells the test can
        // write.
        search(u"no existe"_s, QString(), QString());
        QVERIFY(window().gridFichas.Enabled());
        // The test writes the Id cell directly to reach texts no search would produce.
        window().gridFichas.setTextMatrix(1, 0, idCell);
        if (!idCell.isEmpty())
            window().gridFichas.setTextMatrix(1, 1, u"Una ficha"_s);
        Module1::iIdFicha = 5;
        doubleClickRow(1);
        QCOMPARE(Module1::iIdFicha, handed);
        QVERIFY(!frm_Ficha::hasDefault() || !frm_Ficha::Default().isLoaded());
        // None or exactly one message; the expected one is cleared so cleanup() does not fail on
        // it.
        QCOMPARE(m_boxes->boxes.size(), size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty()) {
            QVERIFY2(m_boxes->boxes.front().prompt.contains(message),
                     qPrintable(m_boxes->boxes.front().prompt));
            m_boxes->boxes.clear();
        }
        // cleanup() checks that no other message was shown and the program did not end.
    }

    void cardsBeyond16BitsOpenTheRightCard_data()
    {
        QTest::addColumn<qint64>("id");
        // Ids past 16 and 32 bits, a negative one and the largest 64-bit value, each stored as the
        // only card.
        QTest::newRow("past 16 bits") << qint64(70000);
        QTest::newRow("past 32 bits") << (qint64(1) << 40);
        QTest::newRow("negative, past 32 bits") << -(qint64(1) << 40);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
    }
    void cardsBeyond16BitsOpenTheRightCard()
    {
        QFETCH(qint64, id);
        open({{id, u"Ficha grande"_s, u"Primaria"_s, kDescriptor, {}, {}}});
        search(QString(), QString(), QString());
        doubleClickRow(1);
        QCOMPARE(Module1::iIdFicha, id);
        QVERIFY(frm_Ficha::hasDefault() && frm_Ficha::Default().isVisible());
        // The card window's caption shows the title, which proves it loaded the chosen card and
        // not another.
        QVERIFY2(frm_Ficha::Default().Caption().contains(u"Ficha grande"_s),
                 qPrintable(frm_Ficha::Default().Caption()));
    }

    // Cards that share an Id: the one double-clicked opens, and another one chosen while the
    // window is open replaces it.
    void cardsSharingAnIdOpenTheOneChosen()
    {
        open();
        // All three rows share Id 9 and differ only by title, so only the title in the caption
        // tells which opened.
        const QString insert = u"INSERT INTO Ficha VALUES (9, '%1', 'A', 'https://example.org/%1', "
                               "'Primaria', 'Lengua y literatura', 'E', 2004, 'I', 'F', 'R', "
                               "NULL)"_s;
        // The catalogue file is rewritten with only these three rows after the window opened.
        fixture::writeDatabase(
            m_folder->file(u"fichas.mdb"_s),
            {u"CREATE TABLE Ficha (Id INTEGER, TITULO TEXT, AUTOR TEXT, ENLACE TEXT, "
             "NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT, EDITORIAL TEXT, ANIO INTEGER, "
             "IDIOMA TEXT, FORMATO TEXT, RESUMEN TEXT, IMAGEN TEXT)"_s,
             insert.arg(u"Alfa"_s), insert.arg(u"Beta"_s), insert.arg(u"Gamma"_s)});
        search(QString(), QString(), QString());
        // Rows 2, 3 and 1 in turn, so each card opened differs from the one the window already
        // shows.
        for (const int row : {2, 3, 1}) {
            doubleClickRow(row);
            const QString title = window().gridFichas.TextMatrix(row, 1);
            QCOMPARE(Module1::iIdFicha, 9);
            QVERIFY(frm_Ficha::Default().isVisible());
            QVERIFY2(frm_Ficha::Default().Caption().contains(u": "_s + title + u" /"_s),
                     qPrintable(frm_Ficha::Default().Caption()));
            // The search window is brought back before the next double-click.
            window().Show();
        }
    }

    // A writer holds the catalogue for a while: the card opens once it lets go, the hourglass
    // shown meanwhile; one that outlasts the wait costs the card, never the search.
    void aLockedCatalogueEndsTheActionNotTheProgram_data()
    {
        // One hold ends within the wait the application allows and one outlasts it, as the row
        // names say.
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("opens");
        QTest::newRow("let go after a moment") << 1500 << true;
        QTest::newRow("held past the wait") << 9000 << false;
    }
    void aLockedCatalogueEndsTheActionNotTheProgram()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, opens);
        open();
        search(u"cuento"_s, QString(), QString());
        const QString count = window().lblTotalFichas.Caption();
        // Three cards, so the grid must still hold four rows afterwards.
        QCOMPARE(count, u"3 Fichas encontradas."_s);

        // Another process: a process's own locks never stop it.
        QProcess writer;
        // A second process opens the catalogue file with sqlite3, takes an exclusive lock and
        // holds it for the given seconds; 1500 ms becomes 1.5.
        writer.start(u"python3"_s,
                     {u"-c"_s,
                      u"import sqlite3, sys, time\n"
                      "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                      "c.execute('BEGIN EXCLUSIVE')\n"
                      "print('locked', flush=True)\n"
                      "time.sleep(float(sys.argv[2]))\n"_s,
                      m_folder->file(u"fichas.mdb"_s), QString::number(heldMs / 1000.0)});
        // The script prints "locked" only after taking the lock, so the double-click below cannot
        // run before the lock is held.
        QVERIFY(writer.waitForReadyRead(10000));
        std::atomic<bool> waiting = true;
        std::atomic<int> pointer = tk::Screen::vbDefault;
        // A background thread samples the mouse pointer every 20 ms and keeps the largest value
        // seen, so an hourglass shown during the blocking double-click is caught.
        std::thread watcher([&] {
            while (waiting) {
                pointer = std::max(pointer.load(), tk::Screen::MousePointer());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // Row 2 of the title search is card 2; this call blocks while the application waits on the
        // lock.
        doubleClickRow(2);
        waiting = false;
        watcher.join();
        // The writer is waited for, so the retry below finds the lock released.
        QVERIFY(writer.waitForFinished(20000));

        // The hourglass appeared during the wait and is gone afterwards.
        QCOMPARE(pointer.load(), int(tk::Screen::vbHourglass));
        QCOMPARE(tk::Screen::MousePointer(), int(tk::Screen::vbDefault));
        QCOMPARE(frm_Ficha::hasDefault() && frm_Ficha::Default().isVisible(), opens);
        if (!opens) {
            // When the lock outlasts the wait, one message naming the locked database replaces the
            // card.
            QCOMPARE(m_boxes->boxes.size(), size_t(1));
            QVERIFY2(m_boxes->boxes.front().prompt.contains(u"database is locked"_s),
                     qPrintable(m_boxes->boxes.front().prompt));
            m_boxes->boxes.clear();
        }
        // The user is where they were, the search and its cards kept.
        QVERIFY(window().isVisible());
        QCOMPARE(window().lblTotalFichas.Caption(), count);
        QCOMPARE(window().gridFichas.Rows(), 4);
        QCOMPARE(window().txtTitulo.Text(), u"cuento"_s);
        // And the next try, the writer gone, opens the card.
        doubleClickRow(2);
        QVERIFY(frm_Ficha::hasDefault() && frm_Ficha::Default().isVisible());
    }

    void moreResultsThanA16BitCounterHolds()
    {
        std::vector<Card> cards;
        // 33000 cards exceed 32767, the largest signed 16-bit value.
        const int n = 33000;
        for (int i = 1; i <= n; ++i)
            cards.push_back(
                {i, u"Ficha %1"_s.arg(i, 5, 10, QLatin1Char('0')), kNivel, kDescriptor, {}, {}});
        open(cards);
        search(QString(), QString(), QString());
        const tk::FlexGrid &grid = window().gridFichas;
        QCOMPARE(window().lblTotalFichas.Caption(), u"33000 Fichas encontradas."_s);
        QCOMPARE(grid.Rows(), n + 1);
        // The last row holds the last card, so no row count wrapped.
        QCOMPARE(grid.TextMatrix(n, 0), QString::number(n));
        // Row 32767 is the last one a signed 16-bit row number can reach.
        QCOMPARE(grid.TextMatrix(32767, 1), u"Ficha 32767"_s);
        // The view's model holds every card, without the header row.
        QCOMPARE(grid.view()->model()->rowCount(), n);
    }

    void anApostropheInTheTitleIsSearchedFor()
    {
        // Two cards that differ only around the apostrophe, so the match shows the apostrophe was
        // searched for.
        open({{1, u"L'aventura del agua"_s, kNivel, kDescriptor, {}, {}},
              {2, u"La ventura"_s, kNivel, kDescriptor, {}, {}}});
        // Pasted: the key filter never sees it.
        window().txtTitulo.edit()->insert(u"L'aventura"_s);
        search(window().txtTitulo.Text(), kDescriptor, kNivel);
        // The apostrophe reaches the SQL doubled, so the pattern stays one quoted string.
        QCOMPARE(m_statements.front(),
                 kSelect
                     + u"where NIVEL_EDUCATIVO LIKE '%Primaria%' AND DESCRIPTORES LIKE "
                       "'%Lengua y literatura%' AND TITULO LIKE '%L''aventura%' order by "
                       "Titulo asc"_s);
        // Only the card whose title holds the apostrophe is found.
        QCOMPARE(gridIds(), QList<qint64>{1});
    }

    void tooltipsShowTheCellUnderThePointer()
    {
        open();
        search(QString(), QString(), QString());
        tk::FlexGrid &grid = window().gridFichas;
        // Over the TITULO header section the tooltip is the header text.
        moveMouse(grid.header()->viewport(), QPoint(grid.header()->sectionPosition(1) + 5, 5));
        QCOMPARE(grid.ToolTipText(), u"TITULO"_s);
        moveMouse(grid.view()->viewport(), cellCentre(grid, 2, 2));
        // Row 2 of the full list is card 3, whose level is Secundaria.
        QCOMPARE(grid.ToolTipText(), u"Secundaria"_s);
        moveMouse(grid.view()->viewport(), cellCentre(grid, 1, 1)); // the card without a title
        // Row 1 is card 6, whose title is NULL, so its tooltip is empty.
        QCOMPARE(grid.ToolTipText(), QString());
    }
};

// Creates the application object the windows need and runs every private slot as a test.
QTEST_MAIN(TestTarvelo)
#include "tst_tarvelo.moc"
