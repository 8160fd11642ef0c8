// The network protocol browser and its search against simulated instruments (127.0.123.0/24):
// the tree of a "DUVO 24", an "SV cycler" and a "DUVO 96", the requests each instrument got,
// the file records, View on file nodes only, a fetch error, a failing folder listing, no
// devices, Copy Files' target address, the search (WildcardMatch, counts, no requests), and
// closing the window during a build. The browser runs modally as the program runs it (the
// main window's "Navigate Protocols" opens it with exec()); the tests act on it from inside
// its loop.

#include "common/forms/InputBlock.h"
#include "duvosim/SimInstrument.h"
#include "link/CommandDocs.h"
#include "link/Workstation.h"
#include "protocols/BrowseItems.h"
#include "protocols/forms/BrowseWindows.h"
#include "protocols/forms/TDuvoFileMgrForm.h"
#include "protocols/forms/TSearchForm.h"
#include "mainwindow/forms/AreaWindows.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace duvo;
using namespace duvo::test;

namespace {

// Address prefix for the simulated lab in this file; each instrument's address is built on it.
const char *const Base = "127.0.123";

// Replaces the workstation's device list with one entry per simulated instrument, in lab order, up
// to count entries. The default of 99 is more than any lab here holds, so every instrument is
// listed. With count 2 and three instruments, only addresses 0 and 1 are listed. Device ids are
// "ID" followed by the position, which is the "ID: ID0" text on the tree's roots.
void fillDevices(Workstation &ws, SimulatedLab &lab, int count = 99)
{
    // Cleared first so that entries from an earlier fill don't stay in the list.
    ws.FDeviceList.Clear();
    for (int k = 0; k < lab.count() && k < count; ++k) {
        auto d = std::make_unique<DVDEVICEINFO_T>();
        d->ipAddress = lab.address(k);
        d->deviceId = "ID" + std::to_string(k);
        // The type the browser sees is the one setType gave the simulated instrument.
        d->typeText = lab.instrument(k).type();
        ws.FDeviceList.Add(std::move(d));
    }
}

// 0: "DUVO 24" with SYSTEM {VALIDAT}, DATA! {PCR1, PCR2}, RECENT {}; 1: "SV cycler";
// 2: "DUVO 96" with ASSAY {PCR10, APCR, 123}.
struct BrowseLab {
    // Instruments 0 and 2 lose their default folders before being filled, so the tree holds only
    // the folders named above. Instrument 1 is only retyped.
    BrowseLab() : sim(Base, 3)
    {
        auto &a = sim.instrument(0);
        a.setType("DUVO 24");
        a.removeAllFolders();
        a.makeFolder("SYSTEM");
        a.putProtocol("SYSTEM", "VALIDAT", "<P>v</P>");
        // The second argument gives DATA a password. The browser then draws DATA with picture 16
        // and gives DATA's file records secure 1.
        a.makeFolder("DATA", "AB12");
        a.putProtocol("DATA", "PCR1", "<P>1</P>");
        a.putProtocol("DATA", "PCR2", "<P>2</P>");
        a.makeFolder("RECENT");
        sim.instrument(1).setType("SV cycler");
        auto &c = sim.instrument(2);
        c.setType("DUVO 96");
        c.removeAllFolders();
        c.makeFolder("ASSAY");
        // These names test the patterns. "PCR10" matches "PCR*" but not "PCR?". "APCR" does not
        // start with PCR. "123" matches "12?".
        for (const char *name : {"PCR10", "APCR", "123"})
            c.putProtocol("ASSAY", name, "<P>x</P>");
    }
    SimulatedLab sim;
};

// Returns the first-column text of every node in preorder: each top-level item, then its subtree
// depth first. The expected lists and the browser's node indexes use this same order.
// std::function is needed because a lambda can't call itself by name.
QStringList treeTexts(QTreeWidget *tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *n) {
        out << n->text(0);
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return out;
}

// Finds the node whose NodeIndexRole value equals preorder and stops walking at the first hit.
// Returns nullptr when no node matches. In the three-instrument tree the numbering goes root 0,
// SYSTEM 1, VALIDAT 2, DATA 3, so nodeAt(tree, 3) is the DATA folder.
QTreeWidgetItem *nodeAt(QTreeWidget *tree, int preorder)
{
    QTreeWidgetItem *found = nullptr;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *n) {
        if (n->data(0, TDuvoFileMgrForm::NodeIndexRole).toInt() == preorder)
            found = n;
        for (int i = 0; i < n->childCount() && !found; ++i)
            walk(n->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount() && !found; ++i)
        walk(tree->topLevelItem(i));
    return found;
}

// Expected text of a folder node: an image reference by picture index, an indent, then the name.
// The picture defaults to 1. Folders with a password (DATA, LONGFOLDERNAMEOVER12) are expected
// with 16.
QString folderNode(const char *name, int picture = 1)
{
    return QStringLiteral("<IMG src=\"idx:%1\" align=\"bottom\"><ind x=\"24\">%2").arg(picture).arg(QLatin1String(name));
}
// File nodes are expected with picture 17, whatever folder they sit in.
QString fileNode(const char *name)
{
    return QStringLiteral("<IMG src=\"idx:17\" align=\"bottom\"><ind x=\"24\">%1").arg(QLatin1String(name));
}

// Runs open, which shows the browser modally, and acts on the browser from inside its loop;
// a browser the action left open is closed. True when the action ran, the window went in time
// and no check failed.
bool inBrowser(const std::function<void()> &open, const std::function<void(TDuvoFileMgrForm &)> &action)
{
    // Acted on between the window's exchanges, never from inside one (the action waits on
    // what they bring).
    return inModalWhen<TDuvoFileMgrForm>(
        open, [](TDuvoFileMgrForm &f) { return !f.TCPClient1.busy() && !duvo::InputBlock::active(&f); }, action);
}

// Overload that shows an already constructed browser with exec() and acts on it inside that loop.
bool inBrowser(TDuvoFileMgrForm &form, const std::function<void(TDuvoFileMgrForm &)> &action)
{
    return inBrowser([&] { form.exec(); }, action);
}

// The browser builds its tree from its timer, shortly after it opened: true once that build
// has run to its end.
bool treeBuilt(TDuvoFileMgrForm &f)
{
    // Both conditions are needed. Before the timer fires, building() is still false, so checking
    // it alone would pass before the build has even started.
    return waitFor([&] { return !f.Timer1.isActive() && !f.building(); });
}

} // namespace

