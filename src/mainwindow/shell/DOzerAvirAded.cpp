/*
 * The main window of the device tool: a tabbed ribbon of command buttons, a tree of network
 * devices with a preview line under each, and a three-panel status bar. After the first show
 * FormShow loads settings, runs discovery, builds rows from FDeviceList and starts DuvoTimer. Each
 * tick restarts itself, queues a status pass through the zero-interval FPassTimer, rewrites the
 * rows and mails completion alerts. fitColumns shares the viewport width among columns by a fixed
 * order of give-way steps. Closing, rescans and alerts coordinate through FApplicationEnding and
 * by stopping DuvoTimer, because discovery and mail wait in nested event loops while the device
 * list may change.
 */
#include "mainwindow/shell/DOzerAvirAded.h"

#include "common/AppPaths.h"
#include "common/ClockWatch.h"
#include "common/IpWatch.h"
#include "common/ProgramFolder.h"
#include "common/forms/DuvoAlert.h"
#include "common/forms/SleepInhibitor.h"
#include "link/Settings.h"
#include "link/SettingsRow.h"
#include "link/forms/TDiscoverForm.h"
#include "mainwindow/DeviceRows.h"
#include "mainwindow/SendAlertMail.h"
#include "mainwindow/StartUp.h"
#include "mainwindow/forms/RibbonPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

// Global pointer to the main window; the destructor clears it, and duvo::MainWindowWidget with it,
// only if it still refers to this instance.
DOzerAvirAded *DuvoMainForm = nullptr;

namespace {

// The pictures of the device types (indexes into the main window's picture list).
QIcon DevicePicture(const QString &index)
{
    // An empty index gives no icon.
    if (index.isEmpty())
        return QIcon();
    // "144" gives a grey badge reading "SV", "145" a green one reading "24", and any other index a
    // blue one reading "96": a 24x16 rounded box on a transparent 28x28 pixmap, the list's icon
    // size.
    QColor colour = index == QStringLiteral("144") ? QColor(0x9e, 0x9e, 0x9e)
                    : index == QStringLiteral("145") ? QColor(0x2e, 0x7d, 0x32) : QColor(0x15, 0x65, 0xc0);
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 6, 24, 16), 4, 4);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(2, 6, 24, 16), Qt::AlignCenter,
               index == QStringLiteral("144") ? QStringLiteral("SV") : index == QStringLiteral("145") ? QStringLiteral("24") : QStringLiteral("96"));
    return QIcon(pm);
}

// Tooltip markup: the escaped title in bold, with the escaped note on a second line when the note
// is not empty.
QString hint(const QString &title, const QString &note)
{
    if (note.isEmpty())
        return QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped());
    return QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), note.toHtmlEscaped());
}

// Creates, names and appends a page; the caller fills it with toolbars and then calls finish().
duvo::RibbonPage *addPage(QTabWidget *pager, const QString &caption, const char *name)
{
    auto *page = new duvo::RibbonPage;
    page->setObjectName(QLatin1String(name));
    pager->addTab(page, caption);
    return page;
}

} // namespace

// Buttons that need at least one device; SetDeviceControlsEnabled switches exactly these, looking
// each up in FButtons, and skips any name addButton never registered.
const QStringList &DOzerAvirAded::DeviceButtonNames()
{
    static const QStringList names = {
        QStringLiteral("btnStatus"),         QStringLiteral("btnOpenProtocol"), QStringLiteral("btnCopyProtocol"),
        QStringLiteral("btnNavigate"),       QStringLiteral("btnFormat"),       QStringLiteral("btnClone"),
        QStringLiteral("btnPower"),          QStringLiteral("btnReboot"),       QStringLiteral("btnFirmwareUpdate"),
        QStringLiteral("btnCreateVDU"),      QStringLiteral("btnLoadFromDisk"), QStringLiteral("btnSetChangePW"),
        QStringLiteral("btnTerminal"),       QStringLiteral("btnDeviceLog"),    QStringLiteral("btnDuvoLog"),
        QStringLiteral("btnSyncTime"),       QStringLiteral("btnNameandLocation"),
    };
    return names;
}

