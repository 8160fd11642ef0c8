// The main window's handlers of the copy manager and the load-from-disk manager.

#include "mainwindow/shell/DOzerAvirAded.h"

#include "mainwindow/AutoRefreshPause.h"
#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/forms/TLoadProtoDskForm.h"

#include <memory>

void DOzerAvirAded::btnCopyProtocolClick()
{
    duvo::AutoRefreshPause pause(*this);
    // Only a list of exactly two devices preselects, and then it is the second record's address.
    // With none, one or three devices the form gets an empty string.
    const QString ip = FDeviceList.Count() == 2 ? QString::fromStdString(FDeviceList.at(1)->ipAddress) : QString();
    auto form = std::make_unique<TCopyProtocolForm>(this, ip);
    form->exec();
}

void DOzerAvirAded::btnLoadFromDiskClick()
{
    duvo::AutoRefreshPause pause(*this);
    // Same rule as the copy manager, but for a single-device list, whose only record is at index
    // 0.
    const QString ip = FDeviceList.Count() == 1 ? QString::fromStdString(FDeviceList.at(0)->ipAddress) : QString();
    auto form = std::make_unique<TLoadProtoDskForm>(this, ip);
    form->exec();
}
