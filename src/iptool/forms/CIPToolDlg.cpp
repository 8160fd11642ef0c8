#include "iptool/forms/CIPToolDlg.h"

#include "common/ModuleFrame.h"
#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/DuvoPictures.h"
#include "iptool/forms/CAboutDlg.h"
#include "iptool/forms/CPasswordDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace duvo::iptool {

namespace {

const QString BoxTitle = QStringLiteral("IPDuvo");

QString addressText(const Ipv4 &a)
{
    return QString::fromStdString(FormatIpv4(a));
}

const QString NotSent = QStringLiteral("\nSettings were not sent");

QString partTooLargeText(const QString &field, const std::string &part)
{
    return QStringLiteral("%1: %2 is not a valid entry. Please specify a value between 0 and 255.")
        .arg(field, QString::fromStdString(part));
}

QString malformedText(const QString &field)
{
    return QStringLiteral(
               "%1: this is not a valid address. Please enter four values between 0 and 255, separated by dots.")
        .arg(field);
}

// An address field takes every keystroke as typed: the text is read, and refused when it is
// no whole address, only when the user leaves the field or writes the settings.
QLineEdit *addressField(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setText(QStringLiteral("0.0.0.0"));
    return edit;
}

// A tree row's text on one line as the reply spelled it: a control character, a line or
// paragraph separator and a character that turns the writing direction are shown as an
// escape ("\x0A", "\u2028"), so a junk reply draws one plain row.
QString oneLineText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F;
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || bidi)
            out += (u <= 0xFF ? QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, u'0')
                              : QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, u'0'));
        else
            out += c;
    }
    return out;
}

