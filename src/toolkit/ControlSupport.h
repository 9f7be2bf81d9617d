#pragma once

#include "common/Error.h"

#include <QColor>
#include <QPalette>

class QToolButton;
class QWidget;

// What the control families share inside the toolkit; no window includes this.
namespace tk {

orlaneva::Error invalidPropertyValue();
void setPaletteColor(QWidget &widget, QPalette::ColorRole role, const QColor &color);
void nameButton(QToolButton &button);

} // namespace tk
