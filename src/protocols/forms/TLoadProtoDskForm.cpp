/*
 * Loads checked protocol files from a directory on the local disk into a folder of a chosen
 * networked device, inside a dialog with a disk pane on the left and a device pane on the right.
 * The disk side pairs a volume combo box and a directory tree over a QFileSystemModel with a
 * DiskProtocolList (FDisk) shown in ListBox1. The device side is a DevicePaneControls whose
 * commands run through DevicePaneCommands and DeviceFileOperations over TCPClient1. The
 * constructor wires ProtocolLoadRun and pane-command hooks back into this form: starting a run or
 * command disables the panes and Load, and ending it restores them and recomputes Load through
 * ListBox1CheckClick. Close requests pass through FClosing, which these hooks keep informed.
 */
#include "protocols/forms/TLoadProtoDskForm.h"

#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/FolderInView.h"
#include "common/forms/LoadGuard.h"
#include "link/Workstation.h"
#include "mainwindow/ActiveDeviceRefusal.h"
#include "mainwindow/forms/AreaWindows.h"
#include "protocols/ProtocolFile.h"
#include "protocols/forms/PaneDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStatusBar>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

using namespace duvo;

// Points at the most recently constructed form; being a QPointer, it becomes null once that dialog
// is destroyed.
QPointer<TLoadProtoDskForm> LoadProtoDskForm;

namespace {

// Object names handed positionally to DevicePaneControls for the Target pane's widgets; the empty
// entry is passed on as it stands.
const QStringList TargetNames{"GroupBox4", "lblTargetType", "lblTargetName", "lblTargetIP", "btnTarget",
                              "lblWorkFolder2", "ListBox2", "", "btnEdit2", "btnDelFile2", "btnSaveFile2",
                              "btnNewDir2", "btnDelDir2"};

// Returns the current workstation's device list, or null when there is no current workstation, so
// every caller checks for null before indexing.
DeviceList *deviceList()
{
    Workstation *w = Workstation::current();
    return w ? &w->FDeviceList : nullptr;
}

// Picks the starting disk directory: the workstation's default folder when it names an existing
// directory, else the home directory, with '/' separators so it compares with the combo box roots.
// E.g. no workstation, or a default folder that was removed, gives QDir::homePath().
QString defaultFolder()
{
    Workstation *w = Workstation::current();
    QString dir = w ? w->FDefaultFolder : QString();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    return QDir::fromNativeSeparators(dir);
}

} // namespace

// The widgets are built before the hooks are set, since the hooks reach FTarget and the buttons
// through this; FRun then works on FDisk and the target pane model by pointer.
TLoadProtoDskForm::TLoadProtoDskForm(QWidget *owner, const QString &ip) : QDialog(owner)
{
    LoadProtoDskForm = this;
    buildWindow();
    FRun.disk = &FDisk;
    FRun.pane = &FTarget->model;
    FRun.hooks.status = [this](const QString &s) { setStatus(s); };
    // A load run disables both panes and Load, turns the close button into Cancel and tells
    // FClosing, so a close asked during the run is handled by its rules.
    FRun.hooks.runStarted = [this] {
        btnCancelOrClose->setText(QStringLiteral("Cancel"));
        FClosing.runStarted();
        GroupBox1->setEnabled(false);
        GroupBox2->setEnabled(false);
        btnCopyToTarget->setEnabled(false);
    };
    // At the end the panes come back and Load is re-enabled only if ListBox1CheckClick still finds
    // a checked file and a non-empty target pane.
    FRun.hooks.runEnded = [this] {
        btnCancelOrClose->setText(QStringLiteral("Close"));
        FClosing.runEnded();
        GroupBox1->setEnabled(true);
        GroupBox2->setEnabled(true);
        ListBox1CheckClick();
    };
    FRun.hooks.folderListed = [this](ProtocolPaneModel &) { FTarget->folderButtons(); };
    FRun.hooks.showReport = [this](const QString &text) { ShowReportText(this, text); };
    // Pane commands call back into this form to list the root or open or show a folder, and
    // bracket each command with paneCommandStarted and paneCommandEnded.
    FCommands.hooks.listRoot = [this](DevicePaneControls &) { ListPaneRoot(); };
    FCommands.hooks.openFolder = [this](DevicePaneControls &) { return OpenPaneFolder(); };
    FCommands.hooks.showFolder = [this](DevicePaneControls &, const QString &folder) { ShowPaneFolder(folder); };
    FCommands.hooks.commandStarted = [this] { paneCommandStarted(); };
    FCommands.hooks.commandEnded = [this] { paneCommandEnded(); };
    FCommands.hooks.status = [this](const QString &s) { setStatus(s); };
    // The default folder is shown under LoadGuarded, which records a failure in FLoadFailed; only
    // when that call returns true and an ip was given is PreselectTarget handed to FOpening,
    // guarded the same way.
    if (duvo::LoadGuarded(&FLoadFailed, [&] { setDiskDirectory(defaultFolder()); }) && !ip.isEmpty())
        FOpening.setListing([this, ip] { duvo::LoadGuarded(&FLoadFailed, [&] { PreselectTarget(ip); }); });
}

