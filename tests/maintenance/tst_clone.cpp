// Cloning one source onto several targets (127.0.211.0/24): what the targets hold afterwards,
// the SV cycler that is skipped, a cancel in the first target, error questions, the password
// listing with its retry, and the pick marks that end with the window.

#include "maintenance/forms/TCloneForm.h"
#include "maintenance/forms/TCopyFileForm.h"
#include "maintenance/CloneListing.h"
#include "link/CommandDocs.h"
#include "GuiTest.h"
#include "MaintenanceLab.h"
#include "ScriptedPrompts.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace duvo;
using namespace duvo::test;

// Each slot builds its own lab and its own prompts, so nothing carries over from one test to the
// next. Qt Test runs passwordListingRetriesOnce once for each row that
// passwordListingRetriesOnce_data adds.
class TestClone : public QObject {
    Q_OBJECT
private slots:
    void clonesOntoEveryTargetButTheSvCycler();
    void cancelInFirstTargetStopsTheRun();
    void fetchErrorAsksAndGoesOn();
    void passwordListingRetriesOnce_data();
    void passwordListingRetriesOnce();
    void listingKeepsLongPasswordsAndCutsSecureMark();
};

namespace {

// Instrument 0 is the source, filled by fillSource. Instrument 1 starts with a secured OLD folder
// that a full clone must leave behind, since its content is later compared equal to the source.
// Instruments 2 and 3 are a DUVO 24 and an SV cycler.
struct CloneLab {
    SimulatedLab lab{"127.0.211", 4};
    Workstation ws;
    CloneLab()
    {
        lab.instrument(2).setType("DUVO 24");
        lab.instrument(3).setType("SV cycler");
        fillSource(lab.instrument(0));
        lab.instrument(1).makeFolder("OLD", "1234");
        fillDeviceList(ws, lab);
        // Records 1 to 3 are marked as targets; k starts at 1 so the source record 0 is never its
        // own target.
        for (int k = 1; k < 4; ++k)
            ws.FDeviceList.at(k)->selected = 1;
    }
};

// Holds the test until the form has finished listing the source, and returns waitFor's verdict so
// a listing that never ends fails the QVERIFY.
bool waitListed(TCloneForm &f)
{
    return waitFor([&] { return f.listed(); });
}

} // namespace

void TestClone::clonesOntoEveryTargetButTheSvCycler()
{
    CloneLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    ScriptedPrompts prompts;
    // The confirmation is answered Ok; the test later checks that this question had Cancel as its
    // default button.
    prompts.answer(Ok, QStringLiteral("Are you sure you want to start cloning?"), QStringLiteral("vDuvo"));
    prompts.answer(Ok, QStringLiteral("Cloning Completed!"), QStringLiteral("Clone Duvo"));
    int source = 0;
    {
        // The form reads the source's device index through this pointer.
        TCloneForm f(nullptr, &source);
        QCOMPARE(f.ListBox1->count(), 3);  // the SV cycler is listed
        QVERIFY(f.ListBox1->item(2)->text().contains(QStringLiteral("DuvoQ24")));
        // Clone stays disabled until the source listing is complete.
        QVERIFY(!f.btnClone->isEnabled());
        f.show();
        QVERIFY(waitListed(f));
        // SYSTEM, SHARED and RECENT plus DATA and TEST give the 5 folders. The 4 in the protocol
        // count are the protocols fillSource adds; the other 8 are already on the source before
        // that.
        QCOMPARE(f.lblFolders->text(), QStringLiteral("Folders: 5"));
        QCOMPARE(f.lblFiles->text(), QStringLiteral("Protocols: %1").arg(7 + 1 + 4));
        saveShot(f, QStringLiteral("TCloneForm"));
        // Takes a screenshot 600 ms after each copy window opens. The window is the singleShot's
        // context, so the shot is dropped if the window is gone by then.
        OnModal<TCopyFileForm> shot([](TCopyFileForm *w) {
            QTimer::singleShot(600, w, [w] { saveShot(*w, QStringLiteral("TCopyFileForm")); });
        });
        // clickButton returns only after the whole run and its modal windows have ended; Clone is
        // enabled again afterwards.
        QVERIFY(clickButton(&f, QStringLiteral("btnClone")));
        QVERIFY(f.btnClone->isEnabled());
    }
    // Exactly the confirmation and the completion message are asked, and none of them from another
    // thread.
    QCOMPARE(prompts.asked().size(), 2);
    QCOMPARE(prompts.asked().front().defaultButton, Cancel);
    QCOMPARE(prompts.offThreadAsks(), 0);
    const auto expected = userContent(c.lab.instrument(0));
    // Both usable targets now match the source: OLD is gone and DATA keeps its 14-character
    // password.
    QCOMPARE(userContent(c.lab.instrument(1)), expected);
    QCOMPARE(userContent(c.lab.instrument(2)), expected);
    // The SV cycler is listed but receives no request at all.
    QVERIFY(c.lab.requests(3).empty());
    // The first request to each target is the format.
    QCOMPARE(c.lab.requests(1).front().bytes, Format_doc());
    // The marks end with the window.
    for (const auto &d : c.ws.FDeviceList) {
        // The marks are reset on every record, the source included, once the form's scope has
        // ended.
        QCOMPARE(d->selected, 0);
        QCOMPARE(d->pickRow, -1);
    }
}

