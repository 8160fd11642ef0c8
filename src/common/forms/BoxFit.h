#pragma once
// How a box sizes itself to what it says: the message boxes, task dialogs and input boxes of
// the prompt service and the folder password prompt are wide enough to show their whole title
// on a window manager's title bar, and a text they quote from outside (a protocol name, an
// instrument's error message) is cut with "…" rather than growing the box past the screen.

#include <QString>

class QFont;
class QLabel;
class QScreen;

namespace duvo {

// Room a title bar takes beside its caption: the window's picture and three buttons.
constexpr int TitleBarRoom = 120;
// A box grows with its title up to this width; a longer title is cut by the title bar rather
// than widening the box without end.
constexpr int MaximumTitledWidth = 640;

// The width a window needs for `title` on its title bar: the title in the bold of `font` and
// the title bar's room, at most MaximumTitledWidth.
int TitledWidth(const QString &title, const QFont &font);

// What one text of a box may take on `screen` (the primary one when null): the width its
// lines wrap at, and the lines it may fill (`share` of the screen's free height).
struct BoxTextRoom {
    int width = 0;
    int lines = 0;
};
BoxTextRoom BoxTextRoomOn(const QScreen *screen, const QFont &font, double share);

// `text` as a box shows it within `room`: a text that fits comes back as it is. Otherwise a
// word wider than a line is cut in its middle with "…" (its start and its end stay), the text
// is broken into the lines a label would wrap it to, and the last line that fits ends in "…"
// when text is left over.
QString FitBoxText(const QString &text, const QFont &font, const BoxTextRoom &room);

// Shows `text` in a box's label: plain text, fitted to `room`; a cut text keeps its lines.
void SetBoxText(QLabel *label, const QString &text, const BoxTextRoom &room);

} // namespace duvo
