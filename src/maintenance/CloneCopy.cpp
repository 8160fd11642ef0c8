/*
 * Copies an instrument's folders and protocol files from one device to another through
 * DeviceFileOperations and reports progress on a WholeInstrumentJob. RunCloneCopy first creates
 * every folder on the target. It then fetches each file from the source with FetchForCopy, which
 * checks the fetched names, and loads it onto the target. Each fetched protocol is released after
 * loading or on any stop. A cancelled job or an aborted client ends the run with false; after a
 * failed step the user is asked whether to go on.
 */
#include "maintenance/CloneCopy.h"

#include "common/Prompts.h"
#include "link/InstrumentNames.h"

namespace duvo {

namespace {

QString path(const std::string &folder, const std::string &file)
{
    return QString::fromStdString(folder) + QLatin1Char('/') + QString::fromStdString(file);
}

} // namespace

// Returns 1 only when the fetch succeeds and two checks pass. The folder, with its secure mark
// cut, must already be in normal form and be a plain name within its length limit; the file must
// be a plain name within its own limit. Otherwise the fetched protocol is released and 0 is
// returned.
int FetchCheckedProtocol(DeviceFileOperations &ops, const std::string &ip, const std::string &folder,
                         const std::string &file)
{
    if (!ops.FetchProtocol(ip, folder, file))
        return 0;
    FetchedProtocol &f = ops.fetchedProtocol();
    f.Folder = CutSecureMark(f.Folder);
    if (!IsPlainInstrumentName(NormalFolderName(f.Folder), MaxFolderNameLength)
        || NormalFolderName(f.Folder) != f.Folder || !IsPlainInstrumentName(f.File, MaxFileNameLength)) {
        f.release();
        return 0;
    }
    return 1;
}

// Skip means the user chose to go on after a failed fetch; Fetched leaves the protocol held for
// the caller, who must release it.
CopyFetch FetchForCopy(DeviceFileOperations &ops, WholeInstrumentJob &job, StepYield &yieldStep,
                       const std::string &sourceIp, const VLCLONEFILES_T &file)
{
    auto stopped = [&] { return job.cancelled() || ops.client().aborted(); };
    job.setAction(QStringLiteral("retrieving ") + QString::fromStdString(file.filename));
    yieldStep();
    if (!FetchCheckedProtocol(ops, sourceIp, file.foldername, file.filename)) {
        if (stopped())
            return CopyFetch::Stop;
        return job.askContinue(QStringLiteral("There was an error retrieving ") + path(file.foldername, file.filename))
                   ? CopyFetch::Skip
                   : CopyFetch::Stop;
    }
    // A stop after a good fetch releases the protocol here, since the caller will not load it.
    if (!yieldStep() || stopped()) {
        ops.fetchedProtocol().release();
        return CopyFetch::Stop;
    }
    return CopyFetch::Fetched;
}

bool RunCloneCopy(DeviceFileOperations &ops, const std::string &sourceIp, const std::string &targetIp,
                  const CloneFolderList &folders, const CloneFileList &files, int folderTotal, int fileTotal,
                  WholeInstrumentJob &job)
{
    auto stopped = [&] { return job.cancelled() || ops.client().aborted(); };
    StepYield yieldStep(job);
    job.setAction(QStringLiteral("creating folders..."));
    int i = 0;
    for (const VLCLONEFOLDERS_T &f : folders) {
        // The counters start at 1, so the first step shows 1 of folderTotal.
        if (!job.beginStep(QStringLiteral("creating "), QString::fromStdString(f.foldername), ++i, folderTotal)
            || stopped())
            return false;
        // The password is sent only for secure folders; the others get an empty one.
        const bool secure = f.secure != 0;
        const int made = ops.MakeDeviceFolder(targetIp, f.foldername, secure, secure ? f.password : std::string());
        if (stopped())
            return false;
        if (!made && !job.askContinue(QStringLiteral("There was an error making folder ")
                                      + QString::fromStdString(f.foldername)))
            return false;
    }
    job.setAction(QStringLiteral("copying files..."));
    int j = 0;
    for (const VLCLONEFILES_T &f : files) {
        if (!job.beginStep(QStringLiteral("copying "), QString::fromStdString(f.filename), ++j, fileTotal)
            || stopped())
            return false;
        const CopyFetch fetched = FetchForCopy(ops, job, yieldStep, sourceIp, f);
        if (fetched == CopyFetch::Stop)
            return false;
        if (fetched == CopyFetch::Skip)
            continue;
        job.setAction(QStringLiteral("copying ") + QString::fromStdString(f.filename));
        yieldStep();
        const int loaded = ops.LoadProtocolToDevice(targetIp);
        // Released whether or not the load succeeded, before any stop check can return.
        ops.fetchedProtocol().release();
        if (stopped())
            return false;
        if (!loaded && !job.askContinue(QStringLiteral("There was an error copying ") + path(f.foldername, f.filename)))
            return false;
        if (!yieldStep() || stopped())
            return false;
    }
    return true;
}

} // namespace duvo
