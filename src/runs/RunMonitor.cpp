/*
 * Watches and drives one device's run. Each PollStatus pass sends GetStatus, shows the interpreted
 * status, feeds the chart and the plot file, and then sends any pending start, skip, pause or stop
 * request, in that order. Starting a session makes a fresh session id, fetches the protocol,
 * writes the run's RunRecord and stores the id in the device record. Finishing a session fetches
 * the device log into the database and sends the armed alert mail. The device record is reached
 * only through record(), which yields null once the workstation's device list has changed. The
 * clock, free space, mail and session-id sources are injected seams, and plot points go to the
 * shared RunPlotWriter, whose results come back through a listener.
 */
#include "runs/RunMonitor.h"

#include "common/Prompts.h"
#include "link/CppSQLite3.h"
#include "link/SqliteErrorBox.h"
#include "link/Workstation.h"
#include "mainwindow/DeviceLog.h"
#include "mainwindow/SendAlertMail.h"
#include "mainwindow/StartUp.h"
#include "runs/RunRecords.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace duvo {

// The mail seam holds a reference to workstation, so it is valid only while that Workstation
// lives.
RunMonitorSeams RunMonitorSeams::system(Workstation &workstation)
{
    RunMonitorSeams s;
    s.clock = SystemLocalClock();
    s.freeSpace = [](const QString &path) { return FreeDiskMB(QFileInfo(path).absolutePath()); };
    s.sendMail = [&workstation](const QString &address, const QString &message) {
        SendAlertMail(workstation, address, message);
    };
    s.sessionIds = SessionIdSource::system();
    return s;
}

RunMonitor::RunMonitor(Workstation &workstation, int deviceIndex, std::string ip, std::string id,
                       std::string type, RunDetails details)
    : RunMonitor(workstation, deviceIndex, std::move(ip), std::move(id), std::move(type), std::move(details),
                 RunMonitorSeams::system(workstation))
{
}

RunMonitor::RunMonitor(Workstation &workstation, int deviceIndex, std::string ip, std::string id,
                       std::string type, RunDetails details, RunMonitorSeams seams)
    : FWorkstation(workstation),
      FSeams(std::move(seams)),
      FDeviceIndex(deviceIndex),
      FGeneration(workstation.FDeviceList.generation()),
      FIp(std::move(ip)),
      FId(std::move(id)),
      FType(std::move(type)),
      FDetails(std::move(details))
{
    // A seam set with no clock still gets the system clock, because PollStatus and AddSessionLog
    // call it unchecked.
    if (!FSeams.clock)
        FSeams.clock = SystemLocalClock();
    // A monitor reopened on a run started earlier from this program resumes its session.
    if (const DVDEVICEINFO_T *device = record(); device && !device->sessionId.empty()) {
        FSessionId = device->sessionId;
        FProtocolText = device->runProtocol;
        FPlotting = device->recording != 0;
    }
    // The listener lets plot write results reach this monitor; the destructor removes it so
    // nothing calls back into a destroyed object.
    FPlotListener = RunPlotWriter::instance().addListener([this](PlotWriteResult r) { plotResult(r); });
}

RunMonitor::~RunMonitor()
{
    RunPlotWriter::instance().removeListener(FPlotListener);
}

DVDEVICEINFO_T *RunMonitor::record() const
{
    // Once the device list has changed, FDeviceIndex may no longer name this device, so null is
    // returned and every caller must handle null.
    if (FWorkstation.FDeviceList.generation() != FGeneration)
        return nullptr;
    return FWorkstation.FDeviceList.at(FDeviceIndex);
}

void RunMonitor::log(const QString &line)
{
    FWorkstation.ZavLog1.WriteLine(line);
    // Each line is dumped at once rather than left buffered.
    FWorkstation.ZavLog1.Dump();
}

void RunMonitor::abortExchanges()
{
    FClient.abort();
}

NetReply RunMonitor::send(const std::string &request, const char *label)
{
    return SendInstrumentCommand(FClient, FIp, request, NetCommandCall(label).textOnly());
}

// ---- the pass ------------------------------------------------------------------------------

