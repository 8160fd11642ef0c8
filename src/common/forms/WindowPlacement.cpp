#include "common/forms/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace duvo {

namespace {

// The one placement: the middle of window's frame on the middle of area.
void centreIn(QWidget *window, const QRect &area)
{
    const QSize frame = window->frameGeometry().size();
    window->move(area.topLeft() + QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2));
}

} // namespace

void CentreOnOwner(QWidget *window, const QWidget *owner)
{
    if (owner)
        centreIn(window, owner->window()->frameGeometry());
}

void CentreOnScreen(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        centreIn(window, screen->availableGeometry());
}

} // namespace duvo
