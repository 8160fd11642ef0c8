/*
 * The protocol copy manager: two DevicePaneControls, Source and Target, side by side with a copy
 * button for each direction between them. The constructor connects FRun (the copy run) and
 * FCommands (the pane commands) to the window through hook lambdas for status text, enabling and
 * disabling, button states and listings. FClosing tracks runs and commands so a close request can
 * wait or cancel. A session picks an instrument per pane, where takeInstrument lists its root; the
 * click and check rules then set the buttons, and a copy asks for the mode before FRun.Copy.
 * CopyProtocolForm points to the open window.
 */
#include "protocols/forms/TCopyProtocolForm.h"

#include "common/Prompts.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LoadGuard.h"
#include "link/Workstation.h"
#include "mainwindow/ActiveDeviceRefusal.h"
#include "mainwindow/forms/AreaWindows.h"
#include "protocols/forms/PaneDialogs.h"

#include <QHBoxLayout>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

using namespace duvo;

// A QPointer becomes null by itself when the window is destroyed, so a stale pointer never
// remains.
QPointer<TCopyProtocolForm> CopyProtocolForm;

namespace {

// The order must match the names order in the DevicePaneControls constructor: 13 entries per pane.
const QStringList SourceNames{"GroupBox3", "lblType", "lblName", "lblIP", "btnSource", "lblWorkFolder",
                              "ListBox1", "btnSelectAllSource", "btnEdit1", "btnDelFile1", "btnSaveFile1",
                              "btnNewDir1", "btnDelDir1"};
const QStringList TargetNames{"GroupBox4", "lblTargetType", "lblTargetName", "lblTargetIP", "btnTarget",
                              "lblWorkFolder2", "ListBox2", "btnSelectAllTarget", "btnEdit2", "btnDelFile2",
                              "btnSaveFile2", "btnNewDir2", "btnDelDir2"};

// Null without a current workstation; callers then treat the list as having no devices.
DeviceList *deviceList()
{
    Workstation *w = Workstation::current();
    return w ? &w->FDeviceList : nullptr;
}

} // namespace

TCopyProtocolForm::TCopyProtocolForm(QWidget *owner, const QString &ip) : QDialog(owner)
{
    CopyProtocolForm = this;
    buildWindow();
    // The run sees the panes only through their models. The ip values are filled by takeInstrument
    // and again before each copy.
    FRun.source = {&FSource->model, {}};
    FRun.target = {&FTarget->model, {}};
    FRun.hooks.status = [this](const QString &s) { setStatus(s); };
    // During a run, Close reads Cancel and both panes and copy buttons are disabled. runEnded
    // undoes this and reapplies both copy rules.
    FRun.hooks.runStarted = [this] {
        btnCancelOrClose->setText(QStringLiteral("Cancel"));
        FClosing.runStarted();
        GroupBox1->setEnabled(false);
        GroupBox2->setEnabled(false);
        btnCopyToTarget->setEnabled(false);
        btnCopyToSource->setEnabled(false);
    };
    FRun.hooks.runEnded = [this] {
        btnCancelOrClose->setText(QStringLiteral("Close"));
        FClosing.runEnded();
        GroupBox1->setEnabled(true);
        GroupBox2->setEnabled(true);
        copyRules();
    };
    // The run names the model it listed; comparing its address picks the pane whose buttons are
    // reset.
    FRun.hooks.rootListed = [this](ProtocolPaneModel &m) { (&m == &FSource->model ? FSource : FTarget)->rootButtons(); };
    FRun.hooks.folderListed = [this](ProtocolPaneModel &m) {
        (&m == &FSource->model ? FSource : FTarget)->folderButtons();
    };
    FRun.hooks.showReport = [this](const QString &text) { ShowReportText(this, text); };
    FRun.hooks.closeWindow = [this] { FClosing.closeNow(); };
    FCommands.hooks.listRoot = [this](DevicePaneControls &pane) { ListPaneRoot(pane); };
    FCommands.hooks.openFolder = [this](DevicePaneControls &pane) { return OpenPaneFolder(pane); };
    FCommands.hooks.showFolder = [this](DevicePaneControls &pane, const QString &folder) { ShowPaneFolder(pane, folder); };
    FCommands.hooks.commandStarted = [this] { paneCommandStarted(); };
    FCommands.hooks.commandEnded = [this] { paneCommandEnded(); };
    FCommands.hooks.status = [this](const QString &s) { setStatus(s); };
    // A check change in the source pane governs copy-to-target, and one in the target pane governs
    // copy-to-source.
    FCommands.hooks.checkRule = [this](DevicePaneControls &pane) {
        if (&pane == FSource)
            ListBox1CheckClick();
        else
            ListBox2CheckClick();
    };
    // With an ip, preselection is handed to FOpening as the opening listing and guarded by
    // LoadGuarded; without one, both panes start empty.
    if (!ip.isEmpty())
        FOpening.setListing([this, ip] { duvo::LoadGuarded(&FLoadFailed, [&] { PreselectDevices(ip); }); });
}