QPushButton *button(QWidget *parent, const QString &text, const QString &name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

CIPToolDlg::CIPToolDlg(QWidget *parent, const std::string &target, const std::string &bind)
    : QDialog(parent),
      FSocket(target.empty() ? module::ModuleTargetAddress() : target,
              bind.empty() ? module::ModuleBindAddress() : bind)
{
    setObjectName(QStringLiteral("CIPToolDlg"));
    setWindowTitle(QStringLiteral("Duvo IP Tool 1.0 "));
    // The program's one window: it can be minimised (its icon then stands for it).
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(IPDuvoIcon());
    FStateImages = makeStateImages();
    buildControls();
    FSocket.setReplyHandler([this](const DiscoveryReply &reply) { InsertDeviceReply(reply); });
    FTimer.setObjectName(QStringLiteral("searchTimer"));
    connect(&FTimer, &QTimer::timeout, this, &CIPToolDlg::onTimer);
}

CIPToolDlg::~CIPToolDlg() = default;

void CIPToolDlg::setRelay(const std::string &address, uint16_t port)
{
    FSocket.setRelay(address, port);
}

void CIPToolDlg::buildControls()
{
    auto *about = new QAction(QStringLiteral("&About Duvo IP Tool..."), this);
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this, &CIPToolDlg::OnAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *top = new QHBoxLayout;

    // Left: the static settings and the two write buttons.
    auto *left = new QVBoxLayout;
    auto *staticBox = new QGroupBox(QStringLiteral("Static IP Settings"), this);
    auto *staticForm = new QFormLayout(staticBox);
    FIp = addressField(staticBox, QStringLiteral("editIp"));
    FMask = addressField(staticBox, QStringLiteral("editMask"));
    FGateway = addressField(staticBox, QStringLiteral("editGateway"));
    FDns = addressField(staticBox, QStringLiteral("editDns"));
    staticForm->addRow(QStringLiteral("IP"), FIp);
    staticForm->addRow(QStringLiteral("Network Mask"), FMask);
    staticForm->addRow(QStringLiteral("GateWay"), FGateway);
    staticForm->addRow(QStringLiteral("DNS "), FDns);
    FSsidLabel = new QLabel(QStringLiteral("SSID"), staticBox);
    FSsid = new QLineEdit(staticBox);
    FSsid->setObjectName(QStringLiteral("editSsid"));
    FWepLabel = new QLabel(QStringLiteral("WEP:"), staticBox);
    FWep = new QLineEdit(staticBox);
    FWep->setObjectName(QStringLiteral("editWep"));
    // The labels name their fields (for screen readers too, which would otherwise read the
    // group's title for both).
    FSsidLabel->setBuddy(FSsid);
    FWepLabel->setBuddy(FWep);
    staticForm->addRow(FSsidLabel, FSsid);
    staticForm->addRow(FWepLabel, FWep);
    left->addWidget(staticBox);
    FSet = button(this, QStringLiteral("Set-->"), QStringLiteral("buttonSet"));
    FDhcp = button(this, QStringLiteral("Use DHCP"), QStringLiteral("buttonUseDhcp"));
    left->addWidget(FSet);
    left->addWidget(FDhcp);
    left->addStretch();
    top->addLayout(left);

    // Right: the device tree, Search Again and Exit.
    auto *selectBox = new QGroupBox(QStringLiteral("Select Device"), this);
    auto *selectLayout = new QVBoxLayout(selectBox);
    FTree = new QTreeWidget(selectBox);
    FTree->setObjectName(QStringLiteral("treeDevices"));
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(1);
    // A row wider than the tree (a long reply text) is shown whole: the tree scrolls sideways.
    FTree->header()->setStretchLastSection(false);
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    selectLayout->addWidget(FTree);
    auto *buttons = new QHBoxLayout;
    FSearchAgain = button(this, QStringLiteral("&Search Again"), QStringLiteral("buttonSearchAgain"));
    FExit = button(this, QStringLiteral("Exit"), QStringLiteral("buttonExit"));
    buttons->addWidget(FSearchAgain);
    buttons->addStretch();
    buttons->addWidget(FExit);
    selectLayout->addLayout(buttons);
    top->addWidget(selectBox, 1);

    // The advanced section: never shown, but its values pass between record and controls so
    // a module's advanced settings are written back as they came.
    FAdvanced = new QGroupBox(QStringLiteral("Advanced Settings."), this);
    FAdvanced->setObjectName(QStringLiteral("groupAdvanced"));
    auto *adv = new QFormLayout(FAdvanced);
    FTftpServer = addressField(FAdvanced, QStringLiteral("editTftpServer"));
    FTftpFile = new QLineEdit(FAdvanced);
    FTftpFile->setObjectName(QStringLiteral("editTftpFile"));
    FTftpFile->setMaxLength(int(TftpFileRoom - 1));
    FTrapMode = new QComboBox(FAdvanced);
    FTrapMode->setObjectName(QStringLiteral("comboTrapMode"));
    FTrapMode->addItems({QStringLiteral("Reboot"), QStringLiteral("Halt"), QStringLiteral("Quiet Reboot")});
    FBootDelay = new QSpinBox(FAdvanced);
    FBootDelay->setObjectName(QStringLiteral("spinBootDelay"));
    FBootDelay->setRange(0, 255);
    FBootDelay->setSuffix(QStringLiteral(" Seconds"));
    FBootToApp = new QCheckBox(QStringLiteral("Boot to application"), FAdvanced);
    FBootToApp->setObjectName(QStringLiteral("checkBootToApp"));
    FBootToApp->setChecked(true);
    FBootQuietly = new QCheckBox(QStringLiteral("Boot Quietly"), FAdvanced);
    FBootQuietly->setObjectName(QStringLiteral("checkBootQuietly"));
    FBootQuietly->setChecked(true);
    FMonitorPort = new QComboBox(FAdvanced);
    FMonitorPort->setObjectName(QStringLiteral("comboMonitorPort"));
    FMonitorPort->addItems({QStringLiteral("Uart 0"), QStringLiteral("Uart 1")});
    FMonitorPort->setToolTip(QStringLiteral("This setting only applies to some device types."));
    FBaud = new QComboBox(FAdvanced);
    FBaud->setObjectName(QStringLiteral("comboBaud"));
    FBaud->setEditable(true);
    FBaud->addItems({QStringLiteral("300"), QStringLiteral("1200"), QStringLiteral("2400"),
                     QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                     QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")});
    FBaud->setCurrentText(QString());
    FBaud->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,10}$")), FBaud));
    adv->addRow(QStringLiteral("TFTP Server"), FTftpServer);
    adv->addRow(QStringLiteral("TFTP File"), FTftpFile);
    adv->addRow(QStringLiteral("Trap Mode"), FTrapMode);
    adv->addRow(QStringLiteral("Boot Delay"), FBootDelay);
    adv->addRow(FBootToApp);
    adv->addRow(FBootQuietly);
    adv->addRow(QStringLiteral("Monitor Port"), FMonitorPort);
    adv->addRow(QStringLiteral("Baudrate"), FBaud);
    FAdvanced->hide();

    FAddressFields = {{FIp, QStringLiteral("IP"), &UnitConfigRecord::setStaticIp},
                      {FMask, QStringLiteral("Network Mask"), &UnitConfigRecord::setMask},
                      {FGateway, QStringLiteral("GateWay"), &UnitConfigRecord::setGateway},
                      {FDns, QStringLiteral("DNS"), &UnitConfigRecord::setDns},
                      {FTftpServer, QStringLiteral("TFTP Server"), &UnitConfigRecord::setTftpServer}};
    for (const AddressField &field : FAddressFields)
        field.edit->installEventFilter(this);
    FLeaveCheck.setSingleShot(true);
    FLeaveCheck.setInterval(0);
    connect(&FLeaveCheck, &QTimer::timeout, this, &CIPToolDlg::checkLeftField);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FAdvanced);

    FSsidLabel->hide();
    FSsid->hide();
    FWepLabel->hide();
    FWep->hide();

    connect(FSet, &QPushButton::clicked, this, &CIPToolDlg::OnSet);
    connect(FDhcp, &QPushButton::clicked, this, &CIPToolDlg::OnUseDhcp);
    connect(FSearchAgain, &QPushButton::clicked, this, &CIPToolDlg::OnSearchAgain);
    connect(FExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(FTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { onSelChanged(current); });
    resize(780, 420);
}

QList<QIcon> CIPToolDlg::makeStateImages()
{
    // 0 "Ok" on green, 1 device, 2 wired, 3 wired on red, 4 WiFi, 5 WiFi on red, 6 and 7 blank.
    QList<QIcon> images;
    const QColor green(0, 160, 0), red(200, 0, 0);
    auto draw = [](const QColor &back, const QString &mark) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        if (back.isValid()) {
            QPainter p(&pixmap);
            p.fillRect(pixmap.rect(), back);
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(9);
            f.setBold(true);
            p.setFont(f);
            p.drawText(pixmap.rect(), Qt::AlignCenter, mark);
        }
        return QIcon(pixmap);
    };
    images << draw(green, QStringLiteral("Ok")) << draw(green, QStringLiteral("H"))
           << draw(green, QStringLiteral("N")) << draw(red, QStringLiteral("N"))
           << draw(green, QStringLiteral("W")) << draw(red, QStringLiteral("W")) << draw(QColor(), {})
           << draw(QColor(), {});
    return images;
}

bool CIPToolDlg::initialise()
{
    if (!FSocket.open()) {
        Prompts::message(QStringLiteral("Error unable to bind to socket is IPDuvo already open?"), BoxTitle,
                         Ok);
        return false;
    }
    startSearch();
    return true;
}

void CIPToolDlg::startSearch()
{
    FSearchAgain->setEnabled(false);
    FSocket.SendDiscoveryRequest();
    FTicks = 0;
    FTimer.start(FTickMs);
}

void CIPToolDlg::onTimer()
{
    ++FTicks;
    FSocket.SendVerifyList(FList);
    if (FTicks >= SearchTicks) {
        FSearchAgain->setEnabled(true);
        FTimer.stop();
    }
}

void CIPToolDlg::OnSearchAgain()
{
    // Items first: the selection change this causes must not reach a deleted node.
    {
        const QSignalBlocker block(FTree);
        FTree->clear();
    }
    FItems.clear();
    FList.clear();
    startSearch();
}

UnitNode *CIPToolDlg::nodeOf(QTreeWidgetItem *item) const
{
    return item ? static_cast<UnitNode *>(item->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

QTreeWidgetItem *CIPToolDlg::itemOf(const UnitNode *node) const
{
    const auto it = FItems.find(node);
    return it == FItems.end() ? nullptr : it->second;
}

QTreeWidgetItem *CIPToolDlg::addItem(UnitNode *node, QTreeWidgetItem *parent)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FTree);
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(node)));
    FItems[node] = item;
    refreshItem(node);
    return item;
}

