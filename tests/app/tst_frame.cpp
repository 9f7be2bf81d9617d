/*
 * Qt Test cases that show each window of the program inside a testing::WindowSession, check what
 * it shows, then drop it. Each data function pairs a WindowCase with the values its rows expect.
 * Each test fetches a row, shows the form through tk::dispatch, and checks one of three things:
 * the window's caption, client area, icon, logo and return button; how Escape behaves; or whether
 * every label shows its whole text. It then drops the window inside tk::dispatch and flushes
 * events, so that no window is left when the next row starts.
 */
#include "app/Module1.h"
#include "app/frm_Autores.h"
#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "card/frm_Ficha.h"
#include "guide/frm_Orlaneva.h"
#include "search/frm_Tarvelo.h"
#include "toolkit/Services.h"

#include "TestSupport.h"

#include <QFontInfo>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <functional>

using testing::WindowCase;
using testing::windowCase;

using Step = std::function<void()>;
// Registering Step as a metatype lets a std::function be a QTest data column, so a row can carry
// an action that runs after its window is shown.
Q_DECLARE_METATYPE(Step)

class TestFrame : public QObject
{
    Q_OBJECT

private slots:
    // The height column is ScaleHeight in the form's own units. An empty returnButtonPicture means
    // the window must have no cmdVolver, which is the splash row's case.
    void everyWindowHasItsCaptionClientAreaAndIcon_data()
    {
        QTest::addColumn<WindowCase>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("returnButtonPicture");

        QTest::newRow("splash") << windowCase<frm_Splash>() << "frm_Splash"
                                << "Orlaneva. v.1.1.3" << 10455 << QString();
        QTest::newRow("main") << windowCase<frm_Principal>() << "frm_Principal"
                              << "Orlaneva. - Presentación." << 10455 << "exit";
        QTest::newRow("search") << windowCase<frm_Tarvelo>() << "frm_Tarvelo"
                                << "Orlaneva. - Gestor Documental." << 10395 << "return";
        QTest::newRow("guide") << windowCase<frm_Orlaneva>() << "frm_Orlaneva"
                               << "Orlaneva. - Guía." << 10455 << "return";
        QTest::newRow("authors") << windowCase<frm_Autores>() << "frm_Autores"
                                 << "Orlaneva. - Autores." << 10455 << "return";
    }
    void everyWindowHasItsCaptionClientAreaAndIcon()
    {
        QFETCH(WindowCase, window);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, height);
        QFETCH(QString, returnButtonPicture);

        testing::WindowSession session;

        tk::Form &form = window.form();
        tk::dispatch([&] { form.Show(); });
        // No message box may appear while the window opens.
        QVERIFY(session.boxes.boxes.empty());
        QCOMPARE(form.window()->objectName(), name);
        QCOMPARE(form.Caption(), caption);
        QCOMPARE(form.window()->windowTitle(), caption);
        // The client width is 15180 in every row; only the height differs, 10395 for the search
        // window and 10455 for the others.
        QCOMPARE(form.ScaleWidth(), 15180);
        QCOMPARE(form.ScaleHeight(), height);
        QCOMPARE(form.window()->windowIcon().availableSizes().size() >= 4, true);
        QCOMPARE(form.window()->palette().color(QPalette::Window), QColor(Qt::white));

        // The logo is found by its object name "Picture(3)" and is measured in logical pixels.
        auto *logo = form.window()->findChild<QWidget *>(QStringLiteral("Picture(3)"));
        QVERIFY(logo != nullptr);
        QCOMPARE(logo->width(), 193);
        QCOMPARE(logo->height(), 65);

