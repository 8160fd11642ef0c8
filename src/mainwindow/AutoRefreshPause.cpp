/*
 * Stops a timer for the length of a scope if it was running, and starts it again at the end only
 * then. The timer must still exist, and the given workstation must not be ending.
 */
#include "mainwindow/AutoRefreshPause.h"

#include "link/Workstation.h"

namespace duvo {

AutoRefreshPause::AutoRefreshPause(QTimer &timer) : FTimer(&timer)
{
    if (timer.isActive()) {
        timer.stop();
        FSwitchedOff = true;
    }
}

AutoRefreshPause::AutoRefreshPause(Workstation &workstation) : AutoRefreshPause(workstation.DuvoTimer)
{
    FWorkstation = &workstation;
}

AutoRefreshPause::~AutoRefreshPause()
{
    if (!FSwitchedOff || !FTimer)
        return;
    if (FWorkstation && FWorkstation->FApplicationEnding)
        return;
    FTimer->start();
}

} // namespace duvo
