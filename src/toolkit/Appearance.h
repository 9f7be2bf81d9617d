// The colours and focus ring of the windows, fixed by their design.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace tk {

// The colours every window is drawn in, whatever the desktop's theme: white windows and boxes
// with dark text, every role of every group set, so that no theme colour meets a fixed one.
QPalette programPalette();

// The contrast ratio of two colours as accessibility guidelines define it, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// The ring that shows which control holds the keyboard focus, drawn around it in every
// window at once, whatever put the focus there. Idempotent.
void trackFocus();
// Draws the ring around the control that holds the widget, now, even before its window is
// active.
void markFocus(QWidget *focused);
// The widget the ring of a window is drawn around, for tests; null when none.
QWidget *focusRingTarget(const QWidget *window);
// Colours of the ring: dark outside, light inside, so it stands out from any background.
inline constexpr QRgb kFocusRingOuter = 0x000080;
inline constexpr QRgb kFocusRingInner = 0xFFFFFF;

} // namespace tk
