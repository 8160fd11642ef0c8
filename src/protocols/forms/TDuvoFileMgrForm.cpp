/*
 * Builds and drives the network protocol browser. The constructor lays out the tree and buttons
 * and starts Timer1, whose first tick builds the tree from the workstation's device list: one node
 * per listed instrument, and for folder-bearing instruments one request for the folders and one
 * per folder for its files. Every node gets a running index, and each file node also gets a
 * VLMGRFILES_T record keyed by that index, which DuvoTree1Click and btnViewProtocolClick match
 * against. The build and each fetch run under an InputBlock that leaves Close usable; a close
 * request through FClose stops the timer and aborts TCPClient1, and each step checks stopping()
 * before it touches the window again.
 */
#include "protocols/forms/TDuvoFileMgrForm.h"
#include "common/Prompts.h"
#include "common/forms/DuvoPictures.h"
#include "common/forms/InputBlock.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/LoadGuard.h"
#include "link/Workstation.h"
#include "protocols/forms/BrowseWindows.h"
#include "protocols/forms/TSearchForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <exception>
#include <memory>

using namespace duvo;

// Set by the constructor; the destructor clears it only while it still points at this window.
TDuvoFileMgrForm *DuvoFileMgrForm = nullptr;

namespace {

// Everything the tree build changes for its length, put back on every way out: the notice,
// the cursor, the window's input (the tree "captures" it) and the tree's painting (the nodes
// appear once the build ends).
class BuildScope {
public:
    // The InputBlock is taken in the member initializers, before the notice shows; as the last
    // member it is released after the destructor body has put back the cursor, painting, flag and
    // notice.
    BuildScope(TDuvoFileMgrForm *form, QLabel *notice, bool &building)
        : FNotice(notice), FTree(form->DuvoTree1), FBuilding(building), FBlock(form, {form->btnClose})
    {
        FNotice->setVisible(true);
        FBuilding = true;
        // Painting stays off so the nodes appear together once the build ends.
        FTree->setUpdatesEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Runs on every return from BuildNetworkTree, the early ones included.
    ~BuildScope()
    {
        QApplication::restoreOverrideCursor();
        FTree->setUpdatesEnabled(true);
        FBuilding = false;
        FNotice->setVisible(false);
    }
    BuildScope(const BuildScope &) = delete;
    BuildScope &operator=(const BuildScope &) = delete;

private:
    QLabel *FNotice;
    QTreeWidget *FTree;
    bool &FBuilding;
    InputBlock FBlock;
};

// A negative picture leaves the button without an icon.
QPushButton *glowButton(QWidget *parent, const char *name, const QString &caption, const QString &hint, int picture)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    if (picture >= 0)
        b->setIcon(DirImageList2Icon(picture));
    return b;
}

} // namespace

TDuvoFileMgrForm::TDuvoFileMgrForm(QWidget *owner, const QString &ip) : QDialog(owner), FCopyTargetIP(ip)
{
    DuvoFileMgrForm = this;
    // The layout runs under LoadGuarded with FLoadFailed, which loadFailed() reports; Copy Files
    // is enabled only when CopyProtocolFormFactory yields a callable.
    duvo::LoadGuarded(&FLoadFailed, [&] {
        build();
        btnViewProtocol->setEnabled(false);
        btnSearchProtocol->setEnabled(false);
        btnCopyDBDuvo->setEnabled(static_cast<bool>(CopyProtocolFormFactory()));
    });
    // Timer1Timer stops the timer before building, so the tree is built once, about half a second
    // after construction.
    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &TDuvoFileMgrForm::Timer1Timer);
    Timer1.start();
}

TDuvoFileMgrForm::~TDuvoFileMgrForm()
{
    Timer1.stop();
    // The records and the fetched protocol are released before the members go.
    FFileRecords.clear();
    FOps.fetchedProtocol().release();
    if (DuvoFileMgrForm == this)
        DuvoFileMgrForm = nullptr;
}

