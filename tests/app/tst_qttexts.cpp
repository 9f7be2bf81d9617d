/*
 * Checks that texts supplied by Qt itself appear in Spanish, and that the toolkit's message box
 * stays on screen. The texts checked are message box buttons and the context menus of the title
 * box and of a scroll bar. Modal boxes and popups block inside their own event loop, so whileOpen
 * polls from a timer that runs inside that loop, hands the widget to a reader and closes it. shown
 * and actionTexts strip access-key marks and shortcut suffixes before texts are compared. cleanup
 * drops the default search form through tk::dispatch and flushes events, so the next test starts
 * without it.
 */
#include "search/frm_Tarvelo.h"
#include "toolkit/Services.h"
#include "toolkit/Startup.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the user reads: no access-key marks, no shortcut after the tab.
QString shown(QString text)
{
    // Keeps what comes before the first tab, then drops every '&': "&Copiar\tCtrl+C" becomes
    // "&Copiar" and then "Copiar".
    text = text.section(u'\t', 0, 0);
    text.remove(u'&');
    return text;
}

QStringList actionTexts(const QMenu &menu)
{
    QStringList texts;
    // Separators are skipped, so the expected lists hold only the entries a user can pick.
    for (const QAction *action : menu.actions())
        if (!action->isSeparator())
            texts << shown(action->text());
    return texts;
}

// Runs `open` (which blocks in a modal loop) and, from inside that loop, hands the widget that
// came up to `read` and closes it.
template<typename Widget>
void whileOpen(const std::function<QWidget *()> &current, const std::function<void(Widget &)> &read,
               const std::function<void()> &open)
{
    // The timer keeps firing while open() blocks, because the modal or popup loop still delivers
    // timer events; ticks come every 10 ms.
    QTimer poll;
    poll.setInterval(10);
    bool seen = false;
    // Captures by reference; poll, seen, current and read all outlive the loop, since open()
    // returns before whileOpen does.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *widget = qobject_cast<Widget *>(current());
        // Until the current widget exists and is of the expected type, a tick does nothing and
        // polling goes on.
        if (!widget)
            return;
        // Stopped before reading, so a later tick cannot hand the same, closing widget to read
        // again.
        poll.stop();
        seen = true;
        read(*widget);
        // Closing the widget ends its loop, which lets open() return.
        widget->close();
    });
    poll.start();
    // After 5 s polling stops whatever happened, so seen stays false and the check below fails.
    // With poll as context, this lambda is dropped if poll goes first.
    QTimer::singleShot(5000, &poll, [&] { poll.stop(); });
    open();
    // A failure here is recorded and returns from whileOpen only.
    QVERIFY2(seen, "nothing came up");
}

} // namespace

