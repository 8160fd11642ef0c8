/*
 * Runs the clone dialog. The constructor reads the workstation's device list once: it fills the
 * source labels from the record at the given index and lists the other records whose selected mark
 * is 1 as targets. It then starts a 500 ms timer, and the first tick lists the whole source
 * instrument while pumping events, then enables cloning. btnCloneClick walks the device list again
 * and runs a format window and then a copy window for each target. It stops on a cancel, on the
 * dialog's deletion or on a rescan of the list. Close requests pass through FClose, which calls
 * stopForClose while busy() is true.
 */
#include "maintenance/forms/TCloneForm.h"

#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/LoadGuard.h"
#include "link/Workstation.h"
#include "maintenance/forms/TCopyFileForm.h"
#include "maintenance/forms/TFormatForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

// The device type picks the picture name. Any other type gives an empty string, and both the
// constructor and btnCloneClick use that empty result to skip the record. The IP and ID are
// HTML-escaped because the item text is markup, drawn by the list's delegate.
QString TCloneForm::TargetItemText(const std::string &type, const std::string &ip, const std::string &id)
{
    const char *picture = type == "SV cycler" ? "DuvoQ24" : type == "DUVO 24" ? "Duvo2424"
                        : type == "DUVO 96"   ? "Duvo9624" : nullptr;
    if (!picture)
        return {};
    return QStringLiteral("<IMG SRC=\"%1\" align=\"bottom\"> <B><FONT SIZE=\"10\">%2</FONT></B><BR><IND X=\"24\">"
                          "<FONT SIZE=\"8\"><B>Duvo ID</B>: %3</BR>")
        .arg(QLatin1String(picture), QString::fromStdString(ip).toHtmlEscaped(),
             QString::fromStdString(id).toHtmlEscaped());
}

// A null sourceIndex becomes -1, which matches no record, so no record fills the source labels.
TCloneForm::TCloneForm(QWidget *owner, int *sourceIndex) : QDialog(owner)
{
    setObjectName(QStringLiteral("CloneForm"));
    setWindowTitle(QStringLiteral("Clone Duvo"));
    setModal(true);

    auto *source = new QGroupBox(QStringLiteral("Source Information"), this);
    lblIP = new duvo::ElidedLabel(QStringLiteral("IP: "), source);
    lblIP->setObjectName(QStringLiteral("lblIP"));
    lblName = new duvo::ElidedLabel(QStringLiteral("ID: "), source);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblType = new duvo::ElidedLabel(QStringLiteral("Type: "), source);
    lblType->setObjectName(QStringLiteral("lblType"));
    lblFolders = new QLabel(QStringLiteral("Folders: "), source);
    lblFolders->setObjectName(QStringLiteral("lblFolders"));
    lblFiles = new QLabel(QStringLiteral("Protocols: "), source);
    lblFiles->setObjectName(QStringLiteral("lblFiles"));
    lblAction = new duvo::ElidedLabel(QStringLiteral("Retrieving folder information...  Please wait"), source);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    auto *sg = new QGridLayout(source);
    sg->addWidget(lblIP, 0, 0);
    sg->addWidget(lblFolders, 0, 1);
    sg->addWidget(lblName, 1, 0);
    sg->addWidget(lblFiles, 1, 1);
    sg->addWidget(lblType, 2, 0, 1, 2);
    sg->addWidget(lblAction, 3, 0, 1, 2);
    sg->setColumnStretch(0, 1);
    sg->setColumnStretch(1, 1);

    auto *targets = new QGroupBox(QStringLiteral("Target Information"), this);
    ListBox1 = new QListWidget(targets);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setMinimumHeight(160);
    ListBox1->setItemDelegate(new duvo::ItemMarkupDelegate(ListBox1));
    auto *tl = new QVBoxLayout(targets);
    tl->addWidget(ListBox1);

    btnClone = new QPushButton(QStringLiteral("Start Cloning"), this);
    btnClone->setObjectName(QStringLiteral("btnClone"));
    btnClone->setToolTip(QStringLiteral("Start the cloning process"));
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter closes the window; cloning starts only from a deliberate click on its button,
    // and even then asks first.
    btnClone->setAutoDefault(false);
    btnCancel->setDefault(true);
    connect(btnClone, &QPushButton::clicked, this, &TCloneForm::btnCloneClick);
    connect(btnCancel, &QPushButton::clicked, this, &TCloneForm::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClone);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source);
    layout->addWidget(targets, 1);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TCloneForm::Timer1Timer);

    // btnClone is disabled first. A throw, such as the missing-workstation case, therefore leaves
    // the button disabled and ends the block before Timer1 starts, so the listing never runs.
    // FLoadFailed, read through loadFailed(), records that case.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, [&] {
        FSourceIndex = sourceIndex ? *sourceIndex : -1;
        btnClone->setEnabled(false);
        Workstation *w = Workstation::current();
        if (!w)
            throw std::runtime_error("no workstation");
        for (int i = 0; i < w->FDeviceList.Count(); ++i) {
            const DVDEVICEINFO_T *d = w->FDeviceList.at(i);
            // The source record only fills the labels and is never added as a target, even when
            // its selected mark is 1.
            if (i == FSourceIndex) {
                FSourceIp = d->ipAddress;
                FSourceType = d->typeText;
                FSourceId = d->deviceId;
                lblType->setText(QStringLiteral("Type: ") + QString::fromStdString(d->typeText));
                lblName->setText(QStringLiteral("ID: ") + QString::fromStdString(d->deviceId));
                lblIP->setText(QStringLiteral("IP: ") + QString::fromStdString(d->ipAddress));
            } else if (d->selected == 1) {
                // Records of a type that TargetItemText rejects are left out of the list.
                const QString item = TargetItemText(d->typeText, d->ipAddress, d->deviceId);
                if (!item.isEmpty())
                    ListBox1->addItem(item);
            }
        }
        // The listing waits for the first tick, so the window can appear before the blocking
        // exchange begins.
        Timer1->start();
    });
    resize(460, 420);
    btnCancel->setFocus();
}