DOzerAvirAded::DOzerAvirAded(QWidget *parent)
    : QMainWindow(parent),
      FStatusPass(FDeviceList, [this](DVDEVICEINFO_T &d, const QString &message) { SendDeviceAlert(d, message); })
{
    setObjectName(QStringLiteral("DuvoMainForm"));
    setWindowTitle(QStringLiteral("Velmor Lab Duvo Studio"));
    resize(1010, 637);
    setMinimumSize(915, 630);
    // FFirewall points at the owned FHostFirewall; FormShow hands *FFirewall to SetupFirewall.
    FFirewall = &FHostFirewall;
    DuvoAlert1 = new duvo::DuvoAlert(this);

    // Order matters: buildDeviceArea puts AdvToolBarPager1, made by buildRibbon, into the central
    // layout, and the try block below writes to FPanels made by buildStatusBar.
    buildRibbon();
    buildDeviceArea();
    buildStatusBar();

    // DuvoTimer stays stopped until EnableDeviceControls finds devices; FormShow replaces this
    // interval with one derived from FRefreshSeconds.
    DuvoTimer.setInterval(5000);
    DuvoTimer.stop();
    connect(&DuvoTimer, &QTimer::timeout, this, &DOzerAvirAded::DuvoTimerTimer);
    // Single-shot with zero interval: starting it queues one status pass to run after the current
    // tick returns, not inside it.
    FPassTimer.setSingleShot(true);
    FPassTimer.setInterval(0);
    connect(&FPassTimer, &QTimer::timeout, this, [this] {
        // Once the program is ending, a queued pass does nothing.
        if (!FApplicationEnding)
            FStatusPass.PollDevices();
    });
    // Rewrites the status bar text and clock every second.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &DOzerAvirAded::Timer1Timer);
    Timer1.start();
    // The modeless windows are freed soon after the user hides them.
    FIdleTimer.setInterval(250);
    connect(&FIdleTimer, &QTimer::timeout, this, &DOzerAvirAded::IdleFree);
    FIdleTimer.start();

    DuvoMainForm = this;
    duvo::MainWindowWidget = this;
    // A failure here is reported but does not stop construction; the window still shows.
    try {
        FindDatabasePath();
        const QString folder = duvo::ProgramFolder();
        // Uses DatabasePath, so FindDatabasePath must run first.
        duvo::RemoveUnfinishedCopies(DatabasePath, folder);
        ZavLog1.setFileName(folder + QStringLiteral("DuvoGeneral.txt"));
        ZavLog1.setEnabled(true);
        ZavExceptionLog1.setFileName(folder + QStringLiteral("DuvoException.txt"));
        ZavExceptionLog1.setActive(true);
        FPanels[0]->setText(QStringLiteral("Press F1 for Help"));
        FPanels[1]->setText(duvo::StatusBarDateTime(QDateTime::currentDateTime(), 4));
        FDeviceList.Clear();
        OutList1->header()->setFixedHeight(26);
    } catch (const std::exception &) {
        duvo::Prompts::message(QStringLiteral("Error during application startup..."), QStringLiteral("Error"));
    }

    // A system time change is only logged.
    FClockWatch = std::make_unique<duvo::ClockWatch>();
    connect(FClockWatch.get(), &duvo::ClockWatch::timeChanged, this, [this] {
        ZavLog1.WriteLine(QStringLiteral("A System Time change occurred"));
        ZavLog1.Dump();
    });
    // Setting DUVO_NO_SLEEP_INHIBITOR skips the inhibitor; failing to take it is logged and the
    // program goes on.
    if (!qEnvironmentVariableIsSet("DUVO_NO_SLEEP_INHIBITOR")) {
        FSleepInhibitor = std::make_unique<duvo::SleepInhibitor>();
        if (!FSleepInhibitor->isHeld()) {
            ZavLog1.WriteLine(QStringLiteral("System suspend cannot be refused: ") + FSleepInhibitor->failure());
            ZavLog1.Dump();
        }
    }
}

DOzerAvirAded::~DOzerAvirAded()
{
    // Stops both device timers and clears the device list while the rest of the window is still
    // intact.
    FormDestroy();
    if (DuvoMainForm == this) {
        DuvoMainForm = nullptr;
        duvo::MainWindowWidget = nullptr;
    }
}

void DOzerAvirAded::FormDestroy()
{
    DuvoTimer.stop();
    FPassTimer.stop();
    FDeviceList.Clear();
    ZavLog1.Dump();
}

void DOzerAvirAded::FindDatabasePath()
{
    // Derived from the stored application path and the program folder.
    DatabasePath = duvo::DatabasePathFor(duvo::ReadAppPath(), duvo::ProgramFolder());
}

// The bar must already have a layout. The button is registered in FButtons under its object name,
// so a repeated name replaces the earlier entry for lookups.
QToolButton *DOzerAvirAded::addButton(QWidget *bar, const char *name, const QString &caption,
                                      const QString &hintTitle, const QString &note, Handler handler)
{
    auto *b = new duvo::RibbonButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint(hintTitle, note));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->layout()->addWidget(b);
    FButtons[QLatin1String(name)] = b;
    connect(b, &QToolButton::clicked, this, handler);
    return b;
}

// Null for a name that addButton never registered.
QToolButton *DOzerAvirAded::button(const QString &name) const
{
    const auto it = FButtons.find(name);
    return it == FButtons.end() ? nullptr : it->second;
}

