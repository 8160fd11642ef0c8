// The address tool's dialog driven like a user against simulated network modules on this
// test's own loopback /24 (127.0.82.0/24: the tool binds .1, the modules' hub is .2, module
// k answers from .(11+k)); boxes are answered through the scripted prompts.

#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "duvosim/SimModules.h"
#include "iptool/forms/CAboutDlg.h"
#include "iptool/forms/CIPToolDlg.h"
#include "iptool/forms/CPasswordDlg.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringDecoder>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

using namespace duvo;
using namespace duvo::iptool;
using namespace duvo::test;
using duvosim::ModuleFault;
using duvosim::SimModule;
using duvosim::SimModuleNetwork;

namespace {

// Every lab address is this prefix plus a host number, so the tool (.1), the hub (.2) and the
// modules (.11 upward) stay on this test's own loopback /24 and never meet another test's traffic.
const std::string Net = "127.0.82.";
// Milliseconds between the dialog's ticks, given to setTickInterval; a search in these tests is
// over after three ticks.
constexpr int Tick = 150;

SimModule module(int host, uint8_t m5, const duvo::iptool::Mac &base = {}, uint8_t kind = Ethernet)
{
    SimModule m;
    m.address = Net + std::to_string(host);
    m.mac = {0x00, 0x03, 0xF4, 0x00, 0x01, m5};
    m.baseMac = base;
    m.interfaceKind = kind;
    return m;
}

// A module that takes settings only with this user name and password.
SimModule lockedModule(int host, uint8_t m5, const std::string &userName, const std::string &password)
{
    // Starts from an ordinary Ethernet module and only adds the login it demands, so its address
    // and MAC follow the same host and m5 scheme as module().
    SimModule m = module(host, m5);
    m.passNeeded = true;
    m.userName = userName;
    m.password = password;
    return m;
}

// Reads the static IP from bytes 4 to 7 of the module's stored configuration record, as the module
// holds it after any write it accepted.
std::string staticIpOf(const SimModule &m)
{
    return FormatIpv4({m.record[4], m.record[5], m.record[6], m.record[7]});
}

// Reads the text that starts at record byte 27 up to its zero byte. This is the field that holds
// the TFTP file name, and for WiFi modules the "SSID:...,WEP:..." text. The record must hold a
// zero byte after it.
std::string tftpOf(const SimModule &m)
{
    return std::string(reinterpret_cast<const char *>(&m.record[27]));
}

// Replaces a field's text without any mouse or focus steps: it selects all, deletes, then types. A
// missing field or a text the field would not take fails the test. Because QVERIFY returns from
// this void helper on failure, the caller goes on, but the test is already marked failed.
void typeInto(QWidget *window, const QString &name, const QString &text)
{
    auto *edit = window->findChild<QLineEdit *>(name);
    QVERIFY2(edit, qPrintable(name));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
}

// Types into a field as a user does: a click into it, Ctrl+A, then the keys (Delete to empty it).
// A character beyond ASCII comes as the keyboard sends it: one key carrying its text.
void typeAsUser(QLineEdit *edit, const QString &text)
{
    // A null field fails here before any click is sent to it.
    QVERIFY(edit);
    // The click gives the field focus as a real user would. The focus-out checks in later tests
    // depend on the field having had focus.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // With nothing to type, Delete is what empties the selected text. Otherwise the first key
    // typed replaces the selection.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < 0x80) {
            QTest::keyClick(edit, char(text[i].unicode()));
            continue;
        }
        // A high surrogate and the low one after it are sent as one key, so an emoji reaches the
        // field as one character rather than two halves. A lone high surrogate at the end is sent
        // alone.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // Key_unknown with text is how a keyboard delivers a character that has no Qt key code, so
        // the field's input handling sees it like real typing.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        // Skips the low surrogate already sent with its pair; the loop's ++i then moves past the
        // pair.
        i += n - 1;
    }
}

// The address at a record offset of a configuration request ("DVMQ", 'W', then the record).
std::string sentAddress(const std::vector<uint8_t> &request, size_t recordOffset)
{
    // The 5 bytes are the four of "DVMQ" and the one 'W' before the record. For example, record
    // offset 4 reads request bytes 9 to 12. The request must be long enough to hold the offset
    // plus 4 bytes.
    const size_t at = 5 + recordOffset;
    return FormatIpv4({request[at], request[at + 1], request[at + 2], request[at + 3]});
}

// An address field of the dialog: the name its boxes give it, where its address lies in the
// record, and a good address to mend it with.
struct AddressFieldInfo {
    // The field's name as the tool's error boxes print it before ": ".
    QString name;
    // Where the field's four address bytes lie within the record; sentAddress adds the request
    // header to it.
    size_t offset;
    // An address the tool accepts for this field, typed after a rejected one to show that the next
    // request carries only the mended value.
    QString mended;
};

// Any name not matched below, "editIp" among them, is taken as the IP field.
AddressFieldInfo addressFieldInfo(const QString &objectName)
{
    if (objectName == QStringLiteral("editMask"))
        return {QStringLiteral("Network Mask"), UnitConfigRecord::OffMask, QStringLiteral("255.255.240.0")};
    if (objectName == QStringLiteral("editGateway"))
        return {QStringLiteral("GateWay"), UnitConfigRecord::OffGateway, QStringLiteral("10.20.16.1")};
    if (objectName == QStringLiteral("editDns"))
        return {QStringLiteral("DNS"), UnitConfigRecord::OffDns, QStringLiteral("10.20.16.2")};
    return {QStringLiteral("IP"), UnitConfigRecord::OffStaticIp, QStringLiteral("10.20.30.40")};
}

// A credential field of a configuration request with login: the text up to its zero byte,
// and whether every byte after it is zero.
QByteArray credentialText(const std::vector<uint8_t> &request, size_t at, bool *zeroFilled)
{
    // Copies exactly 20 bytes starting at `at`. The request must reach at least at + 20 bytes; the
    // login request of 197 bytes covers the fields at 157 and 177.
    const QByteArray field(reinterpret_cast<const char *>(request.data()) + at, 20);
    // zeroFilled holds only when a zero byte exists within the 20 bytes and every byte from it on
    // is zero. So the text can be at most 19 bytes long. For example, with "abc" followed by 17
    // zeros, end is 3 and mid(3) equals 17 zero bytes.
    const qsizetype end = field.indexOf('\0');
    *zeroFilled = end >= 0 && field.mid(end) == QByteArray(20 - end, '\0');
    // Without any zero byte, all 20 bytes are returned and zeroFilled is false.
    return field.left(end < 0 ? 20 : end);
}