void TestClone::cancelInFirstTargetStopsTheRun()
{
    CloneLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    // Every GetProtocol reply from the source is delayed by 150 ms, so the copy to the first
    // target is still running when Cancel is clicked 400 ms after the copy window appears.
    duvosim::SimFault slow;
    slow.kind = duvosim::FaultKind::Delay;
    slow.command = "GetProtocol";
    slow.delayMs = 150;
    c.lab.addFault(0, slow);
    ScriptedPrompts prompts;
    prompts.answer(Ok, QStringLiteral("Are you sure you want to start cloning?"), QStringLiteral("vDuvo"));
    prompts.answer(Ok, QStringLiteral("Cloning Completed!"));
    int source = 0;
    TCloneForm f(nullptr, &source);
    f.show();
    QVERIFY(waitListed(f));
    OnModal<TCopyFileForm> cancel([](TCopyFileForm *w) {
        QTimer::singleShot(400, w, [w] { QTest::mouseClick(w->btnCancel, Qt::LeftButton); });
    });
    QVERIFY(clickButton(&f, QStringLiteral("btnClone")));
    QCOMPARE(prompts.asked().size(), 2);
    // The first target was reached but left different from the source; the later targets were
    // never contacted.
    QVERIFY(!c.lab.requests(1).empty());
    QVERIFY(c.lab.requests(2).empty());
    QVERIFY(c.lab.requests(3).empty());
    QVERIFY(userContent(c.lab.instrument(1)) != userContent(c.lab.instrument(0)));
}

