/*
 * Collects the start-up and exit helpers that need no window. They compute the database path,
 * remove half-written copies, register the program and its ports with the firewall, and read free
 * disk space. They also compute the refresh timer interval, the status bar text, the exit warning
 * and the start-up wait. Each is independent, and none keeps state between calls.
 */
#include "mainwindow/StartUp.h"

#include "link/BesideFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

namespace duvo {

QString DatabasePathFor(const std::optional<QString> &appPath, const QString &programFolder)
{
    const QString file = QStringLiteral("VadeZir.sqb");
    // With no App Paths value, the file is joined straight to programFolder with no separator
    // added, so programFolder must already end with one.
    if (!appPath || appPath->isEmpty())
        return programFolder + file;
    QString folder = *appPath;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + file;
}

void RemoveUnfinishedCopies(const QString &databasePath, const QString &programFolder)
{
    const QString databaseFolder = databasePath.isEmpty() ? QString() : QFileInfo(databasePath).absolutePath();
    if (!databaseFolder.isEmpty())
        RemoveStaleBesideFiles(databaseFolder);
    // The program folder is swept only when, made absolute and cleaned, it differs from the
    // database folder, so one folder is never swept twice.
    if (!programFolder.isEmpty()
        && QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath()) != QDir::cleanPath(databaseFolder))
        RemoveStaleBesideFiles(programFolder);
}

} // namespace duvo

HRESULT SetupFirewall(duvo::FirewallBackend &backend, const QString &programPath, duvo::TaskDialog &taskDialog)
{
    duvo::FirewallProfile profile;
    HRESULT hr = WindowsFirewallInitialize(backend, profile);
    // Each step runs only after the previous one succeeded, and hr keeps the first failure. When
    // the firewall is off, hr is the successful IsOn result, and no rule is added and no notice is
    // shown.
    if (hr < 0) {
        duvo::FirewallOut(duvo::FirewallFailureLine("WindowsFirewallInitialize", hr));
    } else {
        bool on = false;
        hr = WindowsFirewallIsOn(profile, on);
        if (hr < 0) {
            duvo::FirewallOut(duvo::FirewallFailureLine("WindowsFirewallIsOn", hr));
        } else if (on) {
            // The program path is cut to 2048 characters before it is registered.
            hr = WindowsFirewallAddApp(profile, programPath.left(2048), QStringLiteral("Velmor Duvo Studio"));
            if (hr < 0) {
                duvo::FirewallOut(duvo::FirewallFailureLine("WindowsFirewallAddApp", hr));
            } else {
                // The TCP port is added only when the UDP port succeeded. A failure of either
                // writes the same failure line.
                hr = WindowsFirewallPortAdd(profile, 20034, NET_FW_IP_PROTOCOL_UDP, QStringLiteral("NB"));
                if (hr >= 0)
                    hr = WindowsFirewallPortAdd(profile, 62751, NET_FW_IP_PROTOCOL_TCP, QStringLiteral("SVDUVO"));
                if (hr < 0)
                    duvo::FirewallOut(duvo::FirewallFailureLine("WindowsFirewallPortAdd", hr));
            }
        }
    }
    // The profile is released on every path, including a failed initialize.
    ReleaseFirewallProfile(profile);
    if (hr < 0) {
        taskDialog.Show(duvo::Ok, duvo::PromptIcon::Warning, QStringLiteral("Admin Rights"), QStringLiteral("Local Admin rights required!"),
                        QStringLiteral("Duvo Studio requires that the User has local Admin rights."));
    }
    return hr;
}

int FreeDiskMB(const QString &path)
{
    if (path.isEmpty())
        return -1;
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(path.toStdString(), ec);
    if (ec)
        return -1;
    // Bytes are turned into whole megabytes, rounded down. The result is then capped at INT32_MAX
    // so a huge volume cannot overflow the int.
    const uintmax_t mb = info.available / 1024 / 1024;
    return static_cast<int>(std::min<uintmax_t>(mb, static_cast<uintmax_t>(INT32_MAX)));
}

namespace duvo {

// 0 or a negative setting gives 1000 ms, and 60 gives 60000. Anything above INT_MAX/1000 (2147483)
// gives 2147483000.
int RefreshIntervalMs(int refreshSeconds)
{
    // The setting comes from the settings row as stored, of any size: the timer takes whole
    // milliseconds up to INT_MAX.
    return std::clamp(refreshSeconds, 1, INT_MAX / 1000) * 1000;
}

QString StatusBarDateTime(const QDateTime &when, int blanks)
{
    const QLocale locale;
    return locale.toString(when.date(), QLocale::LongFormat) + QString(blanks, QLatin1Char(' '))
           + when.time().toString(QStringLiteral("hh:mm:ss"));
}

bool ExitLosesAlertsOrSessions(const DeviceList &devices)
{
    for (const auto &d : devices) {
        // Unlike AlertDue, an armed unsent alert counts here without a session, and any session
        // counts even without an alert.
        if ((d->alertArmed == 1 && d->alertSent == 0) || !d->sessionId.empty())
            return true;
    }
    return false;
}

int StartupWaitMs()
{
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("DUVO_STARTUP_WAIT_MS", &ok);
    // An unset, non-numeric or negative variable gives 5000. A value of "0" skips the wait.
    return ok && env >= 0 ? env : 5000;
}

} // namespace duvo
