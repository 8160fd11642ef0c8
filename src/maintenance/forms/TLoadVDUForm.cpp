/*
 * A modal window that reads a virtual data file's information into the detail labels, lets the
 * user browse its protocols and pick an idle target, and on Start runs the load. The load checks
 * the whole file with CheckPackage, asks for confirmation, formats the target through a silent
 * TFormatForm, then creates folders and copies protocols through FOps over TCPClient1, optionally
 * followed by TCloneForm. The run and the Cancel button share FCancel, and FRunning is set through
 * setRunButtons. FClose is given FRunning as its running test and a callback that sets FCancel and
 * aborts TCPClient1. It decides whether a close goes through now or waits for finish().
 */
#include "maintenance/forms/TLoadVDUForm.h"

#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LoadGuard.h"
#include "link/Workstation.h"
#include "mainwindow/ActiveDeviceRefusal.h"
#include "mainwindow/forms/AreaWindows.h"
#include "maintenance/forms/TCloneForm.h"
#include "maintenance/forms/TFormatForm.h"
#include "maintenance/forms/TVDUBrowseForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using duvo::Prompts;

namespace {

// A text of the file or of the target as they hold it: plain, cut to the window.
QLabel *value(QWidget *parent, const char *name)
{
    // Every value label starts as "-", the same text btnLoadVDUClick and the constructor use for
    // "nothing read yet".
    auto *l = new duvo::ElidedLabel(QStringLiteral("-"), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// An empty hint leaves the tooltip unset, so buttons such as Cancel and Close get none.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// The caption goes in column col and the value in col + 1, so a grid row can hold two pairs in
// columns 0–1 and 2–3. The caption shares the value's parent so both live in the same group box.
void addRow(QGridLayout *g, int row, int col, const QString &caption, QLabel *v)
{
    g->addWidget(new QLabel(caption, v->parentWidget()), row, col);
    g->addWidget(v, row, col + 1);
}

} // namespace

TLoadVDUForm::TLoadVDUForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("LoadVDUForm"));
    setWindowTitle(QStringLiteral("Load virtual Duvo Data File"));
    setModal(true);

    auto *heading = new QLabel(QStringLiteral("virtual Duvo\u00ae"), this);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    heading->setFont(big);

    auto *details = new QGroupBox(QStringLiteral("Virtual File Details"), this);
    lblCreator = value(details, "lblCreator");
    lblDate = value(details, "lblDate");
    lblVersion = value(details, "lblVersion");
    lblOriginalType = value(details, "lblOriginalType");
    lblOriginalID = value(details, "lblOriginalID");
    lblOriginalIP = value(details, "lblOriginalIP");
    lblFolders = value(details, "lblFolders");
    lblFiles = value(details, "lblFiles");
    auto *dg = new QGridLayout(details);
    addRow(dg, 0, 0, QStringLiteral("Created by:"), lblCreator);
    addRow(dg, 0, 2, QStringLiteral("Original Type: "), lblOriginalType);
    addRow(dg, 1, 0, QStringLiteral("Created:"), lblDate);
    addRow(dg, 1, 2, QStringLiteral("Original ID: "), lblOriginalID);
    addRow(dg, 2, 0, QStringLiteral("Version:"), lblVersion);
    addRow(dg, 2, 2, QStringLiteral("Original IP: "), lblOriginalIP);
    addRow(dg, 3, 0, QStringLiteral("Folders: "), lblFolders);
    addRow(dg, 3, 2, QStringLiteral("Protocols: "), lblFiles);
    // Only the value columns stretch, so the captions keep their natural width and the values take
    // any extra width.
    dg->setColumnStretch(1, 1);
    dg->setColumnStretch(3, 1);
    auto *descriptionBox = new QGroupBox(QStringLiteral("Description"), details);
    lblDescription = value(descriptionBox, "lblDescription");
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *dl = new QVBoxLayout(descriptionBox);
    dl->addWidget(lblDescription);
    // The description box spans row 4 across all four columns, below both caption/value pairs.
    dg->addWidget(descriptionBox, 4, 0, 1, 4);

