/*
 * Tests a form toolkit in which each form class owns one default instance, reached through
 * Default() and discarded by dropDefault(). Show or Load builds the window and its controls and
 * runs the Initialize and Load hooks, and Unload tears the window down through the Form_Unload
 * hook. The instance itself outlives its window. JournalForm records its hooks in a static
 * journal, EventForm counts what reaches the handlers of each kind of control, and OtherForm is
 * empty. After each test, cleanup drops the JournalForm and OtherForm instances and clears the
 * journal, so the next test starts from fresh instances. Other tests cover error reporting,
 * bounded captions and messages, controls added at run time, and placement in twips.
 */
#include "toolkit/Controls.h"
#include "toolkit/FlexGrid.h"
#include "toolkit/Form.h"
#include "toolkit/Services.h"
#include "toolkit/ShownText.h"

#include "TestSupport.h"
#include "common/Error.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

namespace {

// A window whose hooks write what happened into a shared journal.
class JournalForm : public tk::DefaultForm<JournalForm>
{
public:
    // The two numbers are the client size in twips, which ScaleWidth and ScaleHeight report back
    // as 15180 and 10455.
    JournalForm()
        : DefaultForm({QStringLiteral("frm_Journal"), QStringLiteral("Orlaneva. - Diario."), 15180,
                       10455, QString()})
    { }
    // Static so that it survives dropDefault: after a drop and a fresh Default(), it holds two
    // "Initialize" entries.
    static QStringList journal;
    // Copied into Cancel by the next Form_Unload and then reset to 0, so a nonzero value refuses
    // only one unload.
    int cancelNextUnload = 0;
    // Plain state that shows whether Default() returns the same object (the 42 is kept) or a new
    // one (back to 0).
    int member = 0;

    tk::Label lblTitulo;
    tk::ControlArray<tk::PictureBox> Picture{QStringLiteral("Picture")};
    tk::CommandButton cmdVolver;

protected:
    void createControls() override
    {
        lblTitulo.create(*this, QStringLiteral("lblTitulo"));
        lblTitulo.Move(360, 240, 1500, 300);
        // create returns the element, so Move chains onto it; the width of 2895 is what remains
        // after a rejected move.
        Picture.create(*this, 3).Move(12000, 9240, 2895, 975);
        cmdVolver.create(*this, QStringLiteral("cmdVolver"));
        cmdVolver.Move(13845, 240, 975, 855);
        // Runs the same Unload path as the tests, so the Form_Unload hook and its Cancel apply
        // here too.
        cmdVolver.Click = [this] { Unload(); };
    }
    void Form_Initialize() override { journal << QStringLiteral("Initialize"); }
    void Form_Load() override { journal << QStringLiteral("Load"); }
    void Form_Unload(int &Cancel) override
    {
        journal << QStringLiteral("Unload");
        Cancel = cancelNextUnload;
        cancelNextUnload = 0;
    }
};
QStringList JournalForm::journal;

// One control of every kind that raises events, each counting what reaches its handler.
class EventForm : public tk::DefaultForm<EventForm>
{
public:
    EventForm()
        : DefaultForm({QStringLiteral("frm_Events"), QStringLiteral("Orlaneva. - Eventos."), 15180,
                       10455, QString()})
    { }
    // Every handler adds to this one count; tests set it to 0 before raising the event they check.
    int events = 0;

