// Labels and command buttons.
#include "toolkit/Controls.h"

#include "toolkit/Appearance.h"
#include "toolkit/Form.h"
#include "toolkit/HighDpi.h"
#include "toolkit/Services.h"
#include "toolkit/Units.h"
#include "toolkit/controls/ControlSupport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace tk {

// Label

namespace {

// A label shows its whole text: where the font is wider than the one it was designed for,
// it grows to the right and then downwards, from its designed place, as far as the text
// needs and no further than its window's edges.
class FittedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    void place(const QRect &design)
    {
        m_design = design;
        fit();
    }

    void fit()
    {
        setGeometry(fitted());
        // Grown over a neighbour (the grid under a count): the text stays in view.
        if (height() > m_design.height())
            raise();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fit();
    }

private:
    QRect fitted() const
    {
        const QString caption = text();
        if (caption.isEmpty())
            return m_design;
        const int flags = int(alignment()) | Qt::TextWordWrap;
        const QFontMetrics metrics(font());
        const QWidget *parent = parentWidget();
        // No room known while the parent has no size (a minimised window): the design holds.
        const int roomWidth = parent ? parent->width() - m_design.left() : 0;
        const int roomHeight = parent ? parent->height() - m_design.top() : 0;
        const int unbounded = std::numeric_limits<int>::max() / 4;
        const QRect oneLine = metrics.boundingRect(0, 0, unbounded, unbounded, flags, caption);
        int width = std::max(m_design.width(), oneLine.width());
        // A label designed past the window's edge is cut there, so its text wraps there.
        if (roomWidth > 0)
            width = std::min(width, roomWidth);
        const int needed = metrics.boundingRect(0, 0, width, unbounded, flags, caption).height();
        int height = std::max(m_design.height(), needed);
        if (roomHeight > 0)
            height = std::min(height, std::max(m_design.height(), roomHeight));
        return QRect(m_design.topLeft(), QSize(width, height));
    }

    QRect m_design;
};

FittedLabel *fittedOf(QWidget &widget)
{
    return static_cast<FittedLabel *>(&widget);
}

} // namespace

void Label::create(Form &form, const QString &name)
{
    auto *widget = new FittedLabel(form.client());
    widget->setTextFormat(Qt::PlainText);
    widget->setWordWrap(true);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    attach(form, name, widget);
    widget->show();
}

void Label::applyGeometry()
{
    fittedOf(w())->place(QRect(twipsToPixelsX(Left()), twipsToPixelsY(Top()),
                               twipsToPixelsX(Width()), twipsToPixelsY(Height())));
}

QLabel *Label::label() const
{
    return static_cast<QLabel *>(&w());
}

QString Label::Caption() const
{
    return label()->text();
}

void Label::setCaption(const QString &text)
{
    label()->setText(text);
    fittedOf(w())->fit();
}

namespace {

// A pixel of nothing that assistive tools know as a notification. Orca speaks a notification
// when it comes up; Qt 6.4 has no announcement event, and a label's changed text is spoken
// only while the label holds the focus.
class Announcer : public QWidget
{
public:
    explicit Announcer(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
    }
};

class AnnouncerAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncerAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Notification)
    { }
};

} // namespace

void announce(QWidget *near, const QString &text)
{
    if (text.isEmpty())
        return;
    installAccessibleFactory<accessibleOf<Announcer, AnnouncerAccessible>>();
    // Not findChild: without a meta-object of its own an Announcer is any QWidget to it, and a
    // window's first control took the text.
    Announcer *announcer = nullptr;
    for (QObject *child : near->children())
        if ((announcer = dynamic_cast<Announcer *>(child)))
            break;
    if (!announcer)
        announcer = new Announcer(near);
    announcer->setAccessibleName(text);
    // Coming up again is what is spoken, so the same count twice is said twice.
    announcer->hide();
    announcer->show();
}

void Label::Announce()
{
    announce(label(), Caption());
}

// CommandButton

namespace {

// A graphical button: the picture centred above the caption, both inside the designed size.
// The style's own tool-button layout pads so much that a caption under a 44-pixel picture
// loses its descenders in a 57-pixel button.
class GraphicalButton : public QToolButton
{
    // The style's bevel: neither the picture nor the caption is drawn over it.
    static constexpr int kBevel = 2;

public:
    using QToolButton::QToolButton;

protected:
    // Enter presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !event->isAutoRepeat() && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
            event->accept();
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionButton panel;
        panel.initFrom(this);
        panel.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &panel, &painter, this);

