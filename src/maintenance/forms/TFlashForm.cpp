/*
 * Runs one firmware upload in a modal window and reports its outcome through pointers the caller
 * owns. The constructor parses the address and sets up the start timer (Timer2) and the tick timer
 * (Timer1) from the shared FirmwareTimings. Timer2 creates and starts the upload job once. The
 * window accepts as soon as the job's worker ends or Timer1 passes the tick limit. takeResult
 * copies a negative result into the caller's code text and error flag, at most once because of
 * FDone. It may be called from the worker's end, a tick, the time limit or the destructor.
 */
#include "maintenance/forms/TFlashForm.h"

#include "common/forms/ElidedLabel.h"
#include "link/ModuleProtocol.h"
#include "link/Workstation.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using duvo::FirmwareTimings;
using duvo::firmware::FirmwareUploadJob;

namespace duvo {

FirmwareTimings &FirmwareTimings::current()
{
    // One instance for the whole program, created on first use. The reference is non-const, so a
    // change to it affects every later flash and wait window.
    static FirmwareTimings timings;
    return timings;
}

} // namespace duvo

TFlashForm::TFlashForm(QWidget *owner, const QString &imagePath, const QString &address, const QString &progress,
                       char *errorFlag, QString *codeText, char *cancelBatch, bool batch)
    : QDialog(owner), FImagePath(imagePath), FAddress(address), FErrorFlag(errorFlag), FCodeText(codeText),
      FCancelBatch(cancelBatch)
{
    setObjectName(QStringLiteral("FlashForm"));
    setWindowTitle(QStringLiteral("Firmware Update"));
    // No close button: the window ends only through accept.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    auto *text1 = new QLabel(QStringLiteral("Updating Firmware of Duvo devices on the network."));
    auto *text2 = new QLabel(QStringLiteral("Warning!  Do not power off any of the devices!"));
    QFont bold = text2->font();
    bold.setBold(true);
    text2->setFont(bold);
    text2->setStyleSheet(QStringLiteral("color: #b71c1c;"));
    auto row = [](const QString &caption, QLabel *&value, const char *name) {
        auto *l = new QHBoxLayout;
        auto *c = new QLabel(caption);
        c->setMinimumWidth(60);
        value = new duvo::ElidedLabel;
        value->setObjectName(QLatin1String(name));
        l->addWidget(c);
        l->addWidget(value, 1);
        return l;
    };
    PG1 = new QProgressBar;
    PG1->setObjectName(QStringLiteral("PG1"));
    PG1->setRange(0, 0);  // busy
    PG1->setTextVisible(false);
    btnCancelBatch = new QPushButton(QStringLiteral("Cancel Batch Update"));
    btnCancelBatch->setObjectName(QStringLiteral("btnCancelBatch"));
    btnCancelBatch->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text1);
    layout->addWidget(text2);
    layout->addSpacing(6);
    layout->addLayout(row(QStringLiteral("IP:"), lblIP, "lblIP"));
    layout->addLayout(row(QStringLiteral("Status:"), lblStatus, "lblStatus"));
    layout->addLayout(row(QStringLiteral("Action:"), lblAction, "lblAction"));
    layout->addWidget(PG1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancelBatch);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // The path reaches the upload whole; the loader refuses what it cannot open.
    lblIP->setText(address);
    lblStatus->setText(progress);
    // The address is converted to Latin-1 for ParseIPv4, which fills the four bytes the upload job
    // takes.
    ParseIPv4(FAddressBytes, address.toLatin1().constData());
    // Cancel Batch can only be pressed during a batch.
    btnCancelBatch->setEnabled(batch);
    lblAction->setText(QStringLiteral("flashing device..."));
    connect(btnCancelBatch, &QPushButton::clicked, this, &TFlashForm::btnCancelBatchClick);

    const FirmwareTimings &t = FirmwareTimings::current();
    // The start wait is kept to the millisecond (a coarse timer may fire a twentieth early
    // or late).
    Timer2.setTimerType(Qt::PreciseTimer);
    Timer2.setInterval(t.startMs);
    Timer2.setSingleShot(true);
    connect(&Timer2, &QTimer::timeout, this, &TFlashForm::Timer2Timer);
    Timer1.setInterval(t.tickMs);
    connect(&Timer1, &QTimer::timeout, this, &TFlashForm::Timer1Timer);
    // Both timers run from construction. With the defaults, the upload starts 100 ms in and the
    // 600-tick limit is about 300 s.
    Timer2.start();
    Timer1.start();
}