    tk::CommandButton cmdBoton;
    tk::PictureBox picCaja;
    tk::TextBox txtTexto;
    tk::ComboBox cboLista;
    tk::HScrollBar hsbBarra;
    tk::FlexGrid grdRejilla;

protected:
    void createControls() override
    {
        cmdBoton.create(*this, QStringLiteral("cmdBoton"));
        picCaja.create(*this, QStringLiteral("picCaja"));
        picCaja.Move(0, 1000, 1500, 1500);
        txtTexto.create(*this, QStringLiteral("txtTexto"));
        cboLista.create(*this, QStringLiteral("cboLista"));
        hsbBarra.create(*this, QStringLiteral("hsbBarra"));
        grdRejilla.create(*this, QStringLiteral("grdRejilla"));
        cmdBoton.Click = [this] { ++events; };
        picCaja.Click = [this] { ++events; };
        txtTexto.KeyPress = [this](int &) { ++events; };
        cboLista.KeyPress = [this](int &) { ++events; };
        hsbBarra.Change = [this] { ++events; };
        grdRejilla.KeyPress = [this](int &) { ++events; };
    }
};

class OtherForm : public tk::DefaultForm<OtherForm>
{
public:
    OtherForm()
        : DefaultForm({QStringLiteral("frm_Other"), QStringLiteral("Orlaneva. - Otra."), 15180,
                       10395, QString()})
    { }

protected:
    void createControls() override { }
};

} // namespace

// QFETCH needs the metatype to read the std::vector<int> column.
Q_DECLARE_METATYPE(std::vector<int>)