    auto *target = new QGroupBox(QStringLiteral("Target Device"), this);
    lblIP = value(target, "lblIP");
    lblName = value(target, "lblName");
    lblType = value(target, "lblType");
    lblAction = value(target, "lblAction");
    lblDetail = value(target, "lblDetail");
    auto *tg = new QGridLayout(target);
    addRow(tg, 0, 0, QStringLiteral("IP: "), lblIP);
    addRow(tg, 0, 2, QStringLiteral("Action:"), lblAction);
    addRow(tg, 1, 0, QStringLiteral("ID: "), lblName);
    addRow(tg, 1, 2, QStringLiteral("Detail:"), lblDetail);
    addRow(tg, 2, 0, QStringLiteral("Type: "), lblType);
    tg->setColumnStretch(1, 1);
    // The value columns share extra width 1 : 2, giving the Action/Detail column twice the
    // IP/ID/Type growth since progress texts are longer.
    tg->setColumnStretch(3, 2);

    chkFormat = new QCheckBox(QStringLiteral("Format Target"), this);
    chkFormat->setObjectName(QStringLiteral("chkFormat"));
    chkFormat->setToolTip(QStringLiteral("Creates a Blank Default Target Device"));
    // The run never reads this box: every Start formats the target, so it is shown checked and
    // disabled.
    chkFormat->setChecked(true);
    chkFormat->setEnabled(false);
    chkClone = new QCheckBox(QStringLiteral("Enable Cloning"), this);
    chkClone->setObjectName(QStringLiteral("chkClone"));
    chkClone->setToolTip(QStringLiteral("Allows you to Clone the Target Device to one or several Devices"));

    btnLoadVDU = button(this, "btnLoadVDU", QStringLiteral("Load"), QStringLiteral("Load a virtual Duvo Data File"));
    btnBrowseVDU = button(this, "btnBrowseVDU", QStringLiteral("Browse"),
                          QStringLiteral("Browse the available virtual Protocols"));
    btnTarget = button(this, "btnTarget", QStringLiteral("Select Target"));
    btnStartVDU = button(this, "btnStartVDU", QStringLiteral("Start "),
                         QStringLiteral("Start loading the virtual data file to a Target Device"));
    btnCancel = button(this, "btnCancel", QStringLiteral("Cancel"));
    btnClose = button(this, "btnClose", QStringLiteral("Close"));
    connect(btnLoadVDU, &QPushButton::clicked, this, &TLoadVDUForm::btnLoadVDUClick);
    connect(btnBrowseVDU, &QPushButton::clicked, this, &TLoadVDUForm::btnBrowseVDUClick);
    connect(btnTarget, &QPushButton::clicked, this, &TLoadVDUForm::btnTargetClick);
    connect(btnStartVDU, &QPushButton::clicked, this, &TLoadVDUForm::btnStartVDUClick);
    connect(btnCancel, &QPushButton::clicked, this, &TLoadVDUForm::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &TLoadVDUForm::btnCloseClick);

    auto *checks = new QHBoxLayout;
    checks->addWidget(chkFormat);
    checks->addWidget(chkClone);
    checks->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnLoadVDU);
    buttons->addWidget(btnBrowseVDU);
    buttons->addWidget(btnTarget);
    buttons->addStretch(1);
    buttons->addWidget(btnStartVDU);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(details);
    layout->addWidget(target);
    layout->addLayout(checks);
    layout->addLayout(buttons);

    // Until a file is read and a target picked, only Load and Close are usable; the run controls
    // are switched on step by step by btnLoadVDUClick and btnTargetClick.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, [&] {
        for (QWidget *w : std::initializer_list<QWidget *>{btnStartVDU, btnCancel, btnBrowseVDU, btnTarget, chkClone})
            w->setEnabled(false);
        FCancel = false;
    });
    setMinimumWidth(620);
    adjustSize();
}

TLoadVDUForm::~TLoadVDUForm() = default;

