/*
 * Lets the user pick a device from the workstation's device list, choose a firmware image and
 * flash it to that device, or to every device a plan picks. The list rows come from
 * duvo::FirmwareRows, which maps each row to an index into FDeviceList. Selecting a row fills the
 * detail labels and the ten board texts that More... shows. Choosing or editing the image runs
 * CheckFirmwareImage, which fills the version labels and FFamily and decides whether Update Device
 * is enabled. Update Device asks for confirmation, plans the visits and runs one modal TFlashForm
 * per visit, then rescans the network and rebuilds the list.
 */
#include "maintenance/forms/TFWMgrForm.h"

#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/LoadGuard.h"
#include "link/Workstation.h"
#include "maintenance/FirmwareManager.h"
#include "maintenance/forms/TBoardInfoForm.h"
#include "maintenance/forms/TFlashForm.h"
#include "maintenance/forms/TWaitForm.h"
#include "mainwindow/ActiveDeviceRefusal.h"
#include "protocols/DeviceFileOperations.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

// Global handle to the window; each TFWMgrForm constructor stores itself here.
TFWMgrForm *FWMgrForm = nullptr;

namespace {

// Item data role under which each list row keeps the FDeviceList index it shows.
constexpr int RecordRole = Qt::UserRole + 1;

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

void errorBox(const QString &message)
{
    duvo::Prompts::message(message, QStringLiteral("Error"), duvo::Ok, duvo::PromptIcon::Warning);
}

// Builds tool-tip markup: the title in bold, then the note on a new line. Both are HTML-escaped,
// so hint("A<B") gives "<b>A&lt;B</b>", and an empty note drops the line break.
QString hint(const QString &title, const QString &note = {})
{
    return note.isEmpty() ? QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped())
                          : QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), note.toHtmlEscaped());
}

} // namespace