void RunMonitor::PollStatus()
{
    // FPassRunning stops a nested pass, FPollingEnded stops passes after an error, and an aborted
    // client stops passes during a close.
    if (FPassRunning || FPollingEnded || FClient.aborted())
        return;
    FPassRunning = true;
    // However the pass ends (an exception included), it is no longer running.
    const auto passEnds = qScopeGuard([this] { FPassRunning = false; });

    const NetReply r = send(GetStatus_doc(), "GetStatus");
    // An aborted exchange ends the pass quietly, with no error path and no prompt.
    if (r.aborted)
        return;
    if (!r.ok) {
        errorPath(r);
        return;
    }
    InstrumentStatus status;
    bool ok = false;
    GetStatus_Ret_Doc(r.text, status, ok);
    const RunStatusDisplay d = InterpretRunStatus(status, ok);
    // An unreadable status finishes the session with the mode text, but it neither clears the
    // session id nor ends polling.
    if (!d.readable) {
        if (FView)
            FView->showRunStatus(d);
        FStatusMessage = d.mode;
        FinishSession(FStatusMessage);
    } else {
        FRunMode = d.runMode;
        // An invalid count is logged once per monitor, not once per pass.
        if (!d.badCount.isEmpty() && !FBadCountLogged) {
            FBadCountLogged = true;
            log(QStringLiteral("'") + d.badCount + QStringLiteral("' is not a valid integer value"));
        }
        if (FView)
            FView->showRunStatus(d);
        // Completion clears the session before the Values branch below, so that branch still
        // charts the point but AppendPlotPoint writes nothing, since FSessionId is now empty.
        if (d.completed) {
            if (DVDEVICEINFO_T *device = record())
                device->recording = 0;
            FPlotting = false;
            FStatusMessage = QStringLiteral("Status = Completed");
            FinishSession(FStatusMessage);
            endSession();
        }
        if (d.kind == RunDisplayKind::Values) {
            const QDateTime t = FSeams.clock();
            if (FView)
                FView->addChartPoint(t, d.values.targetTemp);
            AppendPlotPoint(t, d.values.targetTemp);
        }
    }
    // After an abort, no run requests are sent.
    if (FClient.aborted())
        return;
    runRequests();
}

void RunMonitor::endSession()
{
    if (DVDEVICEINFO_T *device = record())
        device->sessionId.clear();
    FSessionId.clear();
}

void RunMonitor::errorPath(const NetReply &r)
{
    // Nothing is sent again from this window: the run buttons go off with the polling.
    if (FView) {
        FView->setRunButtons(RunButtons{});
        FView->stopPolling();
    }
    // Set here so that every later PollStatus returns at once.
    FPollingEnded = true;
    // A network failure reports its error text; any other failure reports its error title.
    FStatusMessage = r.netFailed ? r.error : r.errorTitle;
    FinishSession(FStatusMessage);
    // After an abort, only the session is finished: no prompt appears.
    if (FClient.aborted())
        return;
    Prompts::message(r.error, r.errorTitle, Ok, PromptIcon::Error);
    if (FView)
        FView->bringToFront();
}

bool RunMonitor::runRequests()
{
    if (FStartRequest) {
        FStartRequest = false;
        // A start sends StartRun only from Stopped or an unknown mode, and Continue only from
        // Paused; in any other mode, such as a running device, the request is dropped.
        if (FRunMode == "Stopped" || FRunMode.empty()) {
            startSession();
            if (FClient.aborted())
                return false;
            // Consumable and volume go as decimal text, so a volume of 50 is sent as "50".
            const NetReply r = send(StartRun_doc(FDetails.folder, FDetails.file, std::to_string(FDetails.consumable),
                                                 std::to_string(FDetails.volume)),
                                    "StartRun");
            if (r.aborted)
                return false;
            if (!r.ok) {
                errorPath(r);
                return false;
            }
        }
        if (FRunMode == "Paused") {
            const NetReply r = send(Continue_doc(), "Paused");
            if (r.aborted)
                return false;
            if (!r.ok) {
                errorPath(r);
                return false;
            }
        }
    }
    // Skip and Pause while no protocol runs are answered "Protocol not running": not an error.
    const auto notRunning = [](const NetReply &r) {
        return !r.ok && !r.netFailed && r.statusMessage == "Protocol not running";
    };
    if (FNextRequest) {
        FNextRequest = false;
        const NetReply r = send(Skip_doc(), "Skip");
        if (r.aborted)
            return false;
        if (!r.ok && !notRunning(r)) {
            errorPath(r);
            return false;
        }
    }
    if (FPauseRequest) {
        FPauseRequest = false;
        const NetReply r = send(Pause_doc(), "Pause");
        if (r.aborted)
            return false;
        if (!r.ok && !notRunning(r)) {
            errorPath(r);
            return false;
        }
    }
    // Buttons and plotting are switched off before Stop is sent, so no further points are written
    // even if the stop fails.
    if (FStopRequest) {
        FStopRequest = false;
        if (FView)
            FView->setRunButtons(RunButtons{});
        FPlotting = false;
        if (DVDEVICEINFO_T *device = record())
            device->recording = 0;
        const NetReply r = send(Stop_doc(), "Stop");
        if (r.aborted)
            return false;
        if (!r.ok) {
            errorPath(r);
            return false;
        }
        FStatusMessage = QStringLiteral("Status = Stopped");
        FinishSession(FStatusMessage);
        endSession();
    }
    return true;
}

