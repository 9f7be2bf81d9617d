/*
 * Checks how each window looks under a dark desktop theme: every text stands out from its
 * background, no theme colour is painted, a focus ring follows the focus through every Tab, and
 * the grid frames its current row only while focused. Most tests run over the seven rows built by
 * windows(). init builds a WindowSession with two cards and a large picture; cleanup drops every
 * window, restores the dark palette that one test replaces, and fails if any message box appeared.
 * The helpers below pair text colours with backgrounds, grab windows as RGB32 images and count
 * theme-coloured pixels outside pictures and icons.
 */
#include "app/Module1.h"
#include "app/frm_Autores.h"
#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "card/frm_Ficha.h"
#include "guide/frm_Orlaneva.h"
#include "search/frm_Tarvelo.h"
#include "toolkit/Appearance.h"
#include "toolkit/Services.h"

#include "EveryWindow.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <set>

using namespace Qt::StringLiterals;
using testing::WindowCase;
using testing::windowCase;

namespace {

// A dark desktop theme as Qt's platform themes hand it over, with colours of its own so that
// a pixel in one of them can only come from the theme.
QPalette darkTheme()
{
    const std::pair<QPalette::ColorRole, QRgb> roles[] = {
        {QPalette::Window, 0x24232A},
        {QPalette::WindowText, 0xF7F1E3},
        {QPalette::Base, 0x1D1C22},
        {QPalette::AlternateBase, 0x2A2931},
        {QPalette::ToolTipBase, 0x3B3A41},
        {QPalette::ToolTipText, 0xF2ECE0},
        {QPalette::PlaceholderText, 0x8B8A91},
        {QPalette::Text, 0xFBF4E6},
        {QPalette::Button, 0x34333B},
        {QPalette::ButtonText, 0xF5EFE1},
        {QPalette::BrightText, 0xF9F3E5},
        {QPalette::Light, 0x45444C},
        {QPalette::Midlight, 0x3C3B43},
        {QPalette::Mid, 0x2E2D35},
        {QPalette::Dark, 0x17161C},
        {QPalette::Shadow, 0x0B0A0F},
        {QPalette::Highlight, 0x1A5AA9},
        {QPalette::HighlightedText, 0xFEFDF9},
        {QPalette::Link, 0x7CB3F2},
        {QPalette::LinkVisited, 0xB07CE4},
    };
    // Each role gets the same colour in the active, inactive and disabled groups, so whichever
    // group a widget draws with uses these values.
    QPalette palette;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto &[role, rgb] : roles)
            palette.setColor(group, role, QColor::fromRgb(rgb));
    return palette;
}

// Gathers every role's colour in the three groups, skipping NoRole. The mask drops alpha so values
// compare with pixels read from an RGB32 image, whose alpha byte is always FF.
std::set<QRgb> coloursOf(const QPalette &palette)
{
    std::set<QRgb> colours;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            if (role != QPalette::NoRole)
                colours.insert(palette.color(group, QPalette::ColorRole(role)).rgb() & 0xFFFFFF);
    return colours;
}

QImage shown(QWidget *widget)
{
    // RGB32 lets pixelsIn read each pixel straight from a scan line as a QRgb.
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// The colour a widget's text is drawn on: its own background where it fills it, or else the
// nearest ancestor's.
QColor backgroundOf(const QWidget *widget)
{
    // A window always paints its own background, so the walk ends at the top-level widget even
    // when no widget fills its own. A non-null widget always reaches one, so white is returned
    // only for null.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(QPalette::Active, w->backgroundRole());
    return Qt::white;
}

struct Pair
{
    // Names the widget and part, for the failure message.
    QString what;
    QColor text;
    QColor back;
};

// Every text a window shows, with the colour it is drawn on, as its controls would draw it.
std::vector<Pair> textsOf(tk::Form &form)
{
    std::vector<Pair> pairs;
    QWidget *window = form.window();
    auto add = [&](const QWidget *w, const char *what, QColor text, QColor back) {
        pairs.push_back({w->objectName() + u' ' + QLatin1String(what), text, back});
    };
    add(window, "window", window->palette().color(QPalette::WindowText),
        window->palette().color(QPalette::Window));
    // Hidden widgets are skipped. Both the active and inactive groups are checked, so text stays
    // readable whether or not the window has focus.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isHidden())
            continue;
        const QPalette &p = w->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            if (qobject_cast<QLabel *>(w)) {
                add(w, "label", p.color(group, QPalette::WindowText), backgroundOf(w));
            } else if (qobject_cast<QLineEdit *>(w)) {
                add(w, "edit", p.color(group, QPalette::Text), p.color(group, QPalette::Base));
                add(w, "selection", p.color(group, QPalette::HighlightedText),
                    p.color(group, QPalette::Highlight));
            } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
                // A combo's drop-down list draws with its view's palette, not the combo's own.
                const QPalette &list = combo->view()->palette();
                add(w, "list", list.color(group, QPalette::Text),
                    list.color(group, QPalette::Base));
                add(w, "list selection", list.color(group, QPalette::HighlightedText),
                    list.color(group, QPalette::Highlight));
            } else if (qobject_cast<QToolButton *>(w)) {
                add(w, "caption", p.color(group, QPalette::ButtonText),
                    p.color(group, QPalette::Button));
            }
        }
    }
    // Grid cells, headers and selection are drawn from the grid's own colour properties, so those
    // are paired, with only the cell ink taken from the view palette.
    form.Controls().forEach([&](tk::Control *control) {
        if (auto *grid = dynamic_cast<tk::FlexGrid *>(control)) {
            const QWidget *view = grid->view();
            add(view, "cells", view->palette().color(QPalette::Active, QPalette::Text),
                grid->BackColor());
            add(view, "header", grid->ForeColorFixed(), grid->BackColorFixed());
            add(view, "selected cell", grid->ForeColorSel(), grid->BackColorSel());
        }
    });
    return pairs;
}

