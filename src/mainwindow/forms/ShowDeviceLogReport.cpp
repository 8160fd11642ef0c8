/*
 * Turns a device's log reply into a report and either shows the report text in a read-only editor
 * dialog or says why it cannot. BuildDeviceLogReport classifies the reply. Three failure results
 * each get their own message box. A bad value, and any std::exception thrown along the way, is
 * only written to the workstation's exception log, so the user sees nothing.
 */
#include "mainwindow/forms/ShowDeviceLogReport.h"

#include "common/Prompts.h"
#include "link/Workstation.h"
#include "mainwindow/DeviceLog.h"
#include "mainwindow/forms/ModelessWindows.h"
#include "mainwindow/forms/TEditorForm.h"

#include <exception>

namespace {

// Logs under the source name "ShowDeviceLogReport". If there is no current workstation, the
// message is dropped without a word.
void logQuietEnd(const QString &what)
{
    if (Workstation *ws = Workstation::current())
        ws->ZavExceptionLog1.LogException(QStringLiteral("ShowDeviceLogReport"), what);
}

} // namespace

void ShowDeviceLogReport(const std::string &reply, QWidget *owner)
{
    try {
        const duvo::DeviceLogReport report = duvo::BuildDeviceLogReport(reply);
        switch (report.result) {
        case duvo::DeviceLogReportResult::Ok:
            break;
        case duvo::DeviceLogReportResult::NoLog:
            duvo::Prompts::message(
                QStringLiteral("Problem retrieving log file or no log file available!  Please try again later."),
                QStringLiteral("Log"), duvo::Ok, duvo::PromptIcon::Information);
            return;
        case duvo::DeviceLogReportResult::ErrorListUnreadable:
            duvo::Prompts::message(QStringLiteral("Error parsing Duvo xml log file!"), QStringLiteral("Error"), duvo::Ok,
                                   duvo::PromptIcon::Error);
            return;
        case duvo::DeviceLogReportResult::ErrorUnreadable:
            duvo::Prompts::message(QStringLiteral("Error parsing [Errors] in Duvo xml log file!"),
                                   QStringLiteral("Error"), duvo::Ok, duvo::PromptIcon::Error);
            return;
        case duvo::DeviceLogReportResult::BadValue:
            // BadValue shows no prompt. Only its detail text reaches the log.
            logQuietEnd(QString::fromStdString(report.detail));
            return;
        }

        // With no owner, the main window widget is the parent. The text is decoded as UTF-8 with
        // an explicit length, so a nul byte inside it does not cut it short. The final true opens
        // the editor read-only.
        TEditorForm form(owner ? owner : duvo::MainWindowWidget.data(), QString::fromUtf8(report.text.data(), qsizetype(report.text.size())),
                         true);
        form.setWindowTitle(QStringLiteral("Duvo Log"));
        form.btnCut->hide();
        form.btnPaste->hide();
        // Modal; the form is destroyed when this scope ends.
        form.exec();
    } catch (const std::exception &e) {
        logQuietEnd(QString::fromLocal8Bit(e.what()));
    }
}
