/*
 * Builds a virtual data file from one source instrument. btnSourceClick picks an idle source and
 * lists it synchronously. btnStartVDUClick then asks for a path, opens a VduWriter, collects a
 * user name and description, writes the package info and copies the device into the package. It
 * commits only a run that ended complete and uncancelled, and discards any other, then can format
 * the source. FRunning keeps runs apart, FCancel carries a cancel into the job, and each end of a
 * run calls reject once a close was asked for during it.
 */
#include "maintenance/forms/TCreateVDUForm.h"

#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LoadGuard.h"
#include "link/Workstation.h"
#include "maintenance/VduWriter.h"
#include "mainwindow/ActiveDeviceRefusal.h"
#include "mainwindow/forms/AreaWindows.h"
#include "maintenance/forms/TFormatForm.h"
#include "maintenance/forms/TVDUInfoForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using duvo::Prompts;

namespace {

// The label is returned so that it can be created, named and stored in one expression.
QLabel *named(QLabel *l, const char *name)
{
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// An empty hint leaves the button without a tooltip.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

} // namespace

TCreateVDUForm::TCreateVDUForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("CreateVDUForm"));
    setWindowTitle(QStringLiteral("Create virtual Duvo Data File"));
    setModal(true);

    auto *source = new QGroupBox(QStringLiteral("Source Device"), this);
    lblIP = named(new duvo::ElidedLabel(QStringLiteral("-"), source), "lblIP");
    lblName = named(new duvo::ElidedLabel(QStringLiteral("-"), source), "lblName");
    lblType = named(new duvo::ElidedLabel(QStringLiteral("-"), source), "lblType");
    lblFolders = named(new QLabel(QStringLiteral("-"), source), "lblFolders");
    lblFiles = named(new QLabel(QStringLiteral("-"), source), "lblFiles");
    auto *sg = new QGridLayout(source);
    sg->addWidget(new QLabel(QStringLiteral("IP: "), source), 0, 0);
    sg->addWidget(lblIP, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("Folders: "), source), 0, 2);
    sg->addWidget(lblFolders, 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("ID: "), source), 1, 0);
    sg->addWidget(lblName, 1, 1);
    sg->addWidget(new QLabel(QStringLiteral("Protocols: "), source), 1, 2);
    sg->addWidget(lblFiles, 1, 3);
    sg->addWidget(new QLabel(QStringLiteral("Type: "), source), 2, 0);
    sg->addWidget(lblType, 2, 1);
    sg->setColumnStretch(1, 2);
    sg->setColumnStretch(3, 1);

    auto *status = new QGroupBox(QStringLiteral("Status"), this);
    lblAction = named(new QLabel(QStringLiteral("-"), status), "lblAction");
    lblDetail = named(new duvo::ElidedLabel(QStringLiteral("-"), status), "lblDetail");
    lblInfo = named(new QLabel(QStringLiteral("Retrieving folder information...  Please wait"), status), "lblInfo");
    auto *st = new QGridLayout(status);
    st->addWidget(new QLabel(QStringLiteral("Action:"), status), 0, 0);
    st->addWidget(lblAction, 0, 1);
    st->addWidget(new QLabel(QStringLiteral("Detail:"), status), 1, 0);
    st->addWidget(lblDetail, 1, 1);
    st->addWidget(lblInfo, 2, 0, 1, 2);
    st->setColumnStretch(1, 1);

    chkFormat = new QCheckBox(QStringLiteral("Format Source"), this);
    chkFormat->setObjectName(QStringLiteral("chkFormat"));
    chkFormat->setToolTip(QStringLiteral("Creates a Blank Default Source Device after virtual data file creation"));
    btnSource = button(this, "btnSource", QStringLiteral("Select Source"));
    btnStartVDU = button(this, "btnStartVDU", QStringLiteral("Start "), QStringLiteral("Start the virtual data file creation"));
    btnCancel = button(this, "btnCancel", QStringLiteral("Cancel"));
    btnClose = button(this, "btnClose", QStringLiteral("Close"));
    connect(btnSource, &QPushButton::clicked, this, &TCreateVDUForm::btnSourceClick);
    connect(btnStartVDU, &QPushButton::clicked, this, &TCreateVDUForm::btnStartVDUClick);
    connect(btnCancel, &QPushButton::clicked, this, &TCreateVDUForm::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &TCreateVDUForm::btnCloseClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkFormat);
    buttons->addStretch(1);
    buttons->addWidget(btnSource);
    buttons->addWidget(btnStartVDU);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source);
    layout->addWidget(status);
    layout->addLayout(buttons);

    // Start and Cancel stay disabled until a source has been listed. btnSource is enabled only
    // when DevicePicking() converts to true.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, [&] {
        btnStartVDU->setEnabled(false);
        btnCancel->setEnabled(false);
        lblInfo->setVisible(false);
        FCancel = false;
        btnSource->setEnabled(static_cast<bool>(duvo::DevicePicking()));
    });
    setMinimumWidth(560);
    adjustSize();
}