// Pixels of the image in any of the colours, outside the given areas (pictures of the
// catalogue and the program's drawings, whose colours are their own).
int pixelsIn(const QImage &image, const std::set<QRgb> &colours, const std::vector<QRect> &skip)
{
    // Costs width × height pixel reads, plus a test against every skip rectangle for each pixel in
    // one of the colours.
    int found = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!colours.count(line[x] & 0xFFFFFF))
                continue;
            const QPoint at(x, y);
            if (std::none_of(skip.begin(), skip.end(),
                             [&](const QRect &r) { return r.contains(at); }))
                ++found;
        }
    }
    return found;
}

std::vector<QRect> picturesOf(tk::Form &form)
{
    std::vector<QRect> areas;
    QWidget *window = form.window();
    form.Controls().forEach([&](tk::Control *control) {
        QWidget *w = control->widget();
        // Skips controls not shown in the window, and maps each rectangle to window coordinates to
        // match the grab of the whole window.
        if (!w || !w->isVisibleTo(window))
            return;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (dynamic_cast<tk::PictureBox *>(control))
            areas.push_back(r.adjusted(2, 2, -2, -2)); // the frame is the window's to draw
        else if (auto *button = dynamic_cast<tk::CommandButton *>(control);
                 button && !button->button()->icon().isNull()) {
            // Skips a strip as high as the button around the horizontally centred icon, one pixel
            // wider on the left and two on the right. For example, a 40-pixel-wide button at x 0
            // with a 16-pixel icon skips x 11 to 29.
            const QSize icon = button->button()->iconSize();
            areas.push_back(QRect(r.left() + (r.width() - icon.width()) / 2 - 1, r.top(),
                                  icon.width() + 3, r.height()));
        }
    });
    return areas;
}

QFocusFrame *ringOf(QWidget *window)
{
    // Returns the first focus frame shown in the window, or null when none is.
    for (QFocusFrame *frame : window->findChildren<QFocusFrame *>())
        if (frame->isVisibleTo(window))
            return frame;
    return nullptr;
}

QWidget *focusedControl(tk::Form &form)
{
    // Walks up from the focus widget to the first ancestor named like one of the form's controls,
    // so focus inside a compound control, such as a grid's viewport, counts as that control.
    // Returns null when the focus is outside the form.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (tk::Control *control = form.Controls().find(w->objectName()))
            return control->widget();
    return nullptr;
}

} // namespace

class TestLooks : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::WindowSession> m_session;

    tk::Form &show(const WindowCase &window, bool search)
    {
        tk::Form &form = window.form();
        // Activation is awaited so focus and the Active colour group apply; a failure only warns
        // and lets the test go on.
        tk::dispatch([&] { form.Show(); });
        QApplication::setActiveWindow(form.window());
        if (!QTest::qWaitForWindowActive(form.window()))
            qWarning("the window did not become active");
        if (search) {
            auto &tarvelo = static_cast<frm_Tarvelo &>(form);
            tarvelo.txtTitulo.setText(u"cuentos"_s);
            tarvelo.cmdBuscar.button()->click();
            // Q_ASSERT is checked only in debug builds.
            Q_ASSERT(tarvelo.gridFichas.Rows() == 3);
        }
        return form;
    }

    // The search window appears twice: once empty and once after a search, so the filled grid is
    // checked too.
    static void windows()
    {
        QTest::addColumn<WindowCase>("window");
        QTest::addColumn<bool>("search");
        QTest::newRow("splash") << windowCase<frm_Splash>() << false;
        QTest::newRow("main") << windowCase<frm_Principal>() << false;
        QTest::newRow("search") << windowCase<frm_Tarvelo>() << false;
        QTest::newRow("search with results") << windowCase<frm_Tarvelo>() << true;
        QTest::newRow("card") << windowCase<frm_Ficha>() << false;
        QTest::newRow("guide") << windowCase<frm_Orlaneva>() << false;
        QTest::newRow("authors") << windowCase<frm_Autores>() << false;
    }

