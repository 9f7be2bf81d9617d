// Twips and pixels, and the room a window takes on its screen.
#include "toolkit/Units.h"

#include "toolkit/Services.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

double g_scale = 1.0;

// Room kept for a window's title bar and borders, which the window manager adds.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

} // namespace

double drawingScale()
{
    return g_scale;
}

void fitClientArea(int widthTwips, int heightTwips)
{
    g_scale = 1.0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const double width = widthTwips / Screen::TwipsPerPixelX();
    const double height = heightTwips / Screen::TwipsPerPixelY();
    if (width <= 0 || height <= 0)
        return;
    // The window manager draws the title bar and borders in the screen's own pixels, which a
    // scale asked of Qt alone does not enlarge: kept at their logical size, they took from the
    // window what 125 % gave it, and its text came out smaller than at 100 %.
    const double qtScale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    const double frameScale = qtScale > 0 ? qtScale : 1.0;
    const double scale = std::min({1.0, (room.width() - kFrameWidth / frameScale) / width,
                                   (room.height() - kFrameHeight / frameScale) / height});
    // Not below what stays readable, even on a screen too small for the whole window.
    g_scale = std::max(0.4, scale);
}

double scaledPointSize(double pointSize)
{
    if (g_scale == 1.0)
        return pointSize;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double logicalPerPoint = (screen ? screen->logicalDotsPerInchY() : 96.0) / 72.0;
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Qt draws a font at whole logical pixels, each `ratio` of the screen's: rounded down to
    // one, so that no glyph widens a text past the place the design gives it.
    double logical = std::floor(pointSize * g_scale * logicalPerPoint);
    // A window drawn at least as large as at 100 % never draws its text smaller than there:
    // at 125 % the step down to a whole logical pixel took more than the scale had added.
    if (g_scale * ratio >= 1.0) {
        const double atFullSize = std::round(pointSize * logicalPerPoint) / ratio;
        logical = std::max(logical, std::ceil(atFullSize - 1e-9));
    }
    return std::max(1.0, logical) / logicalPerPoint;
}

int twipsToPixelsX(int twips)
{
    return int(std::lround(twips / Screen::TwipsPerPixelX()));
}

int twipsToPixelsY(int twips)
{
    return int(std::lround(twips / Screen::TwipsPerPixelY()));
}

int pixelsToTwipsX(int pixels)
{
    return int(std::lround(pixels * Screen::TwipsPerPixelX()));
}

int pixelsToTwipsY(int pixels)
{
    return int(std::lround(pixels * Screen::TwipsPerPixelY()));
}

int systemScrollBarThickness()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

} // namespace tk