void TLoadVDUForm::btnLoadVDUClick()
{
    Workstation *w = Workstation::current();
    const std::optional<QString> chosen =
        Prompts::openFile(QStringLiteral("Velmor Lab Duvo Studio"),
                          (w ? w->FDefaultFolder : QString()) + QStringLiteral("vDuvo.vdu"),
                          QStringLiteral("virtual Duvo Files (*.vdu)"));
    // A cancelled dialog and an empty name both leave the window as it was.
    if (!chosen || chosen->isEmpty())
        return;
    // The counters and run texts are reset before reading, so a fresh file never shows the last
    // run's action or detail.
    for (QLabel *l : {lblFolders, lblFiles, lblAction, lblDetail})
        l->setText(QStringLiteral("-"));
    FPath = *chosen;
    duvo::PackageInfo info;
    // If the information cannot be read, the method stops here and Browse and Select Target are
    // not enabled by this call.
    if (!duvo::ReadPackageInfo(FPath, info))
        return;
    FInfo = info;
    lblCreator->setText(info.userName);
    lblDate->setText(duvo::PackageDateText(info.date));
    lblDescription->setText(info.description);
    lblVersion->setText(info.version);
    lblOriginalType->setText(info.originalType);
    lblOriginalID->setText(info.originalName);
    lblOriginalIP->setText(info.originalIp);
    lblFolders->setText(QString::number(info.totalFolders));
    lblFiles->setText(QString::number(info.totalFiles));
    btnBrowseVDU->setEnabled(true);
    // Picking a target needs a workstation, at least one device and DevicePicking() to hold;
    // otherwise Select Target stays disabled.
    btnTarget->setEnabled(w && !w->FDeviceList.isEmpty() && duvo::DevicePicking());
}

void TLoadVDUForm::btnBrowseVDUClick()
{
    TVDUBrowseForm browse(this, FPath);
    duvo::ExecUnlessLoadFailed(browse);
}

void TLoadVDUForm::btnTargetClick()
{
    Workstation *w = Workstation::current();
    int index = -1;
    // d is null when there is no workstation or the pick is declined; index is only read after
    // PickOneDevice succeeded.
    const DVDEVICEINFO_T *d = w && duvo::PickOneDevice(this, &index, -1, QStringLiteral("Select Target Device"))
                                  ? w->FDeviceList.at(index)
                                  : nullptr;
    // A declined pick disables the run controls, so Start cannot use a stale selection.
    if (!d) {
        btnStartVDU->setEnabled(false);
        btnCancel->setEnabled(false);
        chkClone->setEnabled(false);
        return;
    }
    // A busy device is refused before any state changes, so the previous target and its labels
    // stay as they were.
    if (!d->isIdle()) {
        duvo::RefuseActiveDevice(duvo::ActiveRefusal::TargetSelection);
        return;
    }
    // Cancel only makes sense during a run; setRunButtons enables it.
    btnCancel->setEnabled(false);
    btnStartVDU->setEnabled(true);
    chkClone->setEnabled(true);
    FTargetIp = d->ipAddress;
    FTargetId = d->deviceId;
    FTargetType = d->typeText;
    lblIP->setText(QString::fromStdString(FTargetIp));
    lblName->setText(QString::fromStdString(FTargetId));
    lblType->setText(QString::fromStdString(FTargetType));
}

// Cancel is the only control enabled while running; FRunning is also the value FClose's running
// test reads, so it must be set before the first step that can be closed.
void TLoadVDUForm::setRunButtons(bool running)
{
    FRunning = running;
    btnCancel->setEnabled(running);
    for (QWidget *w : std::initializer_list<QWidget *>{btnClose, btnTarget, btnStartVDU, chkClone, btnLoadVDU,
                                                       btnBrowseVDU})
        w->setEnabled(!running);
}

