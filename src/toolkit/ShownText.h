// The bound on what a caption, a message or a cell shows of a value.
#pragma once

#include <QString>
#include <QStringView>

namespace tk {

// A catalogue's value may hold up to 64 MiB. Laid out whole, a text held a window for about
// ten seconds a megabyte, and X11 refuses a caption past its largest request, which ended the
// program. A caption, a grid cell or a message shows a beginning of such a value: for a value,
// most of what a line of a large screen holds (about 600 characters across 3840 pixels) and
// plenty for a screen reader to tell one from another.
inline constexpr qsizetype ShownValueMost = 500;
// For a whole message or caption built around values: two of them, or a path of 600
// characters, which wrapped in a message box of half an 800 x 600 screen's width still fits
// its height. The longest path the system allows (4096 bytes) shows by its beginning.
inline constexpr qsizetype ShownTextMost = 1000;

// text itself up to most characters; past it, its beginning and "…" in most characters,
// never cut inside a character or before a combining mark.
QString shownText(QStringView text, qsizetype most = ShownValueMost);

} // namespace tk