void TDuvoFileMgrForm::build()
{
    setObjectName(QStringLiteral("DuvoFileMgrForm"));
    setWindowTitle(QStringLiteral("Duvo Network Protocol Browser"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *group = new QGroupBox(QStringLiteral("Protocol Browser"), this);
    DuvoTree1 = new QTreeWidget(group);
    DuvoTree1->setObjectName(QStringLiteral("DuvoTree1"));
    DuvoTree1->setHeaderHidden(true);
    DuvoTree1->setColumnCount(1);
    DuvoTree1->setUniformRowHeights(true);
    auto *delegate = new ItemMarkupDelegate(DuvoTree1);
    DuvoTree1->setItemDelegate(delegate);
    DuvoTree1->setMinimumSize(420, 380);
    txtInfo1 = new QLabel(QStringLiteral("Searching Network...  Please wait"), group);
    txtInfo1->setObjectName(QStringLiteral("txtInfo1"));
    QFont bold = txtInfo1->font();
    bold.setBold(true);
    txtInfo1->setFont(bold);
    txtInfo1->setVisible(false);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(DuvoTree1, 1);
    groupLayout->addWidget(txtInfo1);

    btnViewProtocol = glowButton(this, "btnViewProtocol", QStringLiteral("View Protocol"),
                                 QStringLiteral("View Protocol File"), 6);
    btnSearchProtocol = glowButton(this, "btnSearchProtocol", QStringLiteral("Search"),
                                   QStringLiteral("Search for Protocol or Folder"), 5);
    btnCopyDBDuvo = glowButton(this, "btnCopyDBDuvo", QStringLiteral("Copy Files"),
                               QStringLiteral("Copy selected Folder and Files"), 3);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    auto *side = new QVBoxLayout;
    side->addWidget(btnViewProtocol);
    side->addWidget(btnSearchProtocol);
    side->addWidget(btnCopyDBDuvo);
    side->addStretch(1);
    side->addWidget(btnClose);
    auto *main = new QHBoxLayout(this);
    main->addWidget(group, 1);
    main->addLayout(side);

    connect(DuvoTree1, &QTreeWidget::currentItemChanged, this, [this] { DuvoTree1Click(); });
    connect(DuvoTree1, &QTreeWidget::itemClicked, this, [this] { DuvoTree1Click(); });
    connect(btnViewProtocol, &QPushButton::clicked, this, &TDuvoFileMgrForm::btnViewProtocolClick);
    connect(btnSearchProtocol, &QPushButton::clicked, this, &TDuvoFileMgrForm::btnSearchProtocolClick);
    connect(btnCopyDBDuvo, &QPushButton::clicked, this, &TDuvoFileMgrForm::btnCopyDBDuvoClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(600, 480);
}

void TDuvoFileMgrForm::Timer1Timer()
{
    Timer1.stop();
    BuildNetworkTree();
}

QTreeWidgetItem *TDuvoFileMgrForm::newNode(const QString &text)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    // Indexes follow creation order, which is pre-order: instrument 0, its first folder 1, that
    // folder's files 2 and 3, the next folder 4.
    node->setData(0, NodeIndexRole, FNextNodeIndex++);
    return node;
}

void TDuvoFileMgrForm::BuildNetworkTree()
{
    // processEvents inside the loop lets other calls arrive mid-build; FBuilding turns a second
    // build away.
    if (FBuilding || stopping())
        return;
    // Taken before the empty-list check, so even an empty device list shows and hides the notice.
    BuildScope scope(this, txtInfo1, FBuilding);
    Workstation *ws = Workstation::current();
    if (!ws || ws->FDeviceList.isEmpty())
        return;
    btnSearchProtocol->setEnabled(true);
    // Relies on the ItemMarkupDelegate set in build().
    static_cast<ItemMarkupDelegate *>(DuvoTree1->itemDelegate())->setItemHeight(18);
    // Neither the tree nor FFileRecords is cleared here; btnCopyDBDuvoClick clears both before it
    // builds again.
    FNextNodeIndex = 0;

    // If the device list changes while events are processed, the build stops and keeps the nodes
    // added so far.
    const uint64_t generation = ws->FDeviceList.generation();
    for (int i = 0; i < ws->FDeviceList.Count(); ++i) {
        // Lets Close be handled during a long build; stopping() is checked right after.
        QCoreApplication::processEvents();
        if (stopping() || ws->FDeviceList.generation() != generation)
            return;
        const DVDEVICEINFO_T *device = ws->FDeviceList.at(i);
        // A null entry ends the loop rather than being skipped.
        if (!device)
            break;
        const BrowseNodeKind kind = BrowseNodeKindOf(device->typeText);
        // Kinds other than InstrumentWithFolders get a node but no folder requests.
        if (kind == BrowseNodeKind::None)
            continue;
        const std::string ip = device->ipAddress;
        QTreeWidgetItem *node = newNode(InstrumentNodeText(ip, device->deviceId, device->typeText));
        DuvoTree1->addTopLevelItem(node);
        if (kind == BrowseNodeKind::InstrumentWithFolders)
            AddDeviceFolders(node, ip);
    }
    if (stopping())
        return;
    if (QTreeWidgetItem *first = DuvoTree1->topLevelItem(0)) {
        DuvoTree1->setCurrentItem(first);
        DuvoTree1->setFocus();
        FSelectedIndex = first->data(0, NodeIndexRole).toInt();
    } else {
        // An empty tree leaves no selection, so View Protocol finds no record.
        FSelectedIndex = -1;
    }
}

void TDuvoFileMgrForm::AddDeviceFolders(QTreeWidgetItem *instrumentNode, const std::string &ip)
{
    int count = 0;
    std::vector<std::string> folders;
    FOps.ListDeviceFolders(ip, count, folders);
    // A count of zero or less ends here, whatever the folder list holds.
    if (count <= 0)
        return;
    for (const std::string &listed : folders) {
        if (stopping())
            return;
        const ListedFolder folder = SplitListedFolder(listed);
        if (folder.name.empty())
            continue;  // an empty name, or a lone "!": nothing to list or to ask for
        QTreeWidgetItem *folderNode = newNode(FolderNodeText(folder));
        instrumentNode->addChild(folderNode);
        int files = 0;
        std::vector<std::string> names;
        FOps.ListDeviceFiles(ip, folder.name, files, names);
        // The file request may have been aborted by a close; the folder node then stays without
        // files.
        if (stopping())
            return;
        // The file nodes are gathered and added to the folder in one call.
        QList<QTreeWidgetItem *> fileNodes;
        fileNodes.reserve(qsizetype(names.size()));
        for (const std::string &file : names) {
            if (file.empty())
                continue;
            QTreeWidgetItem *fileNode = newNode(FileNodeText(file));
            fileNodes.append(fileNode);
            // The record's node index equals the new node's, which is how a tree click finds its
            // file.
            FFileRecords.push_back({ip, folder.name, file, int16_t(folder.secure ? 1 : 0),
                                    fileNode->data(0, NodeIndexRole).toInt()});
        }
        folderNode->addChildren(fileNodes);
    }
}

void TDuvoFileMgrForm::DuvoTree1Click()
{
    // Disabled first and re-enabled only when the current node's index matches a file record;
    // instrument and folder nodes have none.
    btnViewProtocol->setEnabled(false);
    QTreeWidgetItem *node = DuvoTree1->currentItem();
    FSelectedIndex = node ? node->data(0, NodeIndexRole).toInt() : -1;
    if (FSelectedIndex < 0)
        return;
    for (const VLMGRFILES_T &record : FFileRecords)
        if (record.nodeIndex == FSelectedIndex) {
            btnViewProtocol->setEnabled(true);
            break;
        }
}

void TDuvoFileMgrForm::btnViewProtocolClick()
{
    // Ignored while another input block is in effect, so clicks cannot start a second fetch.
    if (InputBlock::active(this) || stopping())
        return;
    const int selected = FSelectedIndex;
    for (size_t i = 0; i < FFileRecords.size(); ++i) {
        if (FFileRecords[i].nodeIndex != selected)
            continue;
        // Copied out of the vector before the fetch waits.
        const VLMGRFILES_T record = FFileRecords[i];
        {
            // The block covers only the fetch and ends before ShowDeviceProtocol, so the protocol
            // window takes input; a failed fetch moves on to the next record.
            InputBlock block(this, {btnClose});
            if (!FOps.FetchProtocol(record.ip, record.folder, record.file))
                continue;
        }
        const FetchedProtocol &fetched = FOps.fetchedProtocol();
        if (stopping())
            return;
        // Nothing is shown unless the protocol is held and non-empty.
        if (fetched.held() && !fetched.Protocol->empty())
            ShowDeviceProtocol(this, *fetched.Protocol, record.file, record.folder, record.ip);
    }
}

void TDuvoFileMgrForm::btnCopyDBDuvoClick()
{
    if (InputBlock::active(this) || stopping() || !CopyProtocolFormFactory())
        return;
    Workstation *ws = Workstation::current();
    // With no target and exactly two instruments listed, the second one's address becomes the
    // target and stays for later copies.
    if (FCopyTargetIP.isEmpty() && ws && ws->FDeviceList.Count() == 2)
        FCopyTargetIP = QString::fromStdString(ws->FDeviceList.at(1)->ipAddress);
    {
        // The copy manager is deleted when this block ends; a null result from the factory opens
        // nothing.
        std::unique_ptr<QDialog> copy(CopyProtocolFormFactory()(this, FCopyTargetIP));
        if (copy)
            copy->exec();
    }
    // A close during the copy manager leaves the tree as it was, with no rebuild.
    if (stopping())
        return;
    // Cleared because the rebuild restarts node indexes at zero and old records would match new
    // nodes.
    FFileRecords.clear();
    DuvoTree1->clear();
    FSelectedIndex = -1;
    btnViewProtocol->setEnabled(false);
    BuildNetworkTree();
}

void TDuvoFileMgrForm::btnSearchProtocolClick()
{
    if (InputBlock::active(this) || stopping())
        return;
    TSearchForm search(this);
    search.exec();
}

void TDuvoFileMgrForm::stopExchanges()
{
    // Set first so stopping() is true at every later check; the timer stop keeps a build from
    // starting, and the abort ends the exchange in flight.
    FClosing = true;
    Timer1.stop();
    TCPClient1.abort();
}

void TDuvoFileMgrForm::closeEvent(QCloseEvent *event)
{
    // When FClose refuses, the event is ignored and the window stays open.
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TDuvoFileMgrForm::done(int result)
{
    // Close (OK), Escape and the close box alike: the build or fetch in flight stops.
    if (FClose.request())
        QDialog::done(result);
}