void CIPToolDlg::refreshItem(UnitNode *node)
{
    QTreeWidgetItem *item = itemOf(node);
    if (!item)
        return;
    const int image = NodeStateImage(*node);
    item->setText(0, oneLineText(QString::fromStdString(FormatNodeLabel(*node))));
    item->setData(0, StateImageRole, image);
    item->setIcon(0, FStateImages.value(image));
}

void CIPToolDlg::InsertDeviceReply(const DiscoveryReply &reply)
{
    const InsertResult r = FList.InsertDeviceReply(reply);
    switch (r.kind) {
    case InsertResult::Ignored:
        return;
    case InsertResult::NewDevice: {
        QTreeWidgetItem *item = addItem(r.node, nullptr);
        if (r.first)
            FTree->setCurrentItem(item);
        return;
    }
    case InsertResult::Replaced:
        refreshItem(r.node);
        reselectIfCurrent(r.node);
        return;
    case InsertResult::Split: {
        refreshItem(r.node);
        QTreeWidgetItem *deviceItem = itemOf(r.node);
        for (auto &child : r.node->children)
            addItem(child.get(), deviceItem);
        // A device that gained a second interface shows no wireless fields any more.
        reselectIfCurrent(r.node);
        return;
    }
    case InsertResult::NewInterface:
        addItem(r.node, itemOf(r.node->parent));
        return;
    }
}

