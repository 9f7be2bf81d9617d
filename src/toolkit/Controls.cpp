// What every control shares: position in twips, visibility, colours, tooltips, accessible names.
#include "toolkit/Controls.h"

#include "common/Error.h"
#include "toolkit/Appearance.h"
#include "toolkit/Form.h"
#include "toolkit/Services.h"
#include "toolkit/Units.h"
#include "toolkit/controls/ControlSupport.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QWidget>

#include <utility>

namespace tk {

using orlaneva::Error;
namespace ErrorNumber = orlaneva::ErrorNumber;

// The system colours of the desktop the windows were designed on, not the theme's: navy text
// is specified on them.
QColor SystemColor::WindowBackground()
{
    return programPalette().color(QPalette::Active, QPalette::Base);
}

QColor SystemColor::ActiveBorder()
{
    return QColor(0xD4, 0xD0, 0xC8);
}

QColor SystemColor::ButtonText()
{
    return programPalette().color(QPalette::Active, QPalette::ButtonText);
}

QFont Font(const QString &family, double pointSize, bool bold, bool italic)
{
    QFont font(family);
    font.setPointSizeF(scaledPointSize(pointSize));
    font.setBold(bold);
    font.setItalic(italic);
    // A family that is not installed falls back to a sans, as tk::initialize() arranges.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

const char *const kOwnerProperty = "tkOwner";

int keyAscii(const QKeyEvent *event)
{
    constexpr std::pair<int, int> kCodes[]
        = {{Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Backspace, 8},
           {Qt::Key_Escape, 27}, {Qt::Key_Tab, 0},    {Qt::Key_Backtab, 0}};
    for (const auto &[key, code] : kCodes)
        if (event->key() == key)
            return code;
    const QString text = event->text();
    return text.isEmpty() ? 0 : int(text.at(0).unicode());
}

} // namespace

// Shared by the control families.

Error invalidPropertyValue()
{
    return Error(ErrorNumber::InvalidPropertyValue,
                 QStringLiteral("El valor de la propiedad no es válido."));
}

void setPaletteColor(QWidget &widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget.palette();
    palette.setColor(role, color);
    widget.setPalette(palette);
}

bool keyCancelled(const std::function<void(int &KeyAscii)> &handler, const QKeyEvent *event)
{
    int code = keyAscii(event);
    if (code == 0 || !handler)
        return false;
    dispatch([&] { handler(code); });
    return code == 0;
}

// Assistive tools read a button by its caption, without the access-key mark, or else by its
// tooltip; a picture button has only the latter. A name the window gave stays.
void nameButton(QToolButton &button)
{
    static const char *const automatic = "tkAutomaticName";
    const QString current = button.accessibleName();
    if (!current.isEmpty() && current != button.property(automatic).toString())
        return;
    const QString caption = QString(button.text()).remove(QLatin1Char('&'));
    const QString name = caption.isEmpty() ? button.toolTip() : caption;
    button.setAccessibleName(name);
    button.setProperty(automatic, name);
}

Control::~Control()
{
    Control::detach();
    if (m_form && !m_name.isEmpty())
        m_form->Controls().unregisterControl(m_name);
}

Control *Control::ownerOfWidget(const QObject *widget)
{
    return widget ? static_cast<Control *>(widget->property(kOwnerProperty).value<void *>())
                  : nullptr;
}

void Control::throwNotLoaded() const
{
    throw Error(
        ErrorNumber::ObjectRequired,
        QStringLiteral("El control '%1' no existe: su ventana no está cargada.").arg(m_name));
}

void Control::attach(Form &form, const QString &name, QWidget *widget)
{
    if (m_form && !m_name.isEmpty() && m_name != name)
        m_form->Controls().unregisterControl(m_name);
    m_form = &form;
    m_name = name;
    m_widget = widget;
    widget->setObjectName(name);
    widget->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<void *>(this)));
    form.Controls().registerControl(name, this);
    m_left = m_top = m_width = m_height = 0;
    m_tabIndex = -1;
}

void Control::detach()
{
    // The widget may outlive the control (its window is deleted later): no more events.
    if (m_widget)
        m_widget->setProperty(kOwnerProperty, QVariant());
    m_widget = nullptr;
}

void Control::applyGeometry()
{
    w().setGeometry(twipsToPixelsX(m_left), twipsToPixelsY(m_top), twipsToPixelsX(m_width),
                    twipsToPixelsY(m_height));
}

void Control::Move(int left, int top, int width, int height)
{
    w();
    if (width < 0 || height < 0)
        throw invalidPropertyValue();
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    applyGeometry();
}

void Control::setToolTipText(const QString &text)
{
    w().setToolTip(text);
    if (auto *button = qobject_cast<QToolButton *>(&w()))
        nameButton(*button);
}

void Control::setBackColor(const QColor &color)
{
    w().setAutoFillBackground(true);
    setPaletteColor(w(), w().backgroundRole(), color);
}

void Control::setForeColor(const QColor &color)
{
    setPaletteColor(w(), QPalette::WindowText, color);
    setPaletteColor(w(), QPalette::Text, color);
    setPaletteColor(w(), QPalette::ButtonText, color);
}

void Control::setContainer(PictureBox &container)
{
    const bool hidden = w().isHidden();
    // A picture shown inside a named box is what that box shows.
    if (w().accessibleName().isEmpty() && dynamic_cast<PictureBox *>(this))
        w().setAccessibleName(container.widget()->accessibleName());
    w().setParent(container.client());
    applyGeometry();
    w().setVisible(!hidden);
    // A new parent puts the widget at the end of the focus chain; the window's order holds.
    if (m_form)
        m_form->applyTabOrder();
}

} // namespace tk
