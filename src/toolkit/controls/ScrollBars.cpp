// Vertical and horizontal scroll bars and their Change and Scroll events.
#include "toolkit/Controls.h"

#include "common/Error.h"
#include "toolkit/Form.h"
#include "toolkit/Services.h"
#include "toolkit/Units.h"
#include "toolkit/controls/ControlSupport.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <limits>

namespace tk {

using orlaneva::Error;
namespace ErrorNumber = orlaneva::ErrorNumber;

// ScrollBar

namespace {

// Arrows step the bar towards their direction, whatever its orientation: Qt's scroll bar
// inverts its controls so that Up scrolls up, and so turns Left and Right round.
class SteppedScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
        if ((event->modifiers() & ~Qt::KeypadModifier) == 0
            && (back || key == Qt::Key_Right || key == Qt::Key_Down)) {
            triggerAction(back ? SliderSingleStepSub : SliderSingleStepAdd);
            event->accept();
            return;
        }
        QScrollBar::keyPressEvent(event);
    }
};

void check16(int value)
{
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw Error(ErrorNumber::Overflow, QStringLiteral("Desbordamiento."));
}
} // namespace

void ScrollBar::createBar(Form &form, const QString &name, Qt::Orientation orientation)
{
    auto *widget = new SteppedScrollBar(orientation, form.client());
    // Reached by Tab, so the keyboard scrolls what the bar scrolls.
    widget->setFocusPolicy(Qt::StrongFocus);
    attach(form, name, widget);
    widget->setAccessibleName(orientation == Qt::Vertical
                                  ? QStringLiteral("Desplazamiento vertical")
                                  : QStringLiteral("Desplazamiento horizontal"));
    m_min = 0;
    m_max = 32767;
    m_largeChange = 1;
    apply();
    QObject::connect(widget, &QScrollBar::valueChanged, widget, [widget] {
        if (ScrollBar *self = ownerOf<ScrollBar>(widget))
            dispatch(widget->isSliderDown() ? self->Scroll : self->Change);
    });
    QObject::connect(widget, &QScrollBar::sliderPressed, widget, [widget] {
        if (ScrollBar *self = ownerOf<ScrollBar>(widget))
            self->m_dragStart = widget->value();
    });
    // A drag that ends where it began changed nothing.
    QObject::connect(widget, &QScrollBar::sliderReleased, widget, [widget] {
        ScrollBar *self = ownerOf<ScrollBar>(widget);
        if (self && self->Change && widget->value() != self->m_dragStart)
            dispatch(self->Change);
    });
    // A new bar takes the system thickness and a short length.
    if (orientation == Qt::Vertical)
        Move(0, 0, pixelsToTwipsX(systemScrollBarThickness()), 1215);
    else
        Move(0, 0, 1215, pixelsToTwipsY(systemScrollBarThickness()));
    widget->show();
}

QScrollBar *ScrollBar::bar() const
{
    return static_cast<QScrollBar *>(&w());
}

// A Max below Min leaves the bar its Min alone.
void ScrollBar::apply()
{
    bar()->setRange(m_min, std::max(m_min, m_max));
    bar()->setPageStep(m_largeChange);
}

void ScrollBar::setProperty(int &property, int value, int least)
{
    check16(value);
    if (value < least)
        throw invalidPropertyValue();
    property = value;
    apply();
}

int ScrollBar::Value() const
{
    return bar()->value();
}

void ScrollBar::setValue(int value)
{
    check16(value);
    if (value < std::min(m_min, m_max) || value > std::max(m_min, m_max))
        throw invalidPropertyValue();
    bar()->setValue(value);
}

} // namespace tk
