/*
 * Builds a scrollable picture viewer inside a container picture box on a form. Init adds an image
 * box and two scroll bars to the form's controls, wires their Change and Scroll callbacks and the
 * container's Resize, and installs a filter so the wheel and keys over the picture drive the bars.
 * SetPicture or ShowText fills the image box, either with a loaded file or with text drawn into an
 * image. Refresh then sizes the bars' ranges from how far the image exceeds the container, and a
 * bar change moves the image box by ScrollStep per unit. Init must run before any other member,
 * since each one dereferences the pointers it sets.
 */
#include "viewer/cPicScroll.h"

#include "common/Error.h"
#include "common/Paths.h"
#include "common/Rounding.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Services.h"
#include "toolkit/ShownText.h"
#include "toolkit/Units.h"
#include "toolkit/pictures/Picture.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Init adds the controls under these names and the destructor removes them by the same names.
const QString kImagen = QStringLiteral("pic_Imagen");
const QString kVertical = QStringLiteral("Vertical_Scroll");
const QString kHorizontal = QStringLiteral("Horizontal_Scroll");

int nearestTwips(double twips)
{
    return int(orlaneva::roundHalfEven(twips));
}

// A bar's Max is 16-bit: a larger excess saturates instead of wrapping round.
int barMax(double excessTwips)
{
    // The +1 gives one unit beyond the excess: an excess of 10 ScrollSteps gives a Max of 11, no
    // excess gives 1, and a picture one ScrollStep smaller than the room gives 0; the clamp keeps
    // the result within -32768 to 32767.
    const double units = orlaneva::roundHalfEven(excessTwips / cPicScroll::ScrollStep + 1.0);
    return int(std::clamp(units, double(std::numeric_limits<qint16>::min()),
                          double(std::numeric_limits<qint16>::max())));
}

// The wheel over the picture, and the keys while the picture has the focus, move the bars as
// they would over the bars themselves: Shift, or a sideways wheel, for the horizontal one.
class BarsFromPicture : public QObject
{
public:
    // The image box is the parent, so the filter is deleted with it.
    BarsFromPicture(QObject *parent, QScrollBar *vertical, QScrollBar *horizontal)
        : QObject(parent), m_vertical(vertical), m_horizontal(horizontal)
    { }

protected:
    // An event is consumed only when a visible bar accepted it; otherwise the container still gets
    // it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            return wheel(static_cast<QWheelEvent *>(event));
        if (event->type() == QEvent::KeyPress)
            return key(static_cast<QKeyEvent *>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    // The same event object goes to the bar, so its accepted flag afterwards tells whether the bar
    // used it; a hidden bar takes nothing.
    static bool pass(QScrollBar *bar, QEvent *event)
    {
        if (!bar->isVisible())
            return false;
        QCoreApplication::sendEvent(bar, event);
        return event->isAccepted();
    }
    // A touchpad delta of (-240, 30) picks the horizontal bar with -240 steps; Shift with (0, 120)
    // also picks it, with 120 steps. The bar always gets the steps as a plain vertical delta, with
    // no pixel delta.
    bool wheel(QWheelEvent *event)
    {
        const QPoint delta = event->angleDelta();
        const bool sideways
            = (event->modifiers() & Qt::ShiftModifier) || std::abs(delta.x()) > std::abs(delta.y());
        QScrollBar *bar = sideways ? m_horizontal : m_vertical;
        // Shift has chosen the bar; to the bar itself it would mean a page at a time.
        const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QWheelEvent plain(bar->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                          QPoint(), QPoint(0, steps), event->buttons(), Qt::NoModifier,
                          event->phase(), event->inverted(), event->source());
        return pass(bar, &plain);
    }
    // Keys not listed return false, so Tab and the others keep their usual handling.
    bool key(QKeyEvent *event)
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return pass(m_vertical, event);
        case Qt::Key_Left:
        case Qt::Key_Right:
            return pass(m_horizontal, event);
        default:
            return false;
        }
    }

    QScrollBar *m_vertical;
    QScrollBar *m_horizontal;
};

} // namespace

cPicScroll::~cPicScroll()
{
    if (mOwnerForm) {
        tk::ControlCollection &controls = mOwnerForm->Controls();
        // Remove can throw; the try keeps the destructor from letting an exception out.
        try {
            controls.Remove(kImagen);
            controls.Remove(kVertical);
            controls.Remove(kHorizontal);
        } catch (...) {
            // The first control that cannot be removed ends the removals, silently.
        }
    }
    // The container outlives the viewer; it must not notify a viewer that is gone.
    if (Pic_Container)
        Pic_Container->Resize = nullptr;
    Pic_Container = nullptr;
    mOwnerForm = nullptr;
}

