/*
 * Runs the discovery window. The constructor builds a frameless caption-and-progress layout,
 * empties the workstation's device list and fills the scan settings. The first show starts Timer2,
 * whose single tick starts the worker thread and the 500 ms Timer1. Timer1 calls finish() once the
 * thread has finished; after TickLimit ticks it first sets FStop and aborts every scan client.
 * finish() waits for the thread, lets FClose go and accepts. The worker writes FOutcome and the
 * device list only through duvo::ScanDevices.
 */
#include "link/forms/TDiscoverForm.h"

#include "common/Prompts.h"
#include "common/forms/WindowPlacement.h"
#include "link/Workstation.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include <climits>
#include <stdexcept>

TDiscoverForm::TDiscoverForm(QWidget *owner, int *waitSeconds)
    // No frame from the window manager: a managed title bar always brings a close button
    // (and often minimise and maximise) that this window cannot honour. The window draws its
    // own small caption instead.
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("DiscoverForm"));
    setWindowTitle(QStringLiteral("Device Discovery"));
    setModal(true);

    PG1 = new QProgressBar(this);
    PG1->setObjectName(QStringLiteral("PG1"));
    PG1->setTextVisible(false);
    GroupBox1 = new QGroupBox(QStringLiteral("Scanning for Duvo devices on the network"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *hint = new QLabel(QStringLiteral("Dynamic search.  Make sure devices are powered on!"), GroupBox1);
    auto *action = new QLabel(QStringLiteral("Action:"), GroupBox1);
    lblAction = new QLabel(QStringLiteral("searching... "), GroupBox1);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    auto *box = new QVBoxLayout(GroupBox1);
    box->addWidget(hint);
    auto *row = new QHBoxLayout;
    row->addWidget(action);
    row->addWidget(lblAction, 1);
    box->addLayout(row);
    // The caption starts as windowTitle(), and changeEvent keeps it in step with later title
    // changes.
    lblCaption = new QLabel(windowTitle(), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblCaption->setAutoFillBackground(true);
    lblCaption->setForegroundRole(QPalette::HighlightedText);
    lblCaption->setBackgroundRole(QPalette::Highlight);
    lblCaption->setContentsMargins(8, 3, 8, 3);
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setForegroundRole(QPalette::Dark);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *framed = new QVBoxLayout(frame);
    framed->setContentsMargins(1, 1, 1, 1);
    framed->setSpacing(0);
    framed->addWidget(lblCaption);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(9, 6, 9, 9);
    framed->addLayout(layout);
    layout->addWidget(GroupBox1);
    layout->addWidget(PG1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TDiscoverForm::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &TDiscoverForm::Timer2Timer);
    // The thread is created here but started only by Timer2Timer. Its parent is the window, which
    // deletes it, so the destructor must wait for it first.
    FindThread = QThread::create([this] { FindThreadRun(); });
    FindThread->setObjectName(QStringLiteral("FindThread"));
    FindThread->setParent(this);

    // When there is no workstation, only the warning is shown. FWorkstation stays null,
    // ScanDevices returns at once, and the window closes at the first Timer1 tick.
    try {
        FWorkstation = Workstation::current();
        if (!FWorkstation)
            throw std::runtime_error("no workstation");
        FWorkstation->FDeviceList.Clear();
        // The range 0..0 makes the bar a busy indicator with no end value.
        PG1->setRange(0, 0);  // running, from position 0
        PG1->setValue(0);
        // In 64 bits, then kept inside the int the wait is passed on as.
        const int64_t ms = int64_t(waitSeconds ? *waitSeconds : 0) * 1000;
        // For example, 30 seconds gives 30000 ms. A null pointer or a negative value gives 0, and
        // 3000000 seconds (3000000000 ms) is clamped to 2147483647.
        FWaitMs = int(std::clamp<int64_t>(ms, 0, INT_MAX));
        FSettings.waitMs = FWaitMs;
        FSettings.localIP = FWorkstation->FLocalIP.toStdString();
        FSettings.client = &TCPClient1;
        // Several instruments are asked at once; each one's commands keep their order and
        // every record is written by one worker only, so the results are the same.
        FSettings.parallel = 8;
        FSettings.stop = &FStop;
        FSettings.clients = &FScanClients;
        // Neither timer runs until the window is shown, and FTicks counts from zero toward
        // Timer1's limit.
        Timer1->stop();
        Timer2->stop();
        FTicks = 0;
    } catch (...) {
        duvo::Prompts::message(QStringLiteral("Error during discovery loading operation!"), QStringLiteral("Error"),
                               duvo::Ok, duvo::PromptIcon::Warning);
    }
    adjustSize();
    duvo::CentreOnScreen(this);
}

TDiscoverForm::~TDiscoverForm()
{
    // A running QThread must not be destroyed, and the worker still uses this window's fields.
    stopWorker();
}

void TDiscoverForm::stopWorker()
{
    FStop = true;
    // Ending the exchanges in flight keeps the wait below from lasting a silent instrument's full
    // time-out.
    FScanClients.abortAll();
    Timer1->stop();
    Timer2->stop();
    if (FindThread->isRunning())
        FindThread->wait();
}

bool TDiscoverForm::workerRunning() const
{
    return FindThread->isRunning();
}

void TDiscoverForm::FindThreadRun()
{
    ScanDevices();
}

void TDiscoverForm::ScanDevices()
{
    // A null workstation leaves FOutcome at its initial Done.
    if (!FWorkstation)
        return;
    FOutcome = duvo::ScanDevices(FWorkstation->FDeviceList, FSettings);
}

void TDiscoverForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent fires on every show, and FShown limits the scan start to the first one.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TDiscoverForm::FormShow()
{
    Timer2->start();
    if (FWorkstation)
        FWorkstation->ShowAlert(
            QStringLiteral("For easy identification label your Duvo devices with the last digits of the Duvo ID"));
}

void TDiscoverForm::Timer2Timer()
{
    // Stopped at its first tick, so the thread is started exactly once.
    Timer2->stop();
    FindThread->start();
    Timer1->start();
}

void TDiscoverForm::Timer1Timer()
{
    // isFinished is checked before counting, so a worker that has ended closes the window at once,
    // even after the limit was hit.
    if (FindThread->isFinished()) {
        finish();
        return;
    }
    ++FTicks;
    // 600 ticks of 500 ms is 300 seconds. The !FStop test makes the abort happen once; after it,
    // each tick only checks isFinished.
    if (FTicks > TickLimit && !FStop) {
        // The worker stops at its next check, and an exchange in flight (an instrument that
        // went silent halfway through a reply) ends within a slice of its wait: the window
        // closes at the next tick.
        FStop = true;
        FScanClients.abortAll();
    }
}

void TDiscoverForm::finish()
{
    Timer1->stop();
    // The thread has already finished here. wait() still ensures that FOutcome is read only after
    // the worker's writes are done.
    FindThread->wait();
    if (FOutcome == duvo::ScanOutcome::AllocError)
        duvo::Prompts::message(QStringLiteral("Memory alloc error"), QStringLiteral("Find"), duvo::Ok,
                               duvo::PromptIcon::Error);
    // After letGo, a close through closeEvent or reject() is allowed.
    FClose.letGo();
    accept();
}

void TDiscoverForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The constructor sets the title before lblCaption exists, so that first change event must be
    // skipped.
    if (event->type() == QEvent::WindowTitleChange && lblCaption)
        lblCaption->setText(windowTitle());
}

void TDiscoverForm::closeEvent(QCloseEvent *event)
{
    // A window-close request goes through only when FClose agrees.
    if (FClose.request())
        event->accept();
    else
        event->ignore();
}

void TDiscoverForm::reject()
{
    // Escape comes here, and it closes nothing while FClose refuses.
    if (FClose.request())
        QDialog::reject();
}