bool validUtf8(const QByteArray &bytes)
{
    // Stateless, so a sequence cut at the end of the field shows up as an error here instead of
    // being held back as partial input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Besides the decoder's error flag, the bytes must come back unchanged when the decoded text
    // is encoded again. This catches any byte sequence that decodes without error but to something
    // else.
    return !decoder.hasError() && text.toUtf8() == bytes;
}

QString fieldText(QWidget *window, const QString &name)
{
    auto *edit = window->findChild<QLineEdit *>(name);
    // A missing field gives a text no real field holds, so a QCOMPARE reports the field as missing
    // instead of dereferencing null.
    return edit ? edit->text() : QStringLiteral("<missing>");
}

// Answers the next user name and password box: fills it in and presses OK, or cancels.
void answerLogin(const QString &user, const QString &password, bool ok)
{
    // The Set click blocks inside the password box's own exec, so the answer has to come from a
    // timer. The timer is armed before the click and polls every 20 ms for the active modal
    // widget.
    auto *timer = new QTimer;
    timer->setInterval(20);
    // A shared counter, because the lambda captures by value and is not mutable, so a plain int
    // copy inside it could not be incremented.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *box = qobject_cast<CPasswordDlg *>(QApplication::activeModalWidget());
        if (!box) {
            // After 250 polls of 20 ms (about 5 s) with no box, the timer deletes itself so it
            // does not poll on into later tests.
            if (++*tries > 250)
                timer->deleteLater();
            return;
        }
        // Stopped first so a second tick cannot act on the same box while the keys are being
        // typed.
        timer->stop();
        timer->deleteLater();
        QTest::keyClicks(box->findChild<QLineEdit *>(QStringLiteral("editUserName")), user);
        QTest::keyClicks(box->findChild<QLineEdit *>(QStringLiteral("editPassword")), password);
        // Accept lets the tool send the login with the settings; reject is the cancel row, after
        // which the module gets no configuration request.
        ok ? box->accept() : box->reject();
    });
    timer->start();
}

// One lab and one dialog per test.
struct Bench {
    // The simulated modules' hub at .2, the same address the dialog is given as its hub.
    SimModuleNetwork net{Net + "2"};
    std::unique_ptr<CIPToolDlg> dialog;

    // Starts the module network before the dialog, so the dialog's first search has someone to
    // answer.
    bool create()
    {
        if (!net.start())
            return false;
        // The dialog talks to the hub at .2 and binds .1. secondToolCannotBindThePort shows that a
        // second dialog on .1 fails to initialise.
        dialog = std::make_unique<CIPToolDlg>(nullptr, Net + "2", Net + "1");
        dialog->setTickInterval(Tick);
        dialog->setRelay(Net + "3", 20035);
        // False when the dialog cannot set itself up, for instance when its address is already
        // bound.
        return dialog->initialise();
    }
    bool start()
    {
        if (!create())
            return false;
        // Shown without a modal loop, so the test drives the dialog from outside it and waits with
        // waitFor. run() instead uses exec, as the program does.
        dialog->show();
        return true;
    }
    // Runs the dialog as the program does (initialise, then exec) and action on it from inside
    // its modal loop, once the first module found is selected.
    bool run(const std::function<void(CIPToolDlg &)> &action)
    {
        if (!create())
            return false;
        // The action runs only once the dialog window is active and a tree item is selected. It
        // therefore starts after the first module has been found.
        return inModal<CIPToolDlg>([this] { dialog->exec(); }, [&](CIPToolDlg &d) {
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QVERIFY(waitFor([&] { return d.tree()->currentItem() != nullptr; }));
            action(d);
        });
    }
    QTreeWidget *tree() const { return dialog->tree(); }
    // Thirty seconds by default, far longer than the three ticks of 150 ms that a search takes
    // here.
    bool searchDone(int ms = 30000) { return waitFor([this] { return !dialog->searching(); }, ms); }
    // The number stored under the dialog's state-image role for column 0, which the tests compare
    // with expected values per row.
    int state(QTreeWidgetItem *item) const { return item->data(0, CIPToolDlg::StateImageRole).toInt(); }
};

} // namespace

class TestIpToolDialog : public QObject {
    Q_OBJECT
private slots:
    void searchShowsModulesInArrivalOrderAndSelectsTheFirst()
    {
        ScriptedPrompts prompts;
        Bench b;
        // The modules answer in the order 0x30, 0x10, 0x20. The tree keeps that arrival order,
        // while units() keeps the devices sorted by key.
        for (auto [host, key] : {std::pair{11, 0x30}, {12, 0x10}, {13, 0x20}})
            b.net.add(module(host, uint8_t(key)));
        QVERIFY(b.start());
        QVERIFY(!b.dialog->findChild<QPushButton *>(QStringLiteral("buttonSearchAgain"))->isEnabled());
        QVERIFY(waitFor([&] { return b.tree()->topLevelItemCount() == 3; }));
        QVERIFY(b.tree()->topLevelItem(0)->text(0).contains(QStringLiteral("-01-30] at 127.0.82.11  Type: DUVO 96")));
        QVERIFY(b.tree()->topLevelItem(1)->text(0).contains(QStringLiteral("-01-10]")));
        QVERIFY(b.tree()->topLevelItem(2)->text(0).contains(QStringLiteral("-01-20]")));
        // devices() is sorted by key, so 0x10 comes first and 0x30 last, unlike the tree's rows.
        QCOMPARE(int(b.dialog->units().devices()[0]->key[5]), 0x10);
        QCOMPARE(int(b.dialog->units().devices()[2]->key[5]), 0x30);
        QCOMPARE(b.tree()->currentItem(), b.tree()->topLevelItem(0));
        QCOMPARE(fieldText(b.dialog.get(), QStringLiteral("editIp")), QStringLiteral("127.0.82.11"));
        QCOMPARE(fieldText(b.dialog.get(), QStringLiteral("editMask")), QStringLiteral("255.255.255.0"));
        // The state value of a module that stands on its own, which
        // interfacesOfOneDeviceHangUnderIt compares against the values of device rows and their
        // interfaces.
        QCOMPARE(b.state(b.tree()->topLevelItem(0)), 2);

        QVERIFY(b.searchDone());
        // One tick counted per Tick interval, three in all before searching() turns false.
        QCOMPARE(b.dialog->tickCount(), 3);
        QVERIFY(b.dialog->findChild<QPushButton *>(QStringLiteral("buttonSearchAgain"))->isEnabled());
        // The whole search went out as a single request; the ticks after it send only verify
        // lists.
        QCOMPARE(b.net.requestsSeen(), 1);
        // One verify list a tick; the modules take the last one on their own thread.
        QVERIFY(waitFor([&] { return b.net.verifyListsSeen() >= 3; }));
        // The count must hold at exactly three once reached: no fourth verify list goes out after
        // the search ends.
        QCOMPARE(b.net.verifyListsSeen(), 3);
        // The list order of keys: 10, 20, 30.
        const std::vector<uint8_t> v = b.net.lastVerifyList();
        // The last verify list is compared byte for byte, 16 bytes including its trailing zeros.
        // The key bytes appear sorted, not in arrival order.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size())),
                 QByteArray("DVM2V\x01\x10\x01\x20\x01\x30\0\0\0\0\0", 16));
        QCOMPARE(b.tree()->topLevelItemCount(), 3);

