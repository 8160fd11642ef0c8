/*
 * Shows the copy onto one clone target. The constructor builds the source, target and status boxes
 * and keeps references to the caller's folder and file lists. It also keeps the caller's cancel
 * flag, or its own flag when none is given, then starts a 500 ms timer. The first tick runs
 * RunCloneCopy synchronously with a WholeInstrumentJob whose signals update the action and detail
 * labels, then ends the dialog. The Cancel button and close requests both set the shared flag, and
 * FClose decides whether a close is allowed.
 */
#include "maintenance/forms/TCopyFileForm.h"

#include "maintenance/CloneCopy.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The fixed minimum width keeps the values of the source, target and status boxes in line with
// each other.
QLabel *valueLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(220);
    return l;
}

} // namespace

TCopyFileForm::TCopyFileForm(QWidget *owner, const QString &sourceIp, const QString &sourceType,
                             const QString &sourceId, const QString &targetIp, const QString &targetType,
                             const QString &targetId, const QString &folderCount, const QString &fileCount,
                             const duvo::CloneFolderList &folders, const duvo::CloneFileList &files, bool *cancel)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FFolders(folders), FFiles(files), FCancel(cancel ? cancel : &FOwnCancel)
{
    setObjectName(QStringLiteral("CopyFileForm"));
    setWindowTitle(QStringLiteral("Cloning  Duvo\u2122 "));
    setModal(true);
    FSourceIp = sourceIp.toStdString();
    FTargetIp = targetIp.toStdString();
    // toInt yields 0 for text that is not a number.
    FFolderTotal = folderCount.toInt();
    FFileTotal = fileCount.toInt();

    // The source and the target box: the instrument's IP and its type with its ID.
    auto deviceBox = [this](const QString &title, const char *ipName, const QString &ip, const char *deviceName,
                            const QString &type, const QString &id, QLabel *&ipLabel, QLabel *&deviceLabel) {
        auto *box = new QGroupBox(title, this);
        ipLabel = valueLabel(ipName, ip, box);
        deviceLabel = valueLabel(deviceName, type + QStringLiteral("   ID:  ") + id, box);
        auto *g = new QGridLayout(box);
        g->addWidget(new QLabel(QStringLiteral("IP:"), box), 0, 0);
        g->addWidget(ipLabel, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Device:"), box), 1, 0);
        g->addWidget(deviceLabel, 1, 1);
        g->setColumnStretch(1, 1);
        return box;
    };
    auto *source = deviceBox(QStringLiteral("Source"), "lblSourceIP", sourceIp, "lblSourceDevice", sourceType, sourceId,
                             lblSourceIP, lblSourceDevice);
    auto *target = deviceBox(QStringLiteral("Target"), "lblTargetIP", targetIp, "lblTargetDevice", targetType, targetId,
                             lblTargetIP, lblTargetDevice);

    auto *status = new QGroupBox(QStringLiteral("Status"), this);
    lblFolders = valueLabel("lblFolders", QStringLiteral("Folders: ") + folderCount, status);
    lblFiles = valueLabel("lblFiles", QStringLiteral("Protocols: ") + fileCount, status);
    lblAction = valueLabel("lblAction", QStringLiteral("-"), status);
    lblDetail = valueLabel("lblDetail", QStringLiteral("-"), status);
    auto *st = new QGridLayout(status);
    st->addWidget(lblFolders, 0, 0);
    st->addWidget(lblFiles, 0, 1);
    st->addWidget(new QLabel(QStringLiteral("Action:"), status), 1, 0);
    st->addWidget(lblAction, 1, 1);
    st->addWidget(new QLabel(QStringLiteral("Detail:"), status), 2, 0);
    st->addWidget(lblDetail, 2, 1);
    st->setColumnStretch(1, 1);

    btnCancel = new QPushButton(QStringLiteral("Cancel Cloning"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &TCopyFileForm::btnCancelClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source);
    layout->addWidget(target);
    layout->addWidget(status);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TCopyFileForm::Timer1Timer);
    // The timer starts now but can only tick once exec() runs its loop, so the window is shown
    // before the copy starts.
    Timer1->start();
    adjustSize();
}

TCopyFileForm::~TCopyFileForm()
{
    Timer1->stop();
    FOps.fetchedProtocol().release();
}

void TCopyFileForm::Timer1Timer()
{
    // The timer is stopped first, so the copy runs only once even though it processes events.
    Timer1->stop();
    FRunning = true;
    // The job watches the shared flag, so a cancel from this window or from the clone run stops
    // the copy at its next check.
    duvo::WholeInstrumentJob job(FCancel);
    connect(&job, &duvo::WholeInstrumentJob::actionChanged, lblAction, &QLabel::setText);
    connect(&job, &duvo::WholeInstrumentJob::stepChanged, lblDetail, &QLabel::setText);
    connect(&job, &duvo::WholeInstrumentJob::cancelRequested, this, &TCopyFileForm::showCancelling);
    duvo::RunCloneCopy(FOps, FSourceIp, FTargetIp, FFolders, FFiles, FFolderTotal, FFileTotal, job);
    FRunning = false;
    // FDone makes FClose's running test false, so the done() call below is not treated as a close
    // during the run.
    FDone = true;
    // The result is Rejected whether the copy finished or was cancelled; the clone loop reads the
    // shared flag instead of the result.
    done(QDialog::Rejected);
}

void TCopyFileForm::btnCancelClick()
{
    *FCancel = true;
    showCancelling();
}

void TCopyFileForm::showCancelling()
{
    btnCancel->setEnabled(false);
    lblAction->setText(QStringLiteral("cancelling..."));
}

void TCopyFileForm::closeEvent(QCloseEvent *event)
{
    // The event is accepted directly, without going through QDialog::closeEvent.
    if (FClose.request())
        event->accept();
    else
        event->ignore();
}

void TCopyFileForm::reject()
{
    if (FClose.request())
        QDialog::reject();
}
