// Folder and protocol file operations against simulated instruments (127.0.83.0/24 and
// 127.0.194.0/24): the
// requests each one sends (with the retry), the reserved names that succeed without a
// command, the password prompt of secure folders, and the texts and titles of the failures.

#include "protocols/CyclerStepList.h"
#include "protocols/DeviceFileOperations.h"
#include "duvosim/SimCommandServer.h"
#include "link/CommandDocs.h"
#include "link/NetExchange.h"
#include "ProtocolTexts.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace duvo;
using namespace duvo::test;

namespace {

// Exercises DeviceFileOperations, the instrument file and folder operations, against simulated
// instruments reached over TCP and against one hand-made listener that gives canned replies. Each
// test builds its own lab, seeds folders and protocols on the simulators, and runs one or more
// operations. It then compares the exact request documents each instrument received, the prompts
// ScriptedPrompts recorded, and the simulators' resulting state. Fetch and load share state:
// FetchProtocol leaves a protocol held in fetchedProtocol(), a later load given no text sends it,
// and a load that sends a request releases it whether or not the instrument accepts. Prompt
// answers are scripted before the call that shows them, and pending() of zero checks that each
// scripted answer was used.
const char *const Base = "127.0.83";
// A hand-made instrument that gives canned replies (replies no honest instrument sends).
const char *const CannedAddress = "127.0.83.99";

// A protocol every load takes, with a note whose markup and line break the request escapes.
std::string noted(std::string doc)
{
    // The note goes just before the closing root tag, so it sits inside the protocol, and its
    // escaped markup and raw newline must survive every fetch and load byte for byte.
    doc.insert(doc.find("</CyclerProtocol>"), "<Note>a &lt; b\n</Note>");
    return doc;
}
// Built once at static initialisation and shared by every test as the text that fetches return and
// loads must reproduce exactly.
const std::string Doc1 = noted(CyclerDocument("PCR1"));

using Requests = std::vector<std::string>;

// Answers every connection with the next canned reply and closes it in order.
class CannedInstrument : public QObject {
public:
    // Binds the instrument port at the canned address at once and does not fail if that bind
    // fails; listening() reports it. Each accepted socket gets its own heap buffer that gathers
    // bytes until SimCommandServer::requestComplete accepts a whole request. Only then is the
    // request recorded and answered, so a request split over several reads gets one reply.
    explicit CannedInstrument(std::vector<std::string> replies) : FReplies(std::move(replies))
    {
        FServer.listen(QHostAddress(QString::fromLatin1(CannedAddress)), InstrumentTcpPort);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several waiting sockets.
            while (QTcpSocket *s = FServer.nextPendingConnection()) {
                auto *in = new std::string;
                // The socket is the context object, so this handler goes away with it.
                connect(s, &QTcpSocket::readyRead, s, [this, s, in] {
                    const QByteArray bytes = s->readAll();
                    in->append(bytes.constData(), size_t(bytes.size()));
                    // Partial request: nothing is recorded or answered until more bytes arrive.
                    if (!duvosim::SimCommandServer::requestComplete(*in))
                        return;
                    requests.push_back(*in);
                    // Replies are used up in request order across all connections; once the queue
                    // is spent the reply is empty and the client only sees the connection close.
                    const std::string reply = FReplies.empty() ? std::string() : FReplies.front();
                    if (!FReplies.empty())
                        FReplies.erase(FReplies.begin());
                    s->write(reply.data(), qint64(reply.size()));
                    // Each connection carries one request; closing after the reply ends the
                    // exchange for the client.
                    s->disconnectFromHost();
                });
                // The buffer lives until the socket disconnects; deleteLater keeps the socket from
                // being deleted inside its own signal.
                connect(s, &QTcpSocket::disconnected, s, [s, in] {
                    delete in;
                    s->deleteLater();
                });
            }
        });
    }
    // Tests check this before using the canned address, because the constructor gives no other
    // sign of a failed bind.
    bool listening() const { return FServer.isListening(); }
    // Whole request documents in arrival order, compared against the *_doc builders.
    Requests requests;

private:
    QTcpServer FServer;
    // Pending replies; the front one answers the next complete request.
    std::vector<std::string> FReplies;
};

// Builds a reply whose status part reports success (ErrCode 0, ErrMessage OK), so it passes the
// status check and only the fields decide what the reader finds. For example, GetProtocol with a
// Folder and File but no protocol text gives a reply the status check accepts but the protocol
// reader cannot use.
std::string okReply(const std::string &group, const std::string &command, const std::string &fields)
{
    return "<?xml version=\"1.0\" ?><" + group + "><" + command + " CmdType=\"Reply\">" + fields +
           "<ErrCode>0</ErrCode><ErrMessage>OK</ErrMessage></" + command + "></" + group + ">";
}

// Wraps a std::string in QString so QCOMPARE prints both sides readably on a mismatch.
QString q(const std::string &s) { return QString::fromStdString(s); }

// The lab most tests use: two instruments, each with the factory folders, the secure folder
// DATA (password AB12) holding PCR1 and PCR2, and the open folder OPEN holding PCR3.
struct Lab {
    // Two simulated instruments on the Base prefix; sim, client and ops are built in declaration
    // order, so client exists before ops is constructed from it.
    SimulatedLab sim{Base, 2};
    TcpClient client;
    DeviceFileOperations ops{client};
    // Queues answers for message boxes and password inputs; asked() records every prompt shown, in
    // order.
    ScriptedPrompts prompts;

    Lab()
    {
        // Bounds each exchange so a stalled simulator fails the test instead of hanging it.
        client.setTimeout(5000);
        // Both instruments get the same folders so a load to the second finds its target folder;
        // only the first gets protocols, leaving the second empty for checks of what a load wrote.
        for (int k = 0; k < 2; ++k) {
            sim.instrument(k).makeFolder("DATA", "AB12");
            sim.instrument(k).makeFolder("OPEN");
        }
        sim.instrument(0).putProtocol("DATA", "PCR1", Doc1);
        sim.instrument(0).putProtocol("DATA", "PCR2", "<Root>2</Root>");
        sim.instrument(0).putProtocol("OPEN", "PCR3", "<Root>3</Root>");
    }
    std::string ip(int k) const { return sim.address(k); }
    // Raw request documents instrument k received, in order.
    Requests sent(int k) { return sim.requestBytes(k); }
};

} // namespace

// One QtTest slot per behaviour; each *_data slot fills a table that QtTest runs its partner slot
// over, once per row. Each test slot builds its own lab, so no simulator, client or prompt state
// carries from one slot to the next.
class TestFolderOps : public QObject {
    Q_OBJECT
private slots:
    // ---- names ---------------------------------------------------------------------------

