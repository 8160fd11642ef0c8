/*
 * Formats a device's flash drive through a FormatDriveJob on the window's own TCP client, showing
 * a busy window until the format ends. The constructor stores the target and creates the job.
 * Timer2 starts the job 100 ms later, and Timer1 checks every 500 ms for its end. When the job
 * ends, Timer1 reports the outcome, stores FFormatted and closes the window. The close box and Esc
 * both go through FClose, whose answer decides whether the window may close; Timer1Timer calls
 * letGo before closing it.
 */
#include "maintenance/forms/TFormatForm.h"

#include "common/Prompts.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LoadGuard.h"
#include "common/forms/WindowPlacement.h"
#include "link/Workstation.h"

#include <QCloseEvent>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

TFormatForm::TFormatForm(QWidget *owner, const QString &address, const QString &type, const QString &id,
                         bool silent)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FormatForm"));
    setWindowTitle(QStringLiteral("Format"));
    setModal(true);

    auto *heading = new QLabel(QStringLiteral("Formatting Duvo Flash Drive."), this);
    auto *warning = new QLabel(QStringLiteral("Warning!  Do not power off the device!"), this);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);

    auto *group = new QGroupBox(QStringLiteral("Status"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    lblIP = new duvo::ElidedLabel(group);
    lblIP->setObjectName(QStringLiteral("lblIP"));
    auto *status = new duvo::ElidedLabel(group);
    status->setPreferredChars(32);  // type, "   ID:  " and the ID
    lblStatus = status;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblAction = new QLabel(QStringLiteral("formatting device..."), group);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("IP:"), lblIP);
    form->addRow(QStringLiteral("Device:"), lblStatus);
    form->addRow(QStringLiteral("Action:"), lblAction);

    PG1 = new QProgressBar(this);
    PG1->setObjectName(QStringLiteral("PG1"));
    PG1->setTextVisible(false);
    PG1->setRange(0, 0);  // busy: no end known

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(warning);
    layout->addWidget(group);
    layout->addWidget(PG1);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &TFormatForm::Timer2Timer);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFormatForm::Timer1Timer);

    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, [&] {
        FAddress = address;
        FType = type;
        FId = id;
        FSilent = silent;
        lblIP->setText(address);
        // For type "T" and id "5" this shows "T   ID:  5".
        lblStatus->setText(type + QStringLiteral("   ID:  ") + id);
        FJob = std::make_unique<duvo::FormatDriveJob>(TCPClient1, address.toStdString());
        // The timers start only once the job exists.
        Timer2->start();
        Timer1->start();
    });
    setMinimumWidth(340);
    adjustSize();
    duvo::CentreOnOwner(this, owner);
}

TFormatForm::~TFormatForm()
{
    // The timers are stopped first, so no tick reaches a job that is being torn down.
    Timer1->stop();
    Timer2->stop();
    // A window destroyed while the command is out (its owner went away) stops the exchange.
    if (FJob && FJob->started() && !FJob->finished())
        TCPClient1.abort();
    FJob.reset();
}

void TFormatForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFormatForm::FormShow()
{
    // After a failed load, Timer1 is not restarted.
    if (!FLoadFailed)
        Timer1->start();
    if (Workstation *w = Workstation::current())
        w->ShowAlert(QStringLiteral("Formatting. Please wait"));
}

void TFormatForm::Timer2Timer()
{
    // Timer2 repeats unless stopped, so it stops itself and starts the job only once.
    Timer2->stop();
    if (FJob)
        FJob->start();
}

void TFormatForm::Timer1Timer()
{
    if (!FJob) {
        // Nothing to wait for: the constructor failed.
        Timer1->stop();
        FClose.letGo();
        done(QDialog::Rejected);
        return;
    }
    if (!FJob->finished())
        return;
    Timer1->stop();
    // The job is waited on after finished() reports its end, before its outcome is read.
    FJob->wait();
    const duvo::FormatOutcome &o = FJob->outcome();
    FFormatted = o.formatted;
    // An aborted format shows no error box. With silent set, a successful format shows no box
    // either.
    if (!o.formatted && !o.aborted)
        duvo::Prompts::error(o.error, o.errorTitle);
    // The completion box follows a format that succeeded only: after a failure it would tell
    // the user the opposite of what happened.
    if (!FSilent && o.formatted)
        duvo::Prompts::message(QStringLiteral("Formatting completed."), QStringLiteral("Format Duvo"), duvo::Ok,
                               duvo::PromptIcon::Information);
    FClose.letGo();
    // The window ends Rejected whether or not the format succeeded; the outcome is kept in
    // FFormatted.
    done(QDialog::Rejected);
}

void TFormatForm::closeEvent(QCloseEvent *event)
{
    // closeEvent and reject both ask FClose, so the close box and Esc follow the same rule.
    if (FClose.request())
        event->accept();
    else
        event->ignore();
}

void TFormatForm::reject()
{
    // Esc does nothing while the drive is being formatted.
    if (FClose.request())
        QDialog::reject();
}
