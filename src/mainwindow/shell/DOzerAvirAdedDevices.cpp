// Device commands of the main window: the serial terminal, the firmware manager and the
// commands sent to one or several instruments.

#include "mainwindow/shell/DOzerAvirAded.h"

#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/LoadGuard.h"
#include "maintenance/forms/TCloneForm.h"
#include "maintenance/forms/TFWMgrForm.h"
#include "maintenance/forms/TFormatForm.h"
#include "maintenance/forms/TTerminalForm.h"
#include "mainwindow/ActiveDeviceRefusal.h"
#include "mainwindow/AutoRefreshPause.h"
#include "mainwindow/DeviceBusyGuard.h"
#include "mainwindow/DeviceCommands.h"
#include "mainwindow/DeviceLog.h"
#include "mainwindow/forms/DisabledWindowGuard.h"
#include "mainwindow/forms/ShowDeviceLogReport.h"
#include "mainwindow/forms/AreaWindows.h"
#include "mainwindow/forms/TPersonalDuvoForm.h"

#include <QDateTime>
#include <QLocale>

#include <exception>

// The terminal is modeless and kept in ActiveTerminalForm. While that pointer is set, a click
// brings the existing window to the front instead of opening a second one.
void DOzerAvirAded::btnTerminalClick()
{
    try {
        if (ActiveTerminalForm) {
            ActiveTerminalForm->show();
            ActiveTerminalForm->raise();
            ActiveTerminalForm->activateWindow();
            return;
        }
        auto *form = new TTerminalForm(this);
        ActiveTerminalForm = form;
        form->show();
    } catch (const std::exception &e) {
        // Any std::exception from building or showing the window is logged under this handler's
        // name and does not leave the slot.
        ZavExceptionLog1.LogException(QStringLiteral("btnTerminalClick"), QString::fromLocal8Bit(e.what()));
    }
}

void DOzerAvirAded::btnFirmwareUpdateClick()
{
    // The power-cycle question comes first, and any answer but Ok ends the command before the
    // pause or the firmware window exists.
    if (duvo::Ask(duvo::Question::FirmwarePowerCycle) != duvo::Ok)
        return;
    duvo::AutoRefreshPause pause(*this);
    TFWMgrForm form(this);
    duvo::ExecUnlessLoadFailed(form);
}

