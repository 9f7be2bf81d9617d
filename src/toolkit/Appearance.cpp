// The fixed palettes every window and control is drawn in, whatever the desktop's theme.
#include "toolkit/Appearance.h"

#include "toolkit/Controls.h"

#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

struct RoleColour
{
    QPalette::ColorRole role;
    QRgb active;
    QRgb disabled;
};

// The classic light desktop the windows were designed on. Disabled texts stay readable.
constexpr RoleColour kRoles[] = {
    {QPalette::Window, 0xFFFFFF, 0xFFFFFF},
    {QPalette::WindowText, 0x000000, 0x6D6D6D},
    {QPalette::Base, 0xFFFFFF, 0xFFFFFF},
    {QPalette::AlternateBase, 0xF7F7F7, 0xF7F7F7},
    {QPalette::ToolTipBase, 0xFFFFE1, 0xFFFFE1},
    {QPalette::ToolTipText, 0x000000, 0x000000},
    {QPalette::PlaceholderText, 0x6D6D6D, 0x6D6D6D},
    {QPalette::Text, 0x000000, 0x6D6D6D},
    {QPalette::Button, 0xF0F0F0, 0xF0F0F0},
    {QPalette::ButtonText, 0x000000, 0x6D6D6D},
    {QPalette::BrightText, 0xFFFFFF, 0xFFFFFF},
    {QPalette::Light, 0xFFFFFF, 0xFFFFFF},
    {QPalette::Midlight, 0xE3E3E3, 0xE3E3E3},
    {QPalette::Mid, 0xA0A0A0, 0xA0A0A0},
    {QPalette::Dark, 0x696969, 0x696969},
    {QPalette::Shadow, 0x000000, 0x000000},
    {QPalette::Highlight, 0x000080, 0x6D6D6D},
    {QPalette::HighlightedText, 0xFFFFFF, 0xFFFFFF},
    {QPalette::Link, 0x0000FF, 0x6D6D6D},
    {QPalette::LinkVisited, 0x800080, 0x6D6D6D},
};

double luminance(const QColor &colour)
{
    auto channel
        = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

// Stands out from every background: a dark band outside a light line. A focus frame, so that
// assistive tools do not list it among the window's controls.
class FocusRing : public QFocusFrame
{
public:
    static constexpr int kOutside = 2;

    explicit FocusRing(QWidget *target) : QFocusFrame(target->parentWidget()), m_target(target)
    {
        setObjectName(QStringLiteral("tkFocusRing"));
        // Qt forgets a filter once it is deleted: the ring need not take itself off.
        target->installEventFilter(this);
        place();
    }
    QWidget *target() const { return m_target; }

    void place()
    {
        if (!m_target || m_target->isHidden() || m_target->parentWidget() != parentWidget()) {
            hide();
            return;
        }
        // Cut at the parent's edges, so that a control on an edge keeps its ring inside.
        const QRect around = m_target->geometry().adjusted(-kOutside, -kOutside, kOutside, kOutside)
            & parentWidget()->rect();
        setGeometry(around);
        raise();
        show();
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        constexpr QEvent::Type kMoves[]
            = {QEvent::Move, QEvent::Resize,       QEvent::Show,
               QEvent::Hide, QEvent::ZOrderChange, QEvent::ParentChange};
        if (watched == m_target && std::ranges::count(kMoves, event->type()) > 0)
            place();
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect r = rect();
        painter.setPen(QColor::fromRgb(kFocusRingOuter));
        for (int i = 0; i < kOutside; ++i)
            painter.drawRect(r.adjusted(i, i, -1 - i, -1 - i));
        painter.setPen(QColor::fromRgb(kFocusRingInner));
        painter.drawRect(r.adjusted(kOutside, kOutside, -1 - kOutside, -1 - kOutside));
    }

private:
    QPointer<QWidget> m_target;
};

QPointer<FocusRing> g_ring;

// The control's own widget that holds, or is, the focused widget (a list holds its edit field).
QWidget *controlWidgetOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (Control::ownerOfWidget(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

QPalette programPalette()
{
    QPalette palette;
    for (const RoleColour &entry : kRoles) {
        palette.setColor(entry.role, QColor::fromRgb(entry.active));
        palette.setColor(QPalette::Disabled, entry.role, QColor::fromRgb(entry.disabled));
    }
    return palette;
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const auto [dark, light] = std::minmax({luminance(a), luminance(b)});
    return (light + 0.05) / (dark + 0.05);
}

void markFocus(QWidget *focused)
{
    QWidget *target = controlWidgetOf(focused);
    if (!target)
        return;
    if (g_ring && g_ring->target() == target && g_ring->parentWidget() == target->parentWidget()) {
        g_ring->place();
        return;
    }
    delete g_ring.data();
    g_ring = new FocusRing(target);
}

void trackFocus()
{
    static bool tracking = false;
    if (tracking || !qApp)
        return;
    tracking = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
        if (now)
            markFocus(now);
    });
}

QWidget *focusRingTarget(const QWidget *window)
{
    if (!g_ring || !g_ring->target() || g_ring->isHidden() || g_ring->window() != window)
        return nullptr;
    return g_ring->target();
}

} // namespace tk