TCloneForm::~TCloneForm()
{
    // Stopping here keeps a pending tick from starting a listing while the window is being torn
    // down.
    Timer1->stop();
    // The target marks end with the window.
    if (Workstation *w = Workstation::current())
        for (const auto &d : w->FDeviceList) {
            // The reset covers every record in the list, the source included, not only the targets
            // shown.
            d->pickRow = -1;
            d->selected = 0;
        }
}

void TCloneForm::Timer1Timer()
{
    // The timer is stopped first because the listing pumps events; a later timeout could otherwise
    // start a second listing inside the first.
    Timer1->stop();
    // While FListingRun is true, busy() holds, so a close request reaches stopForClose, which
    // aborts TCPClient1 instead of closing at once.
    FListingRun = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    duvo::ListWholeInstrument(TCPClient1, FSourceIp, FListing, [] { QCoreApplication::processEvents(); });
    QApplication::restoreOverrideCursor();
    FListingRun = false;
    FListed = true;
    lblFolders->setText(QStringLiteral("Folders: ") + QString::number(FListing.folderCount));
    lblFiles->setText(QStringLiteral("Protocols: ") + QString::number(FListing.fileCount));
    btnClone->setEnabled(true);
    lblAction->setVisible(false);
    // A close that was asked for during the listing is carried out now that the listing has
    // unwound.
    if (FClose.closeAsked())
        QDialog::reject();
}

void TCloneForm::btnCloneClick()
{
    Workstation *w = Workstation::current();
    // FCloning keeps a second run out while the format and copy windows pump events.
    if (!w || FCloning)
        return;
    // Every target loses what it holds: nothing is formatted without a yes.
    QPointer<TCloneForm> self(this);
    if (duvo::Ask(duvo::Question::StartCloning) != duvo::Ok || !self)
        return;
    FCloning = true;
    btnClone->setEnabled(false);
    FCancel = false;
    const uint64_t generation = w->FDeviceList.generation();
    // The counts are turned into text once and passed to each copy window.
    const QString folders = QString::number(FListing.folderCount), files = QString::number(FListing.fileCount);
    for (int i = 0; i < w->FDeviceList.Count(); ++i) {
        // A rescan while a target was served takes the records away: no further target.
        if (w->FDeviceList.generation() != generation)
            break;
        const DVDEVICEINFO_T *d = w->FDeviceList.at(i);
        // SV cyclers are skipped here even though the constructor lists them.
        if (i == FSourceIndex || d->selected != 1 || d->typeText == "SV cycler")
            continue;
        // This is the constructor's listing test, so only types that appear in the list are
        // formatted and filled.
        if (TargetItemText(d->typeText, d->ipAddress, d->deviceId).isEmpty())
            continue;
        const QString ip = QString::fromStdString(d->ipAddress), type = QString::fromStdString(d->typeText),
                      id = QString::fromStdString(d->deviceId);
        {
            // Each window lives in its own block, so it is destroyed before the next step runs.
            TFormatForm format(this, ip, type, id, true);
            // The onFormat hook can adjust each format window before it runs.
            if (onFormat)
                onFormat(format);
            format.exec();
        }
        // Pending events are handled first, so a close or cancel that arrived during formatting is
        // seen by the check below.
        QCoreApplication::processEvents();
        if (!self || FCancel)
            break;
        {
            // FCancel is shared by pointer. The copy window's Cancel Cloning and stopForClose both
            // set it, and either one ends this loop at the check below.
            TCopyFileForm copy(this, QString::fromStdString(FSourceIp), QString::fromStdString(FSourceType),
                               QString::fromStdString(FSourceId), ip, type, id, folders, files, FListing.folders,
                               FListing.files, &FCancel);
            copy.exec();
        }
        if (!self || FCancel)
            break;
    }
    if (!self)
        return;
    duvo::Prompts::message(QStringLiteral("Cloning Completed!"), QStringLiteral("Clone Duvo"), duvo::Ok,
                           duvo::PromptIcon::Information);
    // The clone state is cleared and the button re-enabled, so another run can start.
    FCloning = false;
    btnClone->setEnabled(true);
    raise();
    activateWindow();
}

void TCloneForm::closeEvent(QCloseEvent *event)
{
    // When FClose refuses, the event is ignored and the window stays open.
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TCloneForm::reject()
{
    // Escape and the Close button both go through the same FClose gate as closing the window.
    if (FClose.request())
        QDialog::reject();
}

void TCloneForm::stopForClose()
{
    if (FListingRun) {
        // The listing stops at once (its exchange is aborted) and the window then closes.
        TCPClient1.abort();
    } else if (FCloning) {
        // A clone run stops at its next check; a later request closes the window.
        FCancel = true;
    }
}