void RunMonitor::startSession()
{
    // The order of steps matters: AddSessionLog needs the id and the fetched protocol, and the
    // device record gets the id only after the record is written.
    FSessionId = MakeUniqueSessionId();
    FetchRunProtocol(FIp, FDetails.folder, FDetails.file);
    if (FClient.aborted())
        return;
    AddSessionLog(FSessionId);
    if (DVDEVICEINFO_T *device = record()) {
        device->sessionId = FSessionId;
        device->runProtocol = FProtocolText;
        // Storing the plotting state lets a monitor reopened on this run resume plotting, as the
        // constructor reads it back.
        device->recording = FPlotting ? 1 : 0;
    }
}

std::string RunMonitor::MakeUniqueSessionId()
{
    QString id;
    // Each try is checked against both an existing plot file and an existing run record; after ten
    // tries, the last id is returned as is.
    for (int attempt = 0; attempt < 10; ++attempt) {
        MakeSessionId(id, FSeams.sessionIds);
        if (!QFileInfo::exists(RunPlotFilePath(DatabasePath, id))
            && !RunRecordExists(DatabasePath, id.toStdString()))
            break;
    }
    return id.toStdString();
}

// ---- the session's records ------------------------------------------------------------------

void RunMonitor::FetchRunProtocol(const std::string &ip, const std::string &folder, const std::string &file)
{
    // A failed fetch must not leave the previous run's protocol as this run's.
    FProtocolBuffer.reset();
    FProtocolText.clear();
    FProtocolSize = 0;
    std::string sent = folder;
    // Everything up to and including the first slash is dropped, so "root/run1" is sent as "run1"
    // and "a/b/c" as "b/c".
    if (const size_t slash = sent.find('/'); slash != std::string::npos)
        sent.erase(0, slash + 1);
    const NetReply r = SendInstrumentCommand(FClient, ip, GetProtocol_doc(sent, file),
                                             NetCommandCall("GetProtocol").plainTitle().textOnly());
    if (r.aborted)
        return;
    // A network failure and a refused request are shown under different titles, and both leave
    // FProtocolBuffer empty, which stops AddSessionLog from writing a record.
    if (r.netFailed) {
        Prompts::message(r.error, QStringLiteral("Error"), Ok, PromptIcon::Error);
        return;
    }
    if (!r.ok) {
        Prompts::message(r.error, QStringLiteral("Error GetProtocol"), Ok, PromptIcon::Error);
        return;
    }
    // The size is that of the whole reply text, measured before parsing and clamped to INT32_MAX.
    FProtocolSize = static_cast<int>(std::min<size_t>(r.text.size(), INT32_MAX));
    std::string replyFolder, replyFile, protocol;
    bool ok = false;
    GetProtocol_Ret_Doc(r.text, replyFolder, replyFile, protocol, ok);
    if (ok) {
        FProtocolBuffer = protocol;
        FProtocolText = protocol;
    } else {
        // The buffer stays, empty: the run's record is written without a protocol.
        FProtocolBuffer = std::string();
        Prompts::message(QString::fromStdString(r.statusMessage), QStringLiteral("Error GetProtocol_Ret_Doc"), Ok,
                         PromptIcon::Error);
    }
}