void DOzerAvirAded::buildRibbon()
{
    AdvToolBarPager1 = new QTabWidget;
    AdvToolBarPager1->setObjectName(QStringLiteral("AdvToolBarPager1"));

    // DiagPage1 keeps a pointer to this page; FormShow makes it the current tab.
    duvo::RibbonPage *page = addPage(AdvToolBarPager1, QStringLiteral("Protocols"), "DiagPage1");
    DiagPage1 = page;
    QWidget *bar = page->addToolbar(QStringLiteral("Protocol Options"));
    addButton(bar, "btnOpenProtocol", QStringLiteral("Run Protocol"), QStringLiteral("Run Protocol"),
              QStringLiteral("Select and run a Protocol"), &DOzerAvirAded::btnOpenProtocolClick);
    addButton(bar, "btnNewProtocol", QStringLiteral("New Protocol"), QStringLiteral("New Protocol"),
              QStringLiteral("Create a new Protocol"), &DOzerAvirAded::btnNewProtocolClick);
    addButton(bar, "btnEditProtocol", QStringLiteral("Edit Protocol"), QStringLiteral("Edit Protocol"),
              QStringLiteral("Select and edit a Protocol"), &DOzerAvirAded::btnEditProtocolClick);
    bar = page->addToolbar(QStringLiteral("Manage Protocols"));
    addButton(bar, "btnCopyProtocol", QStringLiteral("Copy Protocol"), QStringLiteral("Copy Protocol"),
              QStringLiteral("Copy Protocols to or from Duvo devices"), &DOzerAvirAded::btnCopyProtocolClick);
    addButton(bar, "btnLoadFromDisk", QStringLiteral("Load Protocol from Disk"), QStringLiteral("Load Protocol from Disk"),
              QStringLiteral("Load Protocols from disk to Duvo devices"), &DOzerAvirAded::btnLoadFromDiskClick);
    addButton(bar, "btnNavigate", QStringLiteral("Navigate Protocols"), QStringLiteral("Navigate Protocols"),
              QStringLiteral("Navigate all Protocols available on the network"), &DOzerAvirAded::btnNavigateClick);
    addButton(bar, "btnSetChangePW", QStringLiteral("Folder Security"), QStringLiteral("Folder Security"),
              QStringLiteral("Set or change the passwords of your Duvo folders"), &DOzerAvirAded::btnSetChangePWClick);
    page->finish();

    page = addPage(AdvToolBarPager1, QStringLiteral("Toolbox"), "ToolboxPage1");
    bar = page->addToolbar(QStringLiteral("Tools"));
    addButton(bar, "btnWebProtocols", QStringLiteral("Internet Download"), QStringLiteral("Internet Download"),
              QStringLiteral("Download Duvo related content from the Internet"), &DOzerAvirAded::btnWebProtocolsClick);
    addButton(bar, "btnTerminal", QStringLiteral("RS232 Terminal"), QStringLiteral("RS232 Terminal"),
              QStringLiteral("Connect to Duvo via RS232 serial cable"), &DOzerAvirAded::btnTerminalClick);
    addButton(bar, "btnDuvoLog", QStringLiteral("View Duvo Log"), QStringLiteral("View Duvo Log"),
              QStringLiteral("View the Duvo log file of the last run protocol"), &DOzerAvirAded::btnDuvoLogClick);
    bar = page->addToolbar(QStringLiteral("Control && Options"));
    // In captions "&&" shows one ampersand; hint titles use a single "&" because hint() escapes
    // them as plain text.
    addButton(bar, "btnReboot", QStringLiteral("Reboot && Power-up"), QStringLiteral("Reboot & Power-up"),
              QStringLiteral("Allows you to remotely reboot  or power-up a Duvo"), &DOzerAvirAded::btnRebootClick);
    addButton(bar, "btnPower", QStringLiteral("Power"), QStringLiteral("Power"),
              QStringLiteral("Allows you to remotely shutdown Duvo"), &DOzerAvirAded::btnPowerClick);
    addButton(bar, "btnSyncTime", QStringLiteral("Sync Time with your PC"), QStringLiteral("Sync Time with your PC"),
              QStringLiteral("Set the time of Duvo according to your PC clock"), &DOzerAvirAded::btnSyncTimeClick);
    addButton(bar, "btnNameandLocation", QStringLiteral("Duvo Name && Location"), QStringLiteral("Duvo Name & Location"),
              QStringLiteral("Assign an optional alias and location to your Duvo"), &DOzerAvirAded::btnNameandLocationClick);
    bar = page->addToolbar(QStringLiteral("External Tools"));
    addButton(bar, "btnIPDuvo", QStringLiteral("Duvo IP Tool"), QStringLiteral("Duvo IP Tool"),
              QStringLiteral("Allows you to control the network settings of your Duvo devices"), &DOzerAvirAded::btnIPDuvoClick);
    addButton(bar, "btnFirewall", QStringLiteral("Firewall"), QStringLiteral("Firewall"),
              QStringLiteral("Sets the needed Windows firewall ports"), &DOzerAvirAded::btnFirewallClick);
    addButton(bar, "btnWinSearch", QStringLiteral("Windows Search"), QStringLiteral("Windows Search"),
              QStringLiteral("Search for files on your machine and network"), &DOzerAvirAded::btnWinSearchClick);
    page->finish();

    page = addPage(AdvToolBarPager1, QStringLiteral("vDuvo"), "vDuvoPage1");
    vDuvoPage1 = page;
    bar = page->addToolbar(QStringLiteral("virtual Duvo"));
    addButton(bar, "btnCreateVDU", QStringLiteral("Save"), QStringLiteral("Save"),
              QStringLiteral("Create a virtual Duvo data file from a networked Duvo"), &DOzerAvirAded::btnCreateVDUClick);
    addButton(bar, "btnLoadVDU", QStringLiteral("Load"), QStringLiteral("Load"),
              QStringLiteral("Load a virtual Duvo data file to a networked Duvo"), &DOzerAvirAded::btnLoadVDUClick);
    page->finish();

    page = addPage(AdvToolBarPager1, QStringLiteral("Maintenance"), "MaintenancePage1");
    bar = page->addToolbar(QStringLiteral("Firmware && Data"));
    addButton(bar, "btnFirmwareUpdate", QStringLiteral("Firmware Update"), QStringLiteral("Firmware Update"),
              QStringLiteral("Update the Firmware of a selected Duvo device"), &DOzerAvirAded::btnFirmwareUpdateClick);
    addButton(bar, "btnFormat", QStringLiteral("Factory Default"), QStringLiteral("Factory Default"),
              QStringLiteral("Resets the Duvo flash drive to factory defaults"), &DOzerAvirAded::btnFormatClick);
    addButton(bar, "btnClone", QStringLiteral("Clone"), QStringLiteral("Clone"),
              QStringLiteral("This option allows you to copy all Duvo data to another Duvo"), &DOzerAvirAded::btnCloneClick);
    page->finish();

    page = addPage(AdvToolBarPager1, QStringLiteral("Options"), "OptionsPage1");
    bar = page->addToolbar(QStringLiteral("System"));
    addButton(bar, "btnDataBase", QStringLiteral("Database Administration"), QStringLiteral("Database Administration"),
              QStringLiteral("Database tools"), &DOzerAvirAded::Database1Click);
    addButton(bar, "btnPCInformation", QStringLiteral("Computer Information"), QStringLiteral("Computer Information"),
              QStringLiteral("Shows general information about the PC"), &DOzerAvirAded::btnPCInformationClick);
    bar = page->addToolbar(QStringLiteral("Preferences"));
    addButton(bar, "btnPreferences", QStringLiteral("Preferences"), QStringLiteral("Preferences"),
              QStringLiteral("Set system wide preferences"), &DOzerAvirAded::Preferences1Click);
    page->finish();

    // The application menu at the ribbon's corner, and the ribbon's help button.
    auto *appMenuButton = new QToolButton;
    appMenuButton->setObjectName(QStringLiteral("AdvPreviewMenu1"));
    appMenuButton->setText(QStringLiteral("\u25CF"));
    appMenuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(appMenuButton);
    QAction *exitAction = menu->addAction(QStringLiteral("Exit"));
    exitAction->setObjectName(QStringLiteral("actExit"));
    exitAction->setToolTip(hint(QStringLiteral("Exit Application"), QStringLiteral("Terminates and exits the current application")));
    QMenu *help = menu->addMenu(QStringLiteral("Help"));
    QAction *guide = help->addAction(QStringLiteral("Quick Guide"));
    guide->setObjectName(QStringLiteral("Contents1"));
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    guide->setToolTip(hint(QStringLiteral("Quick Guide"), QStringLiteral("Online guide for this software")));
    QMenu *optionsMenu = menu->addMenu(QStringLiteral("Options"));
    QAction *updates = optionsMenu->addAction(QStringLiteral("Software Updates"));
    updates->setObjectName(QStringLiteral("UpdateSoftware1"));
    updates->setToolTip(hint(QStringLiteral("Software Updates"),
                             QStringLiteral("Takes you to the web site with the latest release of the software")));
    QAction *about = menu->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("About1"));
    // The menu actions are connected in one loop from this table.
    const std::pair<QAction *, Handler> menuCommands[] = {
        {exitAction, &DOzerAvirAded::AdvPreviewMenu1Buttons0Click},
        {guide, &DOzerAvirAded::Contents1Click},
        {updates, &DOzerAvirAded::UpdateSoftware1Click},
        {about, &DOzerAvirAded::About1Click},
    };
    for (const auto &[action, handler] : menuCommands)
        connect(action, &QAction::triggered, this, handler);
    addAction(guide);  // F1 works anywhere in the window
    appMenuButton->setMenu(menu);
    AdvToolBarPager1->setCornerWidget(appMenuButton, Qt::TopLeftCorner);

    auto *helpButton = new QToolButton;
    helpButton->setObjectName(QStringLiteral("btnRibbonHelp"));
    helpButton->setText(QStringLiteral("?"));
    // The help button triggers the same Quick Guide action as F1.
    connect(helpButton, &QToolButton::clicked, guide, &QAction::trigger);
    AdvToolBarPager1->setCornerWidget(helpButton, Qt::TopRightCorner);
}

