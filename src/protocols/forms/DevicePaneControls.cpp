/*
 * Builds the widgets of one instrument pane inside a group box and keeps the button states that
 * follow from the pane's model. The constructor lays out an instrument box (type, ID and IP labels
 * with a choose button), a bold folder label fed by the model's folderTextChanged, the check list
 * bound to the model, and a row of icon buttons that start disabled. setInstrument fills the
 * labels and the type, id and ip fields that callers later read. After that, rootButtons,
 * folderButtons and clickRule switch the buttons depending on whether the model shows the root or
 * a folder and on which item is selected. The optional buttons (select all, save) stay null when
 * they are not requested.
 */
#include "protocols/forms/DevicePaneControls.h"

#include "common/forms/ElidedLabel.h"
#include "link/DeviceRecord.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace duvo {

bool DeviceIdle(const DVDEVICEINFO_T &device)
{
    return device.isIdle();
}

namespace {

// The instrument's type, ID and address as its record holds them.
QLabel *valueLabel(QWidget *parent, const QString &name)
{
    // Each value label shows "-" until setInstrument replaces it.
    auto *l = new duvo::ElidedLabel(QStringLiteral("-"), parent);
    l->setObjectName(name);
    return l;
}

// An icon-only tool button that uses a standard icon from the parent's style. The hint serves as
// both tooltip and accessible name because the button has no text. It starts disabled so that the
// pane's state rules decide when it can be used.
QToolButton *glowButton(QWidget *parent, const QString &name, QStyle::StandardPixmap icon, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setEnabled(false);
    return b;
}

} // namespace

DevicePaneControls::DevicePaneControls(QGroupBox *box, const QString &role, const QStringList &names,
                                       bool withSelectAll, bool withSave, QObject *parent)
    : QObject(parent)
{
    auto *outer = new QVBoxLayout(box);

    instrumentBox = new QGroupBox(role, box);
    // QStringList::value gives an empty string for an index past the end, so a short names list
    // leaves object names empty instead of failing.
    instrumentBox->setObjectName(names.value(0));
    auto *grid = new QGridLayout(instrumentBox);
    grid->addWidget(new QLabel(QStringLiteral("Type: "), instrumentBox), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("ID: "), instrumentBox), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("IP: "), instrumentBox), 2, 0);
    lblType = valueLabel(instrumentBox, names.value(1));
    lblName = valueLabel(instrumentBox, names.value(2));
    lblIP = valueLabel(instrumentBox, names.value(3));
    grid->addWidget(lblType, 0, 1);
    grid->addWidget(lblName, 1, 1);
    grid->addWidget(lblIP, 2, 1);
    // Column 1 stretches so the value labels take the spare width. The choose button below spans
    // all three rows in column 2.
    grid->setColumnStretch(1, 1);
    btnChoose = new QPushButton(QStringLiteral("Select ") + role, instrumentBox);
    btnChoose->setObjectName(names.value(4));
    grid->addWidget(btnChoose, 0, 2, 3, 1, Qt::AlignVCenter);
    outer->addWidget(instrumentBox);

    lblWorkFolder = new duvo::ElidedLabel(QStringLiteral("-"), box);
    lblWorkFolder->setObjectName(names.value(5));
    QFont bold = lblWorkFolder->font();
    bold.setBold(true);
    lblWorkFolder->setFont(bold);
    outer->addWidget(lblWorkFolder);

    list = new ProtocolPaneView(box);
    list->setObjectName(names.value(6));
    list->setToolTip(QStringLiteral("Select with checkmark items to copy"));
    list->setMinimumHeight(260);
    list->useItemMarkup();
    list->bind(&model);
    outer->addWidget(list, 1);
    // The folder label follows the model directly, so every listing that changes the folder also
    // updates the label.
    connect(&model, &duvo::ProtocolPaneModel::folderTextChanged, lblWorkFolder, &QLabel::setText);

    auto *row = new QHBoxLayout;
    if (withSelectAll) {
        btnSelectAll = new QPushButton(QStringLiteral("Select All"), box);
        btnSelectAll->setObjectName(names.value(7));
        // The width is measured on "Unselect All" so the button keeps its size when its text flips
        // between the two captions.
        btnSelectAll->setMinimumWidth(btnSelectAll->fontMetrics().horizontalAdvance(QStringLiteral("Unselect All")) + 24);
        row->addWidget(btnSelectAll);
    }
    row->addStretch(1);
    btnEdit = glowButton(box, names.value(8), QStyle::SP_FileDialogContentsView, QStringLiteral("View Protocol File"));
    btnDelFile = glowButton(box, names.value(9), QStyle::SP_TrashIcon, QStringLiteral("Delete Protocol File"));
    row->addWidget(btnEdit);
    row->addWidget(btnDelFile);
    // Without withSave, btnSaveFile stays null, and setFileButtons checks for that. btnSelectAll
    // is likewise null without withSelectAll.
    if (withSave) {
        btnSaveFile = glowButton(box, names.value(10), QStyle::SP_DialogSaveButton,
                                 QStringLiteral("Save Protocol File to Disk"));
        row->addWidget(btnSaveFile);
    }
    btnNewDir = glowButton(box, names.value(11), QStyle::SP_FileDialogNewFolder, QStringLiteral("Create New Folder"));
    btnDelDir = glowButton(box, names.value(12), QStyle::SP_DialogDiscardButton, QStringLiteral("Delete Folder"));
    row->addWidget(btnNewDir);
    row->addWidget(btnDelDir);
    outer->addLayout(row);
}

void DevicePaneControls::setInstrument(const DVDEVICEINFO_T &device)
{
    // These fields, not the labels, are what the windows read later (for example pane.ip for every
    // listing).
    ip = QString::fromStdString(device.ipAddress);
    id = QString::fromStdString(device.deviceId);
    type = QString::fromStdString(device.typeText);
    lblType->setText(type);
    lblName->setText(id);
    lblIP->setText(ip);
}

// Touches only the file commands (view, delete file, save); the folder buttons are left as they
// are.
void DevicePaneControls::setFileButtons(bool on)
{
    btnEdit->setEnabled(on);
    btnDelFile->setEnabled(on);
    if (btnSaveFile)
        btnSaveFile->setEnabled(on);
}

// At the root only a new folder can be made. Delete folder waits until clickRule sees a folder
// that is neither SHARED nor SYSTEM.
void DevicePaneControls::rootButtons()
{
    setFileButtons(false);
    btnNewDir->setEnabled(true);
    btnDelDir->setEnabled(false);
}

// Inside a folder neither folder command applies. The file buttons wait for clickRule to see a
// real file.
void DevicePaneControls::folderButtons()
{
    setFileButtons(false);
    btnNewDir->setEnabled(false);
    btnDelDir->setEnabled(false);
}

void DevicePaneControls::clickRule()
{
    // With an empty list or no selection the buttons keep whatever state the last listing or rule
    // gave them.
    if (model.isEmpty() || !model.hasSelection())
        return;
    const QString text = model.itemText(model.selected());
    // At the root the items are folders. Selecting "SHARED" gives new folder on and delete folder
    // off, while a user folder enables both.
    if (model.atRoot()) {
        btnNewDir->setEnabled(true);
        btnDelDir->setEnabled(text != QLatin1String("SHARED") && text != QLatin1String("SYSTEM"));
    } else {
        // Inside a folder the ".." entry disables the file buttons, and any other item enables
        // them.
        setFileButtons(text != QLatin1String(".."));
    }
}

} // namespace duvo
