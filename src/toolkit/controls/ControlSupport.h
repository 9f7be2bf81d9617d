// What the control families share inside the toolkit.
#pragma once

#include "common/Error.h"

#include <QAccessible>
#include <QColor>
#include <QPalette>

#include <functional>

class QKeyEvent;
class QToolButton;
class QWidget;

// What the control families share inside the toolkit; no window includes this.
namespace tk {

orlaneva::Error invalidPropertyValue();
void setPaletteColor(QWidget &widget, QPalette::ColorRole role, const QColor &color);
void nameButton(QToolButton &button);
// Runs a KeyPress handler with the character code the key types (13 for Enter, 8 for
// Backspace, 27 for Escape); true when it cancelled the key by setting it to 0. A key that
// types nothing (Tab included) reaches no handler.
bool keyCancelled(const std::function<void(int &KeyAscii)> &handler, const QKeyEvent *event);

// A factory of accessible interfaces: Interface for the widgets of class Widget.
template<class Widget, class Interface>
QAccessibleInterface *accessibleOf(const QString &, QObject *object)
{
    auto *widget = dynamic_cast<Widget *>(object);
    return widget ? new Interface(widget) : nullptr;
}

// Puts a family's factory of accessible interfaces before Qt's own, once per process, the
// first time a control of the family needs it.
template<QAccessible::InterfaceFactory factory>
void installAccessibleFactory()
{
    [[maybe_unused]] static const bool installed = (QAccessible::installFactory(factory), true);
}

} // namespace tk