void TestClone::fetchErrorAsksAndGoesOn()
{
    CloneLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    // Only record 1 stays a target.
    for (int k = 2; k < 4; ++k)
        c.ws.FDeviceList.at(k)->selected = 0;
    ScriptedPrompts prompts;
    int source = 0;
    TCloneForm f(nullptr, &source);
    f.show();
    QVERIFY(waitListed(f));
    // The first fetch fails with an error reply; the reply for DATA/PCR1 names a path that
    // would reach the service protocols: it counts as a failed fetch too.
    duvosim::SimFault err{duvosim::FaultKind::ErrorReply, "GetProtocol", 4, "Read error"};
    // With count 1, only the first GetProtocol gets the error reply; later ones are answered
    // normally.
    err.count = 1;
    c.lab.addFault(0, err);
    c.lab.instrument(0).setProtocolReplyNames("DATA", "PCR1", "DATA/../SYSTEM", "SERV1");
    prompts.answer(Ok, QStringLiteral("Are you sure you want to start cloning?"), QStringLiteral("vDuvo"));
    prompts.answer(Ok, QStringLiteral("Read error"), QStringLiteral("Error GetProtocol"));
    prompts.answer(Ok, QStringLiteral("There was an error retrieving SYSTEM/"), QStringLiteral("Error"));
    prompts.answer(Ok, QStringLiteral("There was an error retrieving DATA/PCR1.  Do you want to continue?"));
    prompts.answer(Ok, QStringLiteral("Cloning Completed!"));
    QVERIFY(clickButton(&f, QStringLiteral("btnClone")));
    // Every scripted answer was used, and no other question came up.
    QCOMPARE(prompts.pending(), 0);
    QCOMPARE(prompts.asked().size(), 5);
    // Every other protocol arrived; DATA/PCR1 did not, and nothing reached SYSTEM.
    for (const auto &[name, password, files] : userContent(c.lab.instrument(0)))
        for (const auto &[file, doc] : files)
            QCOMPARE(c.lab.instrument(1).protocol(name, file).has_value(), !(name == "DATA" && file == "PCR1"));
    // No request to the target names SYSTEM, so the DATA/../SYSTEM reply name did not lead to a
    // write there.
    for (const auto &e : c.lab.requests(1))
        QVERIFY2(e.bytes.find("SYSTEM") == std::string::npos, e.bytes.c_str());
}

void TestClone::passwordListingRetriesOnce_data()
{
    QTest::addColumn<int>("resets");
    QTest::addColumn<bool>("box");
    QTest::newRow("reset once: the retry succeeds") << 1 << false;
    QTest::newRow("reset twice: a box, no file listing") << 2 << true;
}

void TestClone::passwordListingRetriesOnce()
{
    QFETCH(int, resets);
    QFETCH(bool, box);
    SimulatedLab lab("127.0.211", 1);
    QVERIFY2(lab.started(), lab.error().c_str());
    fillSource(lab.instrument(0));
    // The first `resets` GetAttrValue requests fail. One failure is covered by the single retry;
    // two failures exhaust it.
    lab.fail(0, resets, "GetAttrValue");
    ScriptedPrompts prompts;
    if (box)
        prompts.answer(Ok, QStringLiteral("Error during DirFolders GetAttr net command"), QStringLiteral("Error"));
    TcpClient client;
    CloneListing listing;
    const bool ok = ListWholeInstrument(client, lab.address(0), listing, [] {});
    QCOMPARE(prompts.pending(), 0);
    QCOMPARE(prompts.asked().size(), box ? 1 : 0);
    QCOMPARE(ok, !box);
    int dirFiles = 0;
    for (const auto &e : lab.requests(0))
        dirFiles += e.command == "DirFiles";
    if (box)
        QCOMPARE(dirFiles, 0);
    else
        QCOMPARE(dirFiles, 5);
}

void TestClone::listingKeepsLongPasswordsAndCutsSecureMark()
{
    SimulatedLab lab("127.0.211", 1);
    QVERIFY2(lab.started(), lab.error().c_str());
    fillSource(lab.instrument(0));
    // Plain folders then reply without any attribute value, and the listing must turn that into an
    // empty password.
    lab.instrument(0).setOmitEmptyAttrValue(true);
    ScriptedPrompts prompts;
    TcpClient client;
    CloneListing listing;
    QVERIFY(ListWholeInstrument(client, lab.address(0), listing, [] {}));
    bool sawData = false;
    for (const auto &f : listing.folders) {
        QVERIFY(f.foldername.find('!') == std::string::npos);
        if (f.foldername == "DATA") {
            sawData = true;
            QCOMPARE(f.password, std::string("ABCDEFGHIJKLMN"));
            QCOMPARE(f.secure, int16_t(1));
        } else {
            QCOMPARE(f.password, std::string());
            QCOMPARE(f.secure, int16_t(0));
        }
    }
    QVERIFY(sawData);
    for (const auto &e : lab.requests(0))
        QVERIFY2(e.bytes.find("DATA!") == std::string::npos, e.bytes.c_str());
    QCOMPARE(prompts.asked().size(), 0);
}

QTEST_MAIN(TestClone)
#include "tst_clone.moc"
