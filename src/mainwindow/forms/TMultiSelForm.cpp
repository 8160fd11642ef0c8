/*
 * Lets the user check several target devices, taken from the current Workstation's device list,
 * with one source index left out. The constructor builds the widgets, disables OK and fills the
 * list. Each item keeps its device-list index under RecordRole, and each record's pickRow points
 * back at its row. Every check change passes through ListBox1CheckClick, which sets the record's
 * selected flag, refuses devices that duvo::MultiPickAllowed rejects, and enables OK while any
 * item is checked. MultiSelForm points at the last form constructed.
 */
#include "mainwindow/forms/TMultiSelForm.h"
#include "common/Prompts.h"
#include "common/forms/DuvoPictures.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/LoadGuard.h"
#include "common/forms/WindowPlacement.h"
#include "link/Workstation.h"
#include "mainwindow/DevicePickers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <exception>

TMultiSelForm *MultiSelForm = nullptr;

namespace {
// The item data role that holds the device-list index an item stands for.
constexpr int RecordRole = Qt::UserRole + 1;
}

TMultiSelForm::TMultiSelForm(QWidget *owner, int *sourceIndex) : QDialog(owner)
{
    MultiSelForm = this;
    // A null sourceIndex becomes -1; the value is handed to duvo::PickerItems as the index to
    // leave out.
    FExcludedIndex = sourceIndex ? *sourceIndex : -1;
    build();
    // OK stays disabled until a check mark survives ListBox1CheckClick.
    btnOk->setEnabled(false);
    fill();
}

TMultiSelForm::~TMultiSelForm()
{
    if (MultiSelForm == this)
        MultiSelForm = nullptr;
}