TFlashForm::~TFlashForm()
{
    // The job's destructor waits for the worker: a result it reports late is still taken.
    if (FindThread && !FDone) {
        FindThread->requestStop();
        FindThread->wait(5000);
        takeResult();
    }
}

void TFlashForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restarts Timer1, so its interval counts from the moment the window is shown.
    Timer1.start();
    if (Workstation *w = Workstation::current())
        w->ShowAlert(QStringLiteral("Updating Firmware. Please wait"));
}

void TFlashForm::Timer2Timer()
{
    Timer2.stop();
    if (!FindThread) {
        duvo::firmware::UploadOptions options;
        options.waitMs = FirmwareTimings::current().uploadWaitMs;
        FindThread = std::make_unique<FirmwareUploadJob>(FAddressBytes, FImagePath.toStdString(), std::string(),
                                                         std::string(), options);
        FindThread->start();
        // The window closes as soon as the upload has ended, not only at Timer1's next tick
        // (which still counts the ticks of the limit); an upload that ended before the
        // connection was made is seen right after it.
        const auto ended = [this] {
            if (FindThread && FindThread->finished() && !FDone) {
                takeResult();
                Timer1.stop();
                accept();
            }
        };
        connect(FindThread->worker(), &QThread::finished, this, ended);
        ended();
    }
}

void TFlashForm::takeResult()
{
    // FDone makes this run once; a job that has not ended is left for a later call.
    if (FDone || !FindThread || !FindThread->finished())
        return;
    FDone = true;
    const int result = FindThread->result();
    // A zero or positive result leaves the caller's flag and text untouched.
    if (result < 0) {
        *FCodeText = QString::number(result);
        *FErrorFlag = 1;
    }
}

void TFlashForm::Timer1Timer()
{
    if (FindThread && FindThread->finished()) {
        takeResult();
        Timer1.stop();
        accept();
        return;
    }
    // A tick is counted only while the job has not ended.
    ++FTicks;
    // With tickLimit 600, the window gives up on tick 601.
    if (FTicks > FirmwareTimings::current().tickLimit) {
        // A module that answers busy for ever: the upload is told to stop and ends with
        // "Error file timeout" within 100 ms; the manager reports it.
        Timer1.stop();
        if (FindThread) {
            FindThread->requestStop();
            FindThread->wait(2000);
            takeResult();
        }
        if (!FDone) {
            *FCodeText = QString::number(duvo::firmware::ErrTimedOut);
            *FErrorFlag = 1;
            // With no job there is nothing left to take, so the window counts as done. If a job
            // did not stop within 2 s, FDone stays false and the destructor tries once more; a
            // late negative result then replaces the timeout code.
            FDone = FindThread == nullptr;
        }
        accept();
    }
}

void TFlashForm::btnCancelBatchClick()
{
    *FCancelBatch = 1;
    btnCancelBatch->setEnabled(false);
    lblAction->setText(QStringLiteral("flashing device...Batch cancelled"));
    if (Workstation *w = Workstation::current())
        w->ShowAlert(QStringLiteral("Batch Updating Cancelled. Please wait"));
}

void TFlashForm::closeEvent(QCloseEvent *event)
{
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TFlashForm::keyPressEvent(QKeyEvent *event)
{
    // Esc is swallowed, so QDialog's default handling cannot reject the window mid-upload.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