class TestQtTexts : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // The form is dropped on the toolkit's dispatch path; flushEvents then handles whatever
        // that posted before the next test starts.
        tk::dispatch([] { frm_Tarvelo::dropDefault(); });
        testing::flushEvents();
    }

    // The test support starts every test as the program starts.
    void initTestCase()
    {
        // Uses the same context and source text Qt uses for the OK button's standard label, so a
        // missing translation catalogue shows up here once, before any test.
        QVERIFY2(QCoreApplication::translate("QPlatformTheme", "OK") == u"Aceptar"_s,
                 "Qt's Spanish texts are missing (scripts/install-deps.sh installs "
                 "qt6-translations-l10n)");
    }

    // The toolkit's message box itself, no test seam in between.
    void messageBoxButtonsSpeakSpanish_data()
    {
        // style carries the toolkit's vb flags as an int. Rows combine buttons and icon with |,
        // for example vbOKCancel | vbQuestion.
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("OK") << int(tk::vbOKOnly) << QStringList{u"Aceptar"_s};
        QTest::newRow("OK, Cancel")
            << int(tk::vbOKCancel | tk::vbQuestion) << QStringList{u"Aceptar"_s, u"Cancelar"_s};
        QTest::newRow("Yes, No") << int(tk::vbYesNo | tk::vbExclamation)
                                 << QStringList{u"No"_s, u"Sí"_s};
    }
    void messageBoxButtonsSpeakSpanish()
    {
        QFETCH(int, style);
        QFETCH(QStringList, buttons);
        QStringList texts;
        // While MsgBox runs its loop, the active modal widget is the box itself.
        whileOpen<QMessageBox>([] { return QApplication::activeModalWidget(); },
                               [&](QMessageBox &box) {
                                   for (const QAbstractButton *button : box.buttons())
                                       texts << shown(button->text());
                               },
                               [&] { tk::MsgBox(u"Se ha producido el error 53"_s, style); });
        // Sorting makes the comparison independent of the order the platform's layout gives the
        // buttons, which is why "No" comes before "Sí" in the data.
        texts.sort();
        QCOMPARE(texts, buttons);
    }

    // A path of the longest the system allows, which has no blank to wrap at, nor any value the
    // message quotes, widens the box past the screen.
    void messageBoxFitsTheScreen_data()
    {
        QTest::addColumn<QString>("prompt");
        // Each name is 59 'c' and a slash, 60 characters; ten of them make 600 characters with no
        // blank to break the line at.
        const QString folder = QString(QString(59, u'c') + u"/"_s).repeated(10);
        QTest::newRow("path of 600 characters")
            << u"No se puede abrir el archivo '/srv/%1fichas.mdb' (mensaje del motor: unable to "
               "open database file)."_s.arg(folder);
        // Three 200-character names joined by slashes; chopped(1) drops the trailing slash, giving
        // 602 characters.
        QTest::newRow("path of three names of 200 characters")
            << u"Se ha producido el error 3051:\n\nNo se puede abrir el archivo '/%1/fichas.mdb' "
               "(mensaje del motor: unable to open database file)."_s.arg(
                   QString(QString(200, u'c') + u"/"_s).repeated(3).chopped(1));
        // Six copies of the 600-character folder give about 3,600 characters of path, plus the
        // "/srv/" prefix and the file name.
        QTest::newRow("path near PATH_MAX")
            << u"No se encuentra el archivo de imagen '/srv/%1'."_s.arg(folder.repeated(6)
                                                                        + u"1.png"_s);
        // 4 << 20 is 4,194,304 'x' characters between the guillemets.
        QTest::newRow("value of megabytes") << u"«%1»"_s.arg(QString(4 << 20, u'x'));
    }
    void messageBoxFitsTheScreen()
    {
        QFETCH(QString, prompt);
        QRect box;
        QRect screen;
        whileOpen<QMessageBox>([] { return QApplication::activeModalWidget(); },
                               [&](QMessageBox &shown) {
                                   // frameGeometry includes the title bar and borders, and
                                   // availableGeometry excludes the desktop's panels, so the check
                                   // holds on what a user actually sees.
                                   box = shown.frameGeometry();
                                   screen = shown.screen()->availableGeometry();
                               },
                               [&] { tk::MsgBox(prompt, tk::vbCritical); });
        // The whole frame must lie inside; on failure the message gives the box's size and
        // position.
        QVERIFY2(screen.contains(box),
                 qPrintable(u"%1 x %2 at %3, %4"_s.arg(box.width())
                                .arg(box.height())
                                .arg(box.x())
                                .arg(box.y())));
    }

    void theTitleBoxsContextMenuSpeaksSpanish()
    {
        // The application folder and the message recorder let Show run; the recorder must stay
        // empty, so showing the form raised no message.
        testing::AppFolder folder;
        testing::MsgBoxRecorder boxes;
        frm_Tarvelo &search = frm_Tarvelo::Default();
        // The form is shown through dispatch; its edit widget is then used directly from the test.
        tk::dispatch([&] { search.Show(); });
        QLineEdit *title = search.txtTitulo.edit();
        QVERIFY(title);
        // Text and a selection give the menu the state of a right-click on a filled box; only the
        // texts are compared.
        title->setText(u"cuentos"_s);
        title->selectAll();
        // Parented to the box, and deleted here before the window goes.
        const std::unique_ptr<QMenu> menu(title->createStandardContextMenu());
        const QStringList texts = actionTexts(*menu);
        QCOMPARE(texts,
                 QStringList({u"Deshacer"_s, u"Rehacer"_s, u"Cortar"_s, u"Copiar"_s, u"Pegar"_s,
                              u"Borrar"_s, u"Seleccionar todo"_s}));
        QVERIFY(boxes.boxes.empty());
    }

    void scrollBarMenuSpeaksSpanish()
    {
        // A standalone 20 by 200 scroll bar, exposed before the event, so the menu has a real
        // position; the click goes to its middle at (10, 100).
        QScrollBar bar(Qt::Vertical);
        bar.resize(20, 200);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QStringList texts;
        whileOpen<QMenu>([] { return QApplication::activePopupWidget(); },
                         [&](QMenu &menu) { texts = actionTexts(menu); },
                         [&] {
                             // The scroll bar's handler shows its menu with a blocking exec, so
                             // whileOpen finds it as the active popup.
                             QContextMenuEvent event(QContextMenuEvent::Mouse, {10, 100},
                                                     bar.mapToGlobal(QPoint(10, 100)));
                             QApplication::sendEvent(&bar, &event);
                         });
        // Unlike the buttons, order is compared as it stands, since menu entries keep a fixed
        // order.
        QCOMPARE(texts,
                 QStringList({u"Desplazar hasta aquí"_s, u"Parte superior"_s, u"Parte inferior"_s,
                              u"Una página hacia arriba"_s, u"Una página hacia abajo"_s,
                              u"Desplazar hacia arriba"_s, u"Desplazar hacia abajo"_s}));
    }

    // Without the translations the program runs on in English; a failed load keeps what an
    // earlier one installed.
    void missingTranslationsAreNoError()
    {
        // An empty temporary folder holds no translation files, so loading from it must report
        // false.
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QVERIFY(!tk::loadQtTranslations(empty.path()));
        // The Spanish OK installed at start-up still resolves after the failed load.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), u"Aceptar"_s);
    }
};

QTEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