TCopyProtocolForm::~TCopyProtocolForm()
{
    FormDestroy();
}

void TCopyProtocolForm::FormDestroy()
{
    // Any protocol still held from a view or save is released with the window.
    FOps.fetchedProtocol().release();
}

void TCopyProtocolForm::buildWindow()
{
    setObjectName(QStringLiteral("CopyProtocolForm"));
    setWindowTitle(QStringLiteral("Duvo Protocol Copy Manager"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);

    auto *outer = new QVBoxLayout(this);
    auto *panes = new QHBoxLayout;
    GroupBox1 = new QGroupBox(QStringLiteral("Source Duvo"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox2 = new QGroupBox(QStringLiteral("Target Duvo"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    FSource = new DevicePaneControls(GroupBox1, QStringLiteral("Source"), SourceNames, true, true, this);
    FTarget = new DevicePaneControls(GroupBox2, QStringLiteral("Target"), TargetNames, true, true, this);

    auto *middle = new QVBoxLayout;
    btnCopyToTarget = new QPushButton(QStringLiteral("Copy"), this);
    btnCopyToTarget->setObjectName(QStringLiteral("btnCopyToTarget"));
    btnCopyToTarget->setToolTip(QStringLiteral("Copy items to Target"));
    btnCopyToTarget->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    // Right-to-left layout puts the arrow after "Copy". The to-source button keeps its arrow
    // before the text, pointing at the source pane.
    btnCopyToTarget->setLayoutDirection(Qt::RightToLeft);  // the arrow after the text
    btnCopyToSource = new QPushButton(QStringLiteral("Copy"), this);
    btnCopyToSource->setObjectName(QStringLiteral("btnCopyToSource"));
    btnCopyToSource->setToolTip(QStringLiteral("Copy items to Source"));
    btnCopyToSource->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    middle->addStretch(1);
    middle->addWidget(btnCopyToTarget);
    middle->addSpacing(16);
    middle->addWidget(btnCopyToSource);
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
    QFont bold = FStatusPanel->font();
    bold.setBold(true);
    FStatusPanel->setFont(bold);
    StatusBar1->addWidget(FStatusPanel, 1);
    outer->addWidget(StatusBar1);

    // The two copy buttons and the ten pane buttons start disabled.
    btnCopyToTarget->setEnabled(false);
    btnCopyToSource->setEnabled(false);
    // No auto-default on these buttons, so Enter does not press them; in the lists, Enter goes to
    // keyDown.
    for (QPushButton *b : {btnCopyToTarget, btnCopyToSource})
        b->setAutoDefault(false);
    // Both panes are built with select all and save, so these pointers and btnSaveFile below are
    // not null.
    for (QPushButton *b : {FSource->btnChoose, FTarget->btnChoose, FSource->btnSelectAll, FTarget->btnSelectAll})
        b->setAutoDefault(false);

    connect(FSource->btnChoose, &QPushButton::clicked, this, &TCopyProtocolForm::btnSourceClick);
    connect(FTarget->btnChoose, &QPushButton::clicked, this, &TCopyProtocolForm::btnTargetClick);
    connect(FSource->btnSelectAll, &QPushButton::clicked, this, &TCopyProtocolForm::btnSelectAllSourceClick);
    connect(FTarget->btnSelectAll, &QPushButton::clicked, this, &TCopyProtocolForm::btnSelectAllTargetClick);
    // Check marks drive the copy buttons, while clicks and keyboard moves drive the pane buttons
    // through clickRule.
    connect(&FSource->model, &ProtocolPaneModel::checkClicked, this, &TCopyProtocolForm::ListBox1CheckClick);
    connect(&FTarget->model, &ProtocolPaneModel::checkClicked, this, &TCopyProtocolForm::ListBox2CheckClick);
    connect(FSource->list, &ProtocolPaneView::itemClicked, this, &TCopyProtocolForm::ListBox1Click);
    connect(FTarget->list, &ProtocolPaneView::itemClicked, this, &TCopyProtocolForm::ListBox2Click);
    connect(FSource->list, &ProtocolPaneView::itemDoubleClicked, this, &TCopyProtocolForm::ListBox1DblClick);
    connect(FTarget->list, &ProtocolPaneView::itemDoubleClicked, this, &TCopyProtocolForm::ListBox2DblClick);
    connect(FSource->list, &ProtocolPaneView::keyDown, this, &TCopyProtocolForm::ListBox1KeyDown);
    connect(FTarget->list, &ProtocolPaneView::keyDown, this, &TCopyProtocolForm::ListBox2KeyDown);
    connect(FSource->btnEdit, &QToolButton::clicked, this, &TCopyProtocolForm::btnEdit1Click);
    connect(FTarget->btnEdit, &QToolButton::clicked, this, &TCopyProtocolForm::btnEdit2Click);
    connect(FSource->btnDelFile, &QToolButton::clicked, this, &TCopyProtocolForm::btnDelFile1Click);
    connect(FTarget->btnDelFile, &QToolButton::clicked, this, &TCopyProtocolForm::btnDelFile2Click);
    connect(FSource->btnDelDir, &QToolButton::clicked, this, &TCopyProtocolForm::btnDelDir1Click);
    connect(FTarget->btnDelDir, &QToolButton::clicked, this, &TCopyProtocolForm::btnDelDir2Click);
    connect(FSource->btnNewDir, &QToolButton::clicked, this, &TCopyProtocolForm::btnNewDir1Click);
    connect(FTarget->btnNewDir, &QToolButton::clicked, this, &TCopyProtocolForm::btnNewDir2Click);
    connect(FSource->btnSaveFile, &QToolButton::clicked, this, &TCopyProtocolForm::btnSaveFile1Click);
    connect(FTarget->btnSaveFile, &QToolButton::clicked, this, &TCopyProtocolForm::btnSaveFile2Click);
    connect(btnCopyToTarget, &QPushButton::clicked, this, &TCopyProtocolForm::btnCopyToTargetClick);
    connect(btnCopyToSource, &QPushButton::clicked, this, &TCopyProtocolForm::btnCopyToSourceClick);
    connect(btnCancelOrClose, &QPushButton::clicked, this, &TCopyProtocolForm::btnCancelOrCloseClick);

    resize(820, 600);
}

QString TCopyProtocolForm::statusText() const
{
    return FStatusPanel->text();
}

void TCopyProtocolForm::setStatus(const QString &text)
{
    FStatusPanel->setText(text);
}

// ---- instruments ----------------------------------------------------------------------------

void TCopyProtocolForm::takeInstrument(DevicePaneControls &pane, int index, bool source)
{
    // Without a list or a record at index, the pane and both indices stay unchanged.
    DeviceList *list = deviceList();
    const DVDEVICEINFO_T *device = list ? list->at(index) : nullptr;
    if (!device)
        return;
    (source ? FSourceIndex : FTargetIndex) = index;
    // The index is stored only once the record exists, so the other pane's picker excludes only an
    // instrument this pane really holds.
    pane.setInstrument(*device);
    (source ? FRun.source : FRun.target).ip = pane.ip;
    // The listing resets the pane's buttons through rootListed, and new folder is enabled here
    // again in any case.
    ListPaneRoot(pane);
    pane.btnNewDir->setEnabled(true);
}

// Each idle device whose address equals ip goes to the target pane, so with several matches the
// last one stays; a busy match is refused with a message. With exactly two devices the source
// takes the other one: for [A, B] with A matching, the target gets index 0 and the source index 1.
void TCopyProtocolForm::PreselectDevices(const QString &ip)
{
    DeviceList *list = deviceList();
    if (!list)
        return;
    const uint64_t generation = list->generation();
    for (int i = 0; i < list->Count(); ++i) {
        const DVDEVICEINFO_T *device = list->at(i);
        if (!device || QString::fromStdString(device->ipAddress) != ip)
            continue;
        if (!DeviceIdle(*device)) {
            RefuseActiveDevice(ActiveRefusal::TargetContinuing);
            continue;
        }
        takeInstrument(*FTarget, i, false);
        // The target's count has changed, so the copy-to-target rule is reapplied.
        ListBox1CheckClick();
        // The loop reads the list by index, and a rebuilt list would make the remaining indices
        // stale.
        if (list->generation() != generation || TCPClient1.aborted())
            return;  // the device list was rebuilt while the pane was listed, or the window closes
    }
    if (list->Count() == 2) {
        const int index = FTargetIndex == 0 ? 1 : 0;
        const DVDEVICEINFO_T *device = list->at(index);
        if (device && DeviceIdle(*device)) {
            takeInstrument(*FSource, index, true);
            ListBox2CheckClick();
        } else {
            // The pane stays empty; the index is kept only with an instrument.
            RefuseActiveDevice(ActiveRefusal::SourceContinuing);
        }
    }
}

void TCopyProtocolForm::chooseInstrument(DevicePaneControls &pane, bool source)
{
    // The picker fills a local index: the pane's index changes only together with an
    // instrument the pane accepts, so the other pane's picker never leaves out an instrument
    // that this pane does not hold.
    int chosen = source ? FSourceIndex : FTargetIndex;
    // The other pane's index is passed to the picker so both panes cannot hold the same
    // instrument.
    const int excluded = source ? FTargetIndex : FSourceIndex;
    const QString caption = source ? QStringLiteral("Select Source Device") : QStringLiteral("Select Target Device");
    if (!PickOneDevice(this, &chosen, excluded, caption))
        return;
    DeviceList *list = deviceList();
    const DVDEVICEINFO_T *device = list ? list->at(chosen) : nullptr;
    // The picked index is checked again: no record, or the other pane's instrument, changes
    // nothing.
    if (!device || chosen == excluded)
        return;
    if (!DeviceIdle(*device)) {
        RefuseActiveDevice(source ? ActiveRefusal::SourceSelection : ActiveRefusal::TargetSelection);
        return;
    }
    takeInstrument(pane, chosen, source);
    // The other direction's rule depends on this pane's item count, so it is the one reapplied.
    if (source)
        ListBox2CheckClick();
    else
        ListBox1CheckClick();
}

void TCopyProtocolForm::btnSourceClick() { chooseInstrument(*FSource, true); }
void TCopyProtocolForm::btnTargetClick() { chooseInstrument(*FTarget, false); }

// ---- listings -------------------------------------------------------------------------------

void TCopyProtocolForm::ListPaneRoot(DevicePaneControls &pane)
{
    // The wait cursor lasts for the listing and is removed when this scope ends.
    PaneWaitCursor wait;
    FRun.listRoot(pane.model, pane.ip);
}

bool TCopyProtocolForm::OpenPaneFolder(DevicePaneControls &pane)
{
    PaneWaitCursor wait;
    // The free OpenPaneFolder is given FJob.yield to call while it waits. On failure the pane's
    // buttons stay as they are.
    if (!duvo::OpenPaneFolder(pane.model, FOps, pane.ip, [this] { FJob.yield(); }))
        return false;
    pane.folderButtons();
    return true;
}

void TCopyProtocolForm::ShowPaneFolder(DevicePaneControls &pane, const QString &folder)
{
    PaneWaitCursor wait;
    FRun.showFolder(pane.model, pane.ip, folder);
}

// ---- rules ----------------------------------------------------------------------------------

void TCopyProtocolForm::ListBox1CheckClick()
{
    // Example: three checked source items with a target that lists 0 items keep the button
    // disabled; an empty target pane (no instrument) counts 0.
    btnCopyToTarget->setEnabled(FSource->model.anyChecked() && FTarget->model.count() > 0);
}

void TCopyProtocolForm::ListBox2CheckClick()
{
    btnCopyToSource->setEnabled(FTarget->model.anyChecked() && FSource->model.count() > 0);
}

void TCopyProtocolForm::copyRules()
{
    ListBox1CheckClick();
    ListBox2CheckClick();
}

void TCopyProtocolForm::ListBox1Click() { FSource->clickRule(); }
void TCopyProtocolForm::ListBox2Click() { FTarget->clickRule(); }

void TCopyProtocolForm::ListBox1DblClick() { FCommands.doubleClick(*FSource); }
void TCopyProtocolForm::ListBox2DblClick() { FCommands.doubleClick(*FTarget); }

void TCopyProtocolForm::ListBox1KeyDown(int key) { FCommands.keyDown(*FSource, key); }
void TCopyProtocolForm::ListBox2KeyDown(int key) { FCommands.keyDown(*FTarget, key); }

void TCopyProtocolForm::selectAll(DevicePaneControls &pane)
{
    // An empty list changes nothing, not even the button's caption.
    if (pane.model.isEmpty())
        return;
    const int remembered = pane.model.selected();
    // The caption chooses the action: "Select All" checks every item and "Unselect All" unchecks
    // every item; headers are skipped.
    const bool check = pane.btnSelectAll->text() == QLatin1String("Select All");
    for (int i = 0; i < pane.model.count(); ++i) {
        if (pane.model.isHeader(i))
            continue;
        // Each item is selected before its check changes, and the copy rule is reapplied after
        // every item.
        pane.model.setSelected(i);
        pane.model.setChecked(i, check);
        if (&pane == FSource)
            ListBox1CheckClick();
        else
            ListBox2CheckClick();
    }
    pane.btnSelectAll->setText(check ? QStringLiteral("Unselect All") : QStringLiteral("Select All"));
    // Without a previous selection, the last changed item stays selected.
    if (remembered >= 0)
        pane.model.setSelected(remembered);
}

void TCopyProtocolForm::btnSelectAllSourceClick() { selectAll(*FSource); }
void TCopyProtocolForm::btnSelectAllTargetClick() { selectAll(*FTarget); }

// ---- pane commands --------------------------------------------------------------------------

void TCopyProtocolForm::viewProtocol(DevicePaneControls &pane)
{
    if (pane.model.isEmpty() || !pane.model.hasSelection())
        return;
    // busy marks a command as running for FClosing while the fetch runs.
    const duvo::ExchangeClose::Command busy(FClosing);
    const QString name = pane.model.itemText(pane.model.selected());
    const QString folder = pane.folderText();
    if (!FCommands.fetchProtocol(pane, folder, name))
        return;
    const duvo::FetchedProtocol &fetched = FOps.fetchedProtocol();
    // The editor opens only for a non-empty protocol, and not when a close was asked during the
    // fetch.
    if (fetched.held() && !fetched.Protocol->empty() && !FClosing.closeAsked())
        ShowProtocolEditor(this, QString::fromStdString(*fetched.Protocol), true, QString(), name, folder, pane.ip);
}

void TCopyProtocolForm::btnEdit1Click() { viewProtocol(*FSource); }
void TCopyProtocolForm::btnEdit2Click() { viewProtocol(*FTarget); }

void TCopyProtocolForm::paneCommandStarted()
{
    FClosing.commandStarted();
    GroupBox1->setEnabled(false);
    GroupBox2->setEnabled(false);
    btnCopyToTarget->setEnabled(false);
    btnCopyToSource->setEnabled(false);
    // The Close button is disabled as well, so a pane command cannot be cancelled from the window.
    btnCancelOrClose->setEnabled(false);
}

void TCopyProtocolForm::paneCommandEnded()
{
    setStatus(QString());
    btnCancelOrClose->setEnabled(true);
    GroupBox1->setEnabled(true);
    GroupBox2->setEnabled(true);
    // Both copy rules are reapplied before FClosing learns that the command has ended.
    copyRules();
    FClosing.commandEnded();
}

void TCopyProtocolForm::DeletePaneFile(DevicePaneControls &pane, const QString &folder)
{
    FCommands.deleteFile(pane, folder);
}

void TCopyProtocolForm::DeletePaneFolder(DevicePaneControls &pane)
{
    FCommands.deleteFolder(pane);
}

void TCopyProtocolForm::NewPaneFolder(DevicePaneControls &pane)
{
    FCommands.newFolder(pane);
}

void TCopyProtocolForm::SavePaneProtocol(DevicePaneControls &pane, const QString &folder)
{
    if (pane.model.isEmpty() || !pane.model.hasSelection())
        return;
    const QString name = pane.model.itemText(pane.model.selected());
    // The path is asked for before the fetch, so cancelling costs no exchange.
    const QString path = AskProtocolSavePath(name);
    if (path.isEmpty())
        return;
    const duvo::ExchangeClose::Command busy(FClosing);
    if (!FCommands.fetchProtocol(pane, folder, name))
        return;
    // A failure to write, including holding no protocol, reports an error.
    if (!SaveProtocolFile(path))
        Prompts::message(QStringLiteral("There was an error saving the protocol file!"), QStringLiteral("Error"), Ok,
                         PromptIcon::Error);
}

bool TCopyProtocolForm::SaveProtocolFile(const QString &path)
{
    return SaveFetchedProtocol(FOps.fetchedProtocol(), path);
}

// The folder text is read when the button is clicked.
void TCopyProtocolForm::btnDelFile1Click() { DeletePaneFile(*FSource, FSource->folderText()); }
void TCopyProtocolForm::btnDelFile2Click() { DeletePaneFile(*FTarget, FTarget->folderText()); }
void TCopyProtocolForm::btnDelDir1Click() { DeletePaneFolder(*FSource); }
void TCopyProtocolForm::btnDelDir2Click() { DeletePaneFolder(*FTarget); }
void TCopyProtocolForm::btnNewDir1Click() { NewPaneFolder(*FSource); }
void TCopyProtocolForm::btnNewDir2Click() { NewPaneFolder(*FTarget); }
void TCopyProtocolForm::btnSaveFile1Click() { SavePaneProtocol(*FSource, FSource->folderText()); }
void TCopyProtocolForm::btnSaveFile2Click() { SavePaneProtocol(*FTarget, FTarget->folderText()); }

// ---- copy run -------------------------------------------------------------------------------

void TCopyProtocolForm::startCopy(bool toTarget)
{
    // The dialog overwrites skip on OK; on cancel nothing is copied.
    bool skip = true;
    if (!AskCopyMode(TaskDialog1, skip))
        return;
    // The ip values are taken from the panes again so the run uses the instruments shown now.
    FRun.source.ip = FSource->ip;
    FRun.target.ip = FTarget->ip;
    FRun.Copy(toTarget, skip);
    // A close asked during the run takes effect here, once the run has returned.
    FClosing.closeIfAsked();
}

void TCopyProtocolForm::btnCopyToTargetClick() { startCopy(true); }
void TCopyProtocolForm::btnCopyToSourceClick() { startCopy(false); }

// ---- closing --------------------------------------------------------------------------------

void TCopyProtocolForm::btnCancelOrCloseClick()
{
    // During a run this same button reads Cancel (see runStarted).
    close();
}

void TCopyProtocolForm::FormCloseQuery(bool &canClose)
{
    // FClosing answers whether the window may close now.
    canClose = FClosing.request();
}

void TCopyProtocolForm::reject()
{
    // Escape goes through the same query as the other ways of closing.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        QDialog::reject();
}