TFWMgrForm::TFWMgrForm(QWidget *owner) : QDialog(owner), FWorkstation(Workstation::current())
{
    setObjectName(QStringLiteral("FWMgrForm"));
    setWindowTitle(QStringLiteral("Duvo Firmware Manager"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FWMgrForm = this;
    duvo::LoadGuarded(&FLoadFailed, [&] {
        ListBox1 = new QListWidget;
        ListBox1->setObjectName(QStringLiteral("ListBox1"));
        ListBox1->setMinimumWidth(230);
        ListBox1->setSpacing(2);
        ListBox1->setItemDelegate(new duvo::ItemMarkupDelegate(ListBox1));

        auto *details = new QGroupBox(QStringLiteral("Selected Device"));
        auto *form = new QFormLayout(details);
        // The device's texts as the instrument reported them: plain, cut to the window.
        auto value = [form](const QString &caption, const char *name) {
            auto *l = new duvo::ElidedLabel(QStringLiteral("-"));
            l->setObjectName(QLatin1String(name));
            form->addRow(caption, l);
            return l;
        };
        lblName = value(QStringLiteral("ID:"), "lblName");
        lblType = value(QStringLiteral("TYPE:"), "lblType");
        lblIP = value(QStringLiteral("IP:"), "lblIP");
        lblMac = value(QStringLiteral("MAC ADDRESS:"), "lblMac");
        lblAlias = value(QStringLiteral("ALIAS:"), "lblAlias");
        lblLocation = value(QStringLiteral("LOCATION:"), "lblLocation");
        lblSN = value(QStringLiteral("SERIAL NUMBER:"), "lblSN");
        lblFW = value(QStringLiteral("FIRMWARE VERSION:"), "lblFW");
        btnMore = new QPushButton(QStringLiteral("More..."));
        btnMore->setObjectName(QStringLiteral("btnMore"));
        btnMore->setAutoDefault(false);
        auto *moreRow = new QHBoxLayout;
        moreRow->addStretch();
        moreRow->addWidget(btnMore);
        form->addRow(moreRow);

        // Holds the address of the shown device; RefreshDeviceList saves this text and puts it
        // back around a rebuild.
        auto *selected = new duvo::ElidedLabel(QStringLiteral("Selected: "));
        selected->setPreferredChars(28);
        lblSelected = selected;
        lblSelected->setObjectName(QStringLiteral("lblSelected"));
        QFont bold = lblSelected->font();
        bold.setBold(true);
        lblSelected->setFont(bold);

        auto *imageGroup = new QGroupBox(QStringLiteral("Firmware Filename"));
        auto *imageLayout = new QVBoxLayout(imageGroup);
        FWEdit1 = new QLineEdit;
        FWEdit1->setObjectName(QStringLiteral("FWEdit1"));
        FWEdit1->setToolTip(hint(QStringLiteral("Select the Firmware file for flashing")));
        FWEdit1Browse = new QToolButton;
        FWEdit1Browse->setObjectName(QStringLiteral("FWEdit1Browse"));
        FWEdit1Browse->setText(QStringLiteral("..."));
        auto *editRow = new QHBoxLayout;
        editRow->addWidget(FWEdit1, 1);
        editRow->addWidget(FWEdit1Browse);
        imageLayout->addLayout(editRow);
        auto *imageInfo = new QFormLayout;
        lblVersion = new duvo::ElidedLabel;
        lblVersion->setObjectName(QStringLiteral("lblVersion"));
        lblVerType = new duvo::ElidedLabel;
        lblVerType->setObjectName(QStringLiteral("lblVerType"));
        imageInfo->addRow(QStringLiteral("Firmware Version:"), lblVersion);
        imageInfo->addRow(QStringLiteral("Firmware Type:"), lblVerType);
        imageLayout->addLayout(imageInfo);
        BulkBox1 = new QCheckBox(QStringLiteral("Batch Update All"));
        BulkBox1->setObjectName(QStringLiteral("BulkBox1"));
        BulkBox1->setToolTip(hint(QStringLiteral("Updates all devices of the same type")));
        ForceBox1 = new QCheckBox(QStringLiteral("Force Flash Update"));
        ForceBox1->setObjectName(QStringLiteral("ForceBox1"));
        ForceBox1->setToolTip(hint(QStringLiteral("Forces Flash update of unknown device")));
        auto *boxes = new QHBoxLayout;
        boxes->addWidget(BulkBox1);
        boxes->addWidget(ForceBox1);
        boxes->addStretch();
        imageLayout->addLayout(boxes);

        btnOk = new QPushButton(QStringLiteral("Update Device"));
        btnOk->setObjectName(QStringLiteral("btnOk"));
        btnCancel = new QPushButton(QStringLiteral("Close"));
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        // Auto-default is off for both buttons, so Enter in the filename field ends editing
        // without pressing Update Device or Close.
        for (QPushButton *b : {btnOk, btnCancel})
            b->setAutoDefault(false);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(btnOk);
        buttons->addWidget(btnCancel);

        auto *right = new QVBoxLayout;
        right->addWidget(details);
        right->addWidget(lblSelected);
        right->addWidget(imageGroup);
        right->addStretch();
        right->addLayout(buttons);
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(ListBox1, 1);
        layout->addLayout(right, 2);
        resize(720, 470);

        connect(ListBox1, &QListWidget::currentRowChanged, this, &TFWMgrForm::ListBox1Click);
        connect(btnMore, &QPushButton::clicked, this, &TFWMgrForm::btnMoreClick);
        // editingFinished also fires on Enter or focus loss when the text has not changed. The
        // modified flag limits the check to real edits, and clearing it stops the next focus loss
        // from checking the same text again. QLineEdit::setText clears the flag, so browse calls
        // FWEdit1Change itself.
        connect(FWEdit1, &QLineEdit::editingFinished, this, [this] {
            if (FWEdit1->isModified()) {
                FWEdit1->setModified(false);
                FWEdit1Change();
            }
        });
        connect(FWEdit1Browse, &QToolButton::clicked, this, &TFWMgrForm::browse);
        connect(ForceBox1, &QCheckBox::clicked, this, &TFWMgrForm::ForceBox1Click);
        connect(btnOk, &QPushButton::clicked, this, &TFWMgrForm::btnOkClick);
        connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

        // The first record is shown here because buildRows fills the list with signals blocked, so
        // no row change has shown it yet.
        buildRows();
        if (!FRows.empty())
            showRecord(FRows.front());
    });
}

void TFWMgrForm::buildRows()
{
    // Blocks currentRowChanged, so clearing and refilling the list does not call ListBox1Click
    // while FRows still holds the old mapping.
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    // FRows[row] is the FDeviceList index behind list row row, in the same order as the items
    // added below.
    FRows = duvo::FirmwareRows(FWorkstation->FDeviceList);
    for (const int index : FRows) {
        const DVDEVICEINFO_T &d = *FWorkstation->FDeviceList.at(index);
        const QString markup = duvo::FirmwareRowText(d);
        auto *item = new QListWidgetItem(markup);
        item->setData(RecordRole, index);
        ListBox1->addItem(item);
    }
}

void TFWMgrForm::showRecord(int recordIndex)
{
    // A null record leaves every label and FBoard as they were.
    const DVDEVICEINFO_T *d = FWorkstation->FDeviceList.at(recordIndex);
    if (!d)
        return;
    lblName->setText(text(d->deviceId));
    lblType->setText(text(d->typeText));
    lblIP->setText(text(d->ipAddress));
    lblMac->setText(text(d->macText));
    lblAlias->setText(text(d->alias));
    lblLocation->setText(text(d->location));
    lblSN->setText(text(d->serialNumber));
    lblFW->setText(text(d->firmware));
    // Entry 0 of each board array is skipped: FBoard[0..4] take board0[1..5] and FBoard[5..9] take
    // board1[1..5]. For i = 2, FBoard[2] = board0[3] and FBoard[7] = board1[3].
    for (int i = 0; i < 5; ++i) {
        FBoard[i] = text(d->board0[static_cast<size_t>(i + 1)]);
        FBoard[5 + i] = text(d->board1[static_cast<size_t>(i + 1)]);
    }
    lblSelected->setText(QStringLiteral("Selected: ") + text(d->ipAddress));
}

void TFWMgrForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // RefreshDeviceList hides the window and shows it again. Without FShown that would rerun
    // FormShow and switch Update Device off again.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFWMgrForm::FormShow()
{
    // Signals are not blocked here, so selecting row 0 runs ListBox1Click and shows that record.
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    // Update Device stays off until FWEdit1Change accepts an image. Batch needs at least two
    // devices in the whole device list, counted there rather than in FRows.
    btnOk->setEnabled(false);
    BulkBox1->setEnabled(FWorkstation->FDeviceList.Count() >= 2);
}

void TFWMgrForm::ListBox1Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= static_cast<int>(FRows.size()))
        return;
    showRecord(FRows[static_cast<size_t>(row)]);
}