void DOzerAvirAded::buildDeviceArea()
{
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(AdvToolBarPager1);

    // One top-level group item, one child row per device, and under each row one spanning preview
    // child.
    OutList1 = new QTreeWidget;
    OutList1->setObjectName(QStringLiteral("OutList1"));
    OutList1->setRootIsDecorated(false);
    OutList1->setSelectionMode(QAbstractItemView::NoSelection);
    // Column 0 carries the group caption and preview lines, column 1 the device picture, columns 2
    // to 13 the twelve text cells from writeRow.
    OutList1->setColumnCount(14);
    OutList1->setHeaderLabels({QStringLiteral("Devices"), QString(), QStringLiteral("IP Address"),
                               QStringLiteral("Duvo ID"), QStringLiteral("Type"), QStringLiteral("Alias"),
                               QStringLiteral("Location"), QStringLiteral("Status"), QStringLiteral("State"),
                               QStringLiteral("Total Time"), QStringLiteral("Time Left"), QStringLiteral("Protocol"),
                               QStringLiteral("Duvo Time"), QStringLiteral("Message")});
    // The group column "Devices" is hidden: no width, and the user cannot drag it open. (Not
    // setColumnHidden: the group's caption and the preview lines span the row from it.)
    OutList1->header()->setMinimumSectionSize(0);
    OutList1->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    OutList1->setColumnWidth(0, 0);
    // Fixed 36 pixels for the 28-pixel pictures.
    OutList1->setColumnWidth(1, 36);
    OutList1->setIconSize(QSize(28, 28));
    OutList1->setSortingEnabled(false);
    OutList1->setDragEnabled(false);
    OutList1->setItemsExpandable(false);
    OutList1->setIndentation(0);
    for (int c = 0; c < 14; ++c)
        OutList1->headerItem()->setToolTip(c, QStringLiteral("Double click for status or run"));
    // Collapsing is undone at once, so the group and every preview line stay open.
    connect(OutList1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *) { OutList1->expandAll(); });
    connect(OutList1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) { OutList1ItemDblClick(item); });
    // Viewport resizes reach eventFilter, which refits the columns.
    OutList1->viewport()->installEventFilter(this);
    layout->addWidget(OutList1, 1);

    auto *buttons = new QWidget;
    buttons->setLayout(new QHBoxLayout);
    buttons->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QHBoxLayout *>(buttons->layout())->addStretch();
    addButton(buttons, "btnDeviceLog", QStringLiteral("Device Log"), QStringLiteral("View Device Log"),
              QStringLiteral("Shows all historical data of the device"), &DOzerAvirAded::btnDeviceLogClick);
    addButton(buttons, "btnStatus", QStringLiteral("Device Status"), QStringLiteral("View Device Status"),
              QStringLiteral("Show the current status of the running protocol"), &DOzerAvirAded::btnStatusClick);
    addButton(buttons, "btnRefresh", QStringLiteral("Device List"), QStringLiteral("Refreshes the device list"),
              QStringLiteral("Press to manually refresh the device list and discover newly added devices"),
              &DOzerAvirAded::btnRefreshClick);
    for (duvo::RibbonButton *b : buttons->findChildren<duvo::RibbonButton *>())
        b->setLineCount(1);  // below the list the captions stay on one line
    layout->addWidget(buttons);
    setCentralWidget(central);
}

