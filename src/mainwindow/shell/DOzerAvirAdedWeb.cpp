// The main window's internet functions (the internet download and the update check) and its
// small windows (about box, computer information).

#include "Version.h"
#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/Shell.h"
#include "common/forms/LoadGuard.h"
#include "mainwindow/AutoRefreshPause.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/TAboutForm.h"
#include "mainwindow/forms/TProtoForm.h"
#include "mainwindow/forms/TWebCopyProgressForm.h"
#include "mainwindow/forms/TWebSelectForm.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <memory>
#include <utility>

namespace {

// A download of an index or info.ini is capped at 1 << 20 = 1,048,576 bytes, and at most that many
// bytes of the saved file are read back.
constexpr qint64 kIniFileLimit = 1 << 20;  // an index or info.ini is a few lines

// Shows text in a warning box titled "Error" with a single Ok button.
void errorBox(const QString &text)
{
    duvo::Prompts::message(text, QStringLiteral("Error"), duvo::Ok, duvo::PromptIcon::Warning);
}

} // namespace

// Downloads address/F into FDefaultFolder + F and splits the saved file into lines; every failure
// returns false, with a box except when the transfer itself reports no success.
bool DOzerAvirAded::FetchIniFile(const QString &F, const QString &address, QStringList &lines)
{
    const QString local = FDefaultFolder + F;
    // The old copy goes first, so the file opened below can only be one this call wrote; if it
    // cannot be removed nothing is fetched.
    if (QFileInfo::exists(local) && !QFile::remove(local)) {
        errorBox(QStringLiteral("Could not delete old .ini file"));
        return false;
    }
    if (!WebConnect1.Connected())
        WebConnect1.Connect();
    // The proxy settings apply only while FUseProxy is set; otherwise all three are emptied, so an
    // earlier proxy is not reused.
    WC1.ProxyServer = FUseProxy ? FProxyServer : QString();
    WC1.ProxyUser = FUseProxy ? FProxyUser : QString();
    WC1.ProxyPassword = FUseProxy ? FProxyPassword : QString();
    WC1.Item.TargetFolder = FDefaultFolder;
    WC1.Item.TargetFile = F;
    WC1.Item.URL = address + QLatin1Char('/') + F;
    if (!WebConnect1.Connected()) {
        errorBox(QStringLiteral("PC seems not to be connected to the Internet."));
        return false;
    }
    // The cap holds for this transfer only: it is set back to -1 after Execute, so later downloads
    // through WC1, such as the protocol files, are not cut short.
    WC1.MaxBytes = kIniFileLimit;
    // Anything Execute throws is dropped; the outcome is read from WC1.Item.Success alone.
    try {
        WC1.Execute();
    } catch (...) {
    }
    WC1.MaxBytes = -1;
    if (!WC1.Item.Success)
        return false;
    QFile file(local);
    if (!QFileInfo(local).isFile() || !file.open(QIODevice::ReadOnly)) {
        errorBox(QStringLiteral("Could not download .ini file"));
        return false;
    }
    lines = duvo::NameValueIndex::splitLines(file.read(kIniFileLimit));
    return true;
}

void DOzerAvirAded::CheckForUpdates()
{
    duvo::AutoRefreshPause pause(*this);
    TWebCopyProgressForm progress(this, WC1);
    QStringList lines;
    if (!FetchIniFile(QStringLiteral("info.ini"), duvo::UpdateBaseAddress(), lines))
        return;
    // An info.ini that came back empty ends the check without a message.
    if (lines.isEmpty())
        return;
    const duvo::NameValueIndex info(lines);
    duvo::Prompts::message(QStringLiteral("Your current version: ") + QStringLiteral(DUVO_VERSION_TEXT)
                               + QStringLiteral(".  Available update version: ") + info.value(QStringLiteral("current_version"))
                               + QStringLiteral("."),
                           QStringLiteral("Update Information"), duvo::Ok, duvo::PromptIcon::Information);
}

