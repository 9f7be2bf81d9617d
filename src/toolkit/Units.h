// Twips and pixels: the one place that converts.
#pragma once

namespace tk {

// Twips of the parent's client area to pixels and back.
int twipsToPixelsX(int twips);
int twipsToPixelsY(int twips);
int pixelsToTwipsX(int pixels);
int pixelsToTwipsY(int pixels);

// The scale the windows are drawn at: 1, or less when a window would not fit the screen's
// available area (large text, a small screen). The layout stays in twips: each pixel just
// stands for more of them, and fonts and pictures shrink alike.
double drawingScale();
// Chooses the scale for windows of this client size (twips) on the primary screen. Only
// while no window is loaded, so that the windows on screen keep one scale.
void fitClientArea(int widthTwips, int heightTwips);

// A font size of the design in points at the drawing scale. Rounded down to the whole pixels
// Qt draws fonts at, a glyph rounded up would widen a text past the place the design gives
// it; but never below its size at 100 % in a window drawn at least as large as there.
double scaledPointSize(double pointSize);

// The system's scroll-bar thickness in pixels, a vertical bar's width and a horizontal bar's
// height alike: the style gives one for both.
int systemScrollBarThickness();

} // namespace tk
