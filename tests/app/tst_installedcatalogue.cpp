/*
 * Runs the program's windows against a catalogue that sits in a data folder rather than beside the
 * executable. Recorders catch message boxes, program ends and shell requests, so the test can
 * inspect them instead of letting them reach the desktop. The first test follows one card from the
 * main window through the search, card and guide windows, and checks that each shows its picture
 * and that each link points into the folder where the catalogue was found. The second test checks
 * the start-up message for a missing catalogue and for an empty one. cleanup drops the windows and
 * resets the app path and data folders so the next test starts from scratch.
 */
#include "app/frm_Principal.h"
#include "card/frm_Ficha.h"
#include "guide/frm_Orlaneva.h"
#include "search/frm_Tarvelo.h"
#include "toolkit/Services.h"
#include "toolkit/desktop/CatalogueFolder.h"
#include "toolkit/desktop/Desktop.h"

#include "TestSupport.h"

#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// True only when the form has a control named pic_Imagen that is a PictureBox, is visible and
// holds a picture; a missing control or one of another type gives false, because the dynamic_cast
// yields null.
bool showsPicture(tk::Form &form)
{
    auto *image = dynamic_cast<tk::PictureBox *>(form.Controls().find(u"pic_Imagen"_s));
    return image && image->Visible() && image->hasPicture();
}

// Records what would reach the desktop, as the windows composed it.
class ShellRecorder
{
public:
    ShellRecorder()
    {
        // Every request's file is appended and SE_OK is returned, so the window under test sees a
        // success. The handler captures this, so the recorder must outlive every click that could
        // shell out, and the destructor clears the handler so no later call reaches a destroyed
        // object.
        tk::setShellExecuteHandler([this](const tk::ShellExecuteRequest &request) {
            files << request.file;
            return int(tk::SE_OK);
        });
    }
    ~ShellRecorder() { tk::setShellExecuteHandler(nullptr); }
    QStringList files;
};

} // namespace

// An installed program: nothing beside the executable, the catalogue in a data folder.
class TestInstalledCatalogue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;
    QTemporaryDir m_userData;

private slots:
    void cleanup()
    {
        // Unloading the main window ends the program: recorded here, or the test run would
        // end with it.
        testing::EndRecorder ends;
        // The main window is dropped last, after the three windows it can open.
        tk::dispatch([] {
            frm_Ficha::dropDefault();
            frm_Tarvelo::dropDefault();
            frm_Orlaneva::dropDefault();
            frm_Principal::dropDefault();
        });
        // Lets events queued by the unloading run while the end recorder above still exists.
        testing::flushEvents();
        // An empty path and nullopt put the app back on its own folders for the next test.
        tk::App::setPathForTesting(QString());
        tk::App::setDataFoldersForTesting(std::nullopt);
    }

    void everyWindowReadsTheFolderWhereTheCatalogueWasFound()
    {
        // One card, id 7, whose picture file is 7.png; the 200×200 picture written below gives
        // both the main and the card window something to show.
        testing::AppFolder catalogue(
            {{7, u"Cuentos del mundo"_s, u"Primaria"_s, u"Lengua y literatura"_s,
              u"https://example.org"_s, u"7.png"_s}});
        catalogue.writeDocuments();
        catalogue.writePicture(u"Fichas/7.png"_s, {200, 200});
        // The program folder is an empty temporary directory, and the catalogue lives only in the
        // second data folder, so every window has to read from the folder the search settled on.
        tk::App::setPathForTesting(m_program.path());
        tk::App::setDataFoldersForTesting(QStringList{m_userData.path(), catalogue.path()});
        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ends;
        ShellRecorder shell;

        frm_Principal &main = frm_Principal::Default();
        tk::dispatch([&] { main.Show(); });
        QVERIFY(showsPicture(main));
        main.cmdBusqueda.button()->click();
        frm_Tarvelo &search = frm_Tarvelo::Default();
        search.cmdBuscar.button()->click();
        // One card in the catalogue gives a count of one.
        QCOMPARE(search.lblTotalFichas.Caption(), u"1 Fichas encontradas."_s);
        search.gridFichas.setRow(1);
        tk::dispatch(search.gridFichas.DblClick);
        QVERIFY(frm_Ficha::hasDefault() && frm_Ficha::Default().isVisible());
        QVERIFY(showsPicture(frm_Ficha::Default()));
        frm_Ficha::Default().cmdVinculo.button()->click();
        main.cmdGuia.button()->click();
        QVERIFY(showsPicture(frm_Orlaneva::Default()));
        frm_Orlaneva::Default().cmdVinculo.button()->click();

        QVERIFY(boxes.boxes.empty());
        QVERIFY(ends.codes.empty());
        // The card's link reaches the shell unchanged, and the guide's PDF path is built from the
        // catalogue folder with backslashes, not from the program or user data folder.
        QCOMPARE(shell.files,
                 (QStringList{u"https://example.org"_s,
                              catalogue.path() + u"\\Documentos\\Orlaneva.pdf"_s}));
    }

    // found: whether the data folder holds an (empty) fichas.mdb; the message names the
    // folders looked in only when none holds one.
    void theStartUpMessageSaysWhereItLooked_data()
    {
        // Each row is run once by QtTest with the matching value of found.
        QTest::addColumn<bool>("found");
        QTest::newRow("none anywhere") << false;
        QTest::newRow("an empty one in a data folder") << true;
    }
    void theStartUpMessageSaysWhereItLooked()
    {
        QFETCH(bool, found);
        QTemporaryDir system;
        if (found) {
            // Opening for writing creates a zero-byte fichas.mdb, which still counts as found.
            QFile mdb(system.filePath(u"fichas.mdb"_s));
            QVERIFY(mdb.open(QIODevice::WriteOnly));
        }
        tk::App::setPathForTesting(m_program.path());
        tk::App::setDataFoldersForTesting(QStringList{m_userData.path(), system.path()});
        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ends;

        // runOrEnd lets the end request be recorded instead of leaving the test, so both cases can
        // be checked afterwards.
        tk::runOrEnd([] { frm_Principal::Default().Show(); });

        // In both cases the program shows exactly one message and then ends with code 1.
        QCOMPARE(ends.codes, std::vector<int>({1}));
        QCOMPARE(boxes.boxes.size(), size_t(1));
        const QString prompt = boxes.boxes[0].prompt;
        if (found) {
            QVERIFY2(prompt.contains(system.filePath(u"fichas.mdb"_s)), qPrintable(prompt));
            QVERIFY2(!prompt.contains(u"Se ha buscado"_s), qPrintable(prompt));
        } else {
            QVERIFY2(prompt.contains(u"No se pudo encontrar el archivo"_s), qPrintable(prompt));
            // The folders are listed one per line in search order: program folder, user data, then
            // the second data folder.
            const QString list = u"Se ha buscado fichas.mdb en estas carpetas:\n%1\n%2\n%3\n"_s.arg(
                m_program.path(), m_userData.path(), system.path());
            QVERIFY2(prompt.contains(list), qPrintable(prompt));
            // The advice names the user data folder, the first entry of the data folder list.
            QVERIFY2(prompt.contains(u"copie fichas.mdb y las carpetas Fichas y Documentos en "_s
                                     + m_userData.path()),
                     qPrintable(prompt));
        }
    }
};

QTEST_MAIN(TestInstalledCatalogue)
#include "tst_installedcatalogue.moc"