void DOzerAvirAded::buildStatusBar()
{
    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The first two panels are fixed at 200 and 320 pixels; the third, with width 0, gets stretch
    // 1 and fills the rest.
    const int widths[3] = {200, 320, 0};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new QLabel;
        FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (widths[i])
            FPanels[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(FPanels[i], widths[i] ? 0 : 1);
    }
    setStatusBar(StatusBar1);
}

void DOzerAvirAded::Timer1Timer()
{
    // Replaces the startup "Press F1 for Help" text after the first second.
    FPanels[0]->setText(QStringLiteral("Use the Quick Guide"));
    FPanels[1]->setText(duvo::StatusBarDateTime(QDateTime::currentDateTime(), 2));
}

void DOzerAvirAded::IdleFree()
{
    // Each of the two modeless forms, once hidden, is detached from its pointer before it is
    // closed and deleted.
    for (QPointer<QWidget> *form : {&ActiveProtoForm, &ActiveTerminalForm}) {
        if (*form && (*form)->isHidden()) {
            QWidget *w = *form;
            *form = nullptr;
            w->close();
            delete w;
        }
    }
}

void DOzerAvirAded::ShowAlert(const QString &text)
{
    // The base Workstation handler runs first, then the text shows in the window's alert.
    Workstation::ShowAlert(text);
    DuvoAlert1->ShowText(text);
}

void DOzerAvirAded::SetDeviceControlsEnabled(bool on)
{
    for (const QString &name : DeviceButtonNames())
        if (QToolButton *b = button(name))
            b->setEnabled(on);
}

void DOzerAvirAded::EnableDeviceControls()
{
    // Devices present: DuvoTimer runs, device buttons are enabled and the list gets focus; none:
    // the timer stops and the buttons are disabled.
    const bool any = !FDeviceList.isEmpty();
    if (any)
        DuvoTimer.start();
    else
        DuvoTimer.stop();
    SetDeviceControlsEnabled(any);
    if (any)
        OutList1->setFocus();
}

void DOzerAvirAded::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // FFormShown makes FormShow run once, not on every later show; changeEvent also uses it to
    // ignore setting changes before then.
    if (!FFormShown) {
        FFormShown = true;
        // Runs once the window is on screen, from a timer (it waits in modal windows and
        // exchanges, which get no paint events inside a posted call).
        QTimer::singleShot(1, Qt::PreciseTimer, this, &DOzerAvirAded::FormShow);
    }
}