// Each slot builds its own lab, workstation and browser. Only the settings directory is shared
// across the whole run.
class TestBrowser : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

private slots:
    // Hands the temporary settings directory to the workstation test setup once, before any test
    // runs.
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    // Rows of pattern, name and expected result. "*" matches any run, including an empty one ("*"
    // on ""). "?" matches exactly one character ("A?" on "A" and "*?" on "" are false). The whole
    // name must match ("?CR" on "PCRA" is false). Case counts ("pcr1" on "PCR1" is false). A "*"
    // or backslash in the name or after a backslash is just a character ("*A" on "BA*" and "*\\*"
    // on "A*" are false).
    void wildcardMatch_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        const struct { const char *p, *n; bool m; } rows[] = {
            {"PCR*", "PCR", true},   {"PCR*", "PCR01", true}, {"PCR*", "APCR", false}, {"?CR", "PCR", true},
            {"?CR", "PCRA", false},  {"*", "ANY", true},      {"*", "", true},         {"", "", true},
            {"", "A", false},        {"A", "", false},        {"12?", "123", true},    {"*CR*1", "PCR01", true},
            {"*CR*1", "PCR10", false}, {"P*R*1", "PRR1", true}, {"**", "X", true},     {"pcr1", "PCR1", false},
            {"A?", "A", false},      {"*?", "", false},       {"*A", "BA*", false},    {"*\\*", "A*", false},
            {"a*b*c", "aXbYbc", true}, {"a*b*c", "aXbYbcd", false}, {"?*", "Z", true}, {"*", "*?", true},
        };
        // The row name is "pattern / name", so a failing row shows both.
        for (const auto &r : rows)
            QTest::newRow((std::string(r.p) + " / " + r.n).c_str()) << r.p << r.n << r.m;
    }

    // Feeds each row to WildcardMatch as std::string and compares the result with the expected
    // flag.
    void wildcardMatch()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(WildcardMatch(pattern.toStdString(), name.toStdString()), match);
    }

    // Through the main window's "Navigate Protocols", as the user opens it.
    void treeOfThreeInstruments()
    {
        TempProgramFolder folder;
        BrowseLab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        ScriptedPrompts prompts;
        // The main window is passed to fillDevices as a Workstation, so its own device list is
        // filled.
        DOzerAvirAded main;
        fillDevices(main, lab.sim);
        main.DuvoTimer.setInterval(60000);  // no status pass during the test
        // Started so the check at the end can show the timer still runs after the browser has
        // closed.
        main.DuvoTimer.start();
        QStringList opened;
        const ProtocolViewer editor = ProtocolViewing();
        ProtocolViewing() = [&](QWidget *, const ProtocolView &view) {
            QVERIFY(view.fromDevice && view.saveFileName.isEmpty());
            opened << view.xml << view.name << view.folder << view.ip;
        };
        const std::string a = lab.sim.address(0), b = lab.sim.address(1), c = lab.sim.address(2);
        const bool ran = inBrowser([&] { main.btnNavigateClick(); }, [&](TDuvoFileMgrForm &f) {
            // While the browser is open, the global DuvoFileMgrForm points at it. It is null again
            // once the window has closed.
            QCOMPARE(DuvoFileMgrForm, &f);
            f.TCPClient1.setTimeout(30000);
            // Before the build, View and Search are off. Search turns on only once the build has
            // found files; in noDevicesNoSearch it stays off.
            QVERIFY(!f.btnViewProtocol->isEnabled() && !f.btnSearchProtocol->isEnabled());
            QVERIFY(f.btnCopyDBDuvo->isEnabled());  // the copy manager is part of the program
            QVERIFY(treeBuilt(f));
            // Each instrument's root carries its own picture index, its address and its device id.
            // The "SV cycler" root gets no children.
            QCOMPARE(treeTexts(f.DuvoTree1),
                     QStringList({QString::fromStdString(
                                      "<IMG SRC=\"idx:14\" align=\"bottom\"> <B><FONT SIZE=\"10\">" + a +
                                      "</FONT></B><FONT SIZE=\"8\"><B>  ID</B>: ID0"),
                                  folderNode("SYSTEM"), fileNode("VALIDAT"), folderNode("DATA", 16), fileNode("PCR1"),
                                  fileNode("PCR2"), folderNode("RECENT"),
                                  QString::fromStdString("<IMG SRC=\"idx:13\" align=\"bottom\"> <B><FONT SIZE=\"10\">" +
                                                         b + "</FONT></B><FONT SIZE=\"8\"><B>  ID</B>: ID1"),
                                  QString::fromStdString("<IMG SRC=\"idx:15\" align=\"bottom\"> <B><FONT SIZE=\"10\">" +
                                                         c + "</FONT></B><FONT SIZE=\"8\"><B>  ID</B>: ID2"),
                                  folderNode("ASSAY"), fileNode("PCR10"), fileNode("APCR"), fileNode("123")}));
            // Instrument 0 gets one folder listing, then one file listing per folder in tree
            // order. The "SV cycler" is asked nothing. Instrument 2 gets its folder listing and
            // ASSAY's file listing.
            QCOMPARE(lab.sim.requestBytes(0), std::vector<std::string>({DirFolders_doc(), DirFiles_doc("SYSTEM"),
                                                                        DirFiles_doc("DATA"), DirFiles_doc("RECENT")}));
            QVERIFY(lab.sim.requestBytes(1).empty());
            QCOMPARE(lab.sim.requestBytes(2), std::vector<std::string>({DirFolders_doc(), DirFiles_doc("ASSAY")}));
            // There is one record per file node across all instruments, in tree order: VALIDAT,
            // PCR1, PCR2, PCR10, APCR, 123. Index 2 is therefore PCR2.
            QCOMPARE(f.FFileRecords.size(), size_t(6));
            const VLMGRFILES_T &pcr2 = f.FFileRecords[2];
            QCOMPARE(pcr2.ip, a);
            QCOMPARE(pcr2.folder, std::string("DATA"));
            QCOMPARE(pcr2.file, std::string("PCR2"));
            // PCR2's folder DATA has a password, so its record has secure 1. VALIDAT in SYSTEM has
            // 0.
            QCOMPARE(pcr2.secure, int16_t(1));
            // nodeIndex is the file's preorder number, the same one nodeAt looks up. PCR2 is 5,
            // after root 0, SYSTEM 1, VALIDAT 2, DATA 3 and PCR1 4. The last record, "123", is 12:
            // RECENT is 6, the next two roots are 7 and 8, ASSAY is 9, PCR10 is 10 and APCR is 11.
            QCOMPARE(pcr2.nodeIndex, 5);
            QCOMPARE(f.FFileRecords[0].secure, int16_t(0));
            QCOMPARE(f.FFileRecords[5].nodeIndex, 12);
            // The build leaves the first node, instrument 0's root, selected.
            QCOMPARE(f.FSelectedIndex, 0);
            QVERIFY(f.btnSearchProtocol->isEnabled());
            QVERIFY(f.txtInfo1->isHidden());
            QVERIFY(prompts.asked().isEmpty());

            // View only on file nodes.
            f.DuvoTree1->setCurrentItem(nodeAt(f.DuvoTree1, 3));
            // Changing the current item sets FSelectedIndex to that node's preorder number. Node 3
            // is the DATA folder, so View stays off.
            QCOMPARE(f.FSelectedIndex, 3);
            QVERIFY(!f.btnViewProtocol->isEnabled());
            f.DuvoTree1->setCurrentItem(nodeAt(f.DuvoTree1, 4));
            QVERIFY(f.btnViewProtocol->isEnabled());
            // Requests are cleared so the next check sees only what View sent.
            lab.sim.clearRequests();
            QVERIFY(clickButton(&f, QStringLiteral("btnViewProtocol")));
            // View sends one GetProtocol to the selected file's instrument, naming its folder and
            // file.
            QCOMPARE(lab.sim.requestBytes(0), std::vector<std::string>({GetProtocol_doc("DATA", "PCR1")}));
            QCOMPARE(opened, QStringList({"<P>1</P>", "PCR1", "DATA", QString::fromStdString(a)}));

            // An error reply of the fetch: its box, and no editor.
            opened.clear();
            // The instrument answers the next GetProtocol with an error reply carrying "No such
            // file". The box scripted next must show that text under the title "Error
            // GetProtocol".
            lab.sim.addFault(0, {duvosim::FaultKind::ErrorReply, "GetProtocol", 5, "No such file"});
            prompts.answer(Ok, QStringLiteral("No such file"), QStringLiteral("Error GetProtocol"));
            QVERIFY(clickButton(&f, QStringLiteral("btnViewProtocol")));
            // Nothing pending means the scripted box was shown. The viewer was not called.
            QCOMPARE(prompts.pending(), 0);
            QVERIFY(opened.isEmpty());
            // Closing through the button makes exec() return, so inBrowser sees the window go.
            QVERIFY(clickButton(&f, QStringLiteral("btnClose")));
        });
        // The hook is restored before the checks below, so a failing check can't leave the
        // recording viewer installed.
        ProtocolViewing() = editor;
        QVERIFY(ran);
        QVERIFY(DuvoFileMgrForm == nullptr);
        QVERIFY(main.DuvoTimer.isActive());
    }

    void failingFolderListingEmptiesOnlyThatFolder()
    {
        BrowseLab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        // The connection is reset before a reply to DirFiles. The name limits this to DATA's
        // listing, so the other folders list normally.
        duvosim::SimFault fault{duvosim::FaultKind::ResetBeforeReply, "DirFiles"};
        fault.name = "DATA";
        lab.sim.addFault(0, fault);
        Workstation ws;
        fillDevices(ws, lab.sim);
        ScriptedPrompts prompts;
        // Exactly one box is expected, with this text. The build must show it once and then go on.
        prompts.answer(Ok, QStringLiteral("Error during DirFiles net command"));
        // Built with no parent and an empty given address, so the browser uses the workstation's
        // device list.
        TDuvoFileMgrForm browser(nullptr, QString());
        QVERIFY(inBrowser(browser, [&](TDuvoFileMgrForm &f) {
            f.TCPClient1.setTimeout(30000);
            QVERIFY(treeBuilt(f));
            QCOMPARE(prompts.pending(), 0);
            QTreeWidgetItem *data = nodeAt(f.DuvoTree1, 3);
            QVERIFY(data);
            QCOMPARE(data->text(0), folderNode("DATA", 16));
            // DATA stays in the tree with its password picture but has no children. RECENT still
            // takes number 4, so numbering goes on past the failed folder. The four records are
            // VALIDAT and instrument 2's three files.
            QCOMPARE(data->childCount(), 0);
            QCOMPARE(nodeAt(f.DuvoTree1, 4)->text(0), folderNode("RECENT"));
            QCOMPARE(f.FFileRecords.size(), size_t(4));
        }));
    }

    void noDevicesNoSearch()
    {
        // A fresh workstation's device list is empty here, since fillDevices is not called.
        Workstation ws;
        TDuvoFileMgrForm browser(nullptr, QString());
        QVERIFY(inBrowser(browser, [&](TDuvoFileMgrForm &f) {
            QVERIFY(treeBuilt(f));
            QCOMPARE(f.DuvoTree1->topLevelItemCount(), 0);
            QVERIFY(!f.btnSearchProtocol->isEnabled());
            // With no nodes there is nothing to select, so FSelectedIndex is -1.
            QCOMPARE(f.FSelectedIndex, -1);
        }));
    }

    void hostileListingsGiveFewerNodes()
    {
        // One instrument, typed "DUVO 24".
        SimulatedLab sim(Base, 1, "DUVO 24");
        QVERIFY2(sim.started(), sim.error().c_str());
        auto &in = sim.instrument(0);
        in.removeAllFolders();
        in.makeFolder("A");
        // Folder A gets an empty secure suffix. The long folder, which has a password, gets
        // "TAIL". The checks show that both still appear as folder nodes and that the long name is
        // kept whole.
        in.setSecureSuffix("A", "");
        in.makeFolder("LONGFOLDERNAMEOVER12", "X1");
        in.setSecureSuffix("LONGFOLDERNAMEOVER12", "TAIL");
        // One more file than a listing reply holds, so the 41st is not shown.
        for (int i = 0; i < 41; ++i)
            in.putProtocol("A", "F" + std::to_string(i), "<P/>");
        Workstation ws;
        fillDevices(ws, sim);
        ScriptedPrompts prompts;
        TDuvoFileMgrForm browser(nullptr, QString());
        QVERIFY(inBrowser(browser, [&](TDuvoFileMgrForm &f) {
            f.TCPClient1.setTimeout(30000);
            QVERIFY(treeBuilt(f));
            QTreeWidgetItem *root = f.DuvoTree1->topLevelItem(0);
            QCOMPARE(root->childCount(), 2);
            QCOMPARE(root->child(0)->childCount(), 40);  // a reply holds 40 file slots
            QCOMPARE(root->child(1)->text(0), folderNode("LONGFOLDERNAMEOVER12", 16));
            QVERIFY(prompts.asked().isEmpty());

            // A reply that is not XML: the listing's box, and no nodes.
            f.FFileRecords.clear();
            f.DuvoTree1->clear();
            // The next folder listing from instrument 0 comes back as something that is not XML.
            sim.addFault(0, {duvosim::FaultKind::NotXml, "DirFolders"});
            prompts.setLenient(true);
            // The rebuild still adds the instrument's root, but with no folders under it. A box is
            // shown for the failed listing.
            f.BuildNetworkTree();
            QCOMPARE(f.DuvoTree1->topLevelItemCount(), 1);
            QCOMPARE(f.DuvoTree1->topLevelItem(0)->childCount(), 0);
            QVERIFY(!prompts.asked().isEmpty());
        }));
    }

    // The rows fix which address Copy Files hands the copy manager. With two devices and no given
    // address, it gets the second device's address. With three devices, it gets an empty address.
    // A given address is passed through unchanged, whatever the devices are; -2 marks that case.
    void copyFilesTarget_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("expectedDevice");  // -1: empty
        QTest::newRow("two devices") << 2 << QString() << 1;
        QTest::newRow("three devices") << 3 << QString() << -1;
        QTest::newRow("given address") << 2 << QStringLiteral("127.0.123.99") << -2;
    }

    void copyFilesTarget()
    {
        QFETCH(int, devices);
        QFETCH(QString, given);
        QFETCH(int, expectedDevice);
        BrowseLab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        Workstation ws;
        fillDevices(ws, lab.sim, devices);
        QStringList handed;
        const IpWindowFactory copyManager = CopyProtocolFormFactory();
        CopyProtocolFormFactory() = [&](QWidget *owner, const QString &ip) -> QDialog * {
            handed << ip;
            auto *d = new QDialog(owner);
            QTimer::singleShot(0, d, &QDialog::accept);
            return d;
        };
        ScriptedPrompts prompts;
        TDuvoFileMgrForm browser(nullptr, given);
        const bool ran = inBrowser(browser, [&](TDuvoFileMgrForm &f) {
            f.TCPClient1.setTimeout(30000);
            QVERIFY(f.btnCopyDBDuvo->isEnabled());
            QVERIFY(treeBuilt(f));
            // The node count before Copy Files, to compare with the tree built afterwards.
            const int nodes = int(treeTexts(f.DuvoTree1).size());
            // Cleared so that front() below is the rebuild's first request.
            lab.sim.clearRequests();
            QVERIFY(clickButton(&f, QStringLiteral("btnCopyDBDuvo")));
            const QString expected = expectedDevice == -2   ? given
                                     : expectedDevice == -1 ? QString()
                                                            : QString::fromStdString(lab.sim.address(expectedDevice));
            QCOMPARE(handed, QStringList({expected}));
            // The tree is built again from fresh listings.
            QCOMPARE(int(treeTexts(f.DuvoTree1).size()), nodes);
            // The rebuild opens, as the first build did, with instrument 0's folder listing.
            QCOMPARE(lab.sim.requestBytes(0).front(), DirFolders_doc());
            // With two devices, only instrument 0's three files are listed. With three devices,
            // all six are.
            QCOMPARE(f.FFileRecords.size(), devices == 3 ? size_t(6) : size_t(3));
        });
        CopyProtocolFormFactory() = copyManager;
        QVERIFY(ran);
    }

    // The search window as the browser's Search opens it (modally, over the browser).
    void search()
    {
        BrowseLab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        Workstation ws;
        fillDevices(ws, lab.sim);
        ScriptedPrompts prompts;
        QStringList opened;
        const ProtocolViewer editor = ProtocolViewing();
        ProtocolViewing() = [&](QWidget *, const ProtocolView &view) {
            QVERIFY(view.fromDevice && view.saveFileName.isEmpty());
            opened << view.xml << view.name << view.folder << view.ip;
        };
        TDuvoFileMgrForm browser(nullptr, QString());
        bool searched = false;
        const bool ran = inBrowser(browser, [&](TDuvoFileMgrForm &f) {
            f.TCPClient1.setTimeout(30000);
            QVERIFY(treeBuilt(f));
            lab.sim.clearRequests();
            // Searching works on the typed text with case ignored: "pcr*" finds PCR1, PCR2 and
            // PCR10, though WildcardMatch itself is case-sensitive. "?CR1" finds only PCR1, since
            // PCR10 is one character longer. "12?" finds 123, and "PCR?" finds PCR1 and PCR2. The
            // label reads "N possible matches", except "0 matches" when nothing matches. View is
            // on only when there are result rows.
            const auto searchIn = [&](TSearchForm &s) {
                // The search text is limited to 20 characters.
                QCOMPARE(s.edtSearch->maxLength(), 20);
                const struct { const char *text; const char *result; int rows; } cases[] = {
                    {"pcr*", "3 possible matches", 3}, {"?CR1", "1 possible matches", 1}, {"ZZ*", "0 matches", 0},
                    {"12?", "1 possible matches", 1}, {"PCR?", "2 possible matches", 2},
                };
                for (const auto &c : cases) {
                    s.edtSearch->setText(QLatin1String(c.text));
                    QVERIFY(clickButton(&s, QStringLiteral("btnSearchProtocol")));
                    QCOMPARE(s.lblResult->text(), QLatin1String(c.result));
                    QCOMPARE(s.ResultView1->topLevelItemCount(), c.rows);
                    QCOMPARE(s.btnViewProtocol->isEnabled(), c.rows > 0);
                }
                s.edtSearch->setText(QStringLiteral("pcr1"));
                // Calling the slot directly gives the same result as the button. The single row
                // holds address, folder and file in its three columns and becomes the current
                // item.
                s.btnSearchProtocolClick();
                QCOMPARE(s.lblResult->text(), QStringLiteral("1 possible matches"));
                QTreeWidgetItem *row = s.ResultView1->topLevelItem(0);
                QCOMPARE(row->text(0), QString::fromStdString(lab.sim.address(0)));
                QCOMPARE(row->text(1), QStringLiteral("DATA"));
                QCOMPARE(row->text(2), QStringLiteral("PCR1"));
                QCOMPARE(s.ResultView1->currentItem(), row);
                s.edtSearch->clear();
                // The empty text leaves the previous results in place.
                s.btnSearchProtocolClick();  // an empty text does nothing
                QCOMPARE(s.ResultView1->topLevelItemCount(), 1);
                // No search sent any request: results come from the records the build collected.
                QVERIFY(lab.sim.requests().empty());

                // View fetches the row's protocol (no password asked).
                s.ResultView1DblClick();
                // The fetch goes to the row's instrument for its folder and file, like the
                // browser's own View.
                QCOMPARE(lab.sim.requestBytes(0), std::vector<std::string>({GetProtocol_doc("DATA", "PCR1")}));
                QCOMPARE(opened.value(1), QStringLiteral("PCR1"));
                searched = true;
            };
            // The watch is set up before the click, because the click enters the search window's
            // modal loop and returns only after it closes. The checks run inside that loop, then
            // Close ends it.
            auto searching = onNextModal<TSearchForm>([&](TSearchForm *s) {
                searchIn(*s);
                QTest::mouseClick(s->btnClose, Qt::LeftButton);
            });
            QTest::mouseClick(f.btnSearchProtocol, Qt::LeftButton);
            QVERIFY(searching->acted());
            QVERIFY(!searching->timedOut());
        });
        ProtocolViewing() = editor;
        QVERIFY(ran);
        QVERIFY(searched);
    }

    void closingDuringTheBuildStopsIt()
    {
        BrowseLab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        // Only DATA's file listing is held back.
        duvosim::SimFault slow{duvosim::FaultKind::Delay, "DirFiles"};
        slow.delayMs = 10000;  // held back far longer than a close takes
        slow.name = "DATA";
        lab.sim.addFault(0, slow);
        Workstation ws;
        fillDevices(ws, lab.sim);
        ScriptedPrompts prompts;
        // Kept on the heap so that reset() at the end destroys it before the global pointer is
        // checked.
        auto f = std::make_unique<TDuvoFileMgrForm>(nullptr, QString());
        // The window is closed during its build (which its timer starts), once the instrument
        // holds back the listing of DATA.
        QElapsedTimer t;
        // Polls every 10 ms and closes the window once a build is running and instrument 0 has
        // three requests: its folder listing, SYSTEM's listing and the held-back DATA listing. The
        // connection's context is the form, so the connection goes with it.
        QTimer building;
        building.setInterval(10);
        connect(&building, &QTimer::timeout, f.get(), [&] {
            if (!f->building() || lab.sim.requests(0).size() < 3)
                return;
            building.stop();
            // Timing starts at the close, to measure how long exec() then takes to return.
            t.start();
            f->close();
        });
        // Runs once the browser's loop is up: it raises the timeout and starts polling.
        auto watch = onNextModal<TDuvoFileMgrForm>([&](TDuvoFileMgrForm *w) {
            w->TCPClient1.setTimeout(30000);
            building.start();
        });
        f->exec();
        QVERIFY(watch->acted());
        QVERIFY(!watch->timedOut());
        QVERIFY(t.isValid());
        // Returning in under half the delay shows the close did not wait for the held-back reply.
        QVERIFY2(t.elapsed() < slow.delayMs / 2, QByteArray::number(t.elapsed()));
        QVERIFY(!f->building());
        // The short wait lets any further request arrive. The checks then show that RECENT was
        // never listed and instrument 2 was never asked, so the build stopped at the close.
        QTest::qWait(100);
        QCOMPARE(lab.sim.requestBytes(0), std::vector<std::string>({DirFolders_doc(), DirFiles_doc("SYSTEM"),
                                                                    DirFiles_doc("DATA")}));
        QVERIFY(lab.sim.requests(2).empty());
        QVERIFY(prompts.asked().isEmpty());
        // No busy cursor is left set after the stopped build.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // Destroying the form clears the global pointer.
        f.reset();
        QVERIFY(DuvoFileMgrForm == nullptr);
    }
};

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