        // At a pixel ratio of 2 the icon gives its double-size image, half as large in logical
        // pixels: the layout below counts logical pixels only.
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        QPixmap picture = icon().pixmap(iconSize(), devicePixelRatio(), mode);
        QSize pictureSize = picture.deviceIndependentSize().toSize();
        const QString caption = text();
        const QFontMetrics metrics(font());
        const int textHeight = caption.isEmpty() ? 0 : metrics.height();
        const int pictureHeight = picture.isNull() ? 0 : pictureSize.height();
        const int gap = (textHeight && pictureHeight) ? 1 : 0;
        const int shift = isDown() ? 1 : 0;
        int top = std::max(0, (height() - pictureHeight - gap - textHeight) / 2) + shift;
        int textTop = top + pictureHeight + gap;
        // A designed picture and caption taller than the button (a 44-pixel picture and a
        // 16-pixel line in 57 pixels): the caption's letters stand whole inside the bevel, at
        // the bottom, and the picture is drawn smaller in the room left above them.
        const QRect inside = rect().adjusted(kBevel, kBevel, -kBevel, -kBevel);
        if (textHeight && pictureHeight && textTop + textHeight - 1 > inside.bottom()) {
            const QRect ink = metrics.tightBoundingRect(QString(caption).remove(u'&'));
            const int baseline = inside.bottom() - ink.bottom() + shift;
            const int room = baseline + ink.top() - gap - inside.top() - shift;
            if (room > 0 && room < pictureHeight) {
                pictureSize = pictureSize.scaled(pictureSize.width(), room, Qt::KeepAspectRatio);
                picture = icon().pixmap(pictureSize, devicePixelRatio(), mode);
                pictureSize = picture.deviceIndependentSize().toSize();
            }
            top = inside.top() + shift;
            textTop = baseline - metrics.ascent();
        }
        if (!picture.isNull())
            painter.drawPixmap((width() - pictureSize.width()) / 2 + shift, top, picture);
        if (!caption.isEmpty()) {
            painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::ButtonText));
            painter.drawText(QRect(shift, textTop, width(), textHeight),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, caption);
        }
    }
};

} // namespace

void CommandButton::create(Form &form, const QString &name)
{
    auto *widget = new GraphicalButton(form.client());
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setToolButtonStyle(Qt::ToolButtonTextOnly);
    widget->setAutoRaise(false);
    attach(form, name, widget);
    QObject::connect(widget, &QToolButton::clicked, widget, [widget] {
        if (CommandButton *button = ownerOf<CommandButton>(widget); button && button->Click)
            dispatch(button->Click);
    });
    widget->show();
}

void CommandButton::setCancel(bool cancel)
{
    auto *escape = button()->findChild<QShortcut *>(QString(), Qt::FindDirectChildrenOnly);
    if (cancel && !escape)
        new QShortcut(QKeySequence(Qt::Key_Escape), button(), button(), &QToolButton::click);
    else if (!cancel)
        delete escape;
}

QToolButton *CommandButton::button() const
{
    return static_cast<QToolButton *>(&w());
}

QString CommandButton::Caption() const
{
    return button()->text();
}

void CommandButton::setCaption(const QString &text)
{
    button()->setText(text);
    button()->setToolButtonStyle(button()->icon().isNull() ? Qt::ToolButtonTextOnly
                                                           : Qt::ToolButtonTextUnderIcon);
    nameButton(*button());
}

void CommandButton::setPicture(const QString &resource)
{
    // The designed size is the first image's; a double-size variant only adds pixels.
    const QImage design(resource);
    button()->setIcon(ArtIcon(resource));
    button()->setIconSize(design.size() * drawingScale());
    button()->setToolButtonStyle(button()->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                            : Qt::ToolButtonTextUnderIcon);
}

void CommandButton::setBackColor(const QColor &color)
{
    w().setAutoFillBackground(true);
    setPaletteColor(w(), QPalette::Button, color);
    setPaletteColor(w(), QPalette::Window, color);
}

void HiddenButton::create(Form &form, const QString &name)
{
    auto *widget = new QToolButton(form.client());
    widget->setFocusPolicy(Qt::NoFocus);
    attach(form, name, widget);
    widget->hide();
}

} // namespace tk