void TFWMgrForm::browse()
{
    // The image comes with the program and lies in its folder; a file already chosen keeps
    // the dialog in that file's folder.
    const QString chosen = FWEdit1->text().trimmed();
    // Falls back to the program folder when the field is empty or its folder does not exist. For
    // "C:/fw/a.s19" with C:/fw present, the dialog opens in C:/fw.
    const QString folder = chosen.isEmpty() || !QFileInfo(chosen).absoluteDir().exists() ? duvo::ProgramFolder()
                                                                                        : QFileInfo(chosen).absolutePath();
    const auto path = duvo::Prompts::openFile(QStringLiteral("Duvo Firmware"), folder,
                                              QStringLiteral("Firmware Files (*.s19)"));
    // A cancelled dialog leaves the field and the button state unchanged.
    if (!path)
        return;
    FWEdit1->setText(*path);
    FWEdit1Change();
}

void TFWMgrForm::FWEdit1Change()
{
    // Disabled first, so an image that fails the check leaves Update Device off. On an error the
    // version labels and FFamily keep their earlier values.
    btnOk->setEnabled(false);
    const duvo::FirmwareImageCheck check = duvo::CheckFirmwareImage(FWEdit1->text());
    if (!check.error.isEmpty()) {
        errorBox(check.error);
        return;
    }
    lblVersion->setText(check.version);
    lblVerType->setText(check.typeText);
    FFamily = check.family;
    // Needs both a usable image and at least one listed device.
    btnOk->setEnabled(check.usable() && ListBox1->count() > 0);
}

void TFWMgrForm::ForceBox1Click()
{
    if (ForceBox1->isChecked())
        duvo::Prompts::message(QStringLiteral("This option forces flashing of the selected Firmware regardless of Device type!"),
                               QStringLiteral("Warning"), duvo::Ok, duvo::PromptIcon::Warning);
}

