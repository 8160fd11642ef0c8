/*
 * A modal picker of one device from the workstation's device list. Both constructors build the
 * same widgets and fill the list. Each item stores, under RecordRole, the device-list index it
 * stands for, so a row and its index differ once a device is excluded. Changing the row writes
 * that index to the caller's variable and sets OK through PickerOkEnabled. OK then checks
 * PickRefusalOf again: it either accepts, or shows the refusal, sets the index to -1 and rejects.
 * The global DestinationForm points to the last picker constructed.
 */
#include "mainwindow/forms/TDestinationForm.h"
#include "common/Prompts.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/DuvoPictures.h"
#include "common/forms/LoadGuard.h"
#include "common/forms/WindowPlacement.h"
#include "link/Workstation.h"
#include "mainwindow/DevicePickers.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

TDestinationForm *DestinationForm = nullptr;

namespace {
// The item data role that holds the device-list index behind each row.
constexpr int RecordRole = Qt::UserRole + 1;
} // namespace

TDestinationForm::TDestinationForm(QWidget *owner, int *outIndex, bool acceptAnyType)
    : QDialog(owner), FOutIndex(outIndex), FAcceptAnyType(acceptAnyType)
{
    DestinationForm = this;
    build();
    // -1 excludes no device. The true puts the first device's address into the label before
    // anything is selected.
    fill(-1, true);
}

TDestinationForm::TDestinationForm(QWidget *owner, int *outIndex, int excludedIndex, bool acceptAnyType)
    : QDialog(owner), FOutIndex(outIndex), FExcludedIndex(excludedIndex), FAcceptAnyType(acceptAnyType)
{
    DestinationForm = this;
    build();
    // Unlike the other constructor, this one chooses row 0 at once, so the caller's index is set
    // before the dialog is shown. An empty list leaves OK disabled.
    fill(excludedIndex, false);
    if (ListBox1->count() == 0) {
        btnOk->setEnabled(false);
    } else {
        ListBox1->setCurrentRow(0);
        ListBox1Click();
        btnOk->setEnabled(true);
    }
}

TDestinationForm::~TDestinationForm()
{
    // The global is cleared only if it still points here, so deleting an older picker does not
    // drop a newer one.
    if (DestinationForm == this)
        DestinationForm = nullptr;
}

void TDestinationForm::build()
{
    setObjectName(QStringLiteral("DestinationForm"));
    setWindowTitle(QStringLiteral("Select Device"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    GroupBox1 = new QGroupBox(QStringLiteral("Available Devices"), this);
    auto *selectedCaption = new QLabel(QStringLiteral("Selected: "), GroupBox1);
    lblSelected = new duvo::ElidedLabel(QStringLiteral("-"), GroupBox1);
    lblSelected->setObjectName(QStringLiteral("lblSelected"));
    QFont bold = lblSelected->font();
    bold.setBold(true);
    lblSelected->setFont(bold);
    btnDuvoDevices = new QPushButton(QStringLiteral("Duvo Devices"), GroupBox1);
    btnDuvoDevices->setObjectName(QStringLiteral("btnDuvoDevices"));
    btnDuvoDevices->setToolTip(QStringLiteral("List of available Duvo Devices"));
    btnDuvoDevices->setIcon(duvo::DirImageList2Icon(0));
    btnDuvoDevices->setFlat(true);
    btnDuvoDevices->setFocusPolicy(Qt::NoFocus);
    ListBox1 = new QListWidget(GroupBox1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setItemDelegate(new duvo::ItemMarkupDelegate(ListBox1));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setMinimumSize(300, 220);

    auto *top = new QHBoxLayout;
    top->addWidget(btnDuvoDevices);
    top->addStretch(1);
    top->addWidget(selectedCaption);
    top->addWidget(lblSelected);
    auto *group = new QVBoxLayout(GroupBox1);
    group->addLayout(top);
    group->addWidget(ListBox1, 1);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1, 1);
    main->addLayout(buttons);

    // ListBox1Click is driven by currentRowChanged, so moving with the arrow keys also updates the
    // label, the index and OK.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    // Cancel rejects without touching the caller's variable, which keeps whatever the last row
    // change wrote. Callers must check the dialog result, not just the index.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 320);
}

void TDestinationForm::fill(int excludedIndex, bool setLabel)
{
    // The flag is reset first, so loadFailed() reports only this fill.
    FLoadFailed = false;
    duvo::LoadGuarded(&FLoadFailed, [&] {
        Workstation *ws = Workstation::current();
        if (!ws)
            return;
        for (const duvo::PickerItem &entry : duvo::PickerItems(ws->FDeviceList, excludedIndex)) {
            auto *item = new QListWidgetItem(entry.text);
            item->setData(RecordRole, entry.recordIndex);
            ListBox1->addItem(item);
        }
        if (setLabel && !ws->FDeviceList.isEmpty())
            lblSelected->setText(QString::fromStdString(ws->FDeviceList.at(0)->ipAddress));
    });
}

int TDestinationForm::recordIndexOf(int row) const
{
    const QListWidgetItem *item = ListBox1->item(row);
    // An out-of-range row has no item and yields -1.
    return item ? item->data(RecordRole).toInt() : -1;
}

void TDestinationForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events from the window system, such as restoring from minimised, are skipped. Only a
    // show made by the program recentres the dialog and reselects row 0.
    if (!event->spontaneous()) {
        if (QWidget *owner = parentWidget(); owner && owner->isVisible())
            duvo::CentreOnOwner(this, owner);
        FormShow();
    }
}

void TDestinationForm::FormShow()
{
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
}

void TDestinationForm::ListBox1Click()
{
    Workstation *ws = Workstation::current();
    const int row = ListBox1->currentRow();
    // With no workstation, an empty list or no current row, the label, the index and OK are left
    // as they are.
    if (!ws || ListBox1->count() == 0 || row < 0)
        return;
    const int index = recordIndexOf(row);
    const DVDEVICEINFO_T *device = ws->FDeviceList.at(index);
    if (!device)
        return;
    lblSelected->setText(QString::fromStdString(device->ipAddress));
    if (FOutIndex)
        *FOutIndex = index;
    // OK is enabled only for a device that PickerOkEnabled accepts under FAcceptAnyType.
    btnOk->setEnabled(duvo::PickerOkEnabled(*device, FAcceptAnyType));
}

void TDestinationForm::ListBox1DblClick()
{
    btnOkClick();
}

void TDestinationForm::btnOkClick()
{
    setResult(QDialog::Accepted);
    Workstation *ws = Workstation::current();
    const int row = ListBox1->currentRow();
    // With nothing to choose, OK still accepts but writes no index. The caller's variable keeps
    // its earlier value, for example -1 in the header's usage.
    if (!ws || ListBox1->count() == 0 || row < 0) {
        accept();
        return;
    }
    const int index = recordIndexOf(row);
    const DVDEVICEINFO_T *device = ws->FDeviceList.at(index);
    if (FOutIndex)
        *FOutIndex = index;
    // A null device entry counts as no refusal, so the dialog accepts with that index.
    const duvo::PickRefusal refusal = device ? duvo::PickRefusalOf(*device, FAcceptAnyType) : duvo::PickRefusal::None;
    if (refusal != duvo::PickRefusal::None) {
        duvo::ShowPickRefusal(refusal);
        // A refused device must not reach the caller, so the index is reset even though the dialog
        // rejects.
        if (FOutIndex)
            *FOutIndex = -1;
        reject();
        return;
    }
    accept();
}
