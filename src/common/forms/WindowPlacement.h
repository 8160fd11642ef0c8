#pragma once
// Where a window opens: centred on its owner (the window it belongs to, frame on frame) or on
// the screen's free area (without the task bar). The window is moved, not resized; a window
// that should come back where the user left it calls this only the first time it shows.

class QWidget;

namespace duvo {

// Centres window on the top-level window of owner; nothing when owner is null.
void CentreOnOwner(QWidget *window, const QWidget *owner);
// Centres window on the free area of the primary screen; nothing when there is no screen.
void CentreOnScreen(QWidget *window);

} // namespace duvo