void DOzerAvirAded::FormShow()
{
    try {
        AdvToolBarPager1->setCurrentWidget(DiagPage1);
        SetupFirewall(*FFirewall, QCoreApplication::applicationFilePath(), TaskDialog1);

        // A failed settings load is logged, not fatal.
        if (!LoadSettings(duvo::SettingsRowKey())) {
            ZavLog1.WriteLine(QStringLiteral("Error during database operation"));
            ZavLog1.Dump();
        }
        if (FApplicationEnding)
            return;  // the user refused to create the missing database

        const duvo::IpWatchState ip = duvo::CurrentIpWatch();
        FLocalIP = ip.localIP;
        // Online: discovery, then the tick interval from FRefreshSeconds, then rows and controls.
        // Offline: a prompt, and the timer and every device button stay off.
        if (ip.online) {
            RunDiscovery();
            DuvoTimer.setInterval(duvo::RefreshIntervalMs(FRefreshSeconds));
            BuildDeviceList();
            EnableDeviceControls();
        } else {
            TaskDialog1.Show(duvo::Ok, duvo::PromptIcon::Information, QStringLiteral("Velmor Lab Duvo Studio"),
                             QStringLiteral("Network"),
                             QStringLiteral("The computer is not connected to a network or is offline."),
                             QStringLiteral("The application requires a TCP/IP network."));
            BuildDeviceList();
            DuvoTimer.stop();
            SetDeviceControlsEnabled(false);
        }
    } catch (const std::exception &e) {
        ZavExceptionLog1.LogException(QStringLiteral("FormShow"), QString::fromLocal8Bit(e.what()));
        duvo::Prompts::message(QStringLiteral("Error during application initialization!"), QStringLiteral("Error"),
                               duvo::Ok, duvo::PromptIcon::Warning);
        Terminate();
    } catch (...) {
        ZavExceptionLog1.LogException(QStringLiteral("FormShow"), QStringLiteral("unknown exception"));
        duvo::Prompts::message(QStringLiteral("Error during application initialization!"), QStringLiteral("Error"),
                               duvo::Ok, duvo::PromptIcon::Warning);
        Terminate();
    }
}

bool DOzerAvirAded::LoadSettings(const QString &key)
{
    return duvo::LoadSettings(*this, key);
}

void DOzerAvirAded::RunDiscovery()
{
    // A pass waiting inside the event loop below us must not touch the old records.
    FStatusPass.RequestStop();
    TDiscoverForm discover(this, &FSearchDelay);
    discover.exec();
}

void DOzerAvirAded::BuildDeviceList()
{
    OutList1->clear();
    // With no devices the tree stays empty and only the scan hint shows; fitColumns then has no
    // group and returns.
    if (FDeviceList.isEmpty()) {
        TaskDialog1.Show(duvo::Ok, duvo::PromptIcon::Information, QStringLiteral("Velmor Lab Duvo Studio"),
                         QStringLiteral("Duvo Device Network Scan"), QStringLiteral("No devices were found on the network."),
                         QStringLiteral("Make sure all devices have power, are connected to the network and have an IP "
                                        "address.  Make sure you have allowed the following ports through your Windows "
                                        "Firewall: UDP:20034  TCP:62751."));
        return;
    }
    // e.g. three devices give a group captioned "Duvo Network Devices (3)" with three rows, each
    // with one preview child.
    auto *group = new QTreeWidgetItem(OutList1);
    group->setFirstColumnSpanned(true);
    group->setText(0, QStringLiteral("Duvo Network Devices ") + QStringLiteral("(%1)").arg(FDeviceList.Count()));
    group->setSizeHint(0, QSize(0, 34));
    QFont bold = group->font(0);
    bold.setBold(true);
    group->setFont(0, bold);
    for (const auto &d : FDeviceList) {
        auto *row = new QTreeWidgetItem(group);
        auto *preview = new QTreeWidgetItem(row);
        preview->setFirstColumnSpanned(true);
        preview->setForeground(0, QBrush(Qt::blue));
        // The picture is set only here; periodic refreshes pass false and keep it.
        writeRow(row, *d, true);
        row->setExpanded(true);
    }
    group->setExpanded(true);
    fitColumns(false);
}

