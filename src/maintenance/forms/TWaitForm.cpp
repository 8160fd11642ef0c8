/*
 * A frameless, stay-on-top modal window with an endless busy bar that waits a fixed time. Timer1
 * fires every waitTickMs, and each tick adds one to FTicks. The tick that finds FTicks has reached
 * waitTicks stops the timer, sets FDone and accepts. Esc is swallowed, and closeEvent refuses any
 * close until FDone is set.
 */
#include "maintenance/forms/TWaitForm.h"

#include "maintenance/forms/TFlashForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TWaitForm::TWaitForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("WaitForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    auto *inner = new QVBoxLayout(frame);
    auto *text = new QLabel(QStringLiteral("Waiting for Duvo devices coming online"));
    QFont f = text->font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    f.setBold(true);
    text->setFont(f);
    text->setAlignment(Qt::AlignCenter);
    auto *busy = new QProgressBar;
    // A range of 0..0 makes the bar a busy indicator with no progress value.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    inner->addWidget(text);
    inner->addWidget(busy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    setMinimumWidth(380);

    const duvo::FirmwareTimings &t = duvo::FirmwareTimings::current();
    Timer1.setInterval(t.waitTickMs);
    connect(&Timer1, &QTimer::timeout, this, &TWaitForm::Timer1Timer);
    Timer1.start();
}

void TWaitForm::Timer1Timer()
{
    // The limit is read again on each tick, not cached at construction.
    if (FTicks < duvo::FirmwareTimings::current().waitTicks) {
        ++FTicks;
        return;
    }
    Timer1.stop();
    FDone = true;
    accept();
}

void TWaitForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(event);
}

void TWaitForm::closeEvent(QCloseEvent *event)
{
    if (!FDone)
        event->ignore();
}
