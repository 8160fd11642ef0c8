#pragma once
// The start every test of the workstation's windows shares: the shell's windows in their
// seams, the user's settings (App Paths, the e-mail settings, ...) in a folder of the test's
// own, and no sleep inhibitor on the session bus.

#include "mainwindow/shell/ShellWindows.h"

#include <QTemporaryDir>
#include <QtGlobal>

namespace duvo::test {

inline void startWorkstationTest(const QTemporaryDir &config)
{
    duvo::InstallShellWindows();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("DUVO_NO_SLEEP_INHIBITOR", "1");
}

} // namespace duvo::test