TLoadProtoDskForm::~TLoadProtoDskForm()
{
    FormDestroy();
}

// Calls release() on the protocol held by FOps before the form's members are torn down; the
// destructor calls it.
void TLoadProtoDskForm::FormDestroy()
{
    FOps.fetchedProtocol().release();
}

// Places the source pane, the Load button and the target pane side by side, the panes with equal
// stretch, then the Close row and a status bar whose single elided label receives setStatus text.
void TLoadProtoDskForm::buildWindow()
{
    setObjectName(QStringLiteral("LoadProtoDskForm"));
    setWindowTitle(QStringLiteral("Duvo Protocol Load From Disk Manager"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);

    auto *outer = new QVBoxLayout(this);
    auto *panes = new QHBoxLayout;
    GroupBox1 = new QGroupBox(QStringLiteral("Source "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    buildDiskPane();
    GroupBox2 = new QGroupBox(QStringLiteral("Target Duvo"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    // The target pane is built inside GroupBox2 with its widgets named from TargetNames.
    FTarget = new DevicePaneControls(GroupBox2, QStringLiteral("Target"), TargetNames, false, true, this);
    FTarget->model.setAllHeaders(true);

    btnCopyToTarget = new QPushButton(QStringLiteral("Load"), this);
    btnCopyToTarget->setObjectName(QStringLiteral("btnCopyToTarget"));
    btnCopyToTarget->setToolTip(QStringLiteral("Copy items to Target"));
    btnCopyToTarget->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    btnCopyToTarget->setLayoutDirection(Qt::RightToLeft);  // the picture right of the text
    // Auto-default is off, so inside this QDialog a focused button does not become the default
    // button that Enter presses; the same holds for the other push buttons.
    btnCopyToTarget->setAutoDefault(false);
    // Load starts disabled; only ListBox1CheckClick enables it.
    btnCopyToTarget->setEnabled(false);
    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(btnCopyToTarget);
    middle->addStretch(1);

    panes->addWidget(GroupBox1, 1);
    panes->addLayout(middle);
    panes->addWidget(GroupBox2, 1);
    outer->addLayout(panes, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnCancelOrClose = new QPushButton(QStringLiteral("Close"), this);
    btnCancelOrClose->setObjectName(QStringLiteral("btnCancelOrClose"));
    btnCancelOrClose->setAutoDefault(false);
    bottom->addWidget(btnCancelOrClose);
    outer->addLayout(bottom);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    FStatusPanel = new duvo::ElidedLabel(StatusBar1);
    StatusBar1->addWidget(FStatusPanel, 1);
    outer->addWidget(StatusBar1);

    FTarget->btnChoose->setAutoDefault(false);
    // Each target-pane control is routed to a slot of this form, which forwards to
    // DevicePaneCommands or to the pane routines below.
    connect(FTarget->btnChoose, &QPushButton::clicked, this, &TLoadProtoDskForm::btnTargetClick);
    connect(FTarget->list, &ProtocolPaneView::itemClicked, this, &TLoadProtoDskForm::ListBox2Click);
    connect(FTarget->list, &ProtocolPaneView::itemDoubleClicked, this, &TLoadProtoDskForm::ListBox2DblClick);
    connect(FTarget->list, &ProtocolPaneView::keyDown, this, &TLoadProtoDskForm::ListBox2KeyDown);
    connect(FTarget->btnEdit, &QToolButton::clicked, this, &TLoadProtoDskForm::btnEdit2Click);
    connect(FTarget->btnDelFile, &QToolButton::clicked, this, &TLoadProtoDskForm::btnDelFile2Click);
    connect(FTarget->btnDelDir, &QToolButton::clicked, this, &TLoadProtoDskForm::btnDelDir2Click);
    connect(FTarget->btnNewDir, &QToolButton::clicked, this, &TLoadProtoDskForm::btnNewDir2Click);
    connect(FTarget->btnSaveFile, &QToolButton::clicked, this, &TLoadProtoDskForm::btnSaveFile2Click);
    connect(btnCopyToTarget, &QPushButton::clicked, this, &TLoadProtoDskForm::btnCopyToTargetClick);
    connect(btnCancelOrClose, &QPushButton::clicked, this, &TLoadProtoDskForm::btnCancelOrCloseClick);

    resize(860, 620);
}

// Fills the disk pane top to bottom: volume combo, directory tree, read-only pattern field, file
// list bound to FDisk, details box, then the Select All, View and Delete row, and connects them
// last.
void TLoadProtoDskForm::buildDiskPane()
{
    auto *layout = new QVBoxLayout(GroupBox1);
    DriveComboBoxEx1 = new QComboBox(GroupBox1);
    DriveComboBoxEx1->setObjectName(QStringLiteral("DriveComboBoxEx1"));
    // Each valid, ready volume is listed with its '/'-separated root as item data and a
    // capitalised label that adds the display name in brackets when it differs. E.g. root "C:/"
    // named "Data" shows "C:/  [DATA]" and keeps "C:/" as data.
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = QDir::fromNativeSeparators(volume.rootPath());
        // A root already listed is skipped, so setDiskDirectory sees each root once.
        if (DriveComboBoxEx1->findData(root) >= 0)
            continue;
        QString label = root;
        if (!volume.displayName().isEmpty() && volume.displayName() != volume.rootPath())
            label += QStringLiteral("  [") + volume.displayName() + QLatin1Char(']');
        DriveComboBoxEx1->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), label.toUpper(), root);
    }
    layout->addWidget(DriveComboBoxEx1);

    FDirModel = new QFileSystemModel(this);
    // The tree shows only directories; the files come from FDisk.
    FDirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The tree is read when it is opened, as a directory list is: watching every folder shown
    // would re-sort busy folders (a temporary folder) on every change, under a running load.
    FDirModel->setOption(QFileSystemModel::DontWatchForChanges, true);
    FDirModel->setRootPath(QStringLiteral("/"));
    DirectoryListBoxEx1 = new QTreeView(GroupBox1);
    DirectoryListBoxEx1->setObjectName(QStringLiteral("DirectoryListBoxEx1"));
    DirectoryListBoxEx1->setModel(FDirModel);
    // Only the name column is kept and the header is hidden, so the tree reads as a plain folder
    // list.
    for (int c = 1; c < FDirModel->columnCount(); ++c)
        DirectoryListBoxEx1->hideColumn(c);
    DirectoryListBoxEx1->header()->hide();
    DirectoryListBoxEx1->setMinimumHeight(150);
    // setDiskDirectory later asks FolderInView to bring a directory into view in this tree.
    FFolderInView = new duvo::FolderInView(DirectoryListBoxEx1, FDirModel);
    layout->addWidget(DirectoryListBoxEx1, 2);

    Edit1 = new QLineEdit(QStringLiteral("*.SVP"), GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    layout->addWidget(Edit1);

    ListBox1 = new ProtocolPaneView(GroupBox1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setToolTip(QStringLiteral("Select with checkmark items to copy"));
    // The list view shows FDisk; FDisk's check clicks and selection changes drive the handlers
    // connected below.
    ListBox1->bind(&FDisk);
    layout->addWidget(ListBox1, 3);

    GroupBox3 = new QGroupBox(GroupBox1);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto *details = new QGridLayout(GroupBox3);
    auto *label4 = new QLabel(QStringLiteral("Protocol Name:"), GroupBox3);
    label4->setObjectName(QStringLiteral("Label4"));
    auto *label5 = new QLabel(QStringLiteral("Protocol Size:"), GroupBox3);
    label5->setObjectName(QStringLiteral("Label5"));
    // The stored name and size are the file's own texts: plain, cut to the window.
    NameLabel1 = new duvo::ElidedLabel(QStringLiteral("-"), GroupBox3);
    NameLabel1->setObjectName(QStringLiteral("NameLabel1"));
    SizeLabel1 = new duvo::ElidedLabel(QStringLiteral("-"), GroupBox3);
    SizeLabel1->setObjectName(QStringLiteral("SizeLabel1"));
    details->addWidget(label4, 0, 0);
    details->addWidget(NameLabel1, 0, 1);
    details->addWidget(label5, 1, 0);
    details->addWidget(SizeLabel1, 1, 1);
    details->setColumnStretch(1, 1);
    layout->addWidget(GroupBox3);

    auto *row = new QHBoxLayout;
    btnSelectAllSource = new QPushButton(QStringLiteral("Select All"), GroupBox1);
    btnSelectAllSource->setObjectName(QStringLiteral("btnSelectAllSource"));
    btnSelectAllSource->setAutoDefault(false);
    // The width fits the longer "Unselect All" caption plus padding, so the button keeps its size
    // when the caption flips.
    btnSelectAllSource->setMinimumWidth(
        btnSelectAllSource->fontMetrics().horizontalAdvance(QStringLiteral("Unselect All")) + 24);
    row->addWidget(btnSelectAllSource);
    row->addStretch(1);
    // Makes an auto-raised 24x24 icon button in GroupBox1 that stays disabled until ListBox1Change
    // reads a protocol file.
    auto glow = [this](const char *name, QStyle::StandardPixmap icon, const QString &hint) {
        auto *b = new QToolButton(GroupBox1);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        b->setToolTip(hint);
        b->setEnabled(false);
        return b;
    };
    btnEdit1 = glow("btnEdit1", QStyle::SP_FileDialogContentsView, QStringLiteral("View Protocol File"));
    btnDelFile1 = glow("btnDelFile1", QStyle::SP_TrashIcon, QStringLiteral("Delete Protocol File"));
    row->addWidget(btnEdit1);
    row->addWidget(btnDelFile1);
    layout->addLayout(row);

    // Picking a volume jumps to its root; moving the tree's current item sets FDisk's directory
    // directly and leaves the combo box alone.
    connect(DriveComboBoxEx1, &QComboBox::activated, this, &TLoadProtoDskForm::driveChosen);
    connect(DirectoryListBoxEx1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { directoryChosen(current); });
    // Slots run in connection order, so a check click first recomputes Load and then makes the
    // clicked row current.
    connect(&FDisk, &DiskProtocolList::checkClicked, this, &TLoadProtoDskForm::ListBox1CheckClick);
    // A click on a file's check box makes that file the current one.
    connect(&FDisk, &DiskProtocolList::checkClicked, this, [this](int row) { FDisk.setSelected(row); });
    // The details follow the current file wherever it changes (a click, a key, Select All, a
    // check box); a re-read list has no current file and shows none.
    FDetailsTimer.setSingleShot(true);
    // A zero-interval single-shot timer defers ListBox1Change until control returns to the event
    // loop, and each further selection change restarts it, so several changes within one event
    // read the file once.
    FDetailsTimer.setInterval(0);
    connect(&FDetailsTimer, &QTimer::timeout, this, &TLoadProtoDskForm::ListBox1Change);
    connect(&FDisk, &DiskProtocolList::selectedChanged, this, [this] { FDetailsTimer.start(); });
    // Resetting FDetailsRow to -1 makes the next ListBox1Change read its row again, even when that
    // row has the same number as before the reset.
    connect(&FDisk, &QAbstractItemModel::modelReset, this, [this] {
        FDetailsRow = -1;
        NameLabel1->setText(QStringLiteral("-"));
        SizeLabel1->setText(QStringLiteral("-"));
    });
    // A plain click also calls ListBox1Change directly; its FDetailsRow check makes that a no-op
    // when the timer already showed the row.
    connect(ListBox1, &ProtocolPaneView::itemClicked, this, &TLoadProtoDskForm::ListBox1Change);
    connect(ListBox1, &ProtocolPaneView::keyDown, this, &TLoadProtoDskForm::ListBox1KeyDown);
    connect(btnSelectAllSource, &QPushButton::clicked, this, &TLoadProtoDskForm::btnSelectAllSourceClick);
    connect(btnEdit1, &QToolButton::clicked, this, &TLoadProtoDskForm::btnEdit1Click);
    connect(btnDelFile1, &QToolButton::clicked, this, &TLoadProtoDskForm::btnDelFile1Click);
}

QString TLoadProtoDskForm::statusText() const
{
    return FStatusPanel->text();
}

void TLoadProtoDskForm::setStatus(const QString &text)
{
    FStatusPanel->setText(text);
}

// ---- disk pane ------------------------------------------------------------------------------

void TLoadProtoDskForm::setDiskDirectory(const QString &directory)
{
    // The path is normalised so it compares with the combo box roots and with FDisk.directory().
    const QString dir = QDir::fromNativeSeparators(QDir::cleanPath(directory));
    // The volume holding the directory: the longest root path that begins it.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < DriveComboBoxEx1->count(); ++i) {
        const QString root = DriveComboBoxEx1->itemData(i).toString();
        // A root matches when it equals the directory or is a prefix ending at '/', so "/dat" is
        // not taken as the volume of "/data". E.g. for "/home/u/x" with roots "/" and "/home",
        // both match and "/home" (length 5) beats "/" (length 1).
        if ((dir == root || dir.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')))
            && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    // With no matching root, the combo box keeps its current item.
    if (best >= 0)
        DriveComboBoxEx1->setCurrentIndex(best);
    FFolderInView->show(dir);
    // FDisk is given the directory only when it differs, so an unchanged directory is not re-read
    // and its shown details are not cleared by a reset.
    if (FDisk.directory() != dir)
        FDisk.setDirectory(dir);
}

void TLoadProtoDskForm::driveChosen(int index)
{
    const QString root = DriveComboBoxEx1->itemData(index).toString();
    // Items without root data are ignored.
    if (!root.isEmpty())
        setDiskDirectory(root);
}

void TLoadProtoDskForm::directoryChosen(const QModelIndex &index)
{
    // Follows the tree's own current item, so, unlike setDiskDirectory, it neither moves the tree
    // nor changes the combo box.
    if (!index.isValid())
        return;
    const QString dir = FDirModel->filePath(index);
    if (!dir.isEmpty() && dir != FDisk.directory())
        FDisk.setDirectory(dir);
}

void TLoadProtoDskForm::RefreshDiskPane()
{
    // Re-reads FDisk's directory after anything that may have changed files on disk: a view, a
    // delete or a save.
    FDisk.refresh();
}

void TLoadProtoDskForm::ListBox1CheckClick()
{
    // Load is offered only when at least one disk file is checked and the target pane lists at
    // least one item.
    btnCopyToTarget->setEnabled(FDisk.anyChecked() && FTarget->model.count() > 0);
}

void TLoadProtoDskForm::ListBox1Change()
{
    // -1 stands for no current file.
    const int row = FDisk.hasSelection() ? FDisk.selected() : -1;
    // The current file's details are shown already (a click after the move that made it
    // current): the file is not read, nor its box shown, twice.
    if (row == FDetailsRow)
        return;
    FDetailsRow = row;
    // No details of another file stay beside the current one.
    NameLabel1->setText(QStringLiteral("-"));
    SizeLabel1->setText(QStringLiteral("-"));
    const QString path = row >= 0 ? FDisk.path(row) : QString();
    // A file whose extension is not ".SVP" in capitals shows no details and leaves the
    // buttons as they were.
    if (!path.contains(QStringLiteral(".SVP")))
        return;
    std::string name, protocol, size;
    // On a successful read, the three texts are also kept in the FDisk fields; on a failed read
    // those fields keep the previous texts while View and Delete are disabled.
    if (ReadProtocolFile(path, name, protocol, size)) {
        FDiskName = QString::fromStdString(name);
        FDiskProtocol = QString::fromStdString(protocol);
        FDiskSize = QString::fromStdString(size);
        NameLabel1->setText(FDiskName);
        SizeLabel1->setText(FDiskSize + QStringLiteral(" bytes"));
        btnEdit1->setEnabled(true);
        btnDelFile1->setEnabled(true);
    } else {
        btnEdit1->setEnabled(false);
        btnDelFile1->setEnabled(false);
    }
}

void TLoadProtoDskForm::ListBox1KeyDown(int key)
{
    // Keys act only while the list has focus and holds files: Delete runs the Delete button's
    // confirmation when that button is enabled, and Space toggles the check of the current row.
    if (FDisk.count() == 0 || !ListBox1->hasFocus())
        return;
    if (key == Qt::Key_Delete && btnDelFile1->isEnabled()) {
        btnDelFile1Click();
    } else if (key == Qt::Key_Space && FDisk.hasSelection()) {
        FDisk.toggleCheck(FDisk.selected());
    }
}

void TLoadProtoDskForm::btnEdit1Click()
{
    // The selected file's own protocol, read now: what the last read or a load run left in
    // FDiskProtocol may belong to another file, and the editor saves under this path.
    const QString path = FDisk.hasSelection() ? FDisk.path(FDisk.selected()) : QString();
    if (!path.isEmpty()) {
        std::string name, protocol, size;
        if (ReadProtocolFile(path, name, protocol, size) && !protocol.empty())
            ShowProtocolEditor(this, QString::fromStdString(protocol), false, path, QString::fromStdString(name),
                               QString(), QString());
    }
    // The list is re-read whether or not the editor opened, since the editor may have saved under
    // this path.
    RefreshDiskPane();
}

void TLoadProtoDskForm::btnDelFile1Click()
{
    // With files listed but none current, nothing happens; with no files at all, the list is only
    // re-read.
    if (FDisk.count() > 0 && !FDisk.hasSelection())
        return;
    if (FDisk.hasSelection()) {
        const QString path = QDir::toNativeSeparators(FDisk.path(FDisk.selected()));
        if (Ask(Question::DeleteFile, BoxQuote(path)) != Ok)
            return;
        // A file that is already gone counts as deleted; only a failed removal of an existing file
        // is reported, and then the list is not re-read.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            Prompts::message(QStringLiteral("Could not delete ") + BoxQuote(path) + QLatin1Char('!'), QStringLiteral("Error"), Ok,
                             PromptIcon::Warning);
            return;
        }
    }
    RefreshDiskPane();
}

void TLoadProtoDskForm::btnSelectAllSourceClick()
{
    if (FDisk.count() == 0)
        return;
    const int remembered = FDisk.selected();
    // The caption decides the direction: "Select All" checks every row, any other caption unchecks
    // them all, and the caption flips afterwards.
    const bool check = btnSelectAllSource->text() == QLatin1String("Select All");
    for (int i = 0; i < FDisk.count(); ++i) {
        // Each row is made current before its check is set, and Load is recomputed per row. E.g.
        // with 3 files and row 1 current, rows 0, 1 and 2 are set in turn and row 1 is current
        // again; with none current, row 2 stays current.
        FDisk.setSelected(i);
        FDisk.setChecked(i, check);
        ListBox1CheckClick();
    }
    btnSelectAllSource->setText(check ? QStringLiteral("Unselect All") : QStringLiteral("Select All"));
    if (remembered >= 0)
        FDisk.setSelected(remembered);
}

// ---- instrument pane ------------------------------------------------------------------------

void TLoadProtoDskForm::takeInstrument(int index)
{
    // An index the device list does not resolve leaves the target unchanged; otherwise the index,
    // the pane, FRun's ip and the root listing all follow the new device.
    DeviceList *list = deviceList();
    const DVDEVICEINFO_T *device = list ? list->at(index) : nullptr;
    if (!device)
        return;
    FTargetIndex = index;
    FTarget->setInstrument(*device);
    FRun.FTargetIP = FTarget->ip;
    ListPaneRoot();
    FTarget->btnNewDir->setEnabled(true);
    ListBox1CheckClick();
}

void TLoadProtoDskForm::PreselectTarget(const QString &ip)
{
    DeviceList *list = deviceList();
    if (!list)
        return;
    // Every device with a matching ip is tried in list order, and one that is not idle is refused
    // with a message and skipped; the loop stops once the list's generation has changed during
    // takeInstrument or the TCP client has aborted.
    const uint64_t generation = list->generation();
    for (int i = 0; i < list->Count(); ++i) {
        const DVDEVICEINFO_T *device = list->at(i);
        if (!device || QString::fromStdString(device->ipAddress) != ip)
            continue;
        if (!DeviceIdle(*device)) {
            RefuseActiveDevice(ActiveRefusal::TargetContinuing);
            continue;
        }
        takeInstrument(i);
        if (list->generation() != generation || TCPClient1.aborted())
            return;
    }
}

void TLoadProtoDskForm::btnTargetClick()
{
    // The picker opens at the current target; a chosen device that is not idle is refused and the
    // target stays as it was.
    int chosen = FTargetIndex;
    if (!PickOneDevice(this, &chosen, -1, QStringLiteral("Select Target Device")))
        return;
    DeviceList *list = deviceList();
    const DVDEVICEINFO_T *device = list ? list->at(chosen) : nullptr;
    if (!device)
        return;
    if (!DeviceIdle(*device)) {
        RefuseActiveDevice(ActiveRefusal::TargetSelection);
        return;
    }
    takeInstrument(chosen);
}

void TLoadProtoDskForm::ListPaneRoot()
{
    PaneWaitCursor wait;
    // Lists the device root through FOps under a wait cursor, passing a callback that calls
    // FJob.yield() while it waits, then sets the root-level buttons.
    duvo::ListPaneRoot(FTarget->model, FOps, FTarget->ip, [this] { FJob.yield(); });
    FTarget->rootButtons();
}

bool TLoadProtoDskForm::OpenPaneFolder()
{
    PaneWaitCursor wait;
    // When the folder cannot be opened, false is returned and the buttons are left as they were.
    if (!duvo::OpenPaneFolder(FTarget->model, FOps, FTarget->ip, [this] { FJob.yield(); }))
        return false;
    FTarget->folderButtons();
    return true;
}

void TLoadProtoDskForm::ShowPaneFolder(const QString &folder)
{
    PaneWaitCursor wait;
    FRun.showFolder(folder);
}

void TLoadProtoDskForm::ListBox2Click() { FTarget->clickRule(); }

void TLoadProtoDskForm::ListBox2DblClick()
{
    FCommands.doubleClick(*FTarget);
}

void TLoadProtoDskForm::ListBox2KeyDown(int key)
{
    FCommands.keyDown(*FTarget, key);
}

void TLoadProtoDskForm::btnEdit2Click()
{
    ProtocolPaneModel &m = FTarget->model;
    if (m.isEmpty() || !m.hasSelection())
        return;
    {
        // For this block the guard tells FClosing that a command is running; if a close is asked
        // during the fetch, the editor is not opened.
        const duvo::ExchangeClose::Command busy(FClosing);
        const QString name = m.itemText(m.selected());
        const QString folder = FTargetFolder();
        if (!FCommands.fetchProtocol(*FTarget, folder, name))
            return;
        const duvo::FetchedProtocol &fetched = FOps.fetchedProtocol();
        // The editor opens only for a held, non-empty protocol, with the item name, the folder and
        // the device ip.
        if (fetched.held() && !fetched.Protocol->empty() && !FClosing.closeAsked())
            ShowProtocolEditor(this, QString::fromStdString(*fetched.Protocol), true, QString(), name, folder,
                               FTarget->ip);
    }
    RefreshDiskPane();
}

void TLoadProtoDskForm::paneCommandStarted()
{
    // Unlike a load run, a pane command also disables the close button.
    FClosing.commandStarted();
    GroupBox1->setEnabled(false);
    GroupBox2->setEnabled(false);
    btnCopyToTarget->setEnabled(false);
    btnCancelOrClose->setEnabled(false);
}

void TLoadProtoDskForm::paneCommandEnded()
{
    setStatus(QString());
    btnCancelOrClose->setEnabled(true);
    GroupBox1->setEnabled(true);
    GroupBox2->setEnabled(true);
    ListBox1CheckClick();
    // FClosing is told last, after the controls are restored and Load is recomputed.
    FClosing.commandEnded();
}

void TLoadProtoDskForm::DeletePaneFile()
{
    FCommands.deleteFile(*FTarget, FTargetFolder());
}

void TLoadProtoDskForm::DeletePaneFolder()
{
    FCommands.deleteFolder(*FTarget);
}

void TLoadProtoDskForm::NewPaneFolder()
{
    FCommands.newFolder(*FTarget);
}

void TLoadProtoDskForm::SavePaneProtocol()
{
    ProtocolPaneModel &m = FTarget->model;
    if (m.isEmpty() || !m.hasSelection())
        return;
    const QString name = m.itemText(m.selected());
    const QString folder = FTargetFolder();
    // The local save path is asked before anything is fetched; an empty answer skips the fetch but
    // still re-reads the disk list.
    const QString path = AskProtocolSavePath(name);
    if (!path.isEmpty()) {
        const duvo::ExchangeClose::Command busy(FClosing);
        // A failed fetch returns under the guard without re-reading the disk list.
        if (!FCommands.fetchProtocol(*FTarget, folder, name))
            return;
        if (!SaveProtocolFile(path))
            Prompts::message(QStringLiteral("There was an error saving the protocol file!"), QStringLiteral("Error"),
                             Ok, PromptIcon::Error);
    }
    RefreshDiskPane();
}

bool TLoadProtoDskForm::SaveProtocolFile(const QString &path)
{
    if (!SaveFetchedProtocol(FOps.fetchedProtocol(), path))
        return false;
    // On success the disk list is re-read here, and SavePaneProtocol re-reads it again.
    RefreshDiskPane();
    return true;
}

void TLoadProtoDskForm::btnDelFile2Click() { DeletePaneFile(); }
void TLoadProtoDskForm::btnDelDir2Click() { DeletePaneFolder(); }
void TLoadProtoDskForm::btnNewDir2Click() { NewPaneFolder(); }
void TLoadProtoDskForm::btnSaveFile2Click() { SavePaneProtocol(); }

// ---- load run -------------------------------------------------------------------------------

bool TLoadProtoDskForm::FetchProtocolFile(const QString &path)
{
    // Whatever the result, FRun's last-read texts are copied into the form's QString fields.
    const bool ok = FRun.FetchProtocolFile(path);
    FDiskName = QString::fromStdString(FRun.FDiskName);
    FDiskProtocol = QString::fromStdString(FRun.FDiskProtocol);
    FDiskSize = QString::fromStdString(FRun.FDiskSize);
    return ok;
}

void TLoadProtoDskForm::ValidateCheckedFiles(bool skip, const QString &folder)
{
    FRun.ValidateCheckedFiles(skip, folder);
}

void TLoadProtoDskForm::LoadOneProtocolFile(const QString &path, const QString &name, const QString &folder)
{
    FRun.LoadOneProtocolFile(path, name, folder);
}

void TLoadProtoDskForm::LoadCheckedFiles(bool skip)
{
    // FRun's target ip is taken from the pane right before the run.
    FRun.FTargetIP = FTarget->ip;
    FRun.LoadCheckedFiles(skip);
    FDiskName = QString::fromStdString(FRun.FDiskName);
    FDiskProtocol = QString::fromStdString(FRun.FDiskProtocol);
    FDiskSize = QString::fromStdString(FRun.FDiskSize);
}

void TLoadProtoDskForm::btnCopyToTargetClick()
{
    // While the pane shows the root folder "/", a prompt is shown and nothing is loaded.
    if (FTargetFolder() == QLatin1String("/")) {
        Prompts::message(QStringLiteral("Please navigate to a target folder!"), QStringLiteral("Information"), Ok,
                         PromptIcon::Information);
        return;
    }
    bool skip = true;
    // skip starts true and AskCopyMode may change it; when the question is cancelled, nothing is
    // loaded.
    if (!AskCopyMode(TaskDialog1, skip))
        return;
    LoadCheckedFiles(skip);
    // A close asked during the run is carried out now that the run is over.
    FClosing.closeIfAsked();
}

// ---- closing --------------------------------------------------------------------------------

void TLoadProtoDskForm::btnCancelOrCloseClick()
{
    // Closing reaches reject() through QDialog's close handling, where FClosing decides.
    close();
}

void TLoadProtoDskForm::FormCloseQuery(bool &canClose)
{
    // canClose takes FClosing.request()'s answer, whatever value the caller passed in.
    canClose = FClosing.request();
}

void TLoadProtoDskForm::reject()
{
    // Escape and the title-bar close end here too; the dialog is rejected only when FClosing
    // agrees.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        QDialog::reject();
}