TCreateVDUForm::~TCreateVDUForm()
{
    FOps.fetchedProtocol().release();
}

void TCreateVDUForm::btnSourceClick()
{
    // The old counts and status are cleared before picking, so a cancelled pick does not show
    // results from the previous source.
    for (QLabel *l : {lblFolders, lblFiles, lblAction, lblDetail})
        l->setText(QStringLiteral("-"));
    Workstation *w = Workstation::current();
    int index = -1;
    // d is null when there is no workstation or when the pick fails; at(index) is read only after
    // a successful pick.
    const DVDEVICEINFO_T *d = w && duvo::PickOneDevice(this, &index, -1, QStringLiteral("Select Source Device"))
                                  ? w->FDeviceList.at(index)
                                  : nullptr;
    if (!d) {
        btnStartVDU->setEnabled(false);
        btnCancel->setEnabled(false);
        lblInfo->setVisible(false);
        return;
    }
    // A source that is not idle is refused, and the stored source fields stay as they were.
    if (!d->isIdle()) {
        duvo::RefuseActiveDevice(duvo::ActiveRefusal::SourceSelection);
        return;
    }
    btnStartVDU->setEnabled(true);
    btnCancel->setEnabled(false);
    lblInfo->setVisible(true);
    FSourceIp = d->ipAddress;
    FSourceId = d->deviceId;
    FSourceType = d->typeText;
    lblIP->setText(QString::fromStdString(FSourceIp));
    lblName->setText(QString::fromStdString(FSourceId));
    lblType->setText(QString::fromStdString(FSourceType));
    ListSourceDevice();
}

void TCreateVDUForm::ListSourceDevice()
{
    // Start and Select Source are disabled because the listing pumps events, and a click during it
    // could otherwise start a run or a second listing.
    FRunning = true;
    btnStartVDU->setEnabled(false);
    btnSource->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    duvo::ListWholeInstrument(TCPClient1, FSourceIp, FListing, [] { QCoreApplication::processEvents(); });
    QApplication::restoreOverrideCursor();
    FRunning = false;
    lblFolders->setText(QString::number(FListing.folderCount));
    lblFiles->setText(QString::number(FListing.fileCount));
    lblInfo->setVisible(false);
    btnStartVDU->setEnabled(true);
    btnSource->setEnabled(true);
    // A close that was asked for during the listing takes effect now that it has finished.
    if (FClose.closeAsked())
        QDialog::reject();
}

// btnStartVDU is left to each caller, since whether it should be enabled depends on whether a
// source is still listed.
void TCreateVDUForm::setIdleButtons()
{
    FCancel = false;
    btnCancel->setEnabled(false);
    btnClose->setEnabled(true);
    chkFormat->setEnabled(true);
    btnSource->setEnabled(true);
}