void CIPToolDlg::reselectIfCurrent(UnitNode *node)
{
    QTreeWidgetItem *current = FTree->currentItem();
    if (!current || nodeOf(current) != node)
        return;
    // A late reply refreshes the fields of the selected module, but what the user has typed
    // into one stays as typed (a new selection fills every field afresh).
    std::vector<std::pair<QLineEdit *, QString>> typed;
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        if (edit->isModified())
            typed.emplace_back(edit, edit->text());
    onSelChanged(current);
    for (const auto &[edit, text] : typed) {
        edit->setText(text);
        edit->setModified(true);
    }
}

bool CIPToolDlg::wirelessShownFor(const UnitNode &node) const
{
    return node.record.isWiFi() && !node.hasInterfaces();
}

void CIPToolDlg::onSelChanged(QTreeWidgetItem *current)
{
    UnitNode *node = nodeOf(current);
    if (!node)
        return;
    current->setExpanded(true);
    UnitConfigRecord &r = node->record;
    FIp->setText(addressText(r.staticIp()));
    FMask->setText(addressText(r.mask()));
    FGateway->setText(addressText(r.gateway()));
    FDns->setText(addressText(r.dns()));
    FTftpServer->setText(addressText(r.tftpServer()));
    FBaud->setCurrentText(QString::number(r.baudRate()));
    FMonitorPort->setCurrentText(r.monitorPort() == 1 ? QStringLiteral("Uart 1") : QStringLiteral("Uart 0"));
    FTrapMode->setCurrentText(r.trapMode() == 1   ? QStringLiteral("Halt")
                              : r.trapMode() == 2 ? QStringLiteral("Quiet Reboot")
                                                  : QStringLiteral("Reboot"));
    r.bytes[UnitConfigRecord::OffTftpFile + TftpFileRoom - 1] = 0;
    const std::string tftpFile = r.tftpFile();
    FTftpFile->setText(QString::fromStdString(tftpFile));

    const bool wireless = wirelessShownFor(*node);
    FSsidLabel->setVisible(wireless);
    FSsid->setVisible(wireless);
    FWepLabel->setVisible(wireless);
    FWep->setVisible(wireless);
    if (wireless) {
        const WirelessSettings w = ReadWirelessSettings(tftpFile);
        FSsid->setText(QString::fromStdString(w.ssid));
        FWep->setText(QString::fromStdString(w.wep));
    }
    FBootToApp->setChecked(r.bootToApplication() != 0);
    FBootQuietly->setChecked(r.bootQuietly() != 0);
    FBootDelay->setValue(r.bootDelay());
}

bool CIPToolDlg::CheckWepKey(const QString &text)
{
    switch (CheckWepKeyText(text.toStdString())) {
    case WepCheck::Ok:
        return true;
    case WepCheck::BadCharacters:
        Prompts::message(QStringLiteral("The WEP key must only contain numbers 0 to 9 and letters a to f\n"
                                        "Settings were not sent"),
                         BoxTitle, Ok);
        return false;
    case WepCheck::BadLength:
        Prompts::message(QStringLiteral("The length of the WEP key must be 26 chars (128bit) or 10 chars "
                                        "(64bit)\nSettings were not sent"),
                         BoxTitle, Ok);
        return false;
    }
    return false;
}

bool CIPToolDlg::readAddresses(UnitConfigRecord &record)
{
    for (const AddressField &field : FAddressFields) {
        const Ipv4Text typed = ReadIpv4Text(field.edit->text().toStdString());
        if (typed.kind != Ipv4Text::Valid) {
            Prompts::message((typed.kind == Ipv4Text::PartTooLarge ? partTooLargeText(field.name, typed.part)
                                                                   : malformedText(field.name))
                                 + NotSent,
                             BoxTitle, Ok);
            field.edit->setFocus();
            return false;
        }
        (record.*field.store)(typed.address);
    }
    return true;
}

