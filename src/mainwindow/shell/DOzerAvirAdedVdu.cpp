// The main window's virtual data file commands: "Save" opens the writer, "Load" the loader,
// each modally with the auto-refresh timer off while it is open. The maintenance windows reach
// the device pickers through the seams the shell fills at start-up (ShellWindows.cpp).

#include "mainwindow/shell/DOzerAvirAded.h"

#include "mainwindow/AutoRefreshPause.h"
#include "maintenance/forms/TCreateVDUForm.h"
#include "maintenance/forms/TLoadVDUForm.h"

void DOzerAvirAded::btnCreateVDUClick()
{
    duvo::AutoRefreshPause pause(*this);
    TCreateVDUForm form(this);
    form.exec();
}

void DOzerAvirAded::btnLoadVDUClick()
{
    duvo::AutoRefreshPause pause(*this);
    TLoadVDUForm form(this);
    form.exec();
}