void RunMonitor::AddSessionLog(const std::string &session)
{
    const QDateTime now = FSeams.clock();
    if (!QFileInfo::exists(DatabasePath)) {
        Prompts::message(QStringLiteral("Can't find the database file!"), QStringLiteral("Database Error"), Ok,
                         PromptIcon::Warning);
        return;
    }
    // An unset buffer means the fetch failed, so no run record is written; a parse failure sets an
    // empty buffer, and the record is then still written.
    if (!FProtocolBuffer)
        return;
    RunRecord rec = RunRecordFor(session, FDetails);
    rec.protocol = *FProtocolBuffer;
    rec.protocolSize = FProtocolSize;
    // The record's date is the clock seam's time, as a day number.
    rec.date = DayNumberFromDateTime(now);
    rec.originalIp = FIp;
    rec.originalType = FType;
    rec.originalName = FId;
    if (const DVDEVICEINFO_T *device = record())
        rec.fwVersion = device->firmware;
    try {
        WriteRunRecord(DatabasePath, rec);
    } catch (const CppSQLite3Exception &e) {
        ShowSqliteError(e, QStringLiteral("vDuvo Error"));
    }
}

QString RunMonitor::plotFilePath() const
{
    return RunPlotFilePath(DatabasePath, QString::fromStdString(FSessionId));
}

void RunMonitor::AppendPlotPoint(const QDateTime &when, double temperature)
{
    // Points are written only while a session exists and plotting is on.
    if (FSessionId.empty() || !FPlotting)
        return;
    // The free space seam travels with the point so the writer can answer with DiskFull.
    RunPlotWriter::instance().append(
        FPlotListener, {plotFilePath(), RunPlotLine(DayNumberFromDateTime(when), temperature), FSeams.freeSpace});
}

void RunMonitor::plotResult(PlotWriteResult result)
{
    switch (result) {
    case PlotWriteResult::Written:
        break;
    case PlotWriteResult::DiskFull:
        // A full disk stops plotting for this monitor for the rest of its session.
        FPlotting = false;
        if (FView)
            FView->setPlotLabel(false);
        break;
    case PlotWriteResult::OpenFailed:
        log(QStringLiteral("Can't write to plot file"));
        break;
    }
}

bool RunMonitor::FetchRunLog(std::string &reply)
{
    return FetchDeviceLog(FClient, FWorkstation.ZavLog1, FIp, reply);
}

void RunMonitor::StoreDeviceLog(const std::string &session, const std::string &logText)
{
    // The database is never created here: a missing file stays missing, so the next start
    // still offers to create it.
    if (!QFileInfo::exists(DatabasePath)) {
        log(QStringLiteral("Can't find the database file!"));
        return;
    }
    try {
        WriteRunLogRecord(DatabasePath, {session, logText});
    } catch (const CppSQLite3Exception &e) {
        log(SqliteErrorText(e));
    }
}

void RunMonitor::FinishSession(const QString &message)
{
    // FLogStored is never reset, so the device log is stored at most once per monitor.
    if (!FSessionId.empty() && !FLogStored) {
        FLogStored = true;
        try {
            const auto store = [this](const std::string &reply) {
                if (!FSessionId.empty())
                    StoreDeviceLog(FSessionId, reply);
                else
                    log(QStringLiteral("No valid MySessionID"));
            };
            std::string reply;
            // A failed fetch is tried once more unless the client was aborted.
            if (FetchRunLog(reply)) {
                store(reply);
            } else if (!FClient.aborted()) {
                log(QStringLiteral("Error getting Duvo log"));
                if (FetchRunLog(reply))
                    store(reply);
                else
                    log(QStringLiteral("Error getting Duvo log 2nd try"));
            }
        } catch (...) {
        }
    }
    if (!FSessionId.empty()) {
        try {
            DVDEVICEINFO_T *device = record();
            // Mail goes out only for an armed alert not yet sent, which makes repeated
            // FinishSession calls send it once.
            if (device && device->alertArmed && !device->alertSent) {
                if (!device->alertAddress.empty()) {
                    const QString address = QString::fromStdString(device->alertAddress);
                    if (FSeams.sendMail)
                        FSeams.sendMail(address, message);
                    // The mail waited in the event loop: find the record again.
                    if (DVDEVICEINFO_T *again = record())
                        again->alertSent = 1;
                } else {
                    // An armed alert with no address is disarmed and marked sent, so it is never
                    // tried again.
                    device->alertArmed = 0;
                    device->alertSent = 1;
                }
            }
        } catch (...) {
        }
    }
}

std::string RunMonitor::protocolDocument() const
{
    // A resumed monitor has no buffer and falls back to the protocol text read from the device
    // record at construction.
    return FProtocolBuffer ? *FProtocolBuffer : FProtocolText;
}

} // namespace duvo