class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void unloadedControlsRaiseNoEvents_data();
    void unloadedControlsRaiseNoEvents();
    // QtTest calls this after every test function and every data row. EventForm is not dropped
    // here, so its tests drop it themselves.
    void cleanup()
    {
        JournalForm::dropDefault();
        OtherForm::dropDefault();
        JournalForm::journal.clear();
        testing::flushEvents();
    }

    // Trace: the first Show runs Initialize and then Load, Unload runs Unload, and the second Show
    // runs only Load, because the object and its fields stay.
    void initializeRunsOnceAndTheObjectOutlivesItsWindow()
    {
        JournalForm &form = JournalForm::Default();
        form.member = 42;
        form.Show();
        form.Unload();
        form.Show();
        QCOMPARE(JournalForm::journal, QStringList({"Initialize", "Load", "Unload", "Load"}));
        QCOMPARE(&JournalForm::Default(), &form);
        QCOMPARE(form.member, 42);
    }

    // After the drop, Default() constructs a new instance, whose constructor-time Initialize makes
    // the count two.
    void droppingAnInstanceMakesANewOneOnNextReference()
    {
        JournalForm::Default().member = 7;
        JournalForm::dropDefault();
        QVERIFY(!JournalForm::hasDefault());
        QCOMPARE(JournalForm::Default().member, 0);
        QCOMPARE(JournalForm::journal.count(QStringLiteral("Initialize")), 2);
    }

    // A second Show neither builds a new window nor runs Load again.
    void showingALoadedWindowOnlyBringsItToTheFront()
    {
        JournalForm &form = JournalForm::Default();
        form.Show();
        QWidget *window = form.window();
        form.Show();
        QCOMPARE(form.window(), window);
        QCOMPARE(JournalForm::journal.count(QStringLiteral("Load")), 1);
    }

    // Load without Show already counts as loaded; Forms() keeps load order and drops a form when
    // it unloads.
    void loadedFormsAreListedOldestFirst()
    {
        OtherForm::Default().Load();
        JournalForm::Default().Show();
        QCOMPARE(tk::Forms().size(), size_t(2));
        QCOMPARE(tk::Forms()[0]->Name(), QStringLiteral("frm_Other"));
        QCOMPARE(tk::Forms()[1]->Name(), QStringLiteral("frm_Journal"));
        OtherForm::Default().Unload();
        QCOMPARE(tk::Forms().size(), size_t(1));
        QCOMPARE(tk::Forms()[0]->Caption(), QStringLiteral("Orlaneva. - Diario."));
    }

    // The first Unload has its Cancel set to 1 by the hook, so the form stays loaded. The hook has
    // reset the field to 0, so the second Unload goes through and the controls cease to exist.
    void cancelledUnloadKeepsTheWindow()
    {
        JournalForm &form = JournalForm::Default();
        form.Show();
        form.cancelNextUnload = 1;
        form.Unload();
        QVERIFY(form.isLoaded());
        form.Unload();
        QVERIFY(!form.isLoaded());
        QVERIFY(!form.lblTitulo.exists());
    }

    // A close request from the window goes through the same unload step as Unload().
    void closingFromTheTitleBarRunsTheUnloadStep()
    {
        JournalForm &form = JournalForm::Default();
        form.Show();
        form.window()->close();
        QVERIFY(!form.isLoaded());
        QVERIFY(JournalForm::journal.contains(QStringLiteral("Unload")));
    }

    void removedCloseCommandRefusesTheCloseRequest()
    {
        JournalForm &form = JournalForm::Default();
        // Load first, so that hWnd exists for the system-menu calls before the window is shown.
        form.Load();
        const WId handle = form.hWnd();
        tk::SystemMenu *menu = tk::GetSystemMenu(handle, false);
        QVERIFY(menu != nullptr);
        QVERIFY(tk::DeleteMenu(menu, tk::SC_CLOSE, tk::MF_BYCOMMAND));
        QVERIFY(tk::DrawMenuBar(handle));
        form.Show();
        // Deleting SC_CLOSE takes the close button hint off the window, and close() is then
        // refused without running Form_Unload.
        QVERIFY(!(form.window()->windowFlags() & Qt::WindowCloseButtonHint));
        form.window()->close();
        QVERIFY(form.isLoaded());
        QVERIFY(!JournalForm::journal.contains(QStringLiteral("Unload")));
        // With a null handle there is no menu to return.
        QCOMPARE(tk::GetSystemMenu(WId(0), false), nullptr);
    }

    void controlsAreNamedAndPlacedInTwips()
    {
        JournalForm &form = JournalForm::Default();
        form.Show();
        QWidget *window = form.window();
        QCOMPARE(window->objectName(), QStringLiteral("frm_Journal"));
        QVERIFY(window->findChild<QWidget *>(QStringLiteral("Picture(3)")) != nullptr);
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("lblTitulo")) != nullptr);
        QCOMPARE(form.ScaleWidth(), 15180);
        QCOMPARE(form.ScaleHeight(), 10455);
        const double tpp = tk::Screen::TwipsPerPixelX();
        // At 15 twips a pixel, for example, 12000 twips is 800 pixels.
        QCOMPARE(form.Picture(3).widget()->x(), int(std::lround(12000 / tpp)));
        // Reading back gives what was written, even between two pixels.
        form.Picture(3).Move(10, 20, 15160, 7001);
        QCOMPARE(form.Picture(3).Width(), 15160);
        QCOMPARE(form.Picture(3).Height(), 7001);
    }

    void negativeSizeIsAnInvalidPropertyValue()
    {
        JournalForm &form = JournalForm::Default();
        form.Show();
        try {
            // Error 380 is raised, and the width set in createControls is left as it was.
            form.Picture(3).Move(10, 3200, -20, 7000);
            QFAIL("a negative width was accepted");
        } catch (const orlaneva::Error &e) {
            QCOMPARE(e.number(), 380);
        }
        QCOMPARE(form.Picture(3).Width(), 2895);
    }

    void resumeNextRunsEveryStatement()
    {
        QStringList ran;
        // Each statement runs in order; an error thrown by one does not stop those after it.
        tk::resumeNext({[&] { ran << "1"; },
                        [&] {
                            ran << "2";
                            throw orlaneva::Error(380, QStringLiteral("x"));
                        },
                        [&] { ran << "3"; }});
        QCOMPARE(ran, QStringList({"1", "2", "3"}));
    }

    void runtimeControlsAreAddedAndRemovedByName()
    {
        JournalForm &form = JournalForm::Default();
        form.Show();
        // A control added at run time starts hidden and parented to the form's window.
        tk::PictureBox &box = form.Controls().Add<tk::PictureBox>(QStringLiteral("pic_Imagen"));
        QVERIFY(!box.Visible());
        QCOMPARE(box.widget()->parentWidget(), form.window());
        // setContainer moves the widget into the container's client widget, not into its outer
        // widget.
        box.setContainer(form.Picture(3));
        QCOMPARE(box.widget()->parentWidget(), form.Picture(3).client());
        // Names are unique among a form's controls, whatever their kind.
        QVERIFY_THROWS_EXCEPTION(orlaneva::Error,
                                 form.Controls().Add<tk::VScrollBar>(QStringLiteral("pic_Imagen")));
        form.Controls().Remove(QStringLiteral("pic_Imagen"));
        QVERIFY(form.Controls().find(QStringLiteral("pic_Imagen")) == nullptr);
        // Removing a name that is not there raises an error rather than doing nothing.
        QVERIFY_THROWS_EXCEPTION(orlaneva::Error,
                                 form.Controls().Remove(QStringLiteral("pic_Imagen")));
    }

    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        // Space, Return and keypad Enter each press the button once; Ctrl+Return and a letter do
        // not.
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("Ctrl+Enter is no press")
            << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
        QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
    }
    void keysPressTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        EventForm &form = EventForm::Default();
        form.Show();
        // Until the window is active, SetFocus may not give focus, and the key must go to the
        // focused widget.
        QVERIFY(QTest::qWaitForWindowActive(form.window()));
        form.cmdBoton.SetFocus();
        QVERIFY(form.cmdBoton.widget()->hasFocus());
        form.events = 0;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(form.events, clicks);
        EventForm::dropDefault();
    }

    // An uncaught error is shown with its number and description; in an event handler it ends
    // the action, at start-up the program.
    void uncaughtErrorIsShownWithNumberAndDescription_data()
    {
        QTest::addColumn<bool>("startUp");
        QTest::addColumn<std::vector<int>>("ends");
        // An error in a handler is shown but ends nothing; at start-up it also ends the program
        // with code 1.
        QTest::newRow("event handler") << false << std::vector<int>();
        QTest::newRow("start-up") << true << std::vector<int>({1});
    }
    void uncaughtErrorIsShownWithNumberAndDescription()
    {
        QFETCH(bool, startUp);
        QFETCH(std::vector<int>, ends);
        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ended;
        bool after = false;
        const std::function<void()> failing = [&] {
            throw orlaneva::Error(-2147467259, QStringLiteral("No se encuentra 'fichas.mdb'."));
            // Never reached; the test checks that the throw stops the statement.
            after = true;
        };
        // runOrEnd stands for start-up and dispatch for an event handler; both must show the box.
        if (startUp)
            tk::runOrEnd(failing);
        else
            tk::dispatch(failing);
        QVERIFY(!after);
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QVERIFY(boxes.boxes[0].prompt.contains(QStringLiteral("-2147467259")));
        QVERIFY(boxes.boxes[0].prompt.contains(QStringLiteral("No se encuentra 'fichas.mdb'.")));
        // Only the vbCritical bit is checked, whatever other flags the box carries.
        QCOMPARE(boxes.boxes[0].buttons & tk::vbCritical, int(tk::vbCritical));
        QCOMPARE(ended.codes, ends);
    }

    void handlerThatSucceedsShowsNothing()
    {
        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ends;
        tk::dispatch([] {});
        QVERIFY(boxes.boxes.empty());
        QVERIFY(ends.codes.empty());
    }

    void shownTextIsABeginningCutBetweenCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString four = QStringLiteral("abcd");
        QTest::newRow("shorter") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("as long as allowed") << four << four;
        // A text longer than the limit keeps limit minus one units and then an ellipsis: "abcde"
        // with limit 4 gives "abc…".
        QTest::newRow("one longer") << QStringLiteral("abcde") << QStringLiteral("abc…");
        QTest::newRow("megabytes") << QString(1 << 20, u'x') << QStringLiteral("xxx…");
        // U+1F600 takes two UTF-16 units; the cut would fall between them.
        QTest::newRow("cut inside a character") << QStringLiteral("ab😀z") << QStringLiteral("ab…");
        // The accent is its own combining character after the e, so a cut after three units would
        // part them, and it falls back to two.
        QTest::newRow("cut before a combining accent")
            << QStringLiteral("abéz") << QStringLiteral("ab…");
    }
    void shownTextIsABeginningCutBetweenCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(tk::shownText(text, 4), shown);
    }

    // A value of megabytes reaches a caption and a message by its beginning: X11 refused such
    // a caption and the program died; the message took seconds a megabyte to lay out.
    void captionsAndMessagesAreBounded()
    {
        // 7 characters plus 20 << 20, that is 20,971,520, x's.
        const QString huge = QStringLiteral("Título ") + QString(20 << 20, u'x');
        JournalForm &form = JournalForm::Default();
        form.Show();
        form.setCaption(huge);
        // A caption is bounded by ShownTextMost, while a message title uses shownText's own
        // default limit.
        QCOMPARE(form.Caption(), tk::shownText(huge, tk::ShownTextMost));
        QCOMPARE(form.window()->windowTitle(), form.Caption());
        QVERIFY(form.Caption().startsWith(QStringLiteral("Título xxx")));

        testing::MsgBoxRecorder boxes;
        // The arguments are prompt, buttons and title; the prompt and the title are bounded
        // differently.
        tk::MsgBox(huge, tk::vbCritical, huge);
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].prompt, tk::shownText(huge, tk::ShownTextMost));
        QCOMPARE(boxes.boxes[0].title, tk::shownText(huge));
    }

    void appPathHasNoTrailingSeparator()
    {
        QVERIFY(!tk::App::Path().endsWith(QLatin1Char('/')));
        // App::Path is the application directory exactly as Qt gives it.
        QCOMPARE(tk::App::Path(), QCoreApplication::applicationDirPath());
    }
};

