// The main window's handlers that open the network protocol browser and folder security.

#include "mainwindow/AutoRefreshPause.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/AreaWindows.h"
#include "protocols/forms/TChangePWForm.h"
#include "protocols/forms/TDuvoFileMgrForm.h"

// The browser runs modally, and the pause object lives until exec() returns and the function ends.
void DOzerAvirAded::btnNavigateClick()
{
    duvo::AutoRefreshPause pause(*this);
    TDuvoFileMgrForm browser(this, QString());
    browser.exec();
}

void DOzerAvirAded::btnSetChangePWClick()
{
    // Nothing opens when the picker is cancelled or the chosen record is null. Address and id are
    // copied before the pause is taken, so the picker itself runs without the pause.
    int index = -1;
    if (!duvo::PickOneDevice(this, &index))
        return;
    const DVDEVICEINFO_T *device = FDeviceList.at(index);
    if (!device)
        return;
    const QString ip = QString::fromStdString(device->ipAddress);
    const QString id = QString::fromStdString(device->deviceId);
    duvo::AutoRefreshPause pause(*this);
    TChangePWForm form(this, ip, id);
    form.exec();
}
