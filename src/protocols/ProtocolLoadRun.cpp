/*
 * Loads the disk pane's checked protocol files into the folder the instrument pane shows.
 * LoadCheckedFiles starts the job, marks the run and empties the read cache, then validates (in
 * skip mode it lists same-named files for the report). It then walks the checked files: storedName
 * reads each through readFile, whose cache makes every step of the run see the same texts.
 * CopyActionFor decides the action, and LoadOneProtocolFile fetches the file and hands it to
 * LoadFetchedProtocol. Each handled file is unchecked and the folder is listed again; a false
 * FJob.yield stops the walk.
 */
#include "protocols/ProtocolLoadRun.h"

#include "common/Prompts.h"
#include "link/InstrumentNames.h"
#include "protocols/CyclerStepList.h"
#include "protocols/DeviceFileOperations.h"
#include "protocols/ProtocolFile.h"

#include <exception>

namespace duvo {

int StoredProtocolSize(const std::string &text)
{
    bool ok = false;
    // The whole text must parse as a base-10 int: "35" gives 35, while "35x", an empty text or a
    // value beyond the int range gives 0.
    const int size = QString::fromStdString(text).toInt(&ok, 10);
    return ok ? size : 0;
}

ProtocolLoadRun::ProtocolLoadRun(DeviceFileOperations &ops, WholeInstrumentJob &job) : FOps(ops), FJob(job) {}

void ProtocolLoadRun::setStatus(const QString &text)
{
    if (hooks.status)
        hooks.status(text);
}

void ProtocolLoadRun::showFolder(const QString &folder)
{
    // The window's panes are disabled while a run goes on (the run ends them enabled).
    ShowPaneFolder(*pane, FOps, FTargetIP, folder, [this] { FJob.yield(); }, FRunning);
    if (hooks.folderListed)
        hooks.folderListed(*pane);
}

bool ProtocolLoadRun::readFile(const QString &path, ReadFile &out)
{
    // A cache hit returns the stored copy and shows no message again.
    const auto held = FRead.constFind(path);
    if (held != FRead.constEnd()) {
        out = held.value();
        return true;
    }
    ReadFile read;
    if (!ReadProtocolFile(path, read.name, read.protocol, read.size))
        return false;
    // Texts are cached only while a run goes on, and failed reads never are, so outside a run, or
    // after a failure, the file is read again.
    if (FRunning)
        FRead.insert(path, read);
    out = std::move(read);
    return true;
}

bool ProtocolLoadRun::storedName(const QString &path, QString &name)
{
    ReadFile read;
    if (!readFile(path, read))
        return false;
    // The stored name goes into the requests: a name that is not plain (".." among them) or
    // longer than a protocol name is refused as a file that cannot be got, before anything is
    // compared or sent.
    if (!IsPlainProtocolName(read.name)) {
        // The reader succeeded here, so this box is the only message for a stored name that is not
        // plain.
        gettingFailed();
        return false;
    }
    name = InstrumentText(read.name);
    return true;
}

void ProtocolLoadRun::LoadCheckedFiles(bool skip)
{
    // Both panes are required, and a second call during a run returns at once.
    if (!disk || !pane || FRunning)
        return;
    FSkippedReport = SkippedReportHeader(now());
    // The header's length is kept so the report is shown only when lines were added after it: a
    // text no longer than the header means nothing was skipped.
    FReportHeaderLength = static_cast<int>(ReportText(FSkippedReport).size());
    const QString F = pane->folderName();
    FJob.begin();
    FRunning = true;
    // Drops texts cached by an earlier run, so files changed on disk since then are read anew.
    FRead.clear();
    if (hooks.runStarted)
        hooks.runStarted();
    setStatus(QString());
    QString failure;
    try {
        setStatus(QStringLiteral("Validating files"));
        ValidateCheckedFiles(skip, F);
        setStatus(QStringLiteral("Copying files"));
        for (int i = 0; i < disk->count(); ++i) {
            if (!FJob.yield())
                break;
            if (!disk->isChecked(i))
                continue;
            const QString path = disk->path(i);
            QString name;
            // A file that failed to read or had a bad name still falls through to be unchecked and
            // the folder refreshed, as a PassOver file does.
            if (storedName(path, name)) {
                const CopyAction action = CopyActionFor(*pane, F, name, skip);
                if (action != CopyAction::PassOver) {
                    setStatus(QStringLiteral("Copying ") + name + QStringLiteral(" to ") + F + QLatin1Char('/')
                              + name);
                    FJob.yield();
                    LoadOneProtocolFile(path, name, F, action == CopyAction::Replace);
                }
            }
            if (!FJob.yield())
                break;  // the item stays checked
            disk->setChecked(i, false);
            setStatus(QStringLiteral("Refeshing folder"));
            showFolder(F);
            if (!FJob.yield())
                break;
        }
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    // The run state is reset and runEnded is called before any report or error box, also after an
    // exception.
    FRunning = false;
    FRead.clear();
    if (hooks.runEnded)
        hooks.runEnded();
    // After a cancel, neither the status is cleared nor the skip report shown.
    if (!FJob.cancelled()) {
        setStatus(QString());
        const QString text = ReportText(FSkippedReport);
        if (skip && text.size() > FReportHeaderLength && hooks.showReport)
            hooks.showReport(text);
    }
    if (!failure.isEmpty())
        Prompts::message(failure, QStringLiteral("Error"), Ok, PromptIcon::Error);
}

void ProtocolLoadRun::ValidateCheckedFiles(bool skip, const QString &F)
{
    for (int i = 0; i < disk->count(); ++i) {
        if (!FJob.yield())
            return;
        if (!disk->isChecked(i))
            continue;
        QString name;
        if (!storedName(disk->path(i), name))
            continue;
        // Only stored names already in the instrument folder are of interest here.
        if (!pane->present(name))
            continue;
        // Overwrite mode deletes nothing here: each same-named file is deleted just before its
        // own load, once its replacement has been read and checked (LoadOneProtocolFile).
        if (skip)
            FSkippedReport << F + QStringLiteral("    ") + name;
        if (!FJob.yield())
            return;
    }
}

void ProtocolLoadRun::gettingFailed()
{
    Prompts::message(QStringLiteral("Error while getting .SVP file!"), QStringLiteral("Error GetProtocol"), Ok,
                     PromptIcon::Error);
}

bool ProtocolLoadRun::FetchProtocolFile(const QString &path)
{
    ReadFile read;
    // Only a protocol that can go to the instrument is taken into the window.
    if (readFile(path, read) && IsLoadableProtocol(read.protocol)) {
        FDiskName = std::move(read.name);
        FDiskProtocol = std::move(read.protocol);
        FDiskSize = std::move(read.size);
        FetchedProtocol &fetched = FOps.fetchedProtocol();
        // The previous fetched protocol is released before the new fields are set, so no old
        // values remain.
        fetched.release();
        fetched.Size = StoredProtocolSize(FDiskSize);
        fetched.Protocol = FDiskProtocol;
        fetched.File = FDiskName;
        return true;
    }
    gettingFailed();
    // On failure the fetched protocol is released, so no earlier protocol stays behind to be
    // loaded.
    FOps.fetchedProtocol().release();
    return false;
}

void ProtocolLoadRun::LoadOneProtocolFile(const QString &path, const QString &name, const QString &F,
                                          bool replaceSameNamed)
{
    const bool fetched = FetchProtocolFile(path);
    if (!fetched) {
        // If the user chooses to go on, LoadFetchedProtocol is still called, with fetched false.
        if (!FJob.askContinue(QStringLiteral("There was an error retrieving ") + BoxQuote(path)))
            return;
    }
    LoadFetchedProtocol(FOps, FJob, FTargetIP, F, name, fetched, replaceSameNamed);
}

} // namespace duvo
