/*
 * Tests cPicScroll, which adds a picture box "pic_Imagen" and two scroll bars to a host container
 * and scrolls the picture 120 twips per bar step. A proxy style pins bar thickness to 17 pixels,
 * and the suite skips unless there are 15 twips per pixel, so every expected figure is an exact
 * twip count. Each test calls host() to size the container and to create and Init a fresh viewer.
 * picture() writes generated PNGs into a temporary directory, and the controls are fetched by
 * name. A handler captures message boxes into m_boxes instead of showing them, so error reports
 * are checked by title, style bits and prompt.
 */
#include "common/Error.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Services.h"
#include "viewer/cPicScroll.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <memory>
#include <vector>

namespace {

// Windows' thickness at 96 DPI: 17 pixels, 255 twips, as in the worked example.
class SeventeenPixelBars : public QProxyStyle
{
public:
    // Only the scroll-bar extent is overridden. Its 17 pixels times 15 twips per pixel give the
    // 255-twip kBar.
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return 17;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// 17 pixels times 15 twips per pixel.
constexpr int kBar = 255; // twips

class HostForm : public tk::Form
{
public:
    HostForm() : Form({QStringLiteral("frm_Visor"), QStringLiteral("Visor"), 12000, 9000, {}}) { }
    tk::PictureBox PicContenedor;
    std::unique_ptr<cPicScroll> mcPicScroll;

protected:
    void createControls() override
    {
        PicContenedor.create(*this, QStringLiteral("PicContenedor"));
        PicContenedor.setBorderStyle(tk::PictureBox::vbBSNone); // ScaleWidth == Width
    }
    // Releases the viewer when the form unloads.
    void Form_Unload(int &) override { mcPicScroll.reset(); }
};

// Default equality lets QCOMPARE compare rectangles, and toString below gives QTest readable
// values on a mismatch.
struct Rect
{
    int left, top, width, height;
    bool operator==(const Rect &) const = default;
};

Rect rectOf(const tk::Control &c)
{
    return {c.Left(), c.Top(), c.Width(), c.Height()};
}

char *toString(const Rect &r)
{
    // QTest frees the returned string with delete[], so it must come from qstrdup rather than
    // pointing into a temporary.
    return qstrdup(QStringLiteral("(%1, %2, %3 x %4)")
                       .arg(r.left)
                       .arg(r.top)
                       .arg(r.width)
                       .arg(r.height)
                       .toUtf8()
                       .constData());
}

} // namespace

// Registers Rect so it can be a data column in layout_data.
Q_DECLARE_METATYPE(Rect)

class TestPicScroll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before any form exists, so every bar the viewer creates takes the 17-pixel extent.
        QApplication::setStyle(new SeventeenPixelBars);
        if (tk::Screen::TwipsPerPixelX() != 15.0 || tk::Screen::TwipsPerPixelY() != 15.0)
            QSKIP("the figures below assume 96 DPI");
    }

    void init()
    {
        m_boxes.clear();
        // Records each request and answers OK at once, so an error box never blocks a test and its
        // contents can be inspected.
        tk::setMsgBoxHandler([this](const tk::MsgBoxRequest &request) {
            m_boxes.push_back(request);
            return int(tk::vbOK);
        });
        m_form = std::make_unique<HostForm>();
        m_form->Load();
    }

    void cleanup()
    {
        m_form->Unload();
        m_form.reset();
        tk::setMsgBoxHandler(nullptr);
        // Runs the deferred deletions left by Unload, so widgets from this test are gone before
        // the next init.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Right after Init, with no picture, the viewer's three controls are hidden, share the
    // container's client widget as parent, and have 16-bit defaults with LargeChange 15.
    void initLeavesEverythingHidden()
    {
        host(6000, 4500);
        QVERIFY(!image().Visible());
        QCOMPARE(rectOf(image()), (Rect{0, 0, 0, 0}));
        QVERIFY(!vbar().Visible());
        QVERIFY(!hbar().Visible());
        QCOMPARE(m_form->Controls().find(QStringLiteral("pic_Imagen")), &image());

        QWidget *inner = m_form->PicContenedor.client();
        for (tk::Control *c : std::vector<tk::Control *>{&image(), &vbar(), &hbar()})
            QCOMPARE(c->widget()->parentWidget(), inner);
        const QObjectList stack = inner->children();
        // Later children stack above earlier ones, so the picture sits under the horizontal bar
        // and the vertical bar is topmost.
        QVERIFY(stack.indexOf(image().widget()) < stack.indexOf(hbar().widget()));
        QCOMPARE(stack.last(), vbar().widget());

        for (tk::ScrollBar *bar : std::vector<tk::ScrollBar *>{&vbar(), &hbar()}) {
            QCOMPARE(bar->Min(), 0);
            QCOMPARE(bar->SmallChange(), 1);
            QCOMPARE(bar->LargeChange(), 15);
            QCOMPARE(bar->Value(), 0);
        }
        QCOMPARE(m_form->PicContenedor.BorderStyle(), int(tk::PictureBox::vbBSNone));
    }

    // The viewer is local because Init is expected to throw before it owns anything on the form.
    void initRefusesATakenName()
    {
        m_form->Controls().Add<tk::HScrollBar>(QStringLiteral("Horizontal_Scroll"));
        cPicScroll viewer;
        try {
            viewer.Init(m_form->PicContenedor, *m_form);
            QFAIL("Init accepted a second Horizontal_Scroll");
        } catch (const orlaneva::Error &e) {
            QCOMPARE(e.number(), orlaneva::ErrorNumber::ControlNameInUse);
        }
    }

    // Horizontal Max is round((15000 - 8985 + 255) / 120 + 1) = round(53.25) = 53. At Value 53 the
    // picture moves 120 × 53 = 6360 left, so its right edge is at 15000 - 6360 = 8640. That is 90
    // twips short of the vertical bar, which starts at 8985 - 255 = 8730.
    void workedExample()
    {
        host(8985, 4500);
        m_viewer->SetPicture(picture(15000, 3000));
        QCOMPARE(m_viewer->HSbarMax(), 53);
        m_viewer->setHSBarValue(53);
        QCOMPARE(image().Left(), -6360);
        QCOMPARE(image().Left() + image().Width(), 8640);
        QCOMPARE(vbar().Left(), 8730);
    }

    // Max = nearest integer, halves to even, of (I - C.Scale + other bar) / 120 + 1, in 16 bits.
    void barMax_data()
    {
        QTest::addColumn<int>("excessWidth"); // I.Width - C.ScaleWidth + vertical bar's Width
        QTest::addColumn<int>("excessHeight");
        QTest::addColumn<int>("hMax");
        QTest::addColumn<int>("vMax");
        QTest::newRow("9.5 goes up to even") << 1020 << 1140 << 10 << 10;
        QTest::newRow("10.5 goes down to even") << 1140 << 1020 << 10 << 10;
        QTest::newRow("below a half") << 1319 << 1321 << 12 << 12; // 11.99 / 12.01
        QTest::newRow("smaller picture: negative") << -4245 << -1125 << -34 << -8;
        QTest::newRow("zero excess") << 0 << 60 << 1 << 2; // 1.5 to even
    }
    void barMax()
    {
        QFETCH(int, excessWidth);
        QFETCH(int, excessHeight);
        QFETCH(int, hMax);
        QFETCH(int, vMax);
        const int picW = 4500;
        const int picH = 3000;
        // The container is sized so that pic - container + kBar equals the row's excess. For
        // example, 4500 + 255 - 1020 = 3735 gives an excess of 4500 - 3735 + 255 = 1020.
        host(picW + kBar - excessWidth, picH + kBar - excessHeight);
        m_viewer->SetPicture(picture(picW, picH));
        QCOMPARE(m_viewer->HSbarMax(), hMax);
        QCOMPARE(m_viewer->VSbarMax(), vMax);
        // Any Max, negative ones included, is computed without an error box.
        QCOMPARE(m_boxes.size(), size_t(0));
    }

    void maxSaturatesAtSixteenBits()
    {
        // (15 - 4000000 + 255) / 120 + 1 is about -33330, which is held at -32768.
        host(4'000'000, 4500);
        m_viewer->SetPicture(picture(15, 2400 * 15)); // a narrow, tall picture
        QCOMPARE(m_viewer->HSbarMax(), -32768);
        m_form->PicContenedor.Move(0, 0, 6000, 4500);
        // (4050000 - 6000 + 255) / 120 + 1 is about 33703, which is held at 32767. The offset at
        // that Value is -3932040 twips, far beyond 16 bits.
        m_viewer->SetPicture(picture(270'000 * 15, 15)); // wider than 32767 steps
        QCOMPARE(m_viewer->HSbarMax(), 32767);
        m_viewer->setHSBarValue(32767);
        QCOMPARE(image().Left(), -120 * 32767);
    }

    void layout_data()
    {
        QTest::addColumn<int>("border");
        QTest::addColumn<int>("picW");
        QTest::addColumn<int>("picH");
        QTest::addColumn<bool>("hShown");
        QTest::addColumn<bool>("vShown");
        QTest::addColumn<Rect>("hRect");
        QTest::addColumn<Rect>("vRect");
        // Container 6000 x 4500 outside; with a border, 5940 x 4440 inside.
        const int none = tk::PictureBox::vbBSNone;
        const int single = tk::PictureBox::vbFixedSingle;
        // The horizontal bar's rectangle is set even while it is hidden. It is shortened by kBar
        // whenever the vertical bar shows, leaving the corner free.
        const Rect hFull{0, 4500 - kBar, 6000, kBar};
        const Rect hShort{0, 4500 - kBar, 6000 - kBar, kBar};
        const Rect v{6000 - kBar, 0, kBar, 4500};
        QTest::newRow("smaller both ways") << none << 3000 << 1500 << false << false << hFull << v;
        // A picture exactly as wide as the container already shows the bar.
        QTest::newRow("exactly as wide") << none << 6000 << 1500 << true << false << hFull << v;
        QTest::newRow("wider only") << none << 9000 << 1500 << true << false << hFull << v;
        QTest::newRow("wider and taller") << none << 9000 << 6000 << true << true << hShort << v;
        QTest::newRow("taller only") << none << 3000 << 6000 << false << true << hShort << v;
        QTest::newRow("exactly as tall") << none << 3000 << 4500 << false << true << hShort << v;

        const Rect bhShort{0, 4440 - kBar, 5940 - kBar, kBar};
        const Rect bhFull{0, 4440 - kBar, 5940, kBar};
        const Rect bv{5940 - kBar, 0, kBar, 4440};
        QTest::newRow("bordered: inner width, no bar")
            << single << 5940 << 1500 << false << false << bhFull << bv;
        // The threshold is the outer Width. A 5985-twip picture overflows the 5940 inner width but
        // stays under 6000, so no bar appears, yet the bars are still placed within the inner
        // area.
        QTest::newRow("bordered: overflows inside, still no bar")
            << single << 5985 << 1500 << false << false << bhFull << bv;
        QTest::newRow("bordered: outer width")
            << single << 6000 << 1500 << true << false << bhFull << bv;
        QTest::newRow("bordered: both") << single << 6000 << 4500 << true << true << bhShort << bv;
    }
    void layout()
    {
        QFETCH(int, border);
        QFETCH(int, picW);
        QFETCH(int, picH);
        QFETCH(bool, hShown);
        QFETCH(bool, vShown);
        QFETCH(Rect, hRect);
        QFETCH(Rect, vRect);
        m_form->PicContenedor.setBorderStyle(border);
        host(6000, 4500);
        m_viewer->SetPicture(picture(picW, picH));
        QVERIFY(image().Visible());
        QCOMPARE(rectOf(image()), (Rect{0, 0, picW, picH})); // anchored top-left, not centred
        QCOMPARE(hbar().Visible(), hShown);
        QCOMPARE(vbar().Visible(), vShown);
        QCOMPARE(rectOf(hbar()), hRect);
        QCOMPARE(rectOf(vbar()), vRect);
        // The pixels follow the twips.
        QCOMPARE(vbar().widget()->geometry(),
                 QRect(vRect.left / 15, vRect.top / 15, vRect.width / 15, vRect.height / 15));
    }

    // Horizontal Max here is round((39000 - 6000 + 255) / 120 + 1) = 278. Value 274 maps to -120 ×
    // 274 = -32880 twips, below -32768, so the offset must be computed outside 16 bits. In pixels
    // that is -32880 / 15 = -2192.
    void valueMapsToTwipsBeyondSixteenBits()
    {
        host(6000, 4500);
        m_viewer->SetPicture(picture(39000, 3000));
        QVERIFY(m_viewer->HSbarMax() >= 274);
        m_viewer->setHSBarValue(274);
        QCOMPARE(m_viewer->HSBarValue(), qint16(274));
        QCOMPARE(image().Left(), -32880);
        QCOMPARE(image().Top(), 0);
        QCOMPARE(image().widget()->x(), -32880 / 15);
    }

    void propertyWrites_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("write"); // -1000 stands for Max, -1001 for Max + 1
        QTest::addColumn<bool>("accepted");
        for (bool vertical : {true, false}) {
            const char *axis = vertical ? "vertical" : "horizontal";
            QTest::addRow("%s 0 (the Min)", axis) << vertical << 0 << false;
            QTest::addRow("%s 1", axis) << vertical << 1 << true;
            QTest::addRow("%s Max", axis) << vertical << -1000 << true;
            QTest::addRow("%s Max + 1", axis) << vertical << -1001 << false;
            QTest::addRow("%s negative", axis) << vertical << -3 << false;
        }
    }
    void propertyWrites()
    {
        QFETCH(bool, vertical);
        QFETCH(int, write);
        QFETCH(bool, accepted);
        host(6000, 4500);
        // With this picture, horizontal Max is round(6255 / 120 + 1) = 53 and vertical Max is
        // round(4755 / 120 + 1) = 41.
        m_viewer->SetPicture(picture(12000, 9000));
        auto value = [&] { return vertical ? m_viewer->VSBarValue() : m_viewer->HSBarValue(); };
        auto offset = [&] { return vertical ? image().Top() : image().Left(); };
        auto set = [&](int v) {
            vertical ? m_viewer->setVSBarValue(qint16(v)) : m_viewer->setHSBarValue(qint16(v));
        };
        const int max = vertical ? m_viewer->VSbarMax() : m_viewer->HSbarMax();
        // Turns the -1000 and -1001 markers into the live Max and Max + 1 for the chosen axis.
        const int iValue = write == -1000 ? max : write == -1001 ? max + 1 : write;
        set(5);
        QCOMPARE(offset(), -600);
        int changes = 0;
        (vertical ? m_viewer->VerticalScrollChange : m_viewer->HorizontalScrollChange)
            = [&] { ++changes; };
        set(iValue);
        QCOMPARE(int(value()), accepted ? iValue : 5);
        QCOMPARE(offset(), accepted ? -120 * iValue : -600);
        QCOMPARE(changes, accepted ? 1 : 0);
        QCOMPARE(vertical ? image().Left() : image().Top(), 0); // the other axis stays
    }

    // For each drag step the viewer moves the picture first, so the change callback already sees
    // the new Top, and then passes the value to the scroll callback. Releasing the thumb sends one
    // last change, and the horizontal callbacks never run.
    void thumbDragRaisesMoveChangeScroll()
    {
        host(6000, 4500);
        m_viewer->SetPicture(picture(12000, 9000));
        QStringList log;
        m_viewer->VerticalScrollChange
            = [&] { log << QStringLiteral("change %1").arg(image().Top()); };
        m_viewer->VerticalScroll = [&](qint16 v) { log << QStringLiteral("scroll %1").arg(v); };
        m_viewer->HorizontalScrollChange = [&] { log << QStringLiteral("h change"); };
        m_viewer->HorizontalScroll = [&](qint16) { log << QStringLiteral("h scroll"); };
        QScrollBar *bar = vbar().bar();
        bar->setSliderDown(true);
        bar->setValue(3);
        bar->setValue(4);
        bar->setSliderDown(false);
        QCOMPARE(log,
                 (QStringList{QStringLiteral("change -360"), QStringLiteral("scroll 3"),
                              QStringLiteral("change -480"), QStringLiteral("scroll 4"),
                              QStringLiteral("change -480")}));
    }

    // After the resize, the picture is back at the top-left by the time Resize runs, while both
    // bars keep their values. The next step therefore continues from them: 4 → 5 gives Left -600
    // and 3 → 4 gives Top -480. The new Max values are round(4755 / 120 + 1) = 41 and round(3255 /
    // 120 + 1) = 28.
    void resizeAfterScrollingSnapsBack()
    {
        host(6000, 4500);
        m_viewer->SetPicture(picture(12000, 9000));
        m_viewer->setHSBarValue(4);
        m_viewer->setVSBarValue(3);
        QCOMPARE(rectOf(image()), (Rect{-480, -360, 12000, 9000}));
        Rect seenInResize{};
        int resizes = 0;
        m_viewer->Resize = [&] {
            ++resizes;
            seenInResize = rectOf(image());
        };
        m_form->PicContenedor.Move(0, 0, 7500, 6000); // both new Max stay above the thumbs
        QCOMPARE(resizes, 1);
        QCOMPARE(seenInResize, (Rect{0, 0, 12000, 9000}));
        QCOMPARE(m_viewer->HSBarValue(), qint16(4));
        QCOMPARE(m_viewer->VSBarValue(), qint16(3));
        QCOMPARE(rectOf(vbar()), (Rect{7500 - kBar, 0, kBar, 6000}));

        hbar().bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(rectOf(image()), (Rect{-600, 0, 12000, 9000}));
        vbar().bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(rectOf(image()), (Rect{-600, -480, 12000, 9000}));
    }

    // on: the bar that has the focus, or the picture, which passes the keys to the bars.
    void keysScrollThePicture_data()
    {
        QTest::addColumn<bool>("onPicture");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to"); // -1: the bar's Max
        struct Case
        {
            const char *name;
            bool vertical;
            Qt::Key key;
            int from, to;
        };
        const Case cases[] = {
            {"Down", true, Qt::Key_Down, 3, 4},
            {"Up", true, Qt::Key_Up, 3, 2},
            {"Page Down", true, Qt::Key_PageDown, 3, 18},
            {"Page Up", true, Qt::Key_PageUp, 20, 5},
            {"Home", true, Qt::Key_Home, 20, 0},
            {"End", true, Qt::Key_End, 3, -1},
            {"Right", false, Qt::Key_Right, 3, 4},
            {"Left", false, Qt::Key_Left, 3, 2},
            {"Right at Max stays", false, Qt::Key_Right, -1, -1},
        };
        // Each case runs twice: once with the key sent to the bar and once with it sent to the
        // picture.
        for (const Case &c : cases)
            QTest::addRow("%s on the bar", c.name)
                << false << c.vertical << int(c.key) << c.from << c.to;
        QTest::newRow("Page Down, across") << false << false << int(Qt::Key_PageDown) << 3 << 18;
        QTest::newRow("Home, across") << false << false << int(Qt::Key_Home) << 20 << 0;
        QTest::newRow("End, across") << false << false << int(Qt::Key_End) << 3 << -1;
        for (const Case &c : cases)
            QTest::addRow("%s on the picture", c.name)
                << true << c.vertical << int(c.key) << c.from << c.to;
    }
    void keysScrollThePicture()
    {
        QFETCH(bool, onPicture);
        QFETCH(bool, vertical);
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        host(6000, 4500);
        m_viewer->SetPicture(picture(60000, 45000));
        // A picture with a description is reached by Tab.
        m_viewer->SetDescription(QStringLiteral("Una ficha"));
        tk::ScrollBar &bar = vertical ? static_cast<tk::ScrollBar &>(vbar()) : hbar();
        bar.setValue(from < 0 ? bar.Max() : from);
        m_form->Show();
        // The window must be active for SetFocus to give the widget keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
        tk::Control &focused = onPicture ? static_cast<tk::Control &>(image()) : bar;
        focused.SetFocus();
        QVERIFY(focused.widget()->hasFocus());
        // The key goes to whichever widget holds focus, the same path real typing takes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        const int expected = to < 0 ? bar.Max() : to;
        QCOMPARE(bar.Value(), expected);
        QCOMPARE(vertical ? image().Top() : image().Left(), -120 * expected);
        QCOMPARE(vertical ? image().Left() : image().Top(), 0);
    }

    // The wheel over the picture scrolls it as over the vertical bar; with Shift, or turned
    // sideways, across. Over a picture that fits, nothing moves.
    void wheelOverThePictureScrollsIt_data()
    {
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("down"); // the vertical bar's Value after the turn
        QTest::addColumn<int>("across");
        // Read from the platform, so the expected Values follow the system's lines-per-notch
        // setting.
        const int lines = QApplication::wheelScrollLines();
        QTest::newRow("a notch down") << 60000 << QPoint(0, -120) << false << 5 + lines << 5;
        QTest::newRow("a notch up") << 60000 << QPoint(0, 120) << false << 5 - lines << 5;
        QTest::newRow("Shift, a notch down") << 60000 << QPoint(0, -120) << true << 5 << 5 + lines;
        QTest::newRow("sideways") << 60000 << QPoint(-120, 0) << false << 5 << 5 + lines;
        // A 3000-wide picture gives horizontal Max round(-2745 / 120 + 1) = -22, which is below 5.
        // Its bar therefore stays at 0, and the Shift turn moves nothing.
        QTest::newRow("Shift, narrower than the container")
            << 3000 << QPoint(0, -120) << true << 5 << 0;
    }
    void wheelOverThePictureScrollsIt()
    {
        QFETCH(int, pictureWidth);
        QFETCH(QPoint, angle);
        QFETCH(bool, shift);
        QFETCH(int, down);
        QFETCH(int, across);
        host(6000, 4500);
        m_viewer->SetPicture(picture(pictureWidth, 45000));
        vbar().setValue(5);
        if (hbar().Max() >= 5)
            hbar().setValue(5);
        m_form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form->window()));
        // As the window system delivers it: only such a turn goes on to the widgets below.
        QWidget *window = m_form->window();
        // Over the picture, near the container's corner: the picture has moved by then.
        const QPointF at = m_form->PicContenedor.widget()->mapTo(window, QPointF(10, 10));
        // Confirms the point really hits the picture or a child of it, so the wheel event is
        // delivered over the picture.
        QVERIFY(image().widget()->isAncestorOf(window->childAt(at.toPoint())));
        // Angle delta only, with no pixel delta. A negative y turns down.
        QWindowSystemInterface::handleWheelEvent(window->windowHandle(), at,
                                                 window->mapToGlobal(at), QPoint(), angle,
                                                 shift ? Qt::ShiftModifier : Qt::NoModifier);
        QWindowSystemInterface::flushWindowSystemEvents();
        QCOMPARE(vbar().Value(), down);
        QCOMPARE(hbar().Value(), across);
        QCOMPARE(image().Top(), -120 * down);
    }

    void newPictureKeepsTheValues()
    {
        host(6000, 4500);
        m_viewer->SetPicture(picture(12000, 9000));
        m_viewer->setHSBarValue(7);
        // Loading a new picture keeps the bar's Value at 7 but places the picture at the top-left.
        m_viewer->SetPicture(picture(15000, 4500));
        QCOMPARE(m_viewer->HSBarValue(), qint16(7));
        QCOMPARE(rectOf(image()), (Rect{0, 0, 15000, 4500}));
    }

    void failedPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: no such file
        QTest::newRow("missing") << QStringLiteral("no_existe.bmp") << QByteArray();
        QTest::newRow("corrupt") << QStringLiteral("rota.jpg")
                                 << QByteArray("\xff\xd8\xff\xe0 esto no es un JPEG");
    }
    void failedPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(name);
        // An empty byte array means no file is written, so SetPicture gets a path that does not
        // exist.
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        host(6000, 4500);
        m_viewer->SetPicture(path);
        QCOMPARE(m_boxes.size(), size_t(1));
        QCOMPARE(m_boxes[0].title, QStringLiteral("Error en SetPicture"));
        // 0x70 masks the icon bits of the style and 0x7 masks the button bits.
        QCOMPARE(m_boxes[0].buttons & 0x70, int(tk::vbCritical));
        QCOMPARE(m_boxes[0].buttons & 0x7, int(tk::vbOKOnly));
        QVERIFY2(m_boxes[0].prompt.contains(name), qPrintable(m_boxes[0].prompt));
        // On a first failed load the picture box stays empty, hidden and zero-sized, and both bars
        // stay hidden.
        QVERIFY(!image().hasPicture());
        QVERIFY(!image().Visible());
        QCOMPARE(rectOf(image()), (Rect{0, 0, 0, 0}));
        QVERIFY(!hbar().Visible());
        QVERIFY(!vbar().Visible());
    }

    void failedPictureKeepsThePreviousOne()
    {
        host(6000, 4500);
        m_viewer->SetPicture(picture(9000, 1500));
        // The failed load shows its box but leaves the earlier 9000 × 1500 picture and its
        // horizontal bar in place.
        m_viewer->SetPicture(m_dir.filePath(QStringLiteral("no_existe.png")));
        QCOMPARE(m_boxes.size(), size_t(1));
        QVERIFY(image().Visible());
        QCOMPARE(rectOf(image()), (Rect{0, 0, 9000, 1500}));
        QVERIFY(hbar().Visible());
    }

    void tooLargeAPictureIsTheViewersOwnError()
    {
        // 60000 x 60000 claimed by the header: refused before decoding.
        QByteArray png = QByteArray::fromHex(
            "89504e470d0a1a0a0000000d494844520000ea600000ea6008020000000fb0e215"
            "000000004944415435af061e");
        const QString path = m_dir.filePath(QStringLiteral("enorme.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        host(6000, 4500);
        m_viewer->SetPicture(path);
        QCOMPARE(m_boxes.size(), size_t(1));
        QCOMPARE(m_boxes[0].title, QStringLiteral("Error en SetPicture"));
        QVERIFY2(m_boxes[0].prompt.contains(QStringLiteral("demasiado grande")),
                 qPrintable(m_boxes[0].prompt));
        QVERIFY(!image().Visible());
    }

    // Watcher logs each widget as it loses its parent. This proves the viewer's destructor takes
    // out the picture, then the vertical bar, then the horizontal bar, and leaves the container.
    void destructionRemovesTheThreeInOrder()
    {
        host(6000, 4500);
        QStringList removed;
        Watcher watcher(removed);
        for (tk::Control *c : std::vector<tk::Control *>{&hbar(), &image(), &vbar()})
            c->widget()->installEventFilter(&watcher);
        const int before = m_form->Controls().Count();
        m_form->mcPicScroll.reset();
        QCOMPARE(removed,
                 (QStringList{QStringLiteral("pic_Imagen"), QStringLiteral("Vertical_Scroll"),
                              QStringLiteral("Horizontal_Scroll")}));
        QCOMPARE(m_form->Controls().Count(), before - 3);
        QVERIFY(m_form->Controls().find(QStringLiteral("PicContenedor")));
        // The container no longer notifies the viewer that is gone.
        m_form->PicContenedor.Move(0, 0, 3000, 3000);
        QCOMPARE(m_boxes.size(), size_t(0));
    }

    // With Vertical_Scroll already removed, destruction removes the picture, stops at the missing
    // bar, and leaves Horizontal_Scroll behind, without any message box.
    void firstFailedRemovalEndsTheSequence()
    {
        host(6000, 4500);
        m_form->Controls().Remove(QStringLiteral("Vertical_Scroll"));
        m_form->mcPicScroll.reset();
        QVERIFY(!m_form->Controls().find(QStringLiteral("pic_Imagen")));
        QVERIFY(m_form->Controls().find(QStringLiteral("Horizontal_Scroll")));
        QCOMPARE(m_boxes.size(), size_t(0));
    }

private:
    class Watcher : public QObject
    {
    public:
        explicit Watcher(QStringList &log) : m_log(log) { }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // A ParentChange that leaves no parent marks the widget's removal. Returning false
            // lets every event carry on to the widget.
            if (event->type() == QEvent::ParentChange && !static_cast<QWidget *>(watched)->parent())
                m_log << watched->objectName();
            return false;
        }

    private:
        QStringList &m_log;
    };

    // Assigning a new viewer destroys any earlier one, which removes its three controls before
    // Init adds them again. Without that, Init would find the names taken.
    void host(int width, int height)
    {
        m_form->PicContenedor.Move(0, 0, width, height);
        m_form->mcPicScroll = std::make_unique<cPicScroll>();
        m_viewer = m_form->mcPicScroll.get();
        m_viewer->Init(m_form->PicContenedor, *m_form);
    }

    // A picture of the given twips size (whole pixels at 15 twips a pixel).
    QString picture(int widthTwips, int heightTwips)
    {
        QImage image(widthTwips / 15, heightTwips / 15, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        // The counter gives each picture its own file, so a later SetPicture never reads an
        // earlier image.
        const QString path = m_dir.filePath(QStringLiteral("p%1.png").arg(++m_pictures));
        if (!image.save(path))
            qFatal("cannot write a test picture");
        return path;
    }

    template<class T = tk::Control>
    T &control(const char *name)
    {
        // Looks the name up again on each call, so it always finds the current viewer's control,
        // and aborts the run if none exists.
        tk::Control *c = m_form->Controls().find(QString::fromLatin1(name));
        if (!c)
            qFatal("no control %s", name);
        return *static_cast<T *>(c);
    }
    tk::PictureBox &image() { return control<tk::PictureBox>("pic_Imagen"); }
    tk::VScrollBar &vbar() { return control<tk::VScrollBar>("Vertical_Scroll"); }
    tk::HScrollBar &hbar() { return control<tk::HScrollBar>("Horizontal_Scroll"); }

    std::unique_ptr<HostForm> m_form;
    // Non-owning. It points at the viewer held by m_form->mcPicScroll and is replaced by every
    // host() call.
    cPicScroll *m_viewer = nullptr;
    std::vector<tk::MsgBoxRequest> m_boxes;
    // Lives as long as the test object, so pictures stay on disk for the whole run.
    QTemporaryDir m_dir;
    int m_pictures = 0;
};

QTEST_MAIN(TestPicScroll)
#include "tst_cpicscroll.moc"