    void normalFolderName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("upper");
        QTest::newRow("pane path") << "/DATA" << "DATA" << "DATA";
        QTest::addRow("plain") << "data" << "data" << "DATA";
        QTest::addRow("only the first slash") << "A/b/C" << "b/C" << "B/C";
        QTest::addRow("slash alone") << "/" << "" << "";
        QTest::addRow("pane path lower case") << "/system" << "system" << "SYSTEM";
    }
    // Rows show NormalFolderName dropping everything up to and including the first slash and
    // leaving case alone: "A/b/C" gives "b/C", "/" gives the empty name, and only UpperName turns
    // "system" into "SYSTEM".
    void normalFolderName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, normal);
        QFETCH(QString, upper);
        QCOMPARE(q(NormalFolderName(folder.toStdString())), normal);
        QCOMPARE(q(UpperName(NormalFolderName(folder.toStdString()))), upper);
    }

    // Rows pin TypedNameText: letters are upper-cased and kept with digits, dashes and inner
    // blanks, while a leading blank, "!", slash, dot and letters outside A to Z are dropped, and
    // the result stops at maxLength. For example, "a/b.c" with 7 loses the slash and dot to give
    // "ABC", and "protocols" stops after seven letters.
    void typedNameText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter, digit, exclamation mark") << "a1!" << 4 << "A1";
        QTest::newRow("blank first") << " " << 4 << "";
        QTest::newRow("blank first, then a letter") << " x" << 4 << "X";
        QTest::newRow("blank inside") << "ab c" << 4 << "AB C";
        QTest::newRow("stops at the length") << "abcde" << 4 << "ABCD";
        QTest::newRow("folder name of seven") << "protocols" << NewFolderNameLength << "PROTOCO";
        QTest::newRow("dash and digits") << "-9z" << 4 << "-9Z";
        QTest::newRow("letter outside A to Z") << QStringLiteral("\u00e9a") << 4 << "A";
        QTest::newRow("slash and dot") << "a/b.c" << 7 << "ABC";
    }
    // Both sides are QString, so the result is compared directly without conversion.
    void typedNameText()
    {
        QFETCH(QString, typed);
        QFETCH(int, maxLength);
        QFETCH(QString, text);
        QCOMPARE(TypedNameText(typed, maxLength), text);
    }

    // FindListItem matches the text an item shows once its markup is removed and its entities
    // decoded. " DATA" finds the first item, blank included, while "DATA" and "shared" find
    // nothing, so the match is exact and case-sensitive. It gives -1 when nothing matches and for
    // an empty list.
    void findListItem()
    {
        const QStringList items{QStringLiteral("<IMG src=\"idx:1\"> <B>DATA</B>"),
                                QStringLiteral("<IMG src=\"idx:2\">PCR&amp;1"), QStringLiteral("SHARED")};
        QCOMPARE(FindListItem(items, QStringLiteral(" DATA")), 0);
        QCOMPARE(FindListItem(items, QStringLiteral("PCR&1")), 1);
        QCOMPARE(FindListItem(items, QStringLiteral("SHARED")), 2);
        QCOMPARE(FindListItem(items, QStringLiteral("shared")), -1);
        QCOMPARE(FindListItem(items, QStringLiteral("DATA")), -1);
        QCOMPARE(FindListItem({}, QStringLiteral("DATA")), -1);
    }

    // ---- listings ------------------------------------------------------------------------

    void listFolders()
    {
        // ListDeviceFolders appends to the vector without clearing it, marks the secure folder
        // DATA with a trailing "!", and returns the instrument's folder count. With WithoutRecent,
        // RECENT is left out of the names, but the result and count stay 5, the instrument's own
        // total.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        std::vector<std::string> all{"kept"}, managers;
        int count = 0;
        QCOMPARE(lab.ops.ListDeviceFolders(lab.ip(0), count, all), 5);
        QCOMPARE(count, 5);
        QCOMPARE(all, (std::vector<std::string>{"kept", "SYSTEM", "SHARED", "RECENT", "DATA!", "OPEN"}));
        QCOMPARE(lab.ops.ListDeviceFolders(lab.ip(0), count, managers, FolderListing::WithoutRecent), 5);
        QCOMPARE(count, 5);
        QCOMPARE(managers, (std::vector<std::string>{"SYSTEM", "SHARED", "DATA!", "OPEN"}));
        // One DirFolders request per call: a successful exchange is not repeated.
        QCOMPARE(lab.sent(0), (Requests{DirFolders_doc(), DirFolders_doc()}));
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    // Unlike the operations that change an instrument, the file listing sends the folder text as
    // given, leading slash included, and returns the files in the instrument's order.
    void listFilesSendsTheFolderAsGiven()
    {
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        std::vector<std::string> files;
        int count = 0;
        QCOMPARE(lab.ops.ListDeviceFiles(lab.ip(0), "/DATA", count, files), 2);
        QCOMPARE(files, (std::vector<std::string>{"PCR1", "PCR2"}));
        QCOMPARE(lab.sent(0), Requests{DirFiles_doc("/DATA")});
    }

    // A failed exchange is sent once more, byte for byte; the second failure is reported.
    void listingRetry_data()
    {
        QTest::addColumn<bool>("folders");
        QTest::addColumn<int>("failures");
        QTest::newRow("folders, one failure") << true << 1;
        QTest::newRow("folders, two failures") << true << 2;
        QTest::newRow("files, one failure") << false << 1;
        QTest::newRow("files, two failures") << false << 2;
    }
    // sim.fail makes the next given number of exchanges of that command fail. In both cases the
    // request goes out exactly twice. With one failure the retry succeeds silently; with two, the
    // call returns -1, sets count to -1, leaves the list untouched and shows one error box.
    void listingRetry()
    {
        QFETCH(bool, folders);
        QFETCH(int, failures);
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        const QString label = folders ? QStringLiteral("DirFolders") : QStringLiteral("DirFiles");
        lab.sim.fail(0, failures, label.toStdString());
        // The box is scripted only when the retry fails too; with a single failure nothing may be
        // asked.
        if (failures == 2)
            lab.prompts.answer(Ok, QStringLiteral("Error during ") + label + QStringLiteral(" net command"),
                               QStringLiteral("Error"));
        std::vector<std::string> list{"kept"};
        int count = 0;
        const int result = folders ? lab.ops.ListDeviceFolders(lab.ip(0), count, list)
                                   : lab.ops.ListDeviceFiles(lab.ip(0), "OPEN", count, list);
        const std::string request = folders ? DirFolders_doc() : DirFiles_doc("OPEN");
        QCOMPARE(lab.sent(0), (Requests{request, request}));
        QCOMPARE(lab.prompts.pending(), 0);
        if (failures == 2) {
            QCOMPARE(result, -1);
            QCOMPARE(count, -1);
            QCOMPARE(list, std::vector<std::string>{"kept"});
            QCOMPARE(lab.prompts.asked().size(), 1);
            QCOMPARE(lab.prompts.asked().at(0).icon, PromptIcon::Error);
        } else {
            // OPEN holds only PCR3, so a file listing counts 1; the folder listing counts the five
            // folders. Either way the list keeps "kept" and gains count names after it.
            QCOMPARE(count, folders ? 5 : 1);
            QCOMPARE(list.size(), size_t(count) + 1);
            QVERIFY(lab.prompts.asked().isEmpty());
        }
    }

    void listingErrorReplies()
    {
        // An instrument error reply and a reply that is not XML are each reported once: the
        // reply's message is the text, and the title names the command. Neither is retried, and
        // each leaves count at -1 and the list empty.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        std::vector<std::string> list;
        int count = 0;
        lab.prompts.answer(Ok, QStringLiteral("Folder not found"), QStringLiteral("Error DirFiles XML parsing"));
        QCOMPARE(lab.ops.ListDeviceFiles(lab.ip(0), "NOSUCH", count, list), -1);
        QCOMPARE(count, -1);
        // The NotXml entry makes the next DirFolders reply something other than XML.
        lab.sim.addFault(0, {duvosim::FaultKind::NotXml, "DirFolders"});
        lab.prompts.answer(Ok, QStringLiteral("Parsing Error"), QStringLiteral("Error DirFolders XML parsing"));
        QCOMPARE(lab.ops.ListDeviceFolders(lab.ip(0), count, list), -1);
        QCOMPARE(count, -1);
        QVERIFY(list.empty());
        QCOMPARE(lab.prompts.pending(), 0);
        // A status error is not retried.
        QCOMPARE(lab.sent(0).size(), size_t(2));
    }

    // ---- fetch and load ------------------------------------------------------------------

    void fetchThenLoadOnAnotherInstrument()
    {
        // The fetch stores the normalised folder ("/DATA" becomes "DATA"), the file, the protocol
        // text, and the size of the whole reply. The load to the second instrument then sends that
        // text.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "/DATA", "PCR1"), 1);
        const FetchedProtocol &f = lab.ops.fetchedProtocol();
        QVERIFY(f.held());
        QCOMPARE(f.Folder, std::string("DATA"));
        QCOMPARE(f.File, std::string("PCR1"));
        QCOMPARE(*f.Protocol, Doc1);
        QVERIFY(f.Size > int(Doc1.size()));  // the whole reply, not the protocol alone
        QCOMPARE(lab.sent(0), Requests{GetProtocol_doc("DATA", "PCR1")});

        // This form sends the held protocol under the folder and file given here, not the fetched
        // ones, dropping the slash but keeping the case.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "/data", "PCR1"), 1);
        QCOMPARE(lab.sent(1), Requests{LoadProtocol_doc("data", "PCR1", Doc1)});
        // The second instrument now holds the lower-case folder's protocol under DATA, the same
        // text as was fetched.
        QCOMPARE(lab.sim.instrument(1).protocol("DATA", "PCR1").value_or(""), Doc1);
        // A load that sends a request releases the held protocol and clears its folder and file.
        QVERIFY(!f.held());
        QVERIFY(f.Folder.empty() && f.File.empty());

        // Nothing held: nothing sent, nothing said.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "PCR1"), 0);
        QCOMPARE(lab.sent(1).size(), size_t(1));
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    // Which loads count as done without a command, per variant.
    void loadReservedNames_data()
    {
        // Each row gives a variant, a folder text, a file, and whether a LoadProtocol request must
        // go out; rows with sent false must still return 1. Base treats service protocols in
        // SYSTEM and DEFAULT in SHARED as done, and the editor treats LIFETES in SYSTEM as done.
        // Clone and vdu treat any file in SYSTEM or RECENT, and DEFAULT in SHARED, as done. Names
        // match in any case.
        QTest::addColumn<QString>("variant");  // base, editor, clone, vdu
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("sent");
        QTest::newRow("base: service protocol in /system") << "base" << "/system" << "serv1" << false;
        QTest::newRow("base: DEFAULT in SHARED") << "base" << "SHARED" << "default" << false;
        QTest::newRow("base: other file in SYSTEM") << "base" << "SYSTEM" << "MYPROT" << true;
        QTest::newRow("base: RECENT") << "base" << "RECENT" << "RUN1" << true;
        QTest::newRow("base: service name elsewhere") << "base" << "OPEN" << "SERV1" << true;
        QTest::newRow("editor: LIFETES in SYSTEM") << "editor" << "SYSTEM" << "LifeTes" << false;
        QTest::newRow("editor: other file in SYSTEM") << "editor" << "SYSTEM" << "MYPROT" << true;
        QTest::newRow("editor: RECENT") << "editor" << "/RECENT" << "RUN1" << true;
        QTest::newRow("clone: any file in SYSTEM") << "clone" << "SYSTEM" << "MYPROT" << false;
        QTest::newRow("clone: any file in RECENT") << "clone" << "RECENT" << "RUN1" << false;
        QTest::newRow("clone: DEFAULT in SHARED") << "clone" << "SHARED" << "DEFAULT" << false;
        QTest::newRow("clone: other file in SHARED") << "clone" << "SHARED" << "MINE" << true;
        QTest::newRow("vdu: any file in SYSTEM") << "vdu" << "SYSTEM" << "MYPROT" << false;
        QTest::newRow("vdu: any file in RECENT") << "vdu" << "recent" << "RUN1" << false;
        QTest::newRow("vdu: default in shared, any case") << "vdu" << "shared" << "default" << false;
        QTest::newRow("vdu: other file in SHARED") << "vdu" << "SHARED" << "MINE" << true;
    }
    // The four variants are four call shapes of LoadProtocolToDevice. Base loads after a fetch,
    // naming a folder and file. Editor passes the text. Clone passes nothing, so the fetched
    // folder and file are used. Vdu passes the text with its size.
    void loadReservedNames()
    {
        QFETCH(QString, variant);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(bool, sent);
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        const std::string fo = folder.toStdString(), fi = file.toStdString();
        const std::string plain = NormalFolderName(fo);
        int result = -1;
        std::string expected;
        if (variant == "base") {
            QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "DATA", "PCR1"), 1);
            result = lab.ops.LoadProtocolToDevice(lab.ip(1), fo, fi);
            expected = LoadProtocol_doc(plain, fi, Doc1);
            // A load that counts as done without a command keeps the fetched protocol.
            QCOMPARE(lab.ops.fetchedProtocol().held(), !sent);
        } else if (variant == "editor") {
            result = lab.ops.LoadProtocolToDevice(lab.ip(1), fo, fi, Doc1);
            expected = LoadProtocol_doc(plain, fi, Doc1);
        } else if (variant == "clone") {
            // The clone source must first hold the file in the reserved folder the row names, so
            // the fetch can succeed.
            lab.sim.instrument(0).putProtocol(fo, fi, Doc1);
            QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), fo, fi), 1);
            result = lab.ops.LoadProtocolToDevice(lab.ip(1));
            // The clone load sends the folder name the source reported, read here from the
            // simulator's own folder record.
            expected = LoadProtocol_doc(lab.sim.instrument(0).folder(fo)->name, fi, Doc1);
        } else {
            result = lab.ops.LoadProtocolToDevice(lab.ip(1), fo, fi, Doc1, int(Doc1.size()));
            expected = LoadProtocol_doc(fo, fi, Doc1);
        }
        QCOMPARE(result, 1);
        // A reserved name sends nothing at all; any other sends exactly one LoadProtocol request.
        QCOMPARE(lab.sent(1), sent ? Requests{expected} : Requests{});
        // The protocol reaches the second instrument exactly when a request went out.
        QCOMPARE(lab.sim.instrument(1).protocol(fo, fi).value_or("") == Doc1, sent);
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    // Every refused load returns 0 with no request and no prompt, and a refused load after a fetch
    // leaves the fetched protocol held. Path separators of either kind in the file name are
    // refused in every call shape.
    void loadRefusals()
    {
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        // The editor's load of an empty text, the file loader's load of an empty name.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "X", ""), 0);
        // A size argument marks the file loader's form; its empty file name, empty folder or empty
        // text is refused before anything is sent.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "", Doc1, 10), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "", "X", Doc1, 10), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "X", "", 0), 0);
        // The clone copy's load with nothing fetched.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1)), 0);
        // A file name with a path in it never goes out: it would reach past the reserved names.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "../SYSTEM/SERV1", Doc1), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "..\\SHARED\\DEFAULT", Doc1, 10), 0);
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "DATA", "PCR1"), 1);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "X/SERV1"), 0);
        QVERIFY(lab.ops.fetchedProtocol().held());
        QVERIFY(lab.sent(1).empty());
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    // A name that is not plain goes into no request, whichever operation it reaches: as a
    // file name, or as the folder a pane path names.
    void namesThatAreNotPlainSendNothing_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("..") << QByteArray("..");
        QTest::newRow(".") << QByteArray(".");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("slash") << QByteArray("A/B");
        QTest::newRow("backslash") << QByteArray("A\\B");
        QTest::newRow("control character") << QByteArray("A\x01" "B");
        QTest::newRow("delete") << QByteArray("A\x7f");
        QTest::newRow("C1 control") << QByteArray("A\xc2\x9f");
    }
    // Each name is tried as a file and, behind a slash, as a pane path whose folder it becomes
    // after normalising. The listing reports -1 and every other operation 0. The empty name makes
    // the folder text "/", whose normalised folder is empty.
    void namesThatAreNotPlainSendNothing()
    {
        QFETCH(QByteArray, name);
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        const std::string n = name.toStdString();
        const std::string folder = "/" + n;
        std::vector<std::string> list;
        int count = 0;
        QCOMPARE(lab.ops.ListDeviceFiles(lab.ip(0), folder, count, list), -1);
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "OPEN", n), 0);
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), folder, "PCR3"), 0);
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), "OPEN", n), 0);
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), folder, "PCR3"), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(0), "OPEN", n, Doc1), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(0), folder, "NEW", Doc1), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(0), "OPEN", n, Doc1, int(Doc1.size())), 0);
        QCOMPARE(lab.ops.MakeDeviceFolder(lab.ip(0), folder, false, {}), 0);
        QCOMPARE(lab.ops.RemoveDeviceFolder(lab.ip(0), folder), 0);
        QVERIFY(lab.sent(0).empty());
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    // The loads of the copy and disk managers, the editor and the virtual data file loader send
    // no protocol that the protocol reader refuses: no command, no box.
    void unloadableProtocolsSendNothing_data()
    {
        // Texts the protocol reader refuses: empty, a document with no cycler protocol, the first
        // half of Doc1, and Doc1 with its steps replaced by a zero count and an empty step list.
        QTest::addColumn<QByteArray>("protocol");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a protocol") << QByteArray("<Root><Name>PCR1</Name></Root>");
        QTest::newRow("cut short") << QByteArray::fromStdString(Doc1.substr(0, Doc1.size() / 2));
        std::string none = Doc1;
        // The cut runs from the NumberOfSteps element to the closing CyclerSteps tag, so the rest
        // of Doc1 is unchanged.
        const size_t from = none.find("<NumberOfSteps>"), to = none.find("</CyclerSteps>");
        none = none.substr(0, from) + "<NumberOfSteps>0</NumberOfSteps><CyclerSteps>" + none.substr(to);
        QTest::newRow("no steps") << QByteArray::fromStdString(none);
    }
    // IsLoadableProtocol is checked first, so each row is known to be refused and Doc1 known to
    // pass; then the editor, file loader and clone forms are tried. The fetch of the unloadable
    // text still returns 1, so fetching does not vet the protocol; the clone load that follows
    // refuses it.
    void unloadableProtocolsSendNothing()
    {
        QFETCH(QByteArray, protocol);
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        const std::string text = protocol.toStdString();
        QVERIFY(!IsLoadableProtocol(text));
        QVERIFY(IsLoadableProtocol(Doc1));
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "NEW", text), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "NEW", text, int(text.size())), 0);
        lab.sim.instrument(0).putProtocol("OPEN", "BAD", text);
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "OPEN", "BAD"), 1);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "NEW"), 0);
        QVERIFY(lab.sent(1).empty());
        QVERIFY(lab.prompts.asked().isEmpty());
        // No NEW protocol exists on the second instrument: nothing was written.
        QVERIFY(!lab.sim.instrument(1).protocol("OPEN", "NEW"));
    }

    void loadFailures()
    {
        // Both failures return 0 and release the fetched protocol, so each load needs its own
        // fetch first.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        // The instrument refuses: its text under "Error LoadProtocol"; the protocol is spent.
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "DATA", "PCR1"), 1);
        lab.prompts.answer(Ok, QStringLiteral("File already exists"), QStringLiteral("Error LoadProtocol"));
        // Loading back onto the instrument that already holds DATA/PCR1 draws the instrument's own
        // refusal.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(0), "DATA", "PCR1"), 0);
        QVERIFY(!lab.ops.fetchedProtocol().held());

        // Two failed exchanges: the same request twice, then the net command text.
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "DATA", "PCR1"), 1);
        // Two failures use up the first send and its one retry.
        lab.sim.fail(1, 2, "LoadProtocol");
        lab.prompts.answer(Ok, QStringLiteral("Error during LoadProtocol net command"), QStringLiteral("Error"));
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "NEW"), 0);
        const Requests once{LoadProtocol_doc("OPEN", "NEW", Doc1)};
        QCOMPARE(lab.sent(1), (Requests{once[0], once[0]}));
        QVERIFY(!lab.ops.fetchedProtocol().held());
        QVERIFY(!lab.sim.instrument(1).protocol("OPEN", "NEW"));
        QCOMPARE(lab.prompts.pending(), 0);
    }

    void fetchFailuresReleaseTheProtocol()
    {
        // A failed fetch releases a protocol held from an earlier fetch and clears its folder,
        // whether the instrument refused the file or both exchanges failed. A clone-style load
        // afterwards has nothing to send.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "DATA", "PCR1"), 1);
        lab.prompts.answer(Ok, QStringLiteral("Protocol not found"), QStringLiteral("Error GetProtocol"));
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "DATA", "NOSUCH"), 0);
        QVERIFY(!lab.ops.fetchedProtocol().held());
        QVERIFY(lab.ops.fetchedProtocol().Folder.empty());

        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "DATA", "PCR1"), 1);
        lab.sim.fail(0, 2, "GetProtocol");
        lab.prompts.answer(Ok, QStringLiteral("Error during GetProtocol net command"), QStringLiteral("Error"));
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "OPEN", "PCR3"), 0);
        QVERIFY(!lab.ops.fetchedProtocol().held());
        QCOMPARE(lab.prompts.pending(), 0);
        // After a failed fetch the load sends nothing.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), "OPEN", "PCR3"), 0);
        QVERIFY(lab.sent(1).empty());
    }

    // Replies that pass the status check but lack what the reader needs.
    void unreadableReplies()
    {
        // The canned instrument answers a GetProtocol, then a LoadProtocol, with status OK but no
        // document the reader can use. The fetch and the load each return 0 and show one error
        // box; its text is the reply's OK message, and its title names the missing return
        // document.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        // SYSTEM names a folder that the clone copy never writes: a fetch whose reply could not
        // be read must not leave it behind as if a protocol were held.
        CannedInstrument canned({okReply("CycleProtocol", "GetProtocol", "<Folder>SYSTEM</Folder><File>X</File>"),
                                 okReply("CycleProtocol", "LoadProtocol", "")});
        QVERIFY(canned.listening());
        // The scripted text is left empty; the text actually shown is compared on its own right
        // after.
        lab.prompts.answer(Ok, {}, QStringLiteral("Error GetProtocol_Ret_Doc"));
        QCOMPARE(lab.ops.FetchProtocol(CannedAddress, "SYSTEM", "X"), 0);
        QCOMPARE(lab.prompts.texts().value(0), QStringLiteral("OK"));
        QCOMPARE(lab.prompts.asked().value(0).icon, PromptIcon::Error);
        QVERIFY(!lab.ops.fetchedProtocol().held());
        QVERIFY(lab.ops.fetchedProtocol().Folder.empty());
        // The failed fetch holds nothing, so the clone load sends nothing and returns 0.
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1)), 0);

        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), "DATA", "PCR1"), 1);
        lab.prompts.answer(Ok, {}, QStringLiteral("Error LoadProtocol_Ret_Doc"));
        // The protocol is fetched from the simulator but loaded to the canned instrument, which
        // answers with its second reply.
        QCOMPARE(lab.ops.LoadProtocolToDevice(CannedAddress, "OPEN", "NEW"), 0);
        QCOMPARE(lab.prompts.texts().value(1), QStringLiteral("OK"));
        QVERIFY(!lab.ops.fetchedProtocol().held());
        // The canned instrument saw both requests in order, one per connection.
        QCOMPARE(canned.requests, (Requests{GetProtocol_doc("SYSTEM", "X"), LoadProtocol_doc("OPEN", "NEW", Doc1)}));
        QCOMPARE(lab.prompts.pending(), 0);
    }

    // Folder names of any length travel whole from the fetch to the clone copy's load. A file
    // name longer than the instruments' file names is no protocol name: every operation refuses
    // it before any request.
    void longNamesStayWhole()
    {
        // The folder name is twenty-five characters, and the two file names are eight and nine.
        // Eight goes through and the clone load sends folder and file unshortened; nine is refused
        // everywhere.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        const std::string folder = "FOLDER_NAME_PAST_NINETEEN", file = "PCR12345", longFile = "PCR123456";
        for (int k = 0; k < 2; ++k)
            lab.sim.instrument(k).makeFolder(folder);
        lab.sim.instrument(0).putProtocol(folder, file, Doc1);
        lab.sim.instrument(0).putProtocol(folder, longFile, Doc1);
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), folder, file), 1);
        QCOMPARE(lab.ops.fetchedProtocol().Folder, folder);
        QCOMPARE(lab.ops.fetchedProtocol().File, file);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1)), 1);
        QCOMPARE(lab.sent(1), Requests{LoadProtocol_doc(folder, file, Doc1)});
        QCOMPARE(lab.sim.instrument(1).protocol(folder, file).value_or(""), Doc1);

        // Empties the request logs of both instruments, so the refusals below are checked against
        // empty logs.
        lab.sim.clearRequests();
        QCOMPARE(lab.ops.FetchProtocol(lab.ip(0), folder, longFile), 0);
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), folder, longFile), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), folder, longFile, Doc1), 0);
        QCOMPARE(lab.ops.LoadProtocolToDevice(lab.ip(1), folder, longFile, Doc1, int(Doc1.size())), 0);
        QVERIFY(lab.sent(0).empty());
        QVERIFY(lab.sent(1).empty());
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    // ---- delete and the password prompt --------------------------------------------------

    void deleteInSecureFolder_data()
    {
        // Each entry answers one prompt. The operation asks again after a wrong answer, the empty
        // one included, until the right password or a cancel, so the prompt count equals the
        // number of entries.
        QTest::addColumn<QStringList>("typed");  // answers to the prompt; "<cancel>" cancels
        QTest::addColumn<bool>("deleted");
        QTest::newRow("right password") << QStringList{"AB12"} << true;
        QTest::newRow("typed in lower case") << QStringList{"ab12"} << true;
        QTest::newRow("wrong, then right") << QStringList{"AB13", "", "AB12"} << true;
        QTest::newRow("cancelled") << QStringList{"<cancel>"} << false;
        QTest::newRow("wrong, then cancelled") << QStringList{"ZZZZ", "<cancel>"} << false;
        QTest::newRow("a fifth character is not typed") << QStringList{"AB125"} << true;
        QTest::newRow("longer password set elsewhere") << QStringList{"LONG-PW7"} << true;
    }
    // A first answer longer than five characters is first set as DATA's password, and that request
    // is cleared from the log, so the last row checks that a longer stored password is matched.
    // The delete reads the password once, prompts, and sends DelFile only after a matching answer;
    // "AB125" still matches AB12.
    void deleteInSecureFolder()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, deleted);
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        const std::string password = typed.value(0).size() > 5 ? typed.value(0).toStdString() : "AB12";
        if (password != "AB12") {
            QCOMPARE(lab.ops.SetFolderPassword(lab.ip(0), "DATA", password), 1);
            lab.sim.clearRequests();
        }
        for (const QString &t : typed)
            lab.prompts.answerInput(t == "<cancel>" ? std::nullopt : std::optional<QString>(t));
        // The pane path and lower-case file go out as DATA and PCR1.
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), "/data", "pcr1"), deleted ? 1 : 0);
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(lab.prompts.asked().size(), typed.size());
        // Every prompt is a masked password input, titled with the folder name, with no default
        // text.
        for (const PromptRequest &r : lab.prompts.asked()) {
            QCOMPARE(r.kind, PromptKind::Input);
            QCOMPARE(r.title, QStringLiteral("Secure Folder: DATA"));
            QVERIFY(r.defaultValue.isEmpty());
            QCOMPARE(r.text, QStringLiteral("Enter Password"));
            QVERIFY(r.password);
        }
        // The password is read once, however many prompts follow.
        Requests expected{GetAttr_doc("DATA", "password")};
        if (deleted)
            expected.push_back(DelFile_doc("DATA", "PCR1"));
        QCOMPARE(lab.sent(0), expected);
        QCOMPARE(lab.sim.instrument(0).protocol("DATA", "PCR1").has_value(), !deleted);
    }

    // Reserved deletes count as done with no request. These are service protocols such as SERV1
    // and BURNIN in SYSTEM, DEFAULT in SHARED, and any file in RECENT, matched in any case. The
    // same names in other folders, and other names in SYSTEM or SHARED, are sent.
    void deleteReservedNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("sent");
        QTest::newRow("service protocol in /SYSTEM, lower case") << "/SYSTEM" << "serv1" << false;
        QTest::newRow("every service protocol") << "system" << "BurnIn" << false;
        QTest::newRow("DEFAULT in SHARED") << "/shared" << "Default" << false;
        QTest::newRow("any file of RECENT") << "/RECENT" << "RUN1" << false;
        QTest::newRow("service name in another folder") << "/OPEN" << "serv1" << true;
        QTest::newRow("other file in SYSTEM") << "SYSTEM" << "MYPROT" << true;
        QTest::newRow("other file in SHARED") << "SHARED" << "MINE" << true;
    }
    // The file is put in place first so a sent delete has something to remove. The call returns 1
    // either way, and the file count drops by one only when requests went out.
    void deleteReservedNames()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(bool, sent);
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        const std::string fo = folder.toStdString(), fi = file.toStdString();
        lab.sim.instrument(0).putProtocol(NormalFolderName(fo), fi, Doc1);
        const size_t before = lab.sim.instrument(0).folder(NormalFolderName(fo))->files.size();
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), fo, fi), 1);
        const std::string upperFolder = UpperName(NormalFolderName(fo));
        // A sent delete reads the password, then deletes, with the folder and file both
        // upper-cased.
        QCOMPARE(lab.sent(0), sent ? (Requests{GetAttr_doc(upperFolder, "password"),
                                               DelFile_doc(upperFolder, UpperName(fi))})
                                   : Requests{});
        QCOMPARE(lab.sim.instrument(0).folder(NormalFolderName(fo))->files.size(), sent ? before - 1 : before);
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    void deleteFailures()
    {
        // Three failures, each shown once and each returning 0: the password read failing twice,
        // an unknown folder, and the instrument refusing the DelFile. A path in the file name is
        // then refused silently.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        // The password read fails twice: nothing is deleted.
        lab.sim.fail(0, 2, "GetAttrValue");
        // The box names GetAttr even though the failing command's label is GetAttrValue.
        lab.prompts.answer(Ok, QStringLiteral("Error during GetAttr net command"), QStringLiteral("Error"));
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), "OPEN", "PCR3"), 0);
        QCOMPARE(lab.sent(0), (Requests{GetAttr_doc("OPEN", "password"), GetAttr_doc("OPEN", "password")}));
        // The instrument's error reaches the user as it stands.
        lab.sim.clearRequests();
        lab.prompts.answer(Ok, QStringLiteral("Folder not found"), QStringLiteral("Error GetAttr XML parsing"));
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), "NOSUCH", "PCR3"), 0);
        // The ErrorReply entry makes DelFile answer with error 12 and the text the user then sees.
        lab.sim.addFault(0, {duvosim::FaultKind::ErrorReply, "DelFile", 12, "Drive busy", 0, 1});
        lab.prompts.answer(Ok, QStringLiteral("Drive busy"), QStringLiteral("Error DelFile"));
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), "OPEN", "PCR3"), 0);
        // The refused delete leaves PCR3 in place.
        QVERIFY(lab.sim.instrument(0).protocol("OPEN", "PCR3"));
        // A file name with a path in it is not sent.
        lab.sim.clearRequests();
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), "OPEN", "../SYSTEM/SERV1"), 0);
        QVERIFY(lab.sent(0).empty());
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(lab.prompts.asked().size(), 3);
    }

    // ---- folders -------------------------------------------------------------------------

    void removeFolder()
    {
        // Removal reads the password first, then sends RemoveFolder with the upper-cased name;
        // reserved folders count as removed without any request. A secure folder prompts after the
        // read, a cancel returns 0 and keeps the folder, and the password matches in any case.
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        lab.sim.instrument(0).makeFolder("Tmp");
        QCOMPARE(lab.ops.RemoveDeviceFolder(lab.ip(0), "/tmp"), 1);
        QCOMPARE(lab.sent(0), (Requests{GetAttr_doc("TMP", "password"), RemoveFolder_doc("TMP")}));
        QVERIFY(!lab.sim.instrument(0).folder("TMP"));

        // Reserved folders in any case, with or without the slash, return 1 and add no request.
        for (const char *reserved : {"/system", "SHARED", "Recent"})
            QCOMPARE(lab.ops.RemoveDeviceFolder(lab.ip(0), reserved), 1);
        // Still only the two requests of the TMP removal.
        QCOMPARE(lab.sent(0).size(), size_t(2));
        QVERIFY(lab.prompts.asked().isEmpty());

        // A secure folder asks; a cancel leaves it alone.
        lab.sim.instrument(0).makeFolder("LOCKED", "K9");
        lab.prompts.answerInput(std::nullopt);
        QCOMPARE(lab.ops.RemoveDeviceFolder(lab.ip(0), "LOCKED"), 0);
        QVERIFY(lab.sim.instrument(0).folder("LOCKED"));
        lab.prompts.answerInput(QStringLiteral("k9"));
        QCOMPARE(lab.ops.RemoveDeviceFolder(lab.ip(0), "LOCKED"), 1);
        QVERIFY(!lab.sim.instrument(0).folder("LOCKED"));

        // The instrument keeps a folder that still holds protocols.
        lab.prompts.answer(Ok, QStringLiteral("Folder not empty"), QStringLiteral("Error RemoveFolder"));
        QCOMPARE(lab.ops.RemoveDeviceFolder(lab.ip(0), "OPEN"), 0);
        QCOMPARE(lab.prompts.pending(), 0);
    }

    // The folder text is normalised and upper-cased before MakeFolder, and a secure folder gets a
    // SetAttr password request even when the password is empty.
    void makeFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("password");
        QTest::newRow("open") << "/new" << false << "";
        QTest::newRow("secure") << "NEW" << true << "AB12";
        QTest::newRow("secure, empty password") << "new" << true << "";
    }
    void makeFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, secure);
        QFETCH(QString, password);
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        QCOMPARE(lab.ops.MakeDeviceFolder(lab.ip(0), folder.toStdString(), secure, password.toStdString()), 1);
        Requests expected{MakeFolder_doc("NEW")};
        if (secure)
            expected.push_back(SetAttr_doc("NEW", "password", password.toStdString()));
        QCOMPARE(lab.sent(0), expected);
        // The new folder holds the password that was sent, the empty one included.
        const auto made = lab.sim.instrument(0).folder("NEW");
        QVERIFY(made);
        QCOMPARE(q(made->name), QStringLiteral("NEW"));
        QCOMPARE(q(made->password), password);
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    // Reserved folders are never made but report success without a request. An existing folder
    // draws the instrument's refusal and stops before the password step. A refused password step
    // returns 0 while the folder stays made.
    void makeFolderFailures()
    {
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        for (const char *reserved : {"SYSTEM", "/shared", "recent"})
            QCOMPARE(lab.ops.MakeDeviceFolder(lab.ip(0), reserved, true, "AB12"), 1);
        QVERIFY(lab.sent(0).empty());

        lab.prompts.answer(Ok, QStringLiteral("Folder already exists"), QStringLiteral("Error MakeFolder"));
        QCOMPARE(lab.ops.MakeDeviceFolder(lab.ip(0), "open", true, "AB12"), 0);
        QCOMPARE(lab.sent(0), Requests{MakeFolder_doc("OPEN")});
        QVERIFY(lab.sim.instrument(0).folder("OPEN")->password.empty());

        // The password step fails: the folder stays made, the operation fails.
        lab.sim.addFault(0, {duvosim::FaultKind::ErrorReply, "SetAttrValue", 3, "Attribute refused", 0, 1});
        lab.prompts.answer(Ok, QStringLiteral("Attribute refused"), QStringLiteral("Error MakeFolder Password"));
        QCOMPARE(lab.ops.MakeDeviceFolder(lab.ip(0), "NEW", true, "AB12"), 0);
        QVERIFY(lab.sim.instrument(0).folder("NEW"));
        QCOMPARE(lab.prompts.pending(), 0);
    }

    // The source folder is either secure or open; the copy carries its password either way.
    void copyFolder_data()
    {
        QTest::addColumn<QString>("sourcePassword");
        QTest::newRow("secure source") << "X1";
        QTest::newRow("open source") << "";
    }
    // CopyDeviceFolder takes the target first and the source last. It reads the folder's password
    // from the source, then makes the folder on the target and sets that password there, even an
    // empty one.
    void copyFolder()
    {
        QFETCH(QString, sourcePassword);
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        lab.sim.instrument(0).makeFolder("SRC", sourcePassword.toStdString());
        QCOMPARE(lab.ops.CopyDeviceFolder(lab.ip(1), "/src", lab.ip(0)), 1);
        QCOMPARE(lab.sent(0), Requests{GetAttr_doc("SRC", "password")});
        QCOMPARE(lab.sent(1), (Requests{MakeFolder_doc("SRC"), SetAttr_doc("SRC", "password", sourcePassword.toStdString())}));
        QCOMPARE(q(lab.sim.instrument(1).folder("SRC")->password), sourcePassword);
        QVERIFY(lab.prompts.asked().isEmpty());
    }

    // A reserved folder returns 1 with no request to either instrument. A missing source folder
    // stops after the password read and leaves the target untouched.
    void copyFolderFailures()
    {
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        QCOMPARE(lab.ops.CopyDeviceFolder(lab.ip(1), "/RECENT", lab.ip(0)), 1);
        QVERIFY(lab.sim.requests().empty());
        // No such folder on the source: nothing happens on the target.
        lab.prompts.answer(Ok, QStringLiteral("Folder not found"), QStringLiteral("Error GetAttr XML parsing"));
        QCOMPARE(lab.ops.CopyDeviceFolder(lab.ip(1), "GONE", lab.ip(0)), 0);
        QVERIFY(lab.sent(1).empty());
        // The target refuses the folder: no password is sent.
        lab.sim.instrument(1).makeFolder("SRC");
        lab.sim.instrument(0).makeFolder("SRC", "X1");
        lab.prompts.answer(Ok, QStringLiteral("Folder already exists"), QStringLiteral("Error MakeFolder"));
        // The target already has SRC, so MakeFolder is refused and no password follows.
        QCOMPARE(lab.ops.CopyDeviceFolder(lab.ip(1), "SRC", lab.ip(0)), 0);
        QCOMPARE(lab.sent(1), Requests{MakeFolder_doc("SRC")});
        QVERIFY(lab.sim.instrument(1).folder("SRC")->password.empty());
        QCOMPARE(lab.prompts.pending(), 0);
    }

    // CheckFolderPassword returns 1 for an open folder after one password read, and for a reserved
    // folder without any request. For a secure folder it prompts until the right answer or a
    // cancel. SetFolderPassword sends one SetAttr, sends nothing for a reserved folder, and an
    // empty password clears the secure mark.
    void checkAndSetPassword()
    {
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        QCOMPARE(lab.ops.CheckFolderPassword(lab.ip(0), "/OPEN"), 1);
        QCOMPARE(lab.ops.CheckFolderPassword(lab.ip(0), "/system"), 1);
        QCOMPARE(lab.sent(0), Requests{GetAttr_doc("OPEN", "password")});
        QVERIFY(lab.prompts.asked().isEmpty());
        // A wrong answer, then a cancel: two prompts and a result of 0.
        lab.prompts.answerInput(QStringLiteral("AB1"));
        lab.prompts.answerInput(std::nullopt);
        QCOMPARE(lab.ops.CheckFolderPassword(lab.ip(0), "data"), 0);
        lab.prompts.answerInput(QStringLiteral("AB12"));
        QCOMPARE(lab.ops.CheckFolderPassword(lab.ip(0), "data"), 1);

        lab.sim.clearRequests();
        QCOMPARE(lab.ops.SetFolderPassword(lab.ip(0), "/open", "Q7"), 1);
        QCOMPARE(lab.ops.SetFolderPassword(lab.ip(0), "Shared", "Q7"), 1);
        QCOMPARE(lab.ops.SetFolderPassword(lab.ip(0), "DATA", ""), 1);
        QCOMPARE(lab.sent(0), (Requests{SetAttr_doc("OPEN", "password", "Q7"), SetAttr_doc("DATA", "password", "")}));
        QCOMPARE(lab.sim.instrument(0).folder("OPEN")->password, std::string("Q7"));
        // Cleared: the folder is listed without "!" and deletes without a prompt.
        std::vector<std::string> folders;
        int count = 0;
        lab.ops.ListDeviceFolders(lab.ip(0), count, folders);
        // DATA appears without its "!" once its password is cleared.
        QVERIFY(std::find(folders.begin(), folders.end(), "DATA") != folders.end());
        QCOMPARE(lab.ops.DeleteDeviceProtocol(lab.ip(0), "DATA", "PCR2"), 1);

        // The first SetAttr exchange fails and the retry meets the instrument's refusal, which is
        // what the box reports; the stored password stays Q7.
        lab.sim.fail(0, 1, "SetAttrValue");
        lab.sim.addFault(0, {duvosim::FaultKind::ErrorReply, "SetAttrValue", 3, "Attribute refused", 0, 1});
        lab.prompts.answer(Ok, QStringLiteral("Attribute refused"), QStringLiteral("Error Set Password"));
        QCOMPARE(lab.ops.SetFolderPassword(lab.ip(0), "OPEN", "Z"), 0);
        QCOMPARE(lab.sim.instrument(0).folder("OPEN")->password, std::string("Q7"));
        QCOMPARE(lab.prompts.pending(), 0);
    }

    // Folder texts that still hold a path after normalising never reach an instrument from
    // the operations that change one or load to it: no request at all (seen on the wire, in
    // the raw folder texts of the request log), no box, and 0 (on 127.0.194.0/24).
    void folderTextsWithPathsAreRefused_data()
    {
        // Each row is a folder text that still holds a path or names nothing once normalised:
        // slashes, dot-dot with either separator, the empty text, and a lone slash.
        QTest::addColumn<QString>("folder");
        for (const char *f : {"/SYSTEM/", "X/../SYSTEM", "X/../SHARED", "/RECENT/", "DATA/..", "A\\..\\SYSTEM",
                              "X/..\\SHARED", "", "/", "..", "/.."})
            QTest::newRow(qPrintable(QStringLiteral("[%1]").arg(QString::fromLatin1(f)))) << QString::fromLatin1(f);
    }
    // Uses its own single-instrument lab with a longer timeout, so its log holds only what these
    // calls send. Every operation that changes the instrument or loads to it returns 0 for these
    // texts, with no request and no prompt. A refused load keeps the fetched protocol held.
    void folderTextsWithPathsAreRefused()
    {
        QFETCH(QString, folder);
        SimulatedLab sim("127.0.194", 1);
        QVERIFY2(sim.started(), sim.error().c_str());
        sim.instrument(0).makeFolder("DATA");
        sim.instrument(0).putProtocol("DATA", "PCR1", Doc1);
        ScriptedPrompts prompts;
        TcpClient client;
        client.setTimeout(30000);
        DeviceFileOperations ops(client);
        const std::string ip = sim.address(0), fo = folder.toStdString();

        QCOMPARE(ops.FetchProtocol(ip, "DATA", "PCR1"), 1);  // fetching is as before
        sim.clearRequests();
        QCOMPARE(ops.LoadProtocolToDevice(ip, fo, "MINE"), 0);
        QVERIFY(ops.fetchedProtocol().held());
        QCOMPARE(ops.LoadProtocolToDevice(ip, fo, "MINE", Doc1), 0);
        QCOMPARE(ops.LoadProtocolToDevice(ip, fo, "MINE", Doc1, int(Doc1.size())), 0);
        // fetchedProtocol() is written directly, giving the clone load a held protocol whose
        // folder is the row's text.
        ops.fetchedProtocol().Folder = fo;  // a clone source whose reply named such a folder
        ops.fetchedProtocol().File = "MINE";
        QCOMPARE(ops.LoadProtocolToDevice(ip), 0);
        QCOMPARE(ops.DeleteDeviceProtocol(ip, fo, "PCR1"), 0);
        QCOMPARE(ops.RemoveDeviceFolder(ip, fo), 0);
        QCOMPARE(ops.MakeDeviceFolder(ip, fo, true, "AB12"), 0);
        // One address serves as both target and source.
        QCOMPARE(ops.CopyDeviceFolder(ip, fo, ip), 0);
        QCOMPARE(ops.CheckFolderPassword(ip, fo), 0);
        QCOMPARE(ops.SetFolderPassword(ip, fo, ""), 0);
        // The fetch's request was cleared, so any entry here came from the refused calls.
        QCOMPARE(sim.requests(0).size(), size_t(0));
        QVERIFY(prompts.asked().isEmpty());
        // DATA/PCR1 is untouched after all the refused calls.
        QCOMPARE(sim.instrument(0).protocol("DATA", "PCR1").value_or(""), Doc1);
    }

    // What the operations send for plain folder texts, as the instrument reads it: the
    // normalised, upper-cased name (the loads keep the case), never the leading "/".
    void plainFolderTextsOnTheWire()
    {
        // Reads the simulator's parsed request log rather than raw documents: each entry's
        // command, folder and file as the instrument sees them. The load keeps the case of "/Data"
        // and "Mine". The delete reads the password, then sends the upper-cased folder and file
        // joined as one path in the folder field. MakeFolder upper-cases the new name.
        SimulatedLab sim("127.0.194", 1);
        QVERIFY2(sim.started(), sim.error().c_str());
        sim.instrument(0).makeFolder("DATA");
        sim.instrument(0).putProtocol("DATA", "PCR1", Doc1);
        ScriptedPrompts prompts;
        TcpClient client;
        client.setTimeout(30000);
        DeviceFileOperations ops(client);
        const std::string ip = sim.address(0);
        QCOMPARE(ops.LoadProtocolToDevice(ip, "/Data", "Mine", Doc1), 1);
        QCOMPARE(ops.DeleteDeviceProtocol(ip, "/data", "pcr1"), 1);
        QCOMPARE(ops.MakeDeviceFolder(ip, "/new", false, {}), 1);
        std::vector<std::pair<std::string, std::string>> seen;
        for (const auto &e : sim.requests(0))
            seen.emplace_back(e.command + " " + e.folder, e.file);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"LoadProtocol Data", "Mine"}, {"GetAttrValue DATA", ""}, {"DelFile DATA/PCR1", ""}, {"Md NEW", ""}};
        QCOMPARE(seen, expected);
    }
};

// QTEST_GUILESS_MAIN gives main a QCoreApplication, whose event loop the socket signals need; the
// moc include is required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestFolderOps)
#include "tst_folderops.moc"