private slots:
    // Set application-wide before any window is created, so every window opens under the dark
    // theme.
    void initTestCase() { QApplication::setPalette(darkTheme()); }

    void init()
    {
        m_session = std::make_unique<testing::WindowSession>(
            std::vector<testing::Card>{{1, "Cuentos del mundo", "Primaria", "Lengua y literatura",
                                        "https://example.org", "1.png"},
                                       {2, "Cuentos de animales", "Infantil", "Lengua y literatura",
                                        "https://example.org", "2.png"}});
        // Larger than the card window's container: the viewer shows both bars.
        m_session->folder.writePicture("Fichas/1.png", {1100, 800});
        // Card 1 is the card whose large picture is written above.
        Module1::iIdFicha = 1;
    }

    void cleanup()
    {
        testing::dropEveryWindow();
        // The boxes are copied first because the recorder belongs to the session. The check comes
        // last so a failing QVERIFY, which returns at once, cannot skip the teardown or the
        // palette reset.
        const auto boxes = m_session->boxes.boxes;
        m_session.reset();
        QApplication::setPalette(darkTheme());
        QVERIFY2(boxes.empty(), boxes.empty() ? "" : qPrintable(boxes.front().prompt));
    }

    void everyTextStandsOutUnderADarkTheme_data() { windows(); }
    void everyTextStandsOutUnderADarkTheme()
    {
        QFETCH(WindowCase, window);
        QFETCH(bool, search);
        tk::Form &form = show(window, search);

        const std::vector<Pair> pairs = textsOf(form);
        // The window itself gives one pair, so more than two means at least two controls were
        // found.
        QVERIFY(pairs.size() > 2);
        for (const Pair &pair : pairs) {
            // 4.5:1 is the least contrast any text may have against its background.
            const double ratio = tk::contrastRatio(pair.text, pair.back);
            QVERIFY2(ratio >= 4.5,
                     qPrintable(
                         u"%1: %2 on %3, %4:1"_s.arg(pair.what, pair.text.name(), pair.back.name())
                             .arg(ratio, 0, 'f', 2)));
        }
    }

    // What the window draws holds no colour of the theme, even of a theme changed while
    // the window is open.
    void noThemeColourIsDrawn_data() { windows(); }
    void noThemeColourIsDrawn()
    {
        QFETCH(WindowCase, window);
        QFETCH(bool, search);
        tk::Form &form = show(window, search);
        const std::set<QRgb> theme = coloursOf(darkTheme());

        // Every pixel outside the pictures and icons must be of a colour absent from the theme.
        QCOMPARE(pixelsIn(shown(form.window()), theme, picturesOf(form)), 0);

        QPalette other = darkTheme();
        // XORing each channel with a non-zero mask gives every role a nearby colour different from
        // its old one.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                if (role == QPalette::NoRole)
                    continue;
                const QColor c = other.color(group, QPalette::ColorRole(role));
                other.setColor(group, QPalette::ColorRole(role),
                               QColor(c.red() ^ 0x11, c.green() ^ 0x05, c.blue() ^ 0x22));
            }
        QApplication::setPalette(other);
        // Delivers the palette-change events to the open window before it is grabbed again with
        // the new palette's colours.
        testing::flushEvents();
        QCOMPARE(pixelsIn(shown(form.window()), coloursOf(other), picturesOf(form)), 0);
    }

    // From the window's opening on, before any key is pressed, and at every Tab.
    void theFocusedControlIsRingedAtOnceAndAtEveryTab_data() { windows(); }
    void theFocusedControlIsRingedAtOnceAndAtEveryTab()
    {
        QFETCH(WindowCase, window);
        QFETCH(bool, search);
        tk::Form &form = show(window, search);
        QWidget *top = form.window();
        if (search)
            static_cast<frm_Tarvelo &>(form).gridFichas.SetFocus();

        if (!focusedControl(form)) {
            // A window with nothing to focus (the splash) shows no ring.
            QCOMPARE(tk::focusRingTarget(top), nullptr);
            return;
        }
        int steps = 0;
        std::set<QWidget *> seen;
        // Tabs until the focus returns to a control already checked or leaves the form, so each
        // control in the tab chain is visited once.
        for (QWidget *focused = focusedControl(form); focused && !seen.count(focused);
             focused = focusedControl(form)) {
            seen.insert(focused);
            ++steps;
            const QString name = focused->objectName();
            QCOMPARE(tk::focusRingTarget(top), focused);
            QFocusFrame *ring = ringOf(top);
            QVERIFY2(ring, qPrintable(name));
            // Around the control, cut at most by its parent's edges.
            const QRect around = focused->geometry().adjusted(-2, -2, 2, 2);
            QCOMPARE(ring->geometry(), around & ring->parentWidget()->rect());
            QVERIFY(ring->geometry().contains(focused->geometry().center()));

            // Drawn, and darker than what surrounds it by 3:1 or more, on every side shown.
            const QImage image = shown(top);
            const QRect r(ring->mapTo(top, QPoint(0, 0)), ring->size());
            const QColor outer = QColor::fromRgb(tk::kFocusRingOuter);
            // The midpoints of the four edges must all be the outer colour.
            const QPoint sides[] = {{r.center().x(), r.top()},
                                    {r.center().x(), r.bottom()},
                                    {r.left(), r.center().y()},
                                    {r.right(), r.center().y()}};
            for (const QPoint &side : sides)
                QVERIFY2(image.pixelColor(side) == outer,
                         qPrintable(u"%1 at %2,%3: %4"_s.arg(name).arg(side.x()).arg(side.y()).arg(
                             image.pixelColor(side).name())));
            // The light line inside the dark band: one of the two stands out from whatever
            // the ring lies on, a picture included.
            const QColor inner = QColor::fromRgb(tk::kFocusRingInner);
            // Two pixels inside the top edge, the inner line must show.
            QCOMPARE(image.pixelColor(r.center().x(), r.top() + 2), inner);
            QVERIFY(tk::contrastRatio(outer, inner) >= 9.0);
            // A ring at the window's top edge has no pixel above it to compare with.
            if (r.top() > 0) {
                const QColor surround = image.pixelColor(r.center().x(), r.top() - 1);
                QVERIFY2(
                    std::max(tk::contrastRatio(outer, surround), tk::contrastRatio(inner, surround))
                        >= 3.0,
                    qPrintable(name + u" on "_s + surround.name()));
            }
            // Without a focus widget there is nowhere to send the Tab.
            if (!QApplication::focusWidget())
                break;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY(steps >= 1);
    }

    void theGridsCurrentRowIsFramedWhileItHasTheFocus()
    {
        auto window = windowCase<frm_Tarvelo>();
        auto &search = static_cast<frm_Tarvelo &>(show(window, true));
        QTableView *view = search.gridFichas.view();
        const QColor ink = view->palette().color(QPalette::Active, QPalette::Text);
        // The row frame is drawn in the cell ink, so that ink must reach 3:1 on both the selected
        // and the plain background.
        QVERIFY(tk::contrastRatio(ink, search.gridFichas.BackColorSel()) >= 3.0);
        QVERIFY(tk::contrastRatio(ink, search.gridFichas.BackColor()) >= 3.0);

        // A row counts as framed when the ink shows at the middle of the top and bottom edges of
        // the span from column 1 to the last column, and at column 1's left edge unless that edge
        // is scrolled out of view.
        auto framed = [&](int row) {
            const QImage image = shown(view->viewport());
            const int last = search.gridFichas.Cols() - 1;
            const QRect first = view->visualRect(view->model()->index(row, 1));
            const QRect cells
                = first.united(view->visualRect(view->model()->index(row, last))) & image.rect();
            return image.pixelColor(cells.center().x(), cells.top()) == ink
                && image.pixelColor(cells.center().x(), cells.bottom()) == ink
                && (first.left() < 0 || image.pixelColor(first.left(), first.center().y()) == ink);
        };
        search.gridFichas.SetFocus();
        QTRY_VERIFY(view->hasFocus());
        const int current = view->currentIndex().row();
        QVERIFY(current >= 0);
        QVERIFY(framed(current));
        // Moves one row in whichever direction exists from the current row.
        QTest::keyClick(view, current == 0 ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(view->currentIndex().row() != current);
        QVERIFY(framed(view->currentIndex().row()));
        QVERIFY(!framed(current));

        // With the focus on the title box, no row may stay framed.
        search.txtTitulo.SetFocus();
        QTRY_VERIFY(!view->hasFocus());
        QVERIFY(!framed(view->currentIndex().row()));
    }
};

QTEST_MAIN(TestLooks)
#include "tst_looks.moc"