// On success the text is cleared so HasPicture reports the picture. On failure the image box is
// not touched, so whatever it showed before stays.
void cPicScroll::SetPicture(const QString &sPathImage)
{
    QString failure;
    try {
        pic_Imagen->setPicture(tk::LoadPicture(sPathImage));
        m_text.clear();
        Refresh();
        return;
    } catch (const orlaneva::Error &e) {
        failure = e.description();
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("Memoria insuficiente para mostrar la imagen '%1'.")
                      .arg(tk::shownText(orlaneva::nativePath(sPathImage)));
    } catch (const std::exception &e) {
        failure = QStringLiteral("No se ha podido mostrar la imagen '%1' (mensaje del sistema: "
                                 "«%2»).")
                      .arg(tk::shownText(orlaneva::nativePath(sPathImage)),
                           QString::fromLocal8Bit(e.what()));
    }
    // The message box is raised after the catch blocks, once the exception has been handled.
    ReportFailure(failure);
}

void cPicScroll::ReportFailure(const QString &sDescription)
{
    tk::MsgBox(sDescription, tk::vbCritical | tk::vbOKOnly, QStringLiteral("Error en SetPicture"));
    Refresh();
}

// The text replaces any picture in the image box and is laid out again at each container resize.
void cPicScroll::ShowText(const QString &text)
{
    m_text = text;
    layText();
    Refresh();
}

bool cPicScroll::HasPicture() const
{
    // While text is shown the box holds the drawn text as a picture, so only m_text tells the two
    // apart.
    return pic_Imagen->hasPicture() && m_text.isEmpty();
}

void cPicScroll::layText()
{
    if (m_text.isEmpty())
        return;
    QWidget *box = pic_Imagen->widget();
    const QFont font = box->font();
    const QFontMetrics metrics(font);
    // The average character width serves as the margin on every side and as the unit of the
    // minimum width: a 7-pixel width gives at least 56 pixels.
    const int margin = metrics.averageCharWidth();
    // Wrapped inside the vertical bar's place, so that no line runs under it.
    const int width = std::max(
        8 * margin, tk::twipsToPixelsX(Pic_Container->ScaleWidth() - Vertical_Scroll->Width()));
    // The area is made very tall so boundingRect only wraps and never cuts lines; a quarter of
    // INT_MAX leaves room for the offsets added to it.
    const QRect area(margin, margin, width - 2 * margin, std::numeric_limits<int>::max() / 4);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const QRect used = metrics.boundingRect(area, flags, m_text);
    const qreal ratio = box->devicePixelRatioF();
    // The buffer is in device pixels: 400 logical pixels at a ratio of 2 give 800, and
    // setDevicePixelRatio keeps its logical size at 400.
    QImage text(QSize(width, used.bottom() + margin) * ratio, QImage::Format_RGB32);
    text.setDevicePixelRatio(ratio);
    text.fill(box->palette().color(QPalette::Window));
    QPainter painter(&text);
    painter.setFont(font);
    painter.setPen(box->palette().color(QPalette::WindowText));
    painter.drawText(area, flags, m_text);
    painter.end();
    pic_Imagen->setPicture(text);
}

void cPicScroll::SetDescription(const QString &text)
{
    pic_Imagen->setDescription(text);
}

void cPicScroll::Init(tk::PictureBox &PicBox_Container, tk::Form &OwnerForm)
{
    Pic_Container = &PicBox_Container;
    // The container calls back into this viewer; the destructor clears this callback.
    Pic_Container->Resize = [this] { Pic_Container_Resize(); };
    mOwnerForm = &OwnerForm;

    tk::ControlCollection &controls = mOwnerForm->Controls();
    pic_Imagen = &controls.Add<tk::PictureBox>(kImagen);
    Vertical_Scroll = &controls.Add<tk::VScrollBar>(kVertical);
    Vertical_Scroll->Change = [this] { Vertical_Scroll_Change(); };
    Vertical_Scroll->Scroll = [this] { Vertical_Scroll_Scroll(); };
    Horizontal_Scroll = &controls.Add<tk::HScrollBar>(kHorizontal);
    Horizontal_Scroll->Change = [this] { Horizontal_Scroll_Change(); };
    Horizontal_Scroll->Scroll = [this] { Horizontal_Scroll_Scroll(); };

    // With auto-size the image box takes the picture's size, which Refresh compares with the
    // container.
    pic_Imagen->setAutoSize(true);
    pic_Imagen->setBorderStyle(tk::PictureBox::vbBSNone);
    pic_Imagen->setContainer(*Pic_Container);

    Horizontal_Scroll->setLargeChange(15);
    Horizontal_Scroll->setContainer(*Pic_Container);
    Horizontal_Scroll->ZOrder();

    Vertical_Scroll->setLargeChange(15);
    Vertical_Scroll->setContainer(*Pic_Container);
    Vertical_Scroll->ZOrder();

    // Events over the picture reach the container, where nothing else takes them. The filter
    // lives on the image box, which goes with the viewer.
    Pic_Container->widget()->installEventFilter(new BarsFromPicture(
        pic_Imagen->widget(), Vertical_Scroll->bar(), Horizontal_Scroll->bar()));

    Refresh();
}