namespace {

void informationBox(const QString &text, const QString &title = QStringLiteral("Information"))
{
    // Shown with an Ok button and the information icon; the title defaults to Information.
    duvo::Prompts::message(text, title, duvo::Ok, duvo::PromptIcon::Information);
}

QString deviceText(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

int DOzerAvirAded::PickDevice(const QString &caption)
{
    // Returns -1 both when the picker is cancelled and when the chosen record is null, so callers
    // need to check only for a negative index.
    int index = -1;
    if (!duvo::PickOneDevice(this, &index, -1, caption))
        return -1;
    return FDeviceList.at(index) ? index : -1;
}

bool DOzerAvirAded::PickDevices(int *sourceIndex, const QString &caption)
{
    return duvo::PickSeveralDevices(this, sourceIndex, caption);
}

void DOzerAvirAded::btnFormatClick()
{
    // Order: pick, Yes to the task dialog, Ok to the second question, null check, then idle check.
    // Only after all of these are the guards taken.
    const int index = PickDevice();
    if (index < 0)
        return;
    if (TaskDialog1.Ask(duvo::Question::FormatDrive) != duvo::Yes)
        return;
    if (duvo::Ask(duvo::Question::FormatDriveSure) != duvo::Ok)
        return;
    const DVDEVICEINFO_T *d = FDeviceList.at(index);
    if (!d)
        return;
    const QString ip = deviceText(d->ipAddress), id = deviceText(d->deviceId), type = deviceText(d->typeText);
    if (!d->isIdle()) {
        duvo::RefuseActiveDevice(duvo::ActiveRefusal::Format, d);
        return;
    }
    // Declared before the pause, so the pause is destroyed first when the function returns after
    // the form closes.
    duvo::DeviceBusyGuard busy(FDeviceList, index);
    duvo::AutoRefreshPause pause(*this);
    TFormatForm form(this, ip, type, id, false);
    form.exec();
}

void DOzerAvirAded::btnCloneClick()
{
    if (FDeviceList.Count() < 2) {
        duvo::Prompts::message(QStringLiteral("Cloning needs at least 2 devices on the network!"), QStringLiteral("Clone"));
        return;
    }
    int source = PickDevice(QStringLiteral("Select Source Device"));
    if (source < 0)
        return;
    // PickDevice already turned a null record into -1, so d needs no null check here.
    const DVDEVICEINFO_T *d = FDeviceList.at(source);
    if (!d->isIdle()) {
        duvo::RefuseActiveDevice(duvo::ActiveRefusal::CloneSource, d);
        return;
    }
    // source is the device left out of the target picker. Only the source is marked busy, and the
    // clone form gets the same variable by pointer.
    if (!PickDevices(&source))
        return;
    duvo::DeviceBusyGuard busy(FDeviceList, source);
    duvo::AutoRefreshPause pause(*this);
    TCloneForm form(this, &source);
    form.exec();
}

void DOzerAvirAded::powerCommand(const duvo::PowerCommandTexts &texts, const QString &caption)
{
    // Selection is cleared here and again after the commands, so marks from an earlier run never
    // carry over. A cancelled picker returns before the second reset.
    duvo::ResetDeviceSelection(FDeviceList);
    int all = -1;
    if (!PickDevices(&all, caption))
        return;
    int done = 0;
    {
        // The main window's client is busy until the loop ends: nothing else may start.
        duvo::DisabledWindowGuard disabled(this);
        done = duvo::PowerSelectedDevices(FDeviceList, TCPClient1, texts);
    }
    // A zero result reports failure. Any other value rescans through btnRefreshClick, once the
    // window guard has ended.
    if (done == 0)
        informationBox(QStringLiteral("The command did not complete correctly. Please try again!"));
    else
        btnRefreshClick();
    duvo::ResetDeviceSelection(FDeviceList);
}

void DOzerAvirAded::btnPowerClick()
{
    powerCommand(duvo::PowerOffTexts(), QStringLiteral("Select Devices for Shutdown"));
}

void DOzerAvirAded::btnRebootClick()
{
    powerCommand(duvo::RebootTexts(), QStringLiteral("Select Devices for Reboot"));
}

void DOzerAvirAded::btnSyncTimeClick()
{
    int all = -1;
    if (!PickDevices(&all, QStringLiteral("Select Devices for synchronizing Time & Date")))
        return;
    // The time text is built once, before any device is contacted, so every selected device
    // receives the same stamp.
    const QString timeText = duvo::SyncTimeText(QDateTime::currentDateTime());
    bool ok = false;
    {
        duvo::DisabledWindowGuard disabled(this);
        ok = duvo::SyncSelectedDevicesTime(FDeviceList, TCPClient1, timeText);
    }
    duvo::ResetDeviceSelection(FDeviceList);
    if (ok) {
        // The time is read again here, after the sends, so the shown time can be slightly later
        // than the one sent.
        const QDateTime now = QDateTime::currentDateTime();
        duvo::Prompts::message(QStringLiteral("PC time sync command completed using:  ") +
                                   QLocale::system().toString(now.date(), QLocale::LongFormat) + QStringLiteral("  ") +
                                   now.toString(QStringLiteral("hh:mm:ss")),
                               QStringLiteral("Information"));
    }
    else
        duvo::Prompts::error(QStringLiteral("There was an error during time sync please try again!"));
}

void DOzerAvirAded::btnNameandLocationClick()
{
    const int index = PickDevice();
    if (index < 0)
        return;
    const DVDEVICEINFO_T *d = FDeviceList.at(index);
    const QString ip = deviceText(d->ipAddress);
    QString alias = deviceText(d->alias);
    QString location = deviceText(d->location);
    {
        // The dialog edits alias and location through pointers and is destroyed at the end of this
        // block. A cancel sends nothing.
        TPersonalDuvoForm form(this, ip, &alias, &location);
        if (form.exec() != QDialog::Accepted)
            return;
    }
    bool done = false;
    {
        duvo::DisabledWindowGuard disabled(this);
        // && stops after a failed first call, so location is sent only when the alias was. The
        // rescan follows only when both calls succeeded.
        done = SetDeviceParameter(TCPClient1, ip, QStringLiteral("84"), alias) &&
               SetDeviceParameter(TCPClient1, ip, QStringLiteral("63"), location);
    }
    if (done)
        btnRefreshClick();
}

void DOzerAvirAded::btnDuvoLogClick()
{
    const int index = PickDevice();
    if (index < 0)
        return;
    const std::string ip = FDeviceList.at(index)->ipAddress;
    std::string reply;
    bool fetched = false;
    {
        duvo::DisabledWindowGuard disabled(this);
        // || runs the second fetch only when the first fails, giving at most two attempts, both
        // inside the same window guard.
        fetched = FetchDeviceLog(TCPClient1, ZavLog1, ip, reply) || FetchDeviceLog(TCPClient1, ZavLog1, ip, reply);
    }
    if (fetched)
        ShowDeviceLogReport(reply, this);
    else
        informationBox(QStringLiteral("Problem retrieving log file or no log file available!  Please try again later."),
                       QStringLiteral("Log"));
}