void DOzerAvirAded::fitColumns(bool onlyGrow)
{
    QTreeWidgetItem *group = OutList1->topLevelItem(0);
    // FFittingColumns stops re-entry while widths are being set.
    if (!group || FFittingColumns)
        return;
    FFittingColumns = true;
    QHeaderView *header = OutList1->header();
    constexpr int last = 13;  // "Message": takes what is left (it is also every row's preview line)
    // As the list and its header measure them: every cell whole, every caption whole.
    int want[last + 1] = {};
    int least[last + 1] = {};
    const QAbstractItemModel *model = OutList1->model();
    // The group's index, so rowCount(rows) counts device rows; preview lines are grandchildren and
    // are not measured.
    const QModelIndex rows = model->index(0, 0);
    for (int c = 1; c <= last; ++c) {
        least[c] = header->sectionSizeHint(c);
        want[c] = least[c];
        for (int row = 0; row < model->rowCount(rows); ++row)
            want[c] = std::max(want[c], OutList1->sizeHintForIndex(model->index(row, c, rows)).width());
    }
    // The picture column never gives way.
    least[1] = want[1];  // the picture
    // Within the window. When the texts need more room than it has, columns give way in this
    // order, each as far as it must:
    //  1. the message, down to its caption: the preview line under each row shows it whole;
    //  2. the free texts (alias, location, protocol), down to ten characters, the widest first
    //     so they end up even;
    //  3. the message, down to the first letter of its caption;
    //  4. the status, down to its caption;
    //  5. the free texts, down to their captions.
    // Identity, state, times and clock keep their texts; beyond that the list scrolls.
    int excess = -OutList1->viewport()->width();
    for (int c = 1; c <= last; ++c)
        excess += want[c];
    // Each column of the group down to floor[c] at most, the one with the most to spare first.
    const auto giveWay = [&](std::initializer_list<int> columns, const int *floor) {
        // e.g. slacks 80, 50, 30 and excess 100: the widest loses 30 to reach 50, then the two at
        // 50 lose a pixel each in turn down to 30, then all three share the last 29 pixels.
        while (excess > 0) {
            int widest = -1;
            for (int c : columns)
                if (want[c] > floor[c] && (widest < 0 || want[c] - floor[c] > want[widest] - floor[widest]))
                    widest = c;
            if (widest < 0)
                return;
            int next = 0;  // the slack of the next widest
            for (int c : columns)
                if (c != widest)
                    next = std::max(next, want[c] - floor[c]);
            // The minimum of 1 keeps the loop moving when the widest slacks tie.
            const int cut = std::min(excess, std::max(1, want[widest] - floor[widest] - next));
            want[widest] -= cut;
            excess -= cut;
        }
    };
    const int character = OutList1->fontMetrics().averageCharWidth();
    int shortText[last + 1] = {};
    for (int c = 1; c <= last; ++c)
        shortText[c] = std::min(want[c], std::max(least[c], character * 10 + 6));
    // The message's caption keeps its first letter ("M...").
    const QString firstLetters = OutList1->headerItem()->text(last).left(1) + QChar(0x2026);
    // Capped at least[last], so this floor never exceeds the caption floor of step 1.
    shortText[last] = std::min(least[last], header->fontMetrics().horizontalAdvance(firstLetters)
                                                + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header));
    giveWay({last}, least);
    giveWay({5, 6, 11}, shortText);
    giveWay({last}, shortText);
    giveWay({7}, least);
    giveWay({5, 6, 11}, least);
    // A refresh (onlyGrow) applies widths only when some column 1 to 12 is narrower than it now
    // wants.
    bool change = !onlyGrow;
    for (int c = 1; c < last && !change; ++c)
        change = OutList1->columnWidth(c) < want[c];
    if (change) {
        // A row refresh that needs no more room leaves the widths alone: no columns moving
        // at every tick.
        int used = 0;
        for (int c = 1; c < last; ++c) {
            OutList1->setColumnWidth(c, want[c]);
            used += want[c];
        }
        // The message column takes whatever the viewport has left, or its own want when nothing is
        // left.
        OutList1->setColumnWidth(last, std::max(want[last], OutList1->viewport()->width() - used));
    }
    FFittingColumns = false;
}

bool DOzerAvirAded::eventFilter(QObject *watched, QEvent *event)
{
    // The list refits its columns whenever its width changes (the window resized, a scroll
    // bar shown or hidden).
    if (OutList1 && watched == OutList1->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Only width changes matter; a height change leaves the columns as they are.
        if (resize->size().width() != resize->oldSize().width())
            fitColumns(false);
    }
    return QMainWindow::eventFilter(watched, event);
}

void DOzerAvirAded::writeRow(QTreeWidgetItem *row, const DVDEVICEINFO_T &device, bool withPicture)
{
    // cells[0] is the picture index; cells 1 to 12 go to columns 2 to 13; the preview line repeats
    // cells[12], the message.
    const duvo::DeviceRowTexts cells = duvo::DeviceRowCells(device);
    if (withPicture) {
        // Kept in UserRole so RowText(index, 0) can return it.
        row->setData(1, Qt::UserRole, cells[0]);
        row->setIcon(1, DevicePicture(cells[0]));
    }
    for (int cell = 1; cell < 13; ++cell)
        row->setText(cell + 1, cells[cell]);
    // Only rows built by BuildDeviceList have the preview child at index 0.
    if (QTreeWidgetItem *preview = row->child(0))
        preview->setText(0, QStringLiteral("    ") + cells[12]);
    for (int column = 1; column < OutList1->columnCount(); ++column)
        row->setToolTip(column, QStringLiteral("Double click for status or run"));
}

QTreeWidgetItem *DOzerAvirAded::deviceRow(int index) const
{
    QTreeWidgetItem *group = OutList1->topLevelItem(0);
    // Rows are addressed by position in the group, which follows FDeviceList order because
    // BuildDeviceList adds them in that order.
    return (group && index >= 0 && index < group->childCount()) ? group->child(index) : nullptr;
}

QString DOzerAvirAded::RowText(int index, int cell) const
{
    QTreeWidgetItem *row = deviceRow(index);
    // Cells 0 to 12 as in writeRow; a missing row or cell gives an empty string.
    if (!row || cell < 0 || cell > 12)
        return QString();
    return cell == 0 ? row->data(1, Qt::UserRole).toString() : row->text(cell + 1);
}

void DOzerAvirAded::UpdateDeviceRows()
{
    if (FDeviceList.isEmpty())
        return;
    // Count is read on every pass because sending an alert can change the list.
    for (int i = 0; i < FDeviceList.Count(); ++i) {
        DVDEVICEINFO_T *d = FDeviceList.at(i);
        if (duvo::CompletedAlertDue(*d)) {
            SendDeviceAlert(*d, QStringLiteral("Status = Completed"));
            // The mail waits inside the event loop: the list may have been rebuilt meanwhile.
            if (i >= FDeviceList.Count() || FDeviceList.at(i) != d)
                return;
        }
        if (QTreeWidgetItem *row = deviceRow(i))
            writeRow(row, *d, false);
    }
    fitColumns(true);  // a longer state (" [press Stop]") or a first clock text
    OutList1->viewport()->update();
}

