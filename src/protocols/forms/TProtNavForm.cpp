/*
 * The protocol navigator for one instrument. The folders are listed from the event loop after a
 * 500 ms timer that stops itself on its first tick. Choosing a folder lists its protocols, and
 * choosing a protocol with a plain name enables OK and View. Every exchange goes through FOps over
 * the form's own TCPClient1. While an exchange runs, an InputBlock leaves only Cancel usable, and
 * each list loop pumps events and checks stopping(), so a close can end the exchange partway
 * through. FClose is built with stopExchanges as its stop action, and the browser and the disk
 * manager both end by clearing the lists and listing the folders again.
 */
#include "protocols/forms/TProtNavForm.h"
#include "common/Prompts.h"
#include "common/forms/DuvoPictures.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/InputBlock.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/LoadGuard.h"
#include "link/InstrumentNames.h"
#include "link/Workstation.h"
#include "protocols/BrowseItems.h"
#include "protocols/forms/BrowseWindows.h"
#include "protocols/forms/TDuvoFileMgrForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <exception>
#include <memory>

using namespace duvo;

// Each constructor sets this global, and the destructor clears it only while it still points at
// that form. Destroying an older navigator therefore leaves a newer one registered.
TProtNavForm *ProtNavForm = nullptr;

namespace {

// The hourglass for the length of a scope.
struct WaitCursor {
    // The override cursor is restored on every return, including the early returns taken when
    // stopping() turns true inside the listing loops.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Builds a named push button with a caption, a tooltip and a picture taken by index from
// DirImageList2Icon.
QPushButton *glowButton(QWidget *parent, const char *name, const QString &caption, const QString &hint, int picture)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(DirImageList2Icon(picture));
    return b;
}

} // namespace

// The form registers itself globally first, then builds inside LoadGuarded so that a failure while
// building sets FLoadFailed instead of escaping. Browse needs at least two devices in the
// workstation's list, and Open Folders needs a disk-manager factory to be set.
TProtNavForm::TProtNavForm(QWidget *owner, const QString &ip, const QString &id, QString *outFolder, QString *outFile)
    : QDialog(owner), FIP(ip), FID(id), FOutFolder(outFolder), FOutFile(outFile)
{
    ProtNavForm = this;
    duvo::LoadGuarded(&FLoadFailed, [&] {
        build();
        lblSelected->setToolTip(QStringLiteral("Selected Protocol"));
        lblFolder->setToolTip(QStringLiteral("Selected Folder"));
        btnViewProtocol->setEnabled(false);
        Workstation *ws = Workstation::current();
        btnBrowse->setEnabled(ws && ws->FDeviceList.Count() >= 2);
        btnLoadFromDisk->setEnabled(static_cast<bool>(LoadProtoDskFormFactory()));
    });
    // The first listing is left to the timer, so it runs from the event loop after the constructor
    // has returned. Timer1Timer stops the timer on its first tick, so it lists only once.
    Timer1.setInterval(500);
    Timer1.setSingleShot(false);
    connect(&Timer1, &QTimer::timeout, this, &TProtNavForm::Timer1Timer);
    Timer1.start();
}

TProtNavForm::~TProtNavForm()
{
    // The timer is stopped first so that no listing can start during teardown; then release is
    // called on the protocol FOps last fetched.
    Timer1.stop();
    FOps.fetchedProtocol().release();
    if (ProtNavForm == this)
        ProtNavForm = nullptr;
}

