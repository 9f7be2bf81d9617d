// Picture boxes: a picture, a border, controls placed inside.
#include "toolkit/Controls.h"

#include "toolkit/Appearance.h"
#include "toolkit/Form.h"
#include "toolkit/HighDpi.h"
#include "toolkit/Services.h"
#include "toolkit/Units.h"
#include "toolkit/controls/ControlSupport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace tk {

// PictureBox

namespace {

// A picture's size in the pixels of the layout, at `ratio` of its pixels to one of them.
QSize logicalSize(const QImage &picture, qreal ratio)
{
    return (QSizeF(picture.size()) / ratio).toSize();
}

class PictureClient : public QWidget
{
public:
    explicit PictureClient(QWidget *parent) : QWidget(parent) { setAutoFillBackground(true); }
    QImage given; // as the window set it
    // Its pixels to one drawn: a double-size picture covers half its pixels, and a window drawn
    // smaller draws it smaller too. Kept beside the picture: setting the picture's own ratio
    // copied all its pixels, a third of the time reading a photograph took.
    qreal ratio = 1.0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // No picture covers nothing.
        const QRect area = event->rect() & QRect(QPoint(0, 0), logicalSize(given, ratio));
        if (area.isEmpty())
            return;
        QPainter painter(this);
        if (ratio == 1.0) {
            painter.drawImage(area.topLeft(), given, area);
            return;
        }
        painter.drawImage(QRectF(area), given,
                          QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        const bool clicked = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        PictureBox *box = ownerOf<PictureBox>(parentWidget());
        if (clicked && box && box->Click)
            dispatch(box->Click);
    }

private:
    bool m_pressed = false;
};

class PictureFrame : public QFrame
{
public:
    explicit PictureFrame(QWidget *parent) : QFrame(parent), inner(new PictureClient(this)) { }
    PictureClient *inner;
    bool decorative = false;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        inner->setGeometry(contentsRect());
    }
};

PictureFrame *frameOf(QWidget &widget)
{
    return static_cast<PictureFrame *>(&widget);
}

// Qt shows a plain frame to assistive tools as a frame, the role of a top-level window: Orca
// then takes a focused scroll bar inside a picture box for a control of an inactive window
// and says nothing. A picture box is a picture, or else a pane that holds controls.
class PictureAccessible : public QAccessibleWidget
{
public:
    explicit PictureAccessible(PictureFrame *frame) : QAccessibleWidget(frame, QAccessible::Graphic)
    { }
    QAccessible::Role role() const override
    {
        const PictureFrame *frame = this->frame();
        if (frame->decorative)
            return QAccessible::Client;
        return frame->inner->given.isNull() ? QAccessible::Pane : QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (frame()->decorative)
            state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        return frame()->decorative ? QString() : QAccessibleWidget::text(t);
    }

private:
    const PictureFrame *frame() const { return static_cast<const PictureFrame *>(widget()); }
};

} // namespace

void PictureBox::create(Form &form, const QString &name)
{
    installAccessibleFactory<accessibleOf<PictureFrame, PictureAccessible>>();
    auto *widget = new PictureFrame(form.client());
    attach(form, name, widget);
    m_autoSize = false;
    m_notifiedWidth = m_notifiedHeight = 0;
    setBorderStyle(vbFixedSingle);
    setPaletteColor(*widget->inner, QPalette::Window, SystemColor::WindowBackground());
    widget->show();
}

QWidget *PictureBox::client() const
{
    return frameOf(w())->inner;
}

int PictureBox::ScaleWidth() const
{
    return std::max(0, Width() - pixelsToTwipsX(2 * borderPixels()));
}

int PictureBox::ScaleHeight() const
{
    return std::max(0, Height() - pixelsToTwipsY(2 * borderPixels()));
}

void PictureBox::setBorderStyle(int style)
{
    if (style != vbBSNone && style != vbFixedSingle)
        throw invalidPropertyValue();
    m_borderStyle = style;
    PictureFrame *frame = frameOf(w());
    frame->setFrameStyle(style == vbFixedSingle ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    frame->setLineWidth(borderPixels());
    frame->inner->setGeometry(frame->contentsRect());
}

void PictureBox::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on && hasPicture())
        setPicture(Picture());
}

const QImage &PictureBox::Picture() const
{
    static const QImage none;
    return exists() ? frameOf(w())->inner->given : none;
}

void PictureBox::setPicture(const QImage &source)
{
    PictureClient *inner = frameOf(w())->inner;
    inner->given = source;
    // A window drawn smaller draws its pictures smaller too: they keep their size in twips.
    inner->ratio = source.devicePixelRatio() / drawingScale();
    inner->update();
    if (m_autoSize && !source.isNull()) {
        const int border = 2 * borderPixels();
        const QSize size = logicalSize(source, inner->ratio);
        Move(Left(), Top(), pixelsToTwipsX(size.width() + border),
             pixelsToTwipsY(size.height() + border));
    }
}

void PictureBox::setPicture(const QString &resource)
{
    setPicture(LoadArt(resource));
}

void PictureBox::setBackColor(const QColor &color)
{
    setPaletteColor(*frameOf(w())->inner, QPalette::Window, color);
    setPaletteColor(w(), QPalette::Window, color);
}

void PictureBox::setDescription(const QString &text)
{
    w().setAccessibleDescription(text);
    w().setFocusPolicy(text.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    if (form())
        form()->applyTabOrder();
}

void PictureBox::setDecorative()
{
    frameOf(w())->decorative = true;
}

void PictureBox::applyGeometry()
{
    Control::applyGeometry();
    // The notification follows the size the window set, at once, even while hidden.
    if (Width() != m_notifiedWidth || Height() != m_notifiedHeight) {
        m_notifiedWidth = Width();
        m_notifiedHeight = Height();
        if (Resize)
            Resize();
    }
}

} // namespace tk
