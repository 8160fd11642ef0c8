#pragma once
// The start every test of the workstation's windows shares: the shell's windows in their
// seams, the user's settings (App Paths, the e-mail settings, ...) in a folder of the test's
// own, and no sleep inhibitor on the session bus.

#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/shell/ShellWindows.h"
#include "SimulatedLab.h"
#include "TestFolders.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>
#include <string>

namespace duvo::test {

inline void startWorkstationTest(const QTemporaryDir &config)
{
    duvo::InstallShellWindows();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("DUVO_NO_SLEEP_INHIBITOR", "1");
}

// An idle instrument ("Stopped") for a workstation's device list.
inline std::unique_ptr<DVDEVICEINFO_T> IdleDevice(const std::string &ip, const std::string &type,
                                                  const std::string &id)
{
    auto d = std::make_unique<DVDEVICEINFO_T>();
    d->ipAddress = ip;
    d->typeText = type;
    d->deviceId = id;
    d->runState = "Stopped";
    return d;
}

// The lab's instruments in a workstation's device list, as discovery lists idle ones: the
// address, the type, the ID idPrefix + (firstNumber + k). What the list held before goes.
inline void listLabDevices(Workstation &ws, SimulatedLab &lab, const std::string &idPrefix, int firstNumber)
{
    ws.FDeviceList.Clear();
    for (int k = 0; k < lab.count(); ++k)
        ws.FDeviceList.Add(IdleDevice(lab.address(k), lab.instrument(k).type(), idPrefix + std::to_string(firstNumber + k)));
}

// The main window over a workstation's instruments, to open windows through its ribbon: the
// same device list and default folder, a program folder of its own, the device buttons on.
struct MainWindowOver {
    TempProgramFolder program;
    DOzerAvirAded form;

    explicit MainWindowOver(const Workstation &ws)
    {
        for (const auto &d : ws.FDeviceList)
            form.FDeviceList.Add(std::make_unique<DVDEVICEINFO_T>(*d));
        form.FDefaultFolder = ws.FDefaultFolder;
        form.SetDeviceControlsEnabled(true);
    }
};

} // namespace duvo::test