void TFWMgrForm::btnOkClick()
{
    // A checked box that is disabled (fewer than two devices) does not count as batch.
    const bool batch = BulkBox1->isEnabled() && BulkBox1->isChecked();
    const bool force = ForceBox1->isChecked();
    const int row = ListBox1->currentRow();
    int answer;
    if (batch) {
        answer = FWorkstation->TaskDialog1.Ask(duvo::Question::BatchFirmwareUpdate);
    } else {
        // Names the device for the question: "?" for an empty list, an empty text when no row is
        // current, otherwise the row's text with its markup removed.
        const QString device = ListBox1->count() == 0 ? QStringLiteral("?")
                               : row >= 0             ? duvo::ListItemPlainText(ListBox1->item(row)->text())
                                                      : QString();
        answer = FWorkstation->TaskDialog1.Ask(duvo::Question::FirmwareUpdate, {device});
    }
    // Any answer other than Yes leaves everything untouched.
    if (answer != duvo::Yes)
        return;

    const QString image = FWEdit1->text();
    // An empty path skips both file checks and goes on to the plan. The extension test is
    // case-sensitive, so "fw.S19" is refused.
    if (!image.isEmpty()) {
        if (!QFileInfo(image).isFile()) {
            errorBox(QStringLiteral("Can not find selected Firmware file!"));
            return;
        }
        if (!image.endsWith(QLatin1String(".s19"))) {
            errorBox(QStringLiteral("Filename extension is not for a valid Firmware file!"));
            return;
        }
    }

    DeviceList &devices = FWorkstation->FDeviceList;
    // The generation is taken before any flashing; each visit compares it again below.
    const uint64_t generation = devices.generation();
    // The plan turns the current row, batch, force and FFamily into visits carrying FDeviceList
    // indexes, or into a refusal text that is shown as is.
    const duvo::FirmwarePlan plan = duvo::PlanFirmwareUpdate(devices, FRows, row, batch, force, FFamily);
    if (!plan.refusal.isEmpty()) {
        errorBox(plan.refusal);
        return;
    }
    for (const duvo::FirmwareVisit &visit : plan.visits) {
        // If the device list changed generation during an earlier flash, the saved indexes may no
        // longer match, so the loop stops; a missing record stops it too. Either way the list is
        // still refreshed after the loop.
        const DVDEVICEINFO_T *d = devices.generation() == generation ? devices.at(visit.recordIndex) : nullptr;
        if (!d)
            break;
        const QString address = text(d->ipAddress);
        // A busy device is reported and skipped; the run goes on with the next visit.
        if (!d->isIdle()) {
            duvo::RefuseActiveDevice(duvo::ActiveRefusal::FirmwareUpdate, d);
            continue;
        }
        QString codeText;
        char errorFlag = 0;
        char cancelBatch = 0;
        {
            TFlashForm flash(this, image, address, visit.progress, &errorFlag, &codeText, &cancelBatch, batch);
            flash.exec();
        }
        // The code text is the upload's negative result. For example, "-202" gives
        // FlashErrorText(-202) followed by ". Code: -202 while updating: " and the address.
        if (errorFlag) {
            errorBox(FlashErrorText(codeText.toInt()) + QStringLiteral(". Code: ") + codeText +
                     QStringLiteral(" while updating: ") + address);
            // Only a batch asks whether to go on, and any answer other than Ok refreshes and ends.
            // A single update goes on to the refresh below.
            if (batch && duvo::Ask(duvo::Question::ContinueBatchUpdate) != duvo::Ok) {
                RefreshDeviceList();
                return;
            }
        }
        // Cancel Batch in the flash window lets the current device finish, then ends the run here.
        if (cancelBatch) {
            RefreshDeviceList();
            return;
        }
    }
    RefreshDeviceList();
}

void TFWMgrForm::btnMoreClick()
{
    // Passes the ten board texts stored by the last showRecord.
    TBoardInfoForm info(this, FBoard[0], FBoard[1], FBoard[2], FBoard[3], FBoard[4], FBoard[5], FBoard[6], FBoard[7],
                        FBoard[8], FBoard[9]);
    info.exec();
}

void TFWMgrForm::RefreshDeviceList()
{
    {
        // The wait window runs to its end before the rescan starts.
        TWaitForm wait(this);
        wait.exec();
    }
    // Out of sight while the rescan runs, then back, without leaving the modal loop the main
    // window runs this window in. QDialog's own hide() ends that loop: exec() would return with
    // the window shown again, and once it was gone Qt would keep the main window blocked.
    // Shown again also when the rescan throws: a hidden window would hold the loop for good.
    struct OutOfSight {
        TFWMgrForm &form;
        explicit OutOfSight(TFWMgrForm &f) : form(f) { form.QWidget::setVisible(false); }
        ~OutOfSight() { form.QWidget::setVisible(true); }
    };
    {
        const OutOfSight hidden(*this);
        FWorkstation->RescanDevices();
    }
    // buildRows and showRecord overwrite lblSelected with the first row's address. The text saved
    // here is put back, so it still names the device selected before the rescan.
    const QString selected = lblSelected->text();
    buildRows();
    if (!FRows.empty())
        showRecord(FRows.front());
    if (ListBox1->count() > 0) {
        // Signals are blocked because showRecord above has already shown row 0's record;
        // ListBox1Click would only show it again.
        const QSignalBlocker block(ListBox1);
        ListBox1->setCurrentRow(0);
    }
    lblSelected->setText(selected);
}