        // Search Again empties the tree and finds them again.
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonSearchAgain")));
        // searching() turns true within the click itself, before any module has answered again.
        QVERIFY(b.dialog->searching());
        // A second search request, and the emptied tree filled again with the same three rows.
        QVERIFY(waitFor([&] { return b.net.requestsSeen() == 2 && b.tree()->topLevelItemCount() == 3; }));
        QCOMPARE(b.tree()->currentItem(), b.tree()->topLevelItem(0));
    }

    void interfacesOfOneDeviceHangUnderIt()
    {
        ScriptedPrompts prompts;
        Bench b;
        // One base MAC for all three modules, so they form one device.
        const duvo::iptool::Mac base = {0x00, 0x03, 0xF4, 0x00, 0x00, 0x77};
        b.net.add(module(11, 0x01, base));
        b.net.add(module(12, 0x02, base, WiFi));
        SimModule third = module(13, 0x03, base, Ethernet2);
        // Its tree row shows the answering address .98 rather than .13, as the child text checked
        // below proves.
        third.recordAddress = Net + "98";  // answers from an address its record does not name
        b.net.add(third);
        QVERIFY(b.start());
        QVERIFY(b.searchDone());
        // Three answering modules but a single top-level row, because all share the base MAC.
        QCOMPARE(b.tree()->topLevelItemCount(), 1);
        QTreeWidgetItem *device = b.tree()->topLevelItem(0);
        QCOMPARE(device->text(0), QStringLiteral("DuvoNet [00-03-F4-00-00-77] running DUVO 96"));
        QCOMPARE(b.state(device), 1);
        // The mismatching interface answers again at every verification list, and stays one item.
        QCOMPARE(device->childCount(), 3);
        QCOMPARE(device->child(0)->text(0), QStringLiteral("Ethernet [00-03-F4-00-01-01] at 127.0.82.11"));
        QCOMPARE(device->child(1)->text(0), QStringLiteral("WiFi [00-03-F4-00-01-02] at 127.0.82.12"));
        QCOMPARE(device->child(2)->text(0), QStringLiteral("Ethernet2 [00-03-F4-00-01-03] at 127.0.82.98"));
        // The WiFi interface and the interface at the other address each carry a state value of
        // their own, different from the first Ethernet child.
        QCOMPARE(b.state(device->child(1)), 4);
        QCOMPARE(b.state(device->child(2)), 3);
        // The third key byte of the list differs from the other two, which is how the mismatching
        // interface stands in the list.
        const std::vector<uint8_t> v = b.net.lastVerifyList();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size())),
                 QByteArray("DVM2V\x01\x01\x01\x02\x81\x03\0\0\0\0\0", 16));
    }

    // The selected device's second interface answers late, while the user types: the device's
    // fields are filled again, but what was typed stays.
    void typedFieldsStayWhenALateReplyComes()
    {
        ScriptedPrompts prompts;
        Bench b;
        const duvo::iptool::Mac base = {0x00, 0x03, 0xF4, 0x00, 0x00, 0x78};
        b.net.add(module(11, 0x01, base));
        SimModule late = module(12, 0x02, base, Ethernet2);
        // Answers 3000 ms late, so the typing below ends before the second interface joins the
        // device.
        late.fault = ModuleFault::Late;
        late.delayMs = 3000;
        b.net.add(late);
        QVERIFY(b.run([&](CIPToolDlg &d) {
            QTreeWidgetItem *device = d.tree()->topLevelItem(0);
            auto *ip = d.findChild<QLineEdit *>(QStringLiteral("editIp"));
            auto *mask = d.findChild<QLineEdit *>(QStringLiteral("editMask"));
            typeAsUser(ip, QStringLiteral("10.1.2.3"));
            // Guards against a slow machine: if the reply came before the typing was done, the
            // test would not be checking what it means to check.
            QVERIFY2(device->childCount() == 0, "the late interface answered before the typing ended");
            QVERIFY(waitFor([&] { return device->childCount() == 2; }));
            // The IP the user typed survives the refill triggered by the late reply, while the
            // untouched mask is filled again from the reply.
            QCOMPARE(ip->text(), QStringLiteral("10.1.2.3"));
            QCOMPARE(mask->text(), QStringLiteral("255.255.255.0"));  // untouched: filled again
        }));
    }

    void setWritesTheTypedSettings()
    {
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01));
        QVERIFY(b.start());
        QVERIFY(waitFor([&] { return b.tree()->currentItem() != nullptr; }));
        // Each address goes into its own field of the record. The QCOMPAREs below read them at
        // bytes 4, 8, 12 and 114.
        typeInto(b.dialog.get(), QStringLiteral("editIp"), QStringLiteral("10.1.2.3"));
        typeInto(b.dialog.get(), QStringLiteral("editMask"), QStringLiteral("255.255.0.0"));
        typeInto(b.dialog.get(), QStringLiteral("editGateway"), QStringLiteral("10.1.0.1"));
        typeInto(b.dialog.get(), QStringLiteral("editDns"), QStringLiteral("10.1.0.0"));
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonSet")));
        // configsAccepted counts writes the module took, not just requests it received.
        QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
        const SimModule m = b.net.module(0);
        QCOMPARE(staticIpOf(m), std::string("10.1.2.3"));
        QCOMPARE(FormatIpv4({m.record[8], m.record[9], m.record[10], m.record[11]}), std::string("255.255.0.0"));
        QCOMPARE(FormatIpv4({m.record[12], m.record[13], m.record[14], m.record[15]}), std::string("10.1.0.1"));
        QCOMPARE(FormatIpv4({m.record[114], m.record[115], m.record[116], m.record[117]}), std::string("10.1.0.0"));
        // The advanced settings went back as they came.
        QCOMPARE(int(m.record[24]), 3);
        QCOMPARE(int(m.record[25]), 1);
        QCOMPARE(tftpOf(m), std::string("duvo.bin"));
        QCOMPARE(int(m.record[20]) << 24 | int(m.record[21]) << 16 | int(m.record[22]) << 8 | int(m.record[23]), 115200);
        // A new search shows the module's new settings.
        QVERIFY(waitFor([&] { return b.net.requestsSeen() == 2 && b.tree()->topLevelItemCount() == 1; }));
        QVERIFY(waitFor([&] { return fieldText(b.dialog.get(), QStringLiteral("editIp")) == QStringLiteral("10.1.2.3"); }));
        // A request without login is 153 bytes. With login it is 197: 44 more, that is 4 bytes of
        // "1414" at 153, then the 20-byte password at 157 and the 20-byte user name at 177.
        QCOMPARE(b.net.configRequests().front().size(), size_t(153));
    }

    void useDhcpClearsTheAddresses()
    {
        ScriptedPrompts prompts;
        Bench b;
        SimModule m = module(11, 0x01);
        // The record names the same address the module answers from, so only the DHCP text in the
        // row changes after the write.
        m.recordAddress = Net + "11";
        b.net.add(m);
        QVERIFY(b.start());
        QVERIFY(waitFor([&] { return b.tree()->currentItem() != nullptr; }));
        prompts.answer(Cancel, QStringLiteral("This will clear all Network fields and set the device for DHCP.  Do you want to continue?"),
                       QStringLiteral("DHCP Setup"));
        // Cancel on the DHCP question leaves the fields as they were, and nothing is sent.
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonUseDhcp")));
        QCOMPARE(fieldText(b.dialog.get(), QStringLiteral("editIp")), QStringLiteral("127.0.82.11"));
        // Matches on part of the question's text; the full text is checked above.
        prompts.answer(Ok, QStringLiteral("set the device for DHCP"), QStringLiteral("DHCP Setup"));
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonUseDhcp")));
        // After OK, one more box follows, an information box, which ScriptedPrompts answers by
        // default.
        QCOMPARE(prompts.asked().last().icon, PromptIcon::Information);
        QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
        QCOMPARE(b.net.configRequests().size(), size_t(1));
        QCOMPARE(staticIpOf(b.net.module(0)), std::string("0.0.0.0"));
        QVERIFY(waitFor([&] {
            return b.tree()->topLevelItemCount() == 1
                && b.tree()->topLevelItem(0)->text(0).contains(QStringLiteral("DHCP at 127.0.82.11  Type:"));
        }));
    }

    void bootDelayZeroAsksFirst()
    {
        ScriptedPrompts prompts;
        Bench b;
        SimModule m = module(11, 0x01);
        // A boot delay of 0 read from the module is sent back unchanged by Set, which is why the
        // tool asks first.
        m.bootDelay = 0;
        b.net.add(m);
        QVERIFY(b.start());
        QVERIFY(waitFor([&] { return b.tree()->currentItem() != nullptr; }));
        // Answering No sends nothing, yet the tool still searches again. Contrast this with the
        // wireless checks, which start no new search.
        prompts.answer(No, QStringLiteral(" It is recommend that the Boot Delay value not be set to zero\nIt can create"));
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonSet")));
        // Nothing sent, but a new search all the same.
        QVERIFY(waitFor([&] { return b.net.requestsSeen() == 2; }));
        QVERIFY(waitFor([&] { return b.tree()->currentItem() != nullptr; }));
        QVERIFY(b.net.configRequests().empty());
        // The second question's text differs from the first, so this prompt only matches the
        // second step.
        prompts.answer(Yes, QStringLiteral("Continue anyway?"));
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonSet")));
        QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
        // Byte 24 of the record holds the boot delay: 0 now, 3 in a module built with the
        // defaults.
        QCOMPARE(int(b.net.module(0).record[24]), 0);
    }

    void passwordProtectedModule_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("accepted");
        // requests counts configuration requests the module received; accepted counts those it
        // took. A wrong password still sends one request, which the module refuses, and Cancel
        // sends none.
        QTest::newRow("right login") << "admin" << "s3cret" << true << 1 << 1;
        QTest::newRow("wrong password") << "admin" << "guess" << true << 1 << 0;
        QTest::newRow("cancel") << "admin" << "s3cret" << false << 0 << 0;
    }

    void passwordProtectedModule()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(int, requests);
        QFETCH(int, accepted);
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(lockedModule(11, 0x01, "admin", "s3cret"));
        QVERIFY(b.start());
        QVERIFY(waitFor([&] { return b.tree()->currentItem() != nullptr; }));
        typeInto(b.dialog.get(), QStringLiteral("editIp"), QStringLiteral("10.9.9.9"));
        // Must be armed before the click, because the click blocks until the password box closes.
        answerLogin(user, password, ok);
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonSet")));
        // A second search request marks the end of the Set handling, whichever way the login went.
        QVERIFY(waitFor([&] { return b.net.requestsSeen() == 2; }));
        // A short wait so that a request sent after the search would still be counted below.
        QTest::qWait(100);
        QCOMPARE(int(b.net.configRequests().size()), requests);
        QCOMPARE(b.net.configsAccepted(), accepted);
        // A refused or cancelled write leaves the module at its own address .11.
        QCOMPARE(staticIpOf(b.net.module(0)), std::string(accepted ? "10.9.9.9" : "127.0.82.11"));
        if (requests) {
            const std::vector<uint8_t> w = b.net.configRequests().front();
            // The 197-byte form of the request, with login, as worked out in
            // setWritesTheTypedSettings.
            QCOMPARE(w.size(), size_t(197));
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(w.data()) + 153, 4), QByteArray("1414"));
        }
    }

    void wirelessSettings_data()
    {
        QTest::addColumn<QString>("wep");
        QTest::addColumn<QString>("message");
        // A WEP key must be 10 or 26 characters and hexadecimal. "12345" fails the length check
        // and "012345678g" the hex check. An empty key is sent as it is.
        QTest::newRow("too short") << "12345"
                                   << "The length of the WEP key must be 26 chars (128bit) or 10 chars (64bit)\nSettings were not sent";
        QTest::newRow("not hexadecimal") << "012345678g"
                                         << "The WEP key must only contain numbers 0 to 9 and letters a to f\nSettings were not sent";
        QTest::newRow("64 bit") << "0123456789" << "";
        QTest::newRow("empty") << "" << "";
    }

    void wirelessSettings()
    {
        QFETCH(QString, wep);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        Bench b;
        SimModule m = module(11, 0x01, {}, WiFi);
        // The module's wireless settings live in its TFTP text, from which the dialog fills SSID
        // and WEP.
        m.tftpFile = "SSID:labnet,WEP:";
        b.net.add(m);
        QVERIFY(b.start());
        QVERIFY(waitFor([&] { return b.tree()->currentItem() != nullptr; }));
        auto *ssid = b.dialog->findChild<QLineEdit *>(QStringLiteral("editSsid"));
        // The SSID field shows only for a WiFi module; the hidden-fields test shows that it hides
        // for a device.
        QVERIFY(ssid->isVisible());
        QCOMPARE(ssid->text(), QStringLiteral("labnet"));
        typeInto(b.dialog.get(), QStringLiteral("editSsid"), QStringLiteral("lab2"));
        typeInto(b.dialog.get(), QStringLiteral("editWep"), wep);
        if (!message.isEmpty())
            prompts.answer(Ok, message);
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonSet")));
        if (!message.isEmpty()) {
            QTest::qWait(200);
            QVERIFY(b.net.configRequests().empty());
            // A rejected WEP key stops Set before the new search that a sent or declined write
            // would start.
            QCOMPARE(b.net.requestsSeen(), 1);  // no new search either
            QCOMPARE(b.tree()->topLevelItemCount(), 1);
            return;
        }
        QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
        // The text goes back as "SSID:" plus the SSID and ",WEP:" plus the key, the key empty in
        // the "empty" row.
        QCOMPARE(tftpOf(b.net.module(0)), "SSID:lab2,WEP:" + wep.toStdString());
    }

    void hiddenWirelessFieldsDoNotOverwriteAnotherModule()
    {
        // A WiFi module on its own, and a device whose first interface is WiFi too: selecting
        // the device (its SSID fields stay hidden) and writing keeps its own wireless text.
        ScriptedPrompts prompts;
        Bench b;
        SimModule alone = module(11, 0x01, {}, WiFi);
        alone.tftpFile = "SSID:alpha,WEP:";
        b.net.add(alone);
        const duvo::iptool::Mac base = {0x00, 0x03, 0xF4, 0x00, 0x09, 0x09};
        SimModule first = module(12, 0x02, base, WiFi);
        first.tftpFile = "SSID:beta,WEP:";
        b.net.add(first);
        b.net.add(module(13, 0x03, base));
        QVERIFY(b.start());
        QVERIFY(waitFor([&] {
            // Waits for both the lone module and the device with both its interfaces, so the
            // selection change below picks the finished device row.
            return b.tree()->topLevelItemCount() == 2 && b.tree()->topLevelItem(1)->childCount() == 2;
        }));
        // The lone WiFi module is the first selection, so the hidden SSID field last held its
        // text, "alpha".
        QCOMPARE(fieldText(b.dialog.get(), QStringLiteral("editSsid")), QStringLiteral("alpha"));
        // A device row is selected, not an interface row, so the wireless fields must be hidden.
        b.tree()->setCurrentItem(b.tree()->topLevelItem(1));
        QVERIFY(!b.dialog->findChild<QLineEdit *>(QStringLiteral("editSsid"))->isVisible());
        typeInto(b.dialog.get(), QStringLiteral("editIp"), QStringLiteral("10.4.4.4"));
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonSet")));
        QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
        QCOMPARE(staticIpOf(b.net.module(1)), std::string("10.4.4.4"));
        // The device's WiFi interface keeps "beta" rather than receiving "alpha", which was left
        // in the hidden field.
        QCOMPARE(tftpOf(b.net.module(1)), std::string("SSID:beta,WEP:"));
        QCOMPARE(tftpOf(b.net.module(0)), std::string("SSID:alpha,WEP:"));
    }

    void setWithoutSelectionSendsNothing()
    {
        ScriptedPrompts prompts;
        Bench b;
        QVERIFY(b.start());
        // No modules are added, so nothing is selected and Set must only show this box.
        prompts.answer(Ok, QStringLiteral("You must first select a module in the\nSelect a Unit in the tree."));
        QVERIFY(clickButton(b.dialog.get(), QStringLiteral("buttonSet")));
        // Nothing left pending means the box was shown with exactly this text.
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(b.searchDone());
        QVERIFY(b.net.configRequests().empty());
        QCOMPARE(b.net.requestsSeen(), 1);
    }

    void badAddressIsNamedAndNotSent_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem");  // what the box says after the field's name; empty: sent
        const QString range = QStringLiteral("%1 is not a valid entry. Please specify a value between 0 and 255.");
        const QString malformed = QStringLiteral(
            "this is not a valid address. Please enter four values between 0 and 255, separated by dots.");
        // The range message names the first part above 255 (999 here, not 300), although the
        // address also has a fifth part.
        QTest::newRow("IP with parts above 255 and a fifth part") << "editIp" << "999.300.1.1.5" << range.arg(999);
        QTest::newRow("mask with a part above 255") << "editMask" << "256.255.255.0" << range.arg(256);
        QTest::newRow("gateway with an empty part") << "editGateway" << "1..2" << malformed;
        QTest::newRow("DNS with its last part empty") << "editDns" << "10.1.0." << malformed;
        QTest::newRow("gateway with its first part empty") << "editGateway" << ".1.2.3" << malformed;
        // An emptied mask counts as malformed. An emptied IP instead leads to the DHCP question in
        // emptiedIpAsksTheDhcpQuestion.
        QTest::newRow("mask emptied") << "editMask" << "" << malformed;
        QTest::newRow("IP with letters") << "editIp" << "10.1.2.x" << malformed;
        QTest::newRow("DNS with five parts") << "editDns" << "10.1.2.3.4" << malformed;
        QTest::newRow("good address") << "editIp" << "192.168.200.251" << "";
    }

    void badAddressIsNamedAndNotSent()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        const AddressFieldInfo info = addressFieldInfo(field);
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            auto *edit = d.findChild<QLineEdit *>(field);
            typeAsUser(edit, typed);
            // Every keystroke stays as typed.
            QCOMPARE(edit->text(), typed);
            if (problem.isEmpty()) {
                // Captures the dialog holding a good address before it is sent.
                saveShot(d, QStringLiteral("CIPToolDlg"));
                QVERIFY(clickButton(&d, QStringLiteral("buttonSet")));
                QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
                QCOMPARE(b.net.configRequests().size(), size_t(1));
                QCOMPARE(sentAddress(b.net.configRequests().front(), info.offset), typed.toStdString());
                QCOMPARE(staticIpOf(b.net.module(0)), typed.toStdString());
                return;
            }
            // The box text is the field's name, ": " and the problem. The test then checks that it
            // ends with the not-sent line.
            prompts.answer(Ok, info.name + QStringLiteral(": ") + problem);
            QVERIFY(clickButton(&d, QStringLiteral("buttonSet")));
            QCOMPARE(prompts.pending(), 0);
            QVERIFY(prompts.texts().last().endsWith(QStringLiteral("\nSettings were not sent")));
            // One box only: the first bad field found stops the check.
            QCOMPARE(prompts.asked().size(), 1);
            // The field keeps what was typed and has the focus.
            QCOMPARE(edit->text(), typed);
            // Focus returns to the bad field so the user can correct it at once.
            QCOMPARE(QApplication::focusWidget(), edit);
            // Nothing went out: the first request the module gets is the one after the mend.
            typeAsUser(edit, info.mended);
            QVERIFY(clickButton(&d, QStringLiteral("buttonSet")));
            QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
            QCOMPARE(b.net.configRequests().size(), size_t(1));
            // Only one request was ever sent, carrying the mended address at the field's offset.
            QCOMPARE(sentAddress(b.net.configRequests().front(), info.offset), info.mended.toStdString());
        }));
    }

    // The user's way through the form: each field clicked, Ctrl+A, the address typed, Tab to
    // the next; then Set-->. Each address goes out as typed.
    void addressesTypedAndTabbedThroughGoOutAsTyped()
    {
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            // Each field paired with its address. The loop types them in tab order, and the check
            // below finds each address at its field's offset.
            const std::pair<const char *, const char *> typed[] = {{"editIp", "192.168.200.251"},
                                                                   {"editMask", "255.255.248.0"},
                                                                   {"editGateway", "192.168.199.1"},
                                                                   {"editDns", "8.8.4.4"}};
            for (const auto &[field, address] : typed) {
                auto *edit = d.findChild<QLineEdit *>(QLatin1String(field));
                typeAsUser(edit, QLatin1String(address));
                QTest::keyClick(edit, Qt::Key_Tab);
                // Tab must leave each field; a field holding the focus would mean it refused the
                // address.
                QVERIFY(!edit->hasFocus());
            }
            QVERIFY(clickButton(&d, QStringLiteral("buttonSet")));
            QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
            // No box appears at any Tab or at Set for well-formed addresses.
            QVERIFY(prompts.asked().isEmpty());
            const std::vector<uint8_t> w = b.net.configRequests().front();
            for (const auto &[field, address] : typed) {
                QCOMPARE(sentAddress(w, addressFieldInfo(QLatin1String(field)).offset), std::string(address));
                QCOMPARE(fieldText(&d, QLatin1String(field)), QLatin1String(address));
            }
        }));
    }

    void leavingAFieldWithAPartAbove255KeepsTheFocus()
    {
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            auto *ip = d.findChild<QLineEdit *>(QStringLiteral("editIp"));
            auto *mask = d.findChild<QLineEdit *>(QStringLiteral("editMask"));
            // An address still being typed is no fault: leaving it shows nothing.
            typeAsUser(mask, QStringLiteral("255.255."));
            QTest::keyClick(mask, Qt::Key_Tab);
            QTest::qWait(50);
            QVERIFY(prompts.asked().isEmpty());
            typeAsUser(ip, QStringLiteral("10.0.0.256"));
            QCOMPARE(ip->text(), QStringLiteral("10.0.0.256"));
            // A part above 255 is reported as soon as the field is left.
            prompts.answer(Ok, QStringLiteral("IP: 256 is not a valid entry. Please specify a value between 0 and 255."));
            QTest::keyClick(ip, Qt::Key_Tab);
            QVERIFY(waitFor([&] { return prompts.pending() == 0; }));
            // After the box is answered, focus comes back to the field, which keeps its text.
            QVERIFY(waitFor([&] { return QApplication::focusWidget() == ip; }));
            QCOMPARE(ip->text(), QStringLiteral("10.0.0.256"));
            QCOMPARE(prompts.asked().size(), 1);
            QVERIFY(b.net.configRequests().empty());
        }));
    }

    // Pressing Exit (or Search Again) with a part above 255 in the field just left shows no box
    // between the press and the release: the button is clicked and the tool closes. (A box at
    // the press would take the release, and Exit could never be clicked.)
    void pressingExitAfterAPartAbove255Closes()
    {
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            auto *ip = d.findChild<QLineEdit *>(QStringLiteral("editIp"));
            typeAsUser(ip, QStringLiteral("10.0.0.256"));
            auto *exit = d.findChild<QPushButton *>(QStringLiteral("buttonExit"));
            QVERIFY(exit);
            // The press alone moves focus off the IP field, which is what would check the 256.
            QTest::mousePress(exit, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), exit);
            // While the button is held down, no box may appear.
            QTest::qWait(50);  // the user holds the button a moment
            QVERIFY(prompts.asked().isEmpty());
            QTest::mouseRelease(exit, Qt::LeftButton);
            // The release completes the click, and Exit closes the dialog with nothing sent.
            QVERIFY(waitFor([&] { return !d.isVisible(); }));
        }));
        // Still no box after the dialog is gone, so leaving the field never reported the 256.
        QVERIFY(prompts.asked().isEmpty());
        QVERIFY(b.net.configRequests().empty());
    }

    void emptiedIpAsksTheDhcpQuestion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::newRow("emptied, Cancel") << "" << int(Cancel);
        QTest::newRow("emptied, OK") << "" << int(Ok);
        QTest::newRow("0.0.0.0 typed, Cancel") << "0.0.0.0" << int(Cancel);
    }

    void emptiedIpAsksTheDhcpQuestion()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            auto *ip = d.findChild<QLineEdit *>(QStringLiteral("editIp"));
            typeAsUser(ip, typed);
            prompts.answer(answer,
                           QStringLiteral("This will clear all Network fields and set the device for DHCP.  Do you want to continue?"),
                           QStringLiteral("DHCP Setup"));
            QVERIFY(clickButton(&d, QStringLiteral("buttonSet")));
            QCOMPARE(prompts.pending(), 0);
            // Cancel is the question's default button, so pressing Enter in the box does not clear
            // the fields.
            QCOMPARE(prompts.asked().last().defaultButton, int(Cancel));
            if (answer == Ok) {
                QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
                const std::vector<uint8_t> w = b.net.configRequests().front();
                for (size_t offset : {UnitConfigRecord::OffStaticIp, UnitConfigRecord::OffMask,
                                      UnitConfigRecord::OffGateway, UnitConfigRecord::OffDns})
                    QCOMPARE(sentAddress(w, offset), std::string("0.0.0.0"));
                return;
            }
            QCOMPARE(ip->text(), typed);
            // Cancel leaves the mask that the module reported; the fields are not cleared.
            QCOMPARE(fieldText(&d, QStringLiteral("editMask")), QStringLiteral("255.255.255.0"));
            // Nothing went out: the first request the module gets is the one after the mend.
            typeAsUser(ip, QStringLiteral("10.20.30.40"));
            QVERIFY(clickButton(&d, QStringLiteral("buttonSet")));
            QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
            QCOMPARE(b.net.configRequests().size(), size_t(1));
            QCOMPARE(staticIpOf(b.net.module(0)), std::string("10.20.30.40"));
        }));
    }

    void credentialsAreCutAfterAWholeCharacter_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("userSent");
        QTest::addColumn<QString>("passwordSent");
        // Each field holds at most 19 bytes of UTF-8 before its zero byte, and cuts fall only
        // between whole characters. "x€€€€€€" is 1 + 6×3 = 19 bytes and fits. Seven euro signs
        // make 21, so six (18 bytes) go out. Five 4-byte emoji make 20, so four (16 bytes) go out.
        // Twenty-five n become 19.
        QTest::newRow("euro signs") << "x€€€€€€" << "€€€€€€€" << "x€€€€€€" << "€€€€€€";
        QTest::newRow("accents typed after their letters")
            << QStringLiteral(u"Jose\u0301 Garci\u0301a Lo\u0301pez") << "s3cret"
            << QStringLiteral(u"Jose\u0301 Garci\u0301a L") << "s3cret";
        QTest::newRow("emoji") << "admin" << "😀😀😀😀😀" << "admin" << "😀😀😀😀";
        QTest::newRow("plain ASCII") << QString(25, QLatin1Char('n')) << "abc" << QString(19, QLatin1Char('n')) << "abc";
        // Last, so the picture of the box shows it.
        QTest::newRow("eleven letters with umlauts") << "ÄÖÜäöüßÄÖÜä" << "Kennwort-für-Größe!" << "ÄÖÜäöüßÄÖ"
                                                     << "Kennwort-für-Grö";
    }

    void credentialsAreCutAfterAWholeCharacter()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, userSent);
        QFETCH(QString, passwordSent);
        ScriptedPrompts prompts;
        Bench b;
        // The module's login is the expected cut text, so it accepts only if the tool cuts exactly
        // there.
        b.net.add(lockedModule(11, 0x01, userSent.toStdString(), passwordSent.toStdString()));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            typeAsUser(d.findChild<QLineEdit *>(QStringLiteral("editIp")), QStringLiteral("10.9.9.9"));
            // Armed before the click, because Set blocks inside the password box until it closes.
            auto login = onNextModal<CPasswordDlg>([&](CPasswordDlg *box) {
                typeAsUser(box->findChild<QLineEdit *>(QStringLiteral("editUserName")), user);
                auto *passwordEdit = box->findChild<QLineEdit *>(QStringLiteral("editPassword"));
                typeAsUser(passwordEdit, password);
                saveShot(*box, QStringLiteral("CPasswordDlg"));
                QTest::keyClick(passwordEdit, Qt::Key_Return);  // OK is the box's default button
            });
            QVERIFY(clickButton(&d, QStringLiteral("buttonSet")));
            // acted confirms the box appeared and the typing ran, so the bytes below come from
            // typed credentials.
            QVERIFY(login->acted());
            QVERIFY(waitFor([&] { return b.net.configRequests().size() == 1; }));
            const std::vector<uint8_t> w = b.net.configRequests().front();
            QCOMPARE(w.size(), size_t(197));
            bool zeroFilled = false;
            // The password lies at byte 157 and the user name at 177, each a 20-byte field ending
            // in zeros.
            const QByteArray passwordField = credentialText(w, 157, &zeroFilled);
            QVERIFY(zeroFilled);
            QVERIFY(validUtf8(passwordField));
            QCOMPARE(passwordField, passwordSent.toUtf8());
            const QByteArray userField = credentialText(w, 177, &zeroFilled);
            QVERIFY(zeroFilled);
            QVERIFY(validUtf8(userField));
            QCOMPARE(userField, userSent.toUtf8());
            // The module knows its credentials by these bytes and takes the settings.
            QVERIFY(waitFor([&] { return b.net.configsAccepted() == 1; }));
        }));
    }

    void enterClosesTheToolWithoutWriting_data()
    {
        QTest::addColumn<QString>("focus");
        // Return closes the tool from any of these focus positions, even with an edited IP.
        QTest::newRow("in the IP field just typed") << "editIp";
        QTest::newRow("on Set-->") << "buttonSet";
        QTest::newRow("on Use DHCP") << "buttonUseDhcp";
        QTest::newRow("in the device tree") << "treeDevices";
    }

    void enterClosesTheToolWithoutWriting()
    {
        QFETCH(QString, focus);
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            typeAsUser(d.findChild<QLineEdit *>(QStringLiteral("editIp")), QStringLiteral("10.20.30.40"));
            auto *target = d.findChild<QWidget *>(focus);
            QVERIFY(target);
            target->setFocus();
            QCOMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(target, Qt::Key_Return);
            QVERIFY(waitFor([&] { return !d.isVisible(); }));
        }));
        // Gives a request that might be sent after closing time to arrive before the check.
        QTest::qWait(200);
        QVERIFY(b.net.configRequests().empty());
        QVERIFY(prompts.asked().isEmpty());
    }

    // The tool has its icon: its window carries it, and the About box (the window menu's
    // "About Duvo IP Tool...") shows it beside its text.
    void iconInTheWindowAndTheAboutBox()
    {
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            QVERIFY(!d.windowIcon().isNull());
            QVERIFY(!d.windowHandle()->icon().isNull());
            // Taken at 32×32 so it can be compared pixel for pixel with the About box's label.
            const QImage icon = d.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
            // A fully opaque centre pixel shows the icon is drawn, not a transparent pixmap.
            QVERIFY(qAlpha(icon.pixel(16, 16)) == 255);  // drawn, not an empty picture
            auto about = onNextModal<CAboutDlg>([&](CAboutDlg *box) {
                auto *label = box->findChild<QLabel *>(QStringLiteral("labelIcon"));
                QVERIFY(label);
                QVERIFY(label->isVisible());
                // The label's pixmap must equal the window icon at 32×32, in size and in every
                // pixel.
                QCOMPARE(label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), icon);
                QVERIFY(!box->windowIcon().isNull());
                saveShot(*box, QStringLiteral("CAboutDlg"));
                box->accept();
            });
            // The About box opens from the window menu's action, not from a button.
            QVERIFY(triggerAction(&d, QStringLiteral("actionAbout")));
            QVERIFY(about->acted());
        }));
    }

    // Screen readers name each field by its own label: the wireless fields are "SSID" and
    // "WEP:", not the title of the group they stand in.
    void wirelessFieldsHaveTheirOwnNames()
    {
        ScriptedPrompts prompts;
        Bench b;
        b.net.add(module(11, 0x01, {}, WiFi));
        QVERIFY(b.run([&](CIPToolDlg &d) {
            const std::pair<const char *, const char *> names[] = {
                {"editSsid", "SSID"}, {"editWep", "WEP:"}, {"editIp", "IP"}, {"editMask", "Network Mask"}};
            for (const auto &[field, name] : names) {
                auto *edit = d.findChild<QLineEdit *>(QLatin1String(field));
                QVERIFY2(edit && edit->isVisible(), field);
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(edit);
                QVERIFY(face);
                // The accessible name comes from the field's own label, not from the group box it
                // sits in.
                QCOMPARE(face->text(QAccessible::Name), QLatin1String(name));
            }
            saveShot(d, QStringLiteral("CIPToolDlg-wireless"));
        }));
    }

    // A reply whose texts hold control characters, a line separator or a turn of the writing
    // direction draws one row of one line, those characters written as escapes; that longer
    // row is shown whole (the tree scrolls sideways), among the rows of the other modules.
    void controlCharactersOfAReplyAreShownEscaped()
    {
        ScriptedPrompts prompts;
        Bench b;
        SimModule junk = module(11, 0x01);
        // Control characters, a line separator and a writing-direction override placed in the
        // module's application and type texts.
        junk.application = "Duvo\r\nNet\x01\xE2\x80\xA8";
        junk.type = "DUVO\n96\x7F\xE2\x80\xAE";
        b.net.add(junk);
        b.net.add(module(12, 0x02));
        const duvo::iptool::Mac base = {0x00, 0x03, 0xF4, 0x00, 0x00, 0x77};
        b.net.add(module(13, 0x03, base));
        b.net.add(module(14, 0x04, base, WiFi));
        b.net.add(module(15, 0x05, {}, WiFi));
        QVERIFY(b.start());
        // Four top-level rows (three lone modules and one device), and the device has both its
        // interfaces, before any row is looked at.
        QVERIFY(waitFor([&] {
            if (b.tree()->topLevelItemCount() != 4)
                return false;
            for (int i = 0; i < 4; ++i)
                if (b.tree()->topLevelItem(i)->childCount() == 2)
                    return true;
            return false;
        }));
        // Expanded, so the child rows get rectangles for the width check below.
        b.tree()->expandAll();
        QTreeWidgetItem *junkRow = nullptr, *plainRow = nullptr;
        for (int i = 0; i < 4; ++i) {
            QTreeWidgetItem *row = b.tree()->topLevelItem(i);
            if (row->text(0).contains(QStringLiteral("-01-01]")))
                junkRow = row;
            else if (row->text(0).contains(QStringLiteral("-01-02]")))
                plainRow = row;
        }
        QVERIFY(junkRow && plainRow);
        QCOMPARE(junkRow->text(0), QStringLiteral("Duvo\\x0D\\x0ANet\\x01\\u2028 [00-03-F4-00-01-01] at 127.0.82.11  "
                                                  "Type: DUVO\\x0A96\\x7F\\u202E"));
        // Same height as a plain row: the escaped row still takes one line.
        QCOMPARE(b.tree()->visualItemRect(junkRow).height(), b.tree()->visualItemRect(plainRow).height());
        // Every row has room for its 16-pixel state picture and its whole text.
        const QFontMetrics fm(b.tree()->font());
        for (QTreeWidgetItemIterator it(b.tree()); *it; ++it) {
            const QString text = (*it)->text(0);
            // The 16 is the width of the state picture. Each row must be at least that plus its
            // text's width in the tree's font.
            QVERIFY2(b.tree()->visualItemRect(*it).width() >= 16 + fm.horizontalAdvance(text),
                     qPrintable(text));
        }
        saveShot(*b.dialog, QStringLiteral("CIPToolDlg-junk"));
    }

    void secondToolCannotBindThePort()
    {
        ScriptedPrompts prompts;
        Bench b;
        QVERIFY(b.start());
        // Same hub and bind address as the running dialog, so its bind must fail.
        CIPToolDlg second(nullptr, Net + "2", Net + "1");
        // The box names the program expected to hold the port.
        prompts.answer(Ok, QStringLiteral("Error unable to bind to socket is IPDuvo already open?"));
        QVERIFY(!second.initialise());
        QCOMPARE(prompts.pending(), 0);
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates here before any test runs.
QTEST_MAIN(TestIpToolDialog)
#include "tst_iptooldialog.moc"