bool CIPToolDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Only a move the user made counts: the focus a box takes and gives back, and the focus
    // the check below gives back to the field, do not.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason
            || reason == Qt::ShortcutFocusReason) {
            for (const AddressField &field : FAddressFields)
                if (field.edit == watched) {
                    FLeftField = field.edit;
                    FLeftByMouse = reason == Qt::MouseFocusReason;
                    FLeaveCheck.start();
                }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CIPToolDlg::checkLeftField()
{
    QLineEdit *edit = std::exchange(FLeftField, nullptr);
    if (!edit || !isVisible() || edit->hasFocus())
        return;
    // A press on a button takes the focus before the button is clicked, and a box shown now
    // would take the release: the button (Exit above all) could never be clicked. Set--> and
    // Use DHCP read the fields themselves; Exit and Search Again do not need them.
    if (FLeftByMouse && qobject_cast<QAbstractButton *>(QApplication::focusWidget()))
        return;
    for (const AddressField &field : FAddressFields) {
        if (field.edit != edit)
            continue;
        const Ipv4Text typed = ReadIpv4Text(edit->text().toStdString());
        if (typed.kind == Ipv4Text::PartTooLarge) {
            Prompts::message(partTooLargeText(field.name, typed.part), BoxTitle, Ok);
            edit->setFocus();
        }
    }
}

void CIPToolDlg::OnSet()
{
    writeSettings(false);
}

void CIPToolDlg::writeSettings(bool dhcpConfirmed)
{
    // Set--> reads the fields itself; the check of a field just left would only repeat its box.
    FLeaveCheck.stop();
    FLeftField = nullptr;
    UnitNode *node = nodeOf(FTree->currentItem());
    if (!node) {
        Prompts::message(QStringLiteral("You must first select a module in the\nSelect a Unit in the tree."),
                         BoxTitle, Ok);
        return;
    }
    // A static address of 0.0.0.0 puts the interface on DHCP: an emptied or zero IP field
    // writes only through the question Use DHCP asks, and OK there clears the other fields too.
    if (!dhcpConfirmed) {
        const Ipv4Text ip = ReadIpv4Text(FIp->text().toStdString());
        if (ip.kind == Ipv4Text::Empty || (ip.kind == Ipv4Text::Valid && IsZero(ip.address))) {
            OnUseDhcp();
            return;
        }
    }
    // Everything the user typed is read now, into a copy of the node's record: a reply that
    // arrives during the questions below may change the node and refill the fields. An
    // address field that holds no whole address stops the write: nothing is sent and no new
    // search starts.
    UnitConfigRecord r = node->record;
    if (!readAddresses(r))
        return;
    const bool passwordNeeded = node->passwordNeeded;
    const bool wireless = r.isWiFi() && wirelessShownFor(*node);
    const QString ssid = FSsid->text(), wep = FWep->text();
    const int bootDelay = FBootDelay->value();
    const bool monitorUart1 = FMonitorPort->currentText() == QStringLiteral("Uart 1");
    const QString trap = FTrapMode->currentText();
    r.setTftpFile(FTftpFile->text().toStdString());
    r.setBootToApplication(FBootToApp->isChecked());
    r.setBootQuietly(FBootQuietly->isChecked());
    r.setBaudRate(FBaud->currentText().trimmed().toUInt());
    r.setBootDelay(uint8_t(bootDelay));

    bool send = true;
    if (bootDelay == 0) {
        send = Ask(Question::BootDelayZero) == Yes;
    }
    if (send) {
        r.setMonitorPort(monitorUart1 ? 1 : 0);
        r.setTrapMode(trap == QStringLiteral("Quiet Reboot") ? 2 : trap == QStringLiteral("Halt") ? 1 : 0);
        // The wireless text is rebuilt only for the interface whose SSID and WEP fields were on
        // show when Set was clicked; any other node keeps the text it came with.
        if (wireless) {
            if (!CheckWepKey(wep))
                return;
            r.setTftpFile(WirelessText(ssid.toStdString(), wep.toStdString()));
        }
        if (passwordNeeded) {
            CPasswordDlg login(this);
            if (login.exec() == QDialog::Accepted)
                FSocket.SendConfigWithLogin(r, login.password().toStdString(), login.userName().toStdString());
        } else {
            FSocket.SendConfig(r);
        }
    }
    OnSearchAgain();
}

void CIPToolDlg::OnUseDhcp()
{
    // The fields are cleared on OK: no box about the field just left comes up over the question.
    FLeaveCheck.stop();
    FLeftField = nullptr;
    if (Ask(Question::UseDhcp) != Ok)
        return;
    for (QLineEdit *field : {FIp, FMask, FGateway, FDns})
        field->setText(QStringLiteral("0.0.0.0"));
    writeSettings(true);
}

void CIPToolDlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CIPToolDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter is the dialog's default action: it closes the dialog like Exit.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace duvo::iptool