// Creates every widget, layout and connection; the constructor sets the initial enabled states
// afterwards.
void TProtNavForm::build()
{
    setObjectName(QStringLiteral("ProtNavForm"));
    setWindowTitle(QStringLiteral("Duvo Protocol Navigator"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    grpDuvoFolder = new QGroupBox(QStringLiteral("Folders"), this);
    grpDuvoFolder->setObjectName(QStringLiteral("grpDuvoFolder"));
    ListBox1 = new QListWidget(grpDuvoFolder);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    (new QVBoxLayout(grpDuvoFolder))->addWidget(ListBox1);
    grpProtocolFiles = new QGroupBox(QStringLiteral("Protocol Files"), this);
    ListBox2 = new QListWidget(grpProtocolFiles);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    (new QVBoxLayout(grpProtocolFiles))->addWidget(ListBox2);
    // Both lists share one look: an ItemMarkupDelegate with item height 20, uniform item sizes and
    // the same minimum size.
    for (QListWidget *list : {ListBox1, ListBox2}) {
        auto *delegate = new ItemMarkupDelegate(list);
        delegate->setItemHeight(20);
        list->setItemDelegate(delegate);
        list->setUniformItemSizes(true);
        list->setMinimumSize(200, 240);
    }

    auto *folderCaption = new QLabel(QStringLiteral("Folder: "), this);
    lblFolder = new ElidedLabel(QStringLiteral("-"), this);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    auto *fileCaption = new QLabel(QStringLiteral("Protocol:"), this);
    lblSelected = new ElidedLabel(QStringLiteral("-"), this);
    lblSelected->setObjectName(QStringLiteral("lblSelected"));
    QFont bold = lblFolder->font();
    bold.setBold(true);
    lblFolder->setFont(bold);
    lblSelected->setFont(bold);
    lblFolder->setMinimumWidth(110);
    lblSelected->setMinimumWidth(110);

    btnViewProtocol = glowButton(this, "btnViewProtocol", QStringLiteral("View"), QStringLiteral("View Protocol File"), 6);
    btnBrowse = glowButton(this, "btnBrowse", QStringLiteral("Duvo Network"),
                           QStringLiteral("Browse Protocol Files on the Network"), 0);
    btnLoadFromDisk = glowButton(this, "btnLoadFromDisk", QStringLiteral("Open Folders"),
                                 QStringLiteral("Browse and load protocol files from your PC"), 7);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *lists = new QHBoxLayout;
    lists->addWidget(grpDuvoFolder, 1);
    lists->addWidget(grpProtocolFiles, 1);
    auto *choice = new QGridLayout;
    choice->addWidget(folderCaption, 0, 0);
    choice->addWidget(lblFolder, 0, 1);
    choice->addWidget(fileCaption, 1, 0);
    choice->addWidget(lblSelected, 1, 1);
    choice->setColumnStretch(1, 1);
    auto *tools = new QHBoxLayout;
    tools->addLayout(choice, 1);
    tools->addWidget(btnViewProtocol);
    tools->addWidget(btnBrowse);
    tools->addWidget(btnLoadFromDisk);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(lists, 1);
    main->addLayout(tools);
    main->addLayout(buttons);

    // These use currentRowChanged rather than clicks, so keyboard moves and setCurrentRow calls
    // also update the labels. Filling happens under a QSignalBlocker so that filling does not
    // trigger these handlers.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ListBox2, &QListWidget::currentRowChanged, this, [this] { ListBox2Click(); });
    connect(btnOk, &QPushButton::clicked, this, &TProtNavForm::btnOkClick);
    // Cancel goes through the overridden reject, so it passes FClose just as Escape and the close
    // box do.
    connect(btnCancel, &QPushButton::clicked, this, &TProtNavForm::reject);
    connect(btnViewProtocol, &QPushButton::clicked, this, &TProtNavForm::btnViewProtocolClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TProtNavForm::btnBrowseClick);
    connect(btnLoadFromDisk, &QPushButton::clicked, this, &TProtNavForm::btnLoadFromDiskClick);
    resize(560, 420);
}

void TProtNavForm::Timer1Timer()
{
    // The timer is stopped before listing, so only one listing ever comes from it.
    Timer1.stop();
    LoadFolders();
}

// Returns at once when another exchange holds the input block or the window is closing. It appends
// to ListBox1 without clearing it; btnBrowseClick and btnLoadFromDiskClick clear both lists before
// calling it. With at least one folder, it selects the first one quietly and lists that folder's
// protocols.
void TProtNavForm::LoadFolders()
{
    if (InputBlock::active(this) || stopping())
        return;
    // The block lasts until the function returns by any path, leaving btnCancel as the only active
    // control.
    InputBlock block(this, {btnCancel});
    WaitCursor cursor;
    btnOk->setEnabled(false);
    btnViewProtocol->setEnabled(false);

    int count = 0;
    std::vector<std::string> names;
    // count is filled by the call but not used here; only names drives the list.
    FOps.ListDeviceFolders(FIP.toStdString(), count, names);
    {
        const QSignalBlocker quiet(ListBox1);
        for (const std::string &name : names) {
            // Pumping events for each name keeps Cancel and the close box responsive. stopping()
            // is checked right after each pump, and a stop leaves the list partly filled.
            QCoreApplication::processEvents();
            if (stopping())
                return;
            // SplitListedFolder turns the raw listed string into a folder, and an entry whose name
            // comes out empty is dropped.
            const ListedFolder folder = SplitListedFolder(name);
            if (!folder.name.empty())
                ListBox1->addItem(FolderListItem(folder));
        }
        if (ListBox1->count() > 0) {
            // The row is selected while signals are still blocked, so ListBox1Click does not run
            // and list the files a second time. The label is set here and listFiles is called once
            // below.
            ListBox1->setCurrentRow(0);
            lblFolder->setText(ListItemPlainText(ListBox1->item(0)->text()));
            lblFolder->setToolTip(lblFolder->text());
        }
    }
    // There is no current item when no folder was listed, so nothing more happens then.
    if (ListBox1->currentItem())
        listFiles(ListItemPlainText(ListBox1->currentItem()->text()));
}

// Appends the folder's protocol names to ListBox2 with signals blocked. It neither clears the list
// nor selects a row, so no protocol is chosen until the user picks one. Empty names are skipped,
// and a stop ends the loop early.
void TProtNavForm::listFiles(const QString &folder)
{
    int count = 0;
    std::vector<std::string> names;
    FOps.ListDeviceFiles(FIP.toStdString(), folder.toStdString(), count, names);
    const QSignalBlocker quiet(ListBox2);
    for (const std::string &name : names) {
        QCoreApplication::processEvents();
        if (stopping())
            return;
        if (!name.empty())
            ListBox2->addItem(DocumentListItem(name));
    }
}

void TProtNavForm::ListBox1Click()
{
    if (InputBlock::active(this) || stopping())
        return;
    // Any folder change clears the protocol choice first, before the checks below.
    lblSelected->setText(QStringLiteral("-"));
    btnOk->setEnabled(false);
    btnViewProtocol->setEnabled(false);
    if (ListBox1->count() == 0 || !ListBox1->currentItem()) {
        lblFolder->setText(QStringLiteral("-"));
        return;
    }
    InputBlock block(this, {btnCancel});
    WaitCursor cursor;
    {
        // ListBox2 is cleared quietly, so ListBox2Click does not run for the emptied list.
        const QSignalBlocker quiet(ListBox2);
        ListBox2->clear();
    }
    const QString folder = ListItemPlainText(ListBox1->currentItem()->text());
    listFiles(folder);
    // The folder label is set after the listing, as it is in LoadFolders.
    lblFolder->setText(folder);
}

// Handles three cases: an empty list, which turns the buttons off and refreshes the tooltip from
// the label; a list with no current row, which resets the label to "-"; and a chosen row, whose
// plain text becomes the label.
void TProtNavForm::ListBox2Click()
{
    if (ListBox2->count() == 0) {
        btnOk->setEnabled(false);
        btnViewProtocol->setEnabled(false);
        lblSelected->setToolTip(lblSelected->text());
        return;
    }
    if (!ListBox2->currentItem()) {
        lblSelected->setText(QStringLiteral("-"));
        btnOk->setEnabled(false);
        btnViewProtocol->setEnabled(false);
        return;
    }
    lblSelected->setText(ListItemPlainText(ListBox2->currentItem()->text()));
    // A listed name that is no plain name ("..", one with a "/") is shown but cannot be chosen:
    // the run would send it to the instrument.
    const bool plain = IsPlainName(lblSelected->text().toStdString());
    btnOk->setEnabled(plain);
    btnViewProtocol->setEnabled(plain);
}

void TProtNavForm::btnOkClick()
{
    // The labels' texts are passed on, not the list items. Each output pointer may be null. OK is
    // enabled only for a plain name, so lblSelected then holds a chosen protocol.
    if (FOutFolder)
        *FOutFolder = lblFolder->text();
    if (FOutFile)
        *FOutFile = lblSelected->text();
    accept();
}

void TProtNavForm::btnViewProtocolClick()
{
    if (InputBlock::active(this) || stopping())
        return;
    // The shown folder and file names are upper-cased before the instrument is asked for the
    // protocol.
    const std::string folder = UpperName(lblFolder->text().toStdString());
    const std::string file = UpperName(lblSelected->text().toStdString());
    {
        // The block covers only the fetch. It ends before the viewer opens, so the viewer takes
        // input normally.
        InputBlock block(this, {btnCancel});
        if (!FOps.FetchProtocol(FIP.toStdString(), folder, file))
            return;
    }
    const FetchedProtocol &fetched = FOps.fetchedProtocol();
    // The viewer opens only if the window is not closing and a non-empty protocol is held.
    if (stopping() || !fetched.held() || fetched.Protocol->empty())
        return;
    ShowDeviceProtocol(this, *fetched.Protocol, file, folder, FIP.toStdString());
}

void TProtNavForm::btnBrowseClick()
{
    if (InputBlock::active(this) || stopping())
        return;
    // The browser is modal, and the inner scope destroys it before the lists are rebuilt. Both
    // lists are then cleared and listed again, unless the window started closing meanwhile. An
    // exception from either step is caught, leaving the window as it is.
    try {
        {
            TDuvoFileMgrForm browser(this, FIP);
            browser.exec();
        }
        if (stopping())
            return;
        ListBox1->clear();
        ListBox2->clear();
        lblSelected->setText(QStringLiteral("-"));
        LoadFolders();
    } catch (const std::exception &) {
    }
}

void TProtNavForm::btnLoadFromDiskClick()
{
    // The factory is checked before it is called; a null dialog from it is skipped.
    if (InputBlock::active(this) || stopping() || !LoadProtoDskFormFactory())
        return;
    try {
        {
            // The unique_ptr owns the dialog, so it is deleted when the scope ends, before the
            // lists are refilled.
            std::unique_ptr<QDialog> manager(LoadProtoDskFormFactory()(this, FIP));
            if (manager)
                manager->exec();
        }
        if (stopping())
            return;
        ListBox1->clear();
        ListBox2->clear();
        lblSelected->setText(QStringLiteral("-"));
        LoadFolders();
    } catch (const std::exception &) {
    }
}

// This is FClose's stop action. It marks the form as closing, stops the timer and aborts the
// client, so stopping() is true for every loop and exchange in flight.
void TProtNavForm::stopExchanges()
{
    FClosing = true;
    Timer1.stop();
    TCPClient1.abort();
}

void TProtNavForm::closeEvent(QCloseEvent *event)
{
    // The close box closes the window only when FClose allows it; otherwise the event is ignored
    // and the window stays open.
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TProtNavForm::reject()
{
    // Escape and Cancel follow the same rule as the close box.
    if (FClose.request())
        QDialog::reject();
}
