/*
 * Tests the guide window frm_Orlaneva on its own: its cover picture, its fixed caption, and its
 * link button, which asks the shell to open Documentos\Orlaneva.pdf under the application folder.
 * init writes a folder with no card list and installs the same recorders the card tests use.
 * cleanup unloads the window and flushes events before the recorders are destroyed.
 */
#include "guide/frm_Orlaneva.h"
#include "toolkit/Services.h"

#include "ShellRecorder.h"
#include "TestSupport.h"

#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestOrlaneva : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::AppFolder> m_folder;
    std::unique_ptr<testing::MsgBoxRecorder> m_boxes;
    std::unique_ptr<testing::EndRecorder> m_ends;
    std::unique_ptr<testing::ShellRecorder> m_shell;

private slots:
    void init()
    {
        m_folder = std::make_unique<testing::AppFolder>();
        m_folder->writeDocuments();
        m_boxes = std::make_unique<testing::MsgBoxRecorder>();
        m_ends = std::make_unique<testing::EndRecorder>();
        m_shell = std::make_unique<testing::ShellRecorder>();
    }

    void cleanup()
    {
        tk::dispatch([] { frm_Orlaneva::Default().Unload(); });
        testing::flushEvents();
        m_shell.reset();
        m_ends.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    // The cover is 1100x900. A click on the link button leaves the caption unchanged.
    void showsTheCoverUnderAFixedTitle()
    {
        frm_Orlaneva &g = frm_Orlaneva::Default();
        tk::dispatch([&] { g.Show(); });
        auto *image = dynamic_cast<tk::PictureBox *>(g.Controls().find(u"pic_Imagen"_s));
        QVERIFY(image);
        QCOMPARE(image->Picture().size(), QSize(1100, 900));
        g.cmdVinculo.button()->click();
        QCOMPARE(g.Caption(), u"Orlaneva. - Guía."_s);
        QCOMPARE(g.window()->windowTitle(), u"Orlaneva. - Guía."_s);
        QVERIFY(m_boxes->boxes.empty());
    }

    // Each click makes its own request. The path is built with backslashes from the folder's path,
    // and the requests carry the same fields as the card window's.
    void everyClickOpensTheGuideDocument()
    {
        frm_Orlaneva &g = frm_Orlaneva::Default();
        tk::dispatch([&] { g.Show(); });
        g.cmdVinculo.button()->click();
        g.cmdVinculo.button()->click();
        const QString pdf = m_folder->path() + u"\\Documentos\\Orlaneva.pdf"_s;
        QCOMPARE(m_shell->files(), (QStringList{pdf, pdf}));
        for (const tk::ShellExecuteRequest &request : m_shell->requests) {
            QCOMPARE(request.owner, g.hWnd());
            QCOMPARE(request.operation, u"Open"_s);
            QCOMPARE(request.parameters, QString());
            QCOMPARE(request.directory, u"0"_s);
            QCOMPARE(request.showCommand, 1);
        }
        QVERIFY(m_boxes->boxes.empty());
    }

    // The catalogue is deleted after the window is shown, so the click's own opening of the
    // catalogue is what fails.
    void everyClickOpensTheCatalogueAgain()
    {
        frm_Orlaneva &g = frm_Orlaneva::Default();
        tk::dispatch([&] { g.Show(); });
        QVERIFY(QFile::remove(m_folder->file(u"fichas.mdb"_s)));
        g.cmdVinculo.button()->click();
        // The catalogue is opened before the document is handed over, so nothing opens; the
        // message ends the click, not the program, and the window stays.
        QCOMPARE(m_shell->requests.size(), size_t(0));
        QCOMPARE(m_boxes->boxes.size(), size_t(1));
        QVERIFY(m_ends->codes.empty());
        QVERIFY(g.isVisible());
        m_boxes->boxes.clear();
    }
};

QTEST_MAIN(TestOrlaneva)
#include "tst_orlaneva.moc"