void TestForm::unloadedControlsRaiseNoEvents_data()
{
    // One row for each control of EventForm that has a handler.
    QTest::addColumn<QString>("name");
    QTest::newRow("button") << QStringLiteral("cmdBoton");
    QTest::newRow("picture box") << QStringLiteral("picCaja");
    QTest::newRow("text box") << QStringLiteral("txtTexto");
    QTest::newRow("combo box") << QStringLiteral("cboLista");
    QTest::newRow("scroll bar") << QStringLiteral("hsbBarra");
    QTest::newRow("grid") << QStringLiteral("grdRejilla");
}

// The window's widgets are deleted after its controls let them go; an event that reaches a
// widget meanwhile must find no handler.
void TestForm::unloadedControlsRaiseNoEvents()
{
    QFETCH(QString, name);
    EventForm &form = EventForm::Default();
    form.events = 0;
    form.Show();
    // QPointer turns null when the widget is deleted, which shows when deletion takes place.
    QPointer<QWidget> widget = form.Controls().find(name)->widget();
    const auto raise = [&] {
        // Each kind raises its event its own way: a button is clicked, a scroll bar moved one step
        // to raise Change, the picture box clicked on a child widget, and the others sent the key
        // A to raise KeyPress.
        if (auto *button = qobject_cast<QToolButton *>(widget.data()))
            button->click();
        else if (auto *bar = qobject_cast<QScrollBar *>(widget.data()))
            bar->setValue(bar->value() + 1);
        else if (name == QStringLiteral("picCaja"))
            QTest::mouseClick(widget->findChild<QWidget *>(), Qt::LeftButton);
        else
            QTest::keyClick(widget.data(), Qt::Key_A);
    };
    raise();
    QCOMPARE(form.events, 1);

    // Unload lets go of the handlers at once, but the widgets stay until the deferred delete runs,
    // so the second raise reaches a live widget with no handler.
    form.Unload();
    QVERIFY(widget); // deletion is deferred
    raise();
    QCOMPARE(form.events, 1);
    // Processing only the DeferredDelete events deletes the widget, which the QPointer then shows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!widget);
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