void cPicScroll::Refresh()
{
    tk::PictureBox &C = *Pic_Container;
    tk::PictureBox &I = *pic_Imagen;

    // The image box goes back to the origin on every pass, whatever the bars' values.
    I.Move(0, 0);

    // W and H are the system scroll-bar thickness converted to twips.
    const float W = float(tk::Screen::TwipsPerPixelX()) * float(tk::systemScrollBarThickness());
    const float H = float(tk::Screen::TwipsPerPixelY()) * float(tk::systemScrollBarThickness());

    // The other bar's thickness counts whether it is shown or not, at its size before this pass.
    Horizontal_Scroll->setMax(
        barMax(double(I.Width()) - double(C.ScaleWidth()) + double(Vertical_Scroll->Width())));
    Vertical_Scroll->setMax(
        barMax(double(I.Height()) - double(C.ScaleHeight()) + double(Horizontal_Scroll->Height())));

    bool horizontalShown = false;
    bool verticalShown = false;
    // With no picture both bars stay hidden, whatever the container's size.
    if (!I.hasPicture()) {
        I.setVisible(false);
        I.Move(0, 0, 0, 0);
    } else {
        I.setVisible(true);
        // Against the outer size: a border makes the bar appear before the picture overflows.
        horizontalShown = I.Width() >= C.Width();
        verticalShown = I.Height() >= C.Height();
    }
    Horizontal_Scroll->setVisible(horizontalShown);
    Vertical_Scroll->setVisible(verticalShown);

    // The vertical bar owns the bottom-right corner.
    Vertical_Scroll->Move(nearestTwips(C.ScaleWidth() - double(W)), 0, nearestTwips(W),
                          C.ScaleHeight());
    // When the vertical bar is shown, the horizontal bar stops short of it by W.
    Horizontal_Scroll->Move(
        0, nearestTwips(C.ScaleHeight() - double(H)),
        verticalShown ? nearestTwips(C.ScaleWidth() - double(W)) : C.ScaleWidth(), nearestTwips(H));
}

qint32 cPicScroll::HSbarMax() const
{
    return Horizontal_Scroll->Max();
}

qint32 cPicScroll::VSbarMax() const
{
    return Vertical_Scroll->Max();
}

qint16 cPicScroll::VSBarValue() const
{
    return qint16(Vertical_Scroll->Value());
}

void cPicScroll::setVSBarValue(qint16 iValue)
{
    if (Vertical_Scroll->Min() < iValue && iValue <= Vertical_Scroll->Max())
        Vertical_Scroll->setValue(iValue);
}

qint16 cPicScroll::HSBarValue() const
{
    return qint16(Horizontal_Scroll->Value());
}

void cPicScroll::setHSBarValue(qint16 iValue)
{
    if (Horizontal_Scroll->Min() < iValue && iValue <= Horizontal_Scroll->Max())
        Horizontal_Scroll->setValue(iValue);
}

void cPicScroll::Horizontal_Scroll_Change()
{
    // In int: 120 x a 16-bit Value does not fit in 16 bits.
    pic_Imagen->setLeft(-ScrollStep * Horizontal_Scroll->Value());
    if (HorizontalScrollChange)
        HorizontalScrollChange();
}

void cPicScroll::Horizontal_Scroll_Scroll()
{
    // A drag moves the picture just as a change does, and afterwards passes the value on to
    // HorizontalScroll.
    Horizontal_Scroll_Change();
    if (HorizontalScroll)
        HorizontalScroll(qint16(Horizontal_Scroll->Value()));
}

void cPicScroll::Pic_Container_Resize()
{
    // The text is wrapped again first, because its width depends on the container's new width.
    layText();
    Refresh();
    if (Resize)
        Resize();
}

void cPicScroll::Vertical_Scroll_Change()
{
    pic_Imagen->setTop(-ScrollStep * Vertical_Scroll->Value());
    if (VerticalScrollChange)
        VerticalScrollChange();
}

void cPicScroll::Vertical_Scroll_Scroll()
{
    Vertical_Scroll_Change();
    if (VerticalScroll)
        VerticalScroll(qint16(Vertical_Scroll->Value()));
}
