// The settings row's field lists as the workstation reads them at start-up (preferencedata
// and maildata) and the e-mail settings dialog reads maildata. The input holds both texts in
// UTF-8, the first ending at the first 0xFF byte (which UTF-8 never has). Whatever the row
// holds: the readers never fail; the auto-refresh interval set from it is a timer interval of
// at least a second; preferences read in full and written back as the settings dialog writes
// them read back the same; the two maildata readers agree, and maildata read in full and
// written back as the e-mail settings dialog writes it reads back the same. Seeds are made by
// the build (make_fuzz_seeds).
#include "link/FieldList.h"
#include "link/MailSettings.h"
#include "link/Settings.h"
#include "link/Workstation.h"
#include "mainwindow/StartUp.h"

#include "QuietPrompts.h"
#include "common/Prompts.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

bool sameMail(const duvo::MailSettings &a, const duvo::MailSettings &b)
{
    return a.port == b.port && a.host == b.host && a.user == b.user && a.password == b.password
           && a.authenticate == b.authenticate && a.senderName == b.senderName && a.senderAddress == b.senderAddress
           && a.tls == b.tls;
}

bool sameMail(const duvo::MailSettings &a, const SettingsFields &f)
{
    return a.port == f.FSmtpPort && a.host == f.FSmtpHost && a.user == f.FSmtpUser && a.password == f.FSmtpPassword
           && a.authenticate == f.FSmtpAuth && a.senderName == f.FSenderName && a.senderAddress == f.FSenderAddress
           && a.tls == f.FSmtpTls;
}

// preferencedata as the settings dialog writes it from the fields read (both logs on, as the
// dialog always stores them).
QString writtenPreferences(const Workstation &ws)
{
    return duvo::JoinFieldList({duvo::SwitchField(true), duvo::SwitchField(true), QString::number(ws.FNetPort),
                                QString::number(ws.FRefreshSeconds), QString::number(ws.FSearchDelay),
                                duvo::SwitchField(ws.FUseProxy), duvo::TextField(ws.FProxyServer),
                                duvo::TextField(ws.FProxyUser), duvo::TextField(ws.FProxyPassword),
                                duvo::QuotedField(ws.FDefaultFolder), duvo::SwitchField(ws.FMailNotification)});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_settingsrow";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static duvo::fuzz::QuietPrompts quiet;
    static duvo::PromptsScope scope(&quiet);
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *cut = std::memchr(bytes, 0xFF, size);
    const size_t first = cut ? size_t(static_cast<const char *>(cut) - bytes) : size;
    const QString preferenceData = QString::fromUtf8(bytes, qsizetype(first));
    const QString mailData =
        cut ? QString::fromUtf8(bytes + first + 1, qsizetype(size - first - 1)) : QString();

    Workstation ws;
    const bool preferencesRead = duvo::ApplyPreferenceData(ws, preferenceData);
    if (preferenceData.isEmpty() && !preferencesRead)
        std::abort();
    ws.DuvoTimer.setInterval(duvo::RefreshIntervalMs(ws.FRefreshSeconds));
    if (ws.DuvoTimer.interval() < 1000)
        std::abort();
    if (preferencesRead) {
        Workstation again;
        if (!duvo::ApplyPreferenceData(again, writtenPreferences(ws)) || again.FNetPort != ws.FNetPort
            || again.FRefreshSeconds != ws.FRefreshSeconds || again.FSearchDelay != ws.FSearchDelay
            || again.FUseProxy != ws.FUseProxy || again.FProxyServer != ws.FProxyServer
            || again.FProxyUser != ws.FProxyUser || again.FProxyPassword != ws.FProxyPassword
            || again.FDefaultFolder != ws.FDefaultFolder || again.FMailNotification != ws.FMailNotification)
            std::abort();
    }

    const bool mailRead = duvo::ApplyMailData(ws, mailData);
    try {
        const duvo::MailSettings s = duvo::ParseMailData(mailData);
        if (!mailRead || !sameMail(s, ws))
            std::abort();
        // The port is written as it stands: only a plain port text can come back the same.
        if (!duvo::TextField(s.port).quoted && !sameMail(duvo::ParseMailData(duvo::JoinMailData(s)), s))
            std::abort();
    } catch (const std::invalid_argument &) {
        if (mailRead && !mailData.isEmpty())
            std::abort();
    }
    return 0;
}