void TMultiSelForm::build()
{
    setObjectName(QStringLiteral("MultiSelForm"));
    setWindowTitle(QStringLiteral("Select Target Devices"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    GroupBox1 = new QGroupBox(QStringLiteral("Available Devices"), this);
    btnDuvoDevices = new QPushButton(QStringLiteral("Duvo Devices"), GroupBox1);
    btnDuvoDevices->setObjectName(QStringLiteral("btnDuvoDevices"));
    btnDuvoDevices->setToolTip(QStringLiteral("List of available Duvo Devices"));
    btnDuvoDevices->setIcon(duvo::DirImageList2Icon(0));
    btnDuvoDevices->setFlat(true);
    btnDuvoDevices->setFocusPolicy(Qt::NoFocus);
    ListBox1 = new QListWidget(GroupBox1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setToolTip(QStringLiteral("Select Target with a checkmark"));
    ListBox1->setItemDelegate(new duvo::ItemMarkupDelegate(ListBox1));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setMinimumSize(320, 220);
    // Key presses on the list reach eventFilter, which sends them to ListBox1KeyDown.
    ListBox1->installEventFilter(this);

    auto *top = new QHBoxLayout;
    top->addWidget(btnDuvoDevices);
    top->addStretch(1);
    auto *group = new QVBoxLayout(GroupBox1);
    group->addLayout(top);
    group->addWidget(ListBox1, 1);

    btnSelectAll = new QPushButton(QStringLiteral("Select All"), this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1, 1);
    main->addLayout(buttons);

    // itemChanged fires for any change to an item, including the setCheckState calls made by this
    // form itself, which is why ListBox1CheckClick guards against re-entry with FApplying.
    connect(ListBox1, &QListWidget::itemChanged, this, &TMultiSelForm::ListBox1CheckClick);
    connect(btnSelectAll, &QPushButton::clicked, this, &TMultiSelForm::btnSelectAllClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(380, 340);
}

void TMultiSelForm::fill()
{
    FLoadFailed = false;
    duvo::LoadGuarded(&FLoadFailed, [&] {
        Workstation *ws = Workstation::current();
        if (!ws)
            return;
        // Signals are blocked while items are added, so setCheckState here does not run
        // ListBox1CheckClick on a half-filled list.
        const QSignalBlocker block(ListBox1);
        DeviceList &devices = ws->FDeviceList;
        for (const auto &device : devices) {
            // Every record is reset, including ones that get no row, so picks left from an earlier
            // opening do not survive.
            device->pickRow = -1;
            device->selected = 0;
        }
        for (const duvo::PickerItem &entry : duvo::PickerItems(devices, FExcludedIndex)) {
            auto *item = new QListWidgetItem(entry.text);
            item->setData(RecordRole, entry.recordIndex);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            ListBox1->addItem(item);
            // The row just added is the last one: for example, the third entry gets pickRow 2.
            devices.at(entry.recordIndex)->pickRow = ListBox1->count() - 1;
        }
    });
}

int TMultiSelForm::recordIndexOf(int row) const
{
    const QListWidgetItem *item = ListBox1->item(row);
    // A row out of range has no item and gives -1.
    return item ? item->data(RecordRole).toInt() : -1;
}

void TMultiSelForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program centres the window and runs FormShow; a spontaneous
    // show, one the window system causes, does neither.
    if (!event->spontaneous()) {
        if (QWidget *owner = parentWidget(); owner && owner->isVisible())
            duvo::CentreOnOwner(this, owner);
        FormShow();
    }
}

void TMultiSelForm::FormShow()
{
    if (ListBox1->count() == 0) {
        btnSelectAll->setEnabled(false);
        return;
    }
    ListBox1->setCurrentRow(0);
    btnSelectAll->setEnabled(true);
}

void TMultiSelForm::ListBox1CheckClick(QListWidgetItem *item)
{
    Workstation *ws = Workstation::current();
    // FApplying stops the nested call that the setCheckState below triggers through itemChanged.
    if (!ws || ws->FDeviceList.isEmpty() || !item || FApplying)
        return;
    FApplying = true;
    DVDEVICEINFO_T *device = ws->FDeviceList.at(item->data(RecordRole).toInt());
    if (device) {
        if (item->checkState() == Qt::Checked) {
            if (duvo::MultiPickAllowed(*device)) {
                device->selected = 1;
            } else {
                device->selected = 0;
                // A device that is not allowed loses its mark at once; the itemChanged this causes
                // returns early because FApplying is set.
                item->setCheckState(Qt::Unchecked);
            }
        } else {
            device->selected = 0;
        }
    }
    FApplying = false;
    updateOk();
}

void TMultiSelForm::updateOk()
{
    bool any = false;
    // The loop stops at the first checked item.
    for (int i = 0; i < ListBox1->count() && !any; ++i)
        any = ListBox1->item(i)->checkState() == Qt::Checked;
    btnOk->setEnabled(any);
}

void TMultiSelForm::btnSelectAllClick()
{
    if (ListBox1->count() == 0)
        return;
    const int remembered = ListBox1->currentRow();
    // The button's own text holds the mode: "Select All" checks every row, and any other text
    // unchecks them.
    const bool selectAll = btnSelectAll->text() == QLatin1String("Select All");
    for (int i = 0; i < ListBox1->count(); ++i) {
        // Each row is made current in turn; the row that was current before is restored after the
        // loop.
        ListBox1->setCurrentRow(i);
        QListWidgetItem *item = ListBox1->item(i);
        const Qt::CheckState wanted = selectAll ? Qt::Checked : Qt::Unchecked;
        // An item already in the wanted state emits no itemChanged, so the else branch calls
        // ListBox1CheckClick directly to apply the rules to its record.
        if (item->checkState() != wanted)
            item->setCheckState(wanted);  // itemChanged runs ListBox1CheckClick
        else
            ListBox1CheckClick(item);
    }
    // The label flips even when some checks were refused by MultiPickAllowed.
    btnSelectAll->setText(selectAll ? QStringLiteral("Unselect All") : QStringLiteral("Select All"));
    ListBox1->setCurrentRow(remembered);
}

bool TMultiSelForm::ListBox1KeyDown(QKeyEvent *)
{
    // Returning false lets the key continue on to the list.
    return false;
}

bool TMultiSelForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListBox1 && event->type() == QEvent::KeyPress)
        return ListBox1KeyDown(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}