void TLoadVDUForm::btnStartVDUClick()
{
    // showCancelling re-enables Start while FRunning is still true. This guard keeps a second
    // click from starting a run before the first has unwound.
    if (FRunning)
        return;
    FCancel = false;
    setRunButtons(true);
    QPointer<TLoadVDUForm> self(this);
    // finish captures the window by reference, so each call site runs it only after `self` has
    // been checked. It clears the cancel flag and unlocks the controls.
    auto finish = [&] {
        FCancel = false;
        setRunButtons(false);
        // A close refused during the run is carried out here. It calls QDialog::reject directly
        // because the override would ask FClose again.
        if (FClose.closeAsked())
            QDialog::reject();
    };
    auto showError = [&](const QString &text) {
        lblAction->setText(QStringLiteral("error..."));
        Prompts::message(text, QStringLiteral("vDuvo Error"), duvo::Ok, duvo::PromptIcon::Error);
    };
    const QString foldersFailed = QStringLiteral("Error during folder creation!");
    const QString filesFailed = QStringLiteral("Error during file copying!");

    // The whole file is checked before the target is touched: a file that cannot be loaded
    // must not cost the target its folders and protocols.
    switch (duvo::CheckPackage(FPath)) {
    case duvo::PackageCheck::Ok:
        break;
    case duvo::PackageCheck::InfoFailed:
        finish();
        return;
    case duvo::PackageCheck::FoldersFailed:
        showError(foldersFailed);
        finish();
        return;
    case duvo::PackageCheck::FilesFailed:
        showError(filesFailed);
        finish();
        return;
    }
    // If the window no longer exists at this point, nothing more is touched.
    if (!self)
        return;
    // Declining the format question ends the run before the target has been changed.
    if (duvo::Ask(duvo::Question::FormatTargetSure) != duvo::Ok) {
        finish();
        return;
    }
    {
        TFormatForm format(this, QString::fromStdString(FTargetIp), QString::fromStdString(FTargetType),
                           QString::fromStdString(FTargetId), true);
        if (onFormat)
            onFormat(format);
        format.exec();
    }
    if (!self)
        return;
    // A close asked while formatting stops the run here, leaving the target formatted but without
    // the file's folders and protocols.
    if (FClose.closeAsked()) {
        finish();
        return;
    }
    // The job shares FCancel, so both the Cancel button and FClose's callback stop it at its next
    // check. Its signals feed the Action and Detail labels while it lives.
    duvo::WholeInstrumentJob job(&FCancel);
    connect(&job, &duvo::WholeInstrumentJob::actionChanged, lblAction, &QLabel::setText);
    connect(&job, &duvo::WholeInstrumentJob::stepChanged, lblDetail, &QLabel::setText);
    connect(&job, &duvo::WholeInstrumentJob::cancelRequested, this, &TLoadVDUForm::showCancelling);
    lblAction->setText(QStringLiteral("creating folders..."));
    // Folders are created before any file is copied; the totals from FInfo serve as the expected
    // counts.
    if (!duvo::CreatePackageFolders(FPath, FOps, FTargetIp, FInfo.totalFolders, job)) {
        if (!self)
            return;
        showError(foldersFailed);
        finish();
        return;
    }
    if (!self)
        return;
    lblAction->setText(QStringLiteral("copying files..."));
    const bool copied = duvo::CopyPackageFiles(FPath, FOps, FTargetIp, FInfo.totalFiles, job);
    // The copy step is checked for `self` before its result is used, like every step that can
    // outlive the window.
    if (!self)
        return;
    if (!copied) {
        showError(filesFailed);
    } else if (chkClone->isChecked() && !FClose.closeAsked()
               && duvo::Ask(duvo::Question::StartCloning) == duvo::Ok) {
        Workstation *w = Workstation::current();
        if (w && !w->FDeviceList.isEmpty() && duvo::DevicesPicking()) {
            // The clone source is the loaded target, found by its address. If the address is no
            // longer in the list (-1), cloning is skipped.
            int source = w->FDeviceList.IndexOfAddress(FTargetIp);
            if (source >= 0 && duvo::PickSeveralDevices(this, &source)) {
                TCloneForm clone(this, &source);
                if (onClone)
                    onClone(clone);
                clone.exec();
            }
        }
        if (!self)
            return;
    }
    // Reached after a completed copy (with or without cloning) and also after the file-copy error
    // box.
    Prompts::message(QStringLiteral("Virtual Duvo File Loading Completed!"), QStringLiteral("virtual Duvo"), duvo::Ok,
                     duvo::PromptIcon::Information);
    finish();
}

void TLoadVDUForm::btnCancelClick()
{
    // Cancel only raises the flag; the running job notices it at its next check, and finish()
    // restores the buttons afterwards.
    FCancel = true;
    showCancelling();
}

void TLoadVDUForm::showCancelling()
{
    // The controls are re-enabled at once even though FRunning stays true until finish(); the
    // guard in btnStartVDUClick covers Start meanwhile.
    btnCancel->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{btnStartVDU, chkClone, btnTarget, btnLoadVDU, btnBrowseVDU,
                                                       btnClose})
        w->setEnabled(true);
    lblAction->setText(QStringLiteral("cancelling..."));
}

void TLoadVDUForm::btnCloseClick()
{
    // This goes through closeEvent, so a close during a run is deferred like any other.
    close();
}

void TLoadVDUForm::closeEvent(QCloseEvent *event)
{
    // FClose.request() decides: when it refuses, the event is ignored and the window stays. The
    // deferred close is then carried out by finish().
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TLoadVDUForm::reject()
{
    // While a run goes on the window stays until it has unwound (an exchange in flight ends
    // at once, the run stops at its next check).
    if (FClose.request())
        QDialog::reject();
}