void DOzerAvirAded::SendDeviceAlert(DVDEVICEINFO_T &device, const QString &message)
{
    if (FApplicationEnding)
        return;  // after the exit nothing more leaves the program
    // Marked sent first: a second tick during the send must not send it again.
    device.alertSent = 1;
    SendAlert(QString::fromStdString(device.alertAddress), message);
}

void DOzerAvirAded::SendAlert(const QString &recipient, const QString &message)
{
    try {
        // Only std::exception is caught here.
        SendAlertMail(*this, recipient, message);
    } catch (const std::exception &e) {
        // A mail that cannot even be started (a broken SMTP port setting) is only logged.
        ZavLog1.WriteLine(QStringLiteral("E-mail SMTP error"));
        ZavLog1.WriteLine(QString::fromLocal8Bit(e.what()));
        ZavLog1.Dump();
    }
}

void DOzerAvirAded::DuvoTimerTimer()
{
    // Stopped at entry so a tick waiting in a nested loop cannot start another; TimerBackOn
    // decides at exit whether it runs again.
    DuvoTimer.stop();
    if (FApplicationEnding)
        return;
    // The local IP is refreshed on every tick.
    FLocalIP = duvo::CurrentIpWatch().localIP;
    // Back on when the handler ends, also when something in it throws, but only while the list
    // holds devices: a rescan nested in this tick may have found none.
    struct TimerBackOn {
        DOzerAvirAded &form;
        ~TimerBackOn() { form.restoreDuvoTimer(); }
    } backOn{*this};
    // A pass still running is not started again.
    if (!FStatusPass.running())
        FPassTimer.start();  // the pass runs after this tick, as one unit of work
    UpdateDeviceRows();
}

void DOzerAvirAded::restoreDuvoTimer()
{
    if (!FApplicationEnding && !FDeviceList.isEmpty())
        DuvoTimer.start();
    else
        DuvoTimer.stop();
}

void DOzerAvirAded::PollDevices()
{
    FStatusPass.PollDevices();
}

void DOzerAvirAded::btnRefreshClick()
{
    const bool wasOn = DuvoTimer.isActive();
    DuvoTimer.stop();
    // The alerts-or-sessions form of the question is asked when ExitLosesAlertsOrSessions reports
    // true.
    const bool note = duvo::ExitLosesAlertsOrSessions(FDeviceList);
    const int answer =
        TaskDialog1.Ask(note ? duvo::Question::RescanDevicesLosingAlerts : duvo::Question::RescanDevices);
    if (answer != duvo::Yes) {
        // On No the timer comes back only if it was running.
        if (wasOn)
            DuvoTimer.start();
        return;
    }
    rescan(wasOn);
}

void DOzerAvirAded::RescanDevices()
{
    // The same rescan without the question.
    const bool wasOn = DuvoTimer.isActive();
    DuvoTimer.stop();
    rescan(wasOn);
}

void DOzerAvirAded::rescan(bool timerWasOn)
{
    try {
        // On any exception the timer returns to its earlier state and the exception goes on to the
        // caller; on success EnableDeviceControls has already set it from the new list.
        OutList1->clear();
        RunDiscovery();
        BuildDeviceList();
        EnableDeviceControls();
    } catch (...) {
        if (timerWasOn)
            DuvoTimer.start();
        else
            DuvoTimer.stop();
        throw;
    }
}

void DOzerAvirAded::closeEvent(QCloseEvent *event)
{
    // Stopped so no tick runs while the question waits.
    DuvoTimer.stop();
    if (FApplicationEnding) {
        // The program is already ending (the user refused to create the missing database, or
        // said Yes before): quitting closes the windows, and this one goes without a question.
        FPassTimer.stop();
        FStatusPass.Shutdown();
        TCPClient1.abort();
        event->accept();
        return;
    }
    const bool note = duvo::ExitLosesAlertsOrSessions(FDeviceList);
    const int answer = TaskDialog1.Ask(note ? duvo::Question::ExitProgramLosingAlerts : duvo::Question::ExitProgram);
    // No keeps the window open and restarts DuvoTimer.
    if (answer != duvo::Yes) {
        event->ignore();
        DuvoTimer.start();
        return;
    }
    // Yes: nothing more goes out. The pass and every exchange of the window's clients end at
    // once (a pass waiting inside the event loop below us unwinds without another request or
    // mail); the window hides now and is freed only after the handler stack has unwound.
    Terminate();
    // The pass timer, the pass and the client socket all end before the close is accepted.
    FPassTimer.stop();
    FStatusPass.Shutdown();
    TCPClient1.abort();
    event->accept();
    hide();
}

void DOzerAvirAded::changeEvent(QEvent *event)
{
    // Locale and theme changes after the first show are only logged.
    if (FFormShown && (event->type() == QEvent::LocaleChange || event->type() == QEvent::ThemeChange)) {
        ZavLog1.WriteLine(QStringLiteral("A System Settings change occurred"));
        ZavLog1.Dump();
    }
    QMainWindow::changeEvent(event);
}

void DOzerAvirAded::Exit1Click()
{
    // Goes through closeEvent, so Exit asks the same question as the window's close button.
    close();
}

void DOzerAvirAded::AdvPreviewMenu1Buttons0Click()
{
    // The application menu's Exit entry closes the window the same way.
    Exit1Click();
}