void DOzerAvirAded::btnWebProtocolsClick()
{
    duvo::AutoRefreshPause pause(*this);
    TWebCopyProgressForm progress(this, WC1);
    QStringList list;
    if (!FetchIniFile(QStringLiteral("svfilelist.ini"), duvo::DownloadBaseAddress(), list))
        return;

    // The select form gets the list's address, and the loop below downloads whatever the list
    // holds after the form closes; the block ends the form before the folder prompt.
    int result = QDialog::Rejected;
    {
        TWebSelectForm form(this, &list);
        result = duvo::ExecUnlessLoadFailed(form);
    }
    if (result != QDialog::Accepted)
        return;

    QString target;
    // A chosen folder gets a trailing separator so that target + name forms a path; cancelling
    // falls back to FDefaultFolder, which this file also joins directly to file names.
    if (const auto chosen = duvo::Prompts::folder(QStringLiteral("Select Download Folder"), FDefaultFolder)) {
        target = duvo::withTrailingSeparator(*chosen);
    } else {
        duvo::Prompts::information(QStringLiteral("Default download folder: ") + FDefaultFolder + QStringLiteral(" will be used!"));
        target = FDefaultFolder;
    }

    for (const QString &name : std::as_const(list)) {
        // The boxes show the name as the index gives it; the request carries it encoded, so
        // that a blank, '%', '#' or '?' in a file name stays part of the name.
        const QString folderAddress = duvo::DownloadBaseAddress() + QLatin1Char('/');
        const QString address = folderAddress + name;
        WC1.Item.TargetFolder = target;
        WC1.Item.TargetFile = name;
        // Example: the name "a b.xml" is saved as "a b.xml" in the target folder but requested as
        // ".../a%20b.xml".
        WC1.Item.URL = folderAddress + QString::fromLatin1(QUrl::toPercentEncoding(name));
        // The question looks where the file is written: the target folder.
        if (duvo::IsPlainFileName(name) && QFileInfo::exists(target + name)) {
            // Declining the overwrite skips only this file; a name that is not a plain file name
            // is never asked about.
            if (duvo::Ask(duvo::Question::DownloadOverwrite, address) != duvo::Ok)
                continue;
        }
        try {
            WC1.Execute();
        } catch (...) {
        }
        if (!WC1.Item.Success) {
            // After a failed file, any answer but Ok stops the remaining downloads; Ok goes on
            // with the next name.
            if (duvo::Ask(duvo::Question::ContinueAfterError, QStringLiteral("There was an error downloading ") + address)
                != duvo::Ok)
                break;
        }
    }
}

void DOzerAvirAded::UpdateSoftware1Click()
{
    const int button = TaskDialog1.Ask(duvo::Question::SoftwareUpdates);
    // The radio choice is read right after Ask, and the buttons are cleared before any return, so
    // the next question on TaskDialog1 starts without them.
    const int radio = TaskDialog1.RadioButtonResult;
    TaskDialog1.RadioButtons.clear();
    if (button != duvo::Ok)
        return;
    // Choice 0 checks the version here and choice 1 opens the update page in the browser; any
    // other choice does nothing.
    if (radio == 0) {
        CheckForUpdates();
    } else if (radio == 1) {
        if (!duvo::Shell::instance().openDocument(duvo::UpdatePageAddress()))
            duvo::Prompts::message(QStringLiteral("Error starting browser!"), QStringLiteral("Error"), duvo::Ok,
                                   duvo::PromptIcon::Error);
    }
}

void DOzerAvirAded::About1Click()
{
    TAboutForm form(this);
    form.exec();
}

void DOzerAvirAded::btnPCInformationClick()
{
    // One computer-information window at a time: a visible one is brought forward instead of a
    // second being opened.
    if (ActiveProtoForm && !ActiveProtoForm->isHidden()) {
        ActiveProtoForm->raise();
        ActiveProtoForm->activateWindow();
        return;
    }
    if (ActiveProtoForm) {  // hidden, not freed yet: a click makes a new one
        QWidget *old = ActiveProtoForm;
        ActiveProtoForm = nullptr;
        delete old;
    }
    auto *form = new TProtoForm(this);
    ActiveProtoForm = form;
    form->show();
    // It takes the keyboard at once, so Escape closes it without a click first.
    form->raise();
    form->activateWindow();
}