        auto *volver = form.window()->findChild<QToolButton *>(QStringLiteral("cmdVolver"));
        if (returnButtonPicture.isEmpty()) {
            QVERIFY(volver == nullptr);
        } else {
            QVERIFY(volver != nullptr);
            QVERIFY(volver->toolTip().isEmpty());
            // The "exit" picture expects a 48x48 icon and the "return" picture expects 48x50.
            QCOMPARE(volver->iconSize(),
                     returnButtonPicture == QLatin1String("exit") ? QSize(48, 48) : QSize(48, 50));
        }
        tk::dispatch([&] { window.drop(); });
        testing::flushEvents();
    }

    // Escape closes a window as its return button does, from any control of it; on the main
    // window, whose button ends the program, it does nothing.
    void escapeClosesAsTheReturnButtonDoes_data()
    {
        QTest::addColumn<WindowCase>("window");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("closes");
        QTest::newRow("search, from the descriptors")
            << windowCase<frm_Tarvelo>() << "cboDescriptores" << true;
        QTest::newRow("search, from the title") << windowCase<frm_Tarvelo>() << "txtTitulo" << true;
        QTest::newRow("card") << windowCase<frm_Ficha>() << "cmdVinculo" << true;
        QTest::newRow("guide") << windowCase<frm_Orlaneva>() << "cmdVinculo" << true;
        QTest::newRow("authors") << windowCase<frm_Autores>() << "cmdVolver" << true;
        QTest::newRow("main") << windowCase<frm_Principal>() << "cmdBusqueda" << false;
    }
    void escapeClosesAsTheReturnButtonDoes()
    {
        QFETCH(WindowCase, window);
        QFETCH(QString, from);
        QFETCH(bool, closes);
        testing::WindowSession session;
        Module1::iIdFicha = 1;
        tk::Form &form = window.form();
        tk::dispatch([&] { form.Show(); });
        // The window is activated and waited on so that focus, and with it the Escape key, reaches
        // a widget of this window.
        QApplication::setActiveWindow(form.window());
        QVERIFY(QTest::qWaitForWindowActive(form.window()));
        tk::Control *control = form.Controls().find(from);
        QVERIFY(control);
        control->SetFocus();
        // The key is sent to whatever widget holds focus after SetFocus, so a control whose focus
        // sits on an inner widget is tested as a user would use it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The window unloads exactly when the row says it closes. Empty ends.codes means Escape
        // never ended the program, not even on the main window, and empty boxes means no message
        // box was raised.
        QCOMPARE(!form.isLoaded(), closes);
        QVERIFY(session.ends.codes.empty());
        QVERIFY(session.boxes.boxes.empty());
        tk::dispatch([&] { window.drop(); });
        testing::flushEvents();
    }

    // Measured with the fonts the program brings (DejaVu Sans stands for Verdana), each
    // label's whole text lies inside the label, the label inside its window, and nothing
    // covers it.
    void everyLabelShowsItsWholeText_data()
    {
        QTest::addColumn<WindowCase>("window");
        QTest::addColumn<Step>("then");
        const Step nothing = [] {};
        // The title is captured as a pointer; string literals live for the whole program, so the
        // Step stays valid when it runs later. The step types the title into
        // frm_Tarvelo::Default() and clicks search: "nada" is the row with no card found and an
        // empty title the row with cards found.
        auto searchFor = [](const char *title) {
            return Step([title] {
                frm_Tarvelo &w = frm_Tarvelo::Default();
                w.txtTitulo.setText(QString::fromUtf8(title));
                w.cmdBuscar.button()->click();
            });
        };
        QTest::newRow("splash") << windowCase<frm_Splash>() << nothing;
        QTest::newRow("main") << windowCase<frm_Principal>() << nothing;
        QTest::newRow("search") << windowCase<frm_Tarvelo>() << nothing;
        QTest::newRow("search, no card found") << windowCase<frm_Tarvelo>() << searchFor("nada");
        QTest::newRow("search, cards found") << windowCase<frm_Tarvelo>() << searchFor("");
        QTest::newRow("card") << windowCase<frm_Ficha>() << nothing;
        QTest::newRow("guide") << windowCase<frm_Orlaneva>() << nothing;
        QTest::newRow("authors") << windowCase<frm_Autores>() << nothing;
    }
    void everyLabelShowsItsWholeText()
    {
        QFETCH(WindowCase, window);
        QFETCH(Step, then);

        testing::WindowSession session;
        Module1::iIdFicha = 1;
        tk::Form &form = window.form();
        tk::dispatch([&] { form.Show(); });
        // The row's step runs only after Show, so the labels are measured in the state that the
        // search leaves behind.
        tk::dispatch(then);
        QVERIFY(session.ends.codes.empty());

        QWidget *surface = form.window();
        const QList<QLabel *> labels = surface->findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        for (QLabel *label : labels) {
            if (!label->isVisibleTo(surface) || label->text().isEmpty())
                continue;
            // Checking the family first ensures that the measurements below use the bundled font
            // and not a fallback.
            QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("DejaVu Sans"));
            const QFontMetrics metrics(label->font());
            // The label's width and a 100000-pixel height let the text wrap as the label wraps it
            // with no limit on height. For example, text that wraps to three lines gives three
            // lines' height, which must then fit within label->height().
            const QRect text
                = metrics.boundingRect(QRect(0, 0, label->width(), 100000),
                                       int(label->alignment()) | Qt::TextWordWrap, label->text());
            const QRect place(label->mapTo(surface, QPoint(0, 0)), label->size());
            const QString what = QStringLiteral("%1 \"%2\": text %3 x %4 in %5, %6, %7 x %8")
                                     .arg(label->objectName(), label->text())
                                     .arg(text.width())
                                     .arg(text.height())
                                     .arg(place.x())
                                     .arg(place.y())
                                     .arg(place.width())
                                     .arg(place.height());
            QVERIFY2(text.width() <= label->width() && text.height() <= label->height(),
                     qPrintable(what));
            QVERIFY2(surface->rect().contains(place), qPrintable(what));
            // Each corner is taken one pixel inside the text's last column and row. childAt
            // returning the label there means that no sibling or child widget covers that point of
            // the text.
            const QRect inset = text.adjusted(0, 0, -1, -1);
            for (QPoint corner :
                 {inset.topLeft(), inset.topRight(), inset.bottomLeft(), inset.bottomRight()})
                QVERIFY2(surface->childAt(label->mapTo(surface, corner)) == label,
                         qPrintable(what));
        }
        tk::dispatch([&] { window.drop(); });
        testing::flushEvents();
    }
};

// QTEST_MAIN supplies main, which runs every slot of TestFrame. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