void TCreateVDUForm::btnStartVDUClick()
{
    // showCancelling enables Start while a run is still unwinding, so this guard keeps a second
    // run from starting inside the first.
    if (FRunning)
        return;
    Workstation *w = Workstation::current();
    FCancel = false;
    btnCancel->setEnabled(true);
    btnClose->setEnabled(false);
    chkFormat->setEnabled(false);
    btnSource->setEnabled(false);
    btnStartVDU->setEnabled(false);
    FRunning = true;
    QPointer<TCreateVDUForm> self(this);
    // The lambda captures by reference, so it is called only on paths where self has been checked
    // or the dialog cannot yet be gone.
    auto finish = [&] {
        FRunning = false;
        setIdleButtons();
        btnStartVDU->setEnabled(true);
        if (FClose.closeAsked())
            QDialog::reject();
    };

    std::optional<QString> chosen = Prompts::saveFile(QStringLiteral("Velmor Lab Duvo Studio"),
                                                      w ? w->FDefaultFolder : QString(),
                                                      QStringLiteral("virtual Duvo Files (*.vdu)"),
                                                      QStringLiteral("vDuvo.vdu"));
    // The save dialog runs its own event loop, during which this window can be deleted.
    if (!self)
        return;
    if (!chosen || chosen->isEmpty()) {
        finish();
        return;
    }
    FPath = *chosen;
    // A name with no suffix gets ".vdu", so "vDuvo" becomes "vDuvo.vdu"; a name such as "set.old"
    // keeps its own suffix.
    if (QFileInfo(FPath).suffix().isEmpty())
        FPath += QStringLiteral(".vdu");

    duvo::VduWriter writer;
    if (!writer.Begin(FPath)) {
        Prompts::message(QStringLiteral("Error during virtual Duvo file creation!"), QStringLiteral("Creation Error"),
                         duvo::Ok, duvo::PromptIcon::Error);
        finish();
        return;
    }
    {
        // The info window writes the user name and description back through the two pointers.
        TVDUInfoForm info(this, &FUserName, &FDescription);
        info.exec();
    }
    if (!self)
        return;
    const duvo::PackageSource source{FSourceIp, FSourceType, FSourceId};
    if (!writer.WritePackageInfo(FUserName, FDescription, source, FListing.folderCount, FListing.fileCount)) {
        // A failed package-info write discards the file and ends the run without a message.
        writer.Discard();
        finish();
        return;
    }
    bool complete = false;
    duvo::WholeInstrumentJob job(&FCancel);
    connect(&job, &duvo::WholeInstrumentJob::actionChanged, lblAction, &QLabel::setText);
    connect(&job, &duvo::WholeInstrumentJob::stepChanged, lblDetail, &QLabel::setText);
    connect(&job, &duvo::WholeInstrumentJob::cancelRequested, this, &TCreateVDUForm::showCancelling);
    // Both values must hold for a commit: ended reports that the copy returned normally, and
    // complete reports that every item was copied.
    const bool ended = duvo::CopyDeviceToPackage(writer, FOps, FSourceIp, FListing, job, complete);
    if (!self)
        return;
    // Only a whole file replaces the chosen one; a cancelled or failed run leaves it as it was.
    if (!ended || !complete || FCancel) {
        writer.Discard();
        finish();
        return;
    }
    // The commit lets events through while the file goes to the disk.
    const bool committed = writer.Commit();
    // The commit processes events, so the dialog can be gone when it returns.
    if (!self)
        return;
    if (!committed) {
        writer.Discard();
        finish();
        return;
    }
    Prompts::message(QStringLiteral("Virtual Duvo File Creation Completed!"), QStringLiteral("virtual Duvo"), duvo::Ok,
                     duvo::PromptIcon::Information);
    // Formatting needs both the checkbox and a second confirmation, and is offered only after a
    // file has been committed.
    if (chkFormat->isChecked()
        && duvo::Ask(duvo::Question::FormatSourceSure) == duvo::Ok) {
        {
            TFormatForm format(this, QString::fromStdString(FSourceIp), QString::fromStdString(FSourceType),
                               QString::fromStdString(FSourceId), true);
            if (onFormat)
                onFormat(format);
            format.exec();
        }
        if (!self)
            return;
        // After a format, the listing no longer matches the source, so the source and counts are
        // cleared and Start stays disabled until a new source is picked.
        FRunning = false;
        setIdleButtons();
        btnStartVDU->setEnabled(false);
        for (QLabel *l : {lblType, lblName, lblIP, lblFolders, lblFiles, lblAction, lblDetail})
            l->setText(QStringLiteral("-"));
        FSourceIp.clear();
        FSourceType.clear();
        FSourceId.clear();
        FListing = duvo::CloneListing();
        if (FClose.closeAsked())
            QDialog::reject();
        return;
    }
    finish();
}

void TCreateVDUForm::btnCancelClick()
{
    // The run sees FCancel at its next check; the file is then discarded on the cancelled path
    // above.
    FCancel = true;
    showCancelling();
}

void TCreateVDUForm::showCancelling()
{
    btnCancel->setEnabled(false);
    // These buttons are enabled while the run may still be unwinding; btnStartVDUClick's FRunning
    // check turns away an early Start.
    btnStartVDU->setEnabled(true);
    chkFormat->setEnabled(true);
    btnSource->setEnabled(true);
    btnClose->setEnabled(true);
    lblAction->setText(QStringLiteral("cancelling..."));
}

void TCreateVDUForm::btnCloseClick()
{
    // close() goes through closeEvent, so the Close button uses the same FClose gate as the title
    // bar.
    close();
}

void TCreateVDUForm::closeEvent(QCloseEvent *event)
{
    // When FClose refuses, the event is ignored and the window stays open.
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TCreateVDUForm::reject()
{
    // While a run goes on the window stays until it has unwound (an exchange in flight ends
    // at once, the run stops at its next check).
    if (FClose.request())
        QDialog::reject();
}
