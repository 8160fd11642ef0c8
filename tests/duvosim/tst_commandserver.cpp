// The simulated instruments' command side, driven through the workstation's own exchange on
// 127.0.132.0/24: state that commands change is real and read back by later commands.

#include "duvosim/SimCommandServer.h"
#include "link/CommandDocs.h"
#include "link/NetExchange.h"
#include "SimulatedLab.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace duvo::test;

namespace {

// Loopback prefix given to every SimulatedLab here; each test slot builds a fresh lab from it, so
// no command in one slot sees state left by another.
const char *const Base = "127.0.132";

// Sends a request and returns the reply; fails the test on a failed exchange.
std::string exchange(SimulatedLab &lab, int k, const std::string &request)
{
    // A new client per call, so every exchange is its own connection; the request log's connection
    // numbers therefore rise from one exchange to the next.
    TcpClient client;
    // Bounds each exchange so an instrument that never answers fails the check instead of stalling
    // the run.
    client.setTimeout(5000);
    std::string reply;
    // A failed exchange becomes this marker string rather than an error, so powerOffAndReboot can
    // compare against it to see that an instrument stopped answering at all.
    if (!SendNetCommand(client, lab.address(k), request, reply))
        return "<exchange failed>";
    return reply;
}

int status(const std::string &reply)
{
    std::string message;
    // The message is discarded; callers read 0 as success and any positive status as a rejected
    // command.
    return ReplyStatus(reply, message);
}

QStringList folders(SimulatedLab &lab, int k)
{
    // If the reply does not parse, ok stays false and the loop adds nothing, so the result is an
    // empty list.
    FolderNameTable t;
    int n = 0;
    bool ok = false;
    DirFolders_Ret_Doc(exchange(lab, k, DirFolders_doc()), t, n, ok);
    QStringList out;
    for (int i = 0; ok && i < n; ++i)
        out << QString::fromStdString(t.Names[static_cast<size_t>(i)]);
    return out;
}

QStringList files(SimulatedLab &lab, int k, const std::string &folder)
{
    FileNameTable t;
    int n = 0;
    bool ok = false;
    // Unlike folders, a parse failure yields a marker entry, so an empty folder such as RECENT can
    // be told apart from a reply that failed to parse.
    DirFiles_Ret_Doc(exchange(lab, k, DirFiles_doc(folder)), t, n, ok);
    if (!ok)
        return {QStringLiteral("<not ok>")};
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::fromStdString(t.Names[static_cast<size_t>(i)]);
    return out;
}

InstrumentStatus getStatus(SimulatedLab &lab, int k)
{
    InstrumentStatus s;
    bool ok = false;
    // ok is ignored; callers see only the fields the parse filled and compare them directly.
    GetStatus_Ret_Doc(exchange(lab, k, GetStatus_doc()), s, ok);
    return s;
}

// A raw connection that sends in pieces.
int rawConnect(const std::string &host)
{
    // Bypasses TcpClient so a test controls when bytes go out and how the reply is read: half a
    // request at a time, several sockets open at once, or piece by piece.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(InstrumentTcpPort);
    ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    // On a failed connect the socket is closed and -1 returned, which callers check with fd >= 0.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Collects until the server closes; each poll waits up to timeoutMs, and if nothing comes the
// bytes so far are returned with <timeout> appended, which then fails any comparison with a real
// reply.
std::string readToClose(int fd, int timeoutMs = 3000)
{
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return out + "<timeout>";
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Zero means the server closed its end, which is how these tests know the whole reply has
        // arrived.
        if (n <= 0)
            return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

} // namespace

// Each slot starts its own SimulatedLab, checks that it started, then drives instruments by index
// k over real sockets; state changed by one command is checked through later commands in the same
// slot.
class TestCommandServer : public QObject {
    Q_OBJECT
private slots:
    void requestEndsWhenRootCloses_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<bool>("complete");
        QTest::newRow("whole") << GetProtocol_doc("A", "B") << true;
        QTest::newRow("empty command") << GetStatus_doc() << true;
        // Dropping the last three bytes cuts into the closing tag, so the root is not yet closed.
        QTest::newRow("cut in the end tag") << GetStatus_doc().substr(0, GetStatus_doc().size() - 3) << false;
        // A declaration alone opens no root element, so it must not count as a finished request.
        QTest::newRow("declaration only") << std::string("<?xml version=\"1.0\" ?>") << false;
        // A self-closing root ends the request with no separate end tag.
        QTest::newRow("self-closed root") << std::string("<?xml version=\"1.0\" ?><Communication />") << true;
        // The inner element of the same name closes first; the root is still open, so
        // requestComplete must track depth rather than stop at the first matching end tag.
        QTest::newRow("inner element of the root's name")
            << std::string("<A><A></A>") << false;
        // The > inside the quoted value must not be taken as the end of the start tag.
        QTest::newRow("> inside an attribute") << std::string("<A x=\"a>b\"") << false;
        // The escaped text only looks like an end tag; the root stays open.
        QTest::newRow("text with an end-tag look-alike")
            << std::string("<A><B>&lt;/A&gt;</B>") << false;
    }
    void requestEndsWhenRootCloses()
    {
        QFETCH(std::string, text);
        QFETCH(bool, complete);
        // requestComplete is static, so it is checked here on plain strings with no sockets or
        // lab.
        QCOMPARE(duvosim::SimCommandServer::requestComplete(text), complete);
    }

    void requestInPiecesIsAnsweredOnce()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        const int fd = rawConnect(lab.address(0));
        QVERIFY(fd >= 0);
        const std::string req = GetInstrumentInfo_doc();
        // Only the first half is sent and 100 ms allowed to pass; an empty request log then shows
        // the server waited instead of acting on the fragment.
        const size_t half = req.size() / 2;
        QCOMPARE(::send(fd, req.data(), half, 0), ssize_t(half));
        QTest::qWait(100);
        QCOMPARE(lab.requests(0).size(), size_t(0));  // not answered on half a request
        QCOMPARE(::send(fd, req.data() + half, req.size() - half, 0), ssize_t(req.size() - half));
        // readToClose returns once the server closes after answering.
        const std::string reply = readToClose(fd);
        ::close(fd);
        std::string type, fw, sn;
        bool ok = false;
        GetInstrumentInfo_Ret_Doc(reply, type, fw, sn, ok);
        QVERIFY2(ok, reply.c_str());
        QCOMPARE(sn, lab.instrument(0).serialNumber());
        // The raw bytes of the single logged request equal req, so both halves were joined into
        // one request and answered once.
        QCOMPARE(lab.requestBytes(0), std::vector<std::string>{req});
    }

    void concurrentConnectionsAreServed()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // Three connections open at once; the first request finishes last.
        std::vector<int> fds;
        for (int i = 0; i < 3; ++i)
            fds.push_back(rawConnect(lab.address(0)));
        for (int fd : fds)
            QVERIFY(fd >= 0);
        // Requests go out in reverse order, so the first connection's request is the last to
        // arrive.
        const std::string req = Nop_doc();
        for (int i = 2; i >= 0; --i)
            ::send(fds[static_cast<size_t>(i)], req.data(), req.size(), 0);
        for (int fd : fds) {
            QCOMPARE(status(readToClose(fd)), 0);
            ::close(fd);
        }
        // One counted connection per raw socket opened above.
        QCOMPARE(lab.lab().connectionCount(0), 3);
    }

    void foldersFilesAndPasswords()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // A fresh instrument starts with these three folders in this order, with SHARED holding
        // DEFAULT.
        QCOMPARE(folders(lab, 0), (QStringList{"SYSTEM", "SHARED", "RECENT"}));
        QCOMPARE(files(lab, 0, "SHARED"), QStringList{"DEFAULT"});
        QCOMPARE(files(lab, 0, "RECENT"), QStringList{});  // an empty folder still lists

        QCOMPARE(status(exchange(lab, 0, MakeFolder_doc("ASSAYS"))), 0);
        QVERIFY(status(exchange(lab, 0, MakeFolder_doc("ASSAYS"))) > 0);  // exists
        // NAMETOOLONG13 is 13 characters and is rejected, where the 6-character ASSAYS was
        // accepted.
        QVERIFY(status(exchange(lab, 0, MakeFolder_doc("NAMETOOLONG13"))) > 0);
        QCOMPARE(status(exchange(lab, 0, SetAttr_doc("ASSAYS", "password", "pw1"))), 0);
        // Once it has a password the folder lists with a trailing !, while GetAttr and the
        // protocol commands below still address it by its bare name.
        QCOMPARE(folders(lab, 0), (QStringList{"SYSTEM", "SHARED", "RECENT", "ASSAYS!"}));
        std::string pw;
        bool ok = false;
        GetAttr_Ret_Doc(exchange(lab, 0, GetAttr_doc("ASSAYS", "password")), pw, ok);
        QVERIFY(ok);
        QCOMPARE(pw, std::string("pw1"));

        // A protocol goes in and comes back byte for byte.
        const std::string doc = "<Protocol>\n  <Name>PCR1</Name>\t&amp; \xC3\xA9\n</Protocol>";
        // The document mixes newline, tab, an entity and non-ASCII bytes, so any trimming,
        // unescaping or re-encoding on the way in or out shows in the byte comparisons below.
        QCOMPARE(status(exchange(lab, 0, LoadProtocol_doc("ASSAYS", "PCR1", doc))), 0);
        QVERIFY(status(exchange(lab, 0, LoadProtocol_doc("ASSAYS", "PCR1", doc))) > 0);  // no overwrite
        // Loading into a folder that does not exist is rejected.
        QVERIFY(status(exchange(lab, 0, LoadProtocol_doc("NOSUCH", "PCR1", doc))) > 0);
        QCOMPARE(files(lab, 0, "ASSAYS"), QStringList{"PCR1"});
        std::string folder, file, protocol;
        GetProtocol_Ret_Doc(exchange(lab, 0, GetProtocol_doc("ASSAYS", "PCR1")), folder, file, protocol, ok);
        QVERIFY(ok);
        // Both the reply and the instrument's own store must hold exactly the bytes that were
        // loaded.
        QCOMPARE(QByteArray::fromStdString(protocol), QByteArray::fromStdString(doc));
        QCOMPARE(lab.instrument(0).protocol("ASSAYS", "PCR1").value_or(""), doc);

        QVERIFY(status(exchange(lab, 0, RemoveFolder_doc("ASSAYS"))) > 0);  // not empty
        // Deleting PCR1 empties the folder; the second delete fails because the file is gone, and
        // only then can ASSAYS be removed.
        QCOMPARE(status(exchange(lab, 0, DelFile_doc("ASSAYS", "PCR1"))), 0);
        QVERIFY(status(exchange(lab, 0, DelFile_doc("ASSAYS", "PCR1"))) > 0);
        QCOMPARE(status(exchange(lab, 0, RemoveFolder_doc("ASSAYS"))), 0);
        // SYSTEM cannot be removed even though removing a folder otherwise succeeds.
        QVERIFY(status(exchange(lab, 0, RemoveFolder_doc("SYSTEM"))) > 0);  // reserved
        QCOMPARE(folders(lab, 0), (QStringList{"SYSTEM", "SHARED", "RECENT"}));

        QCOMPARE(status(exchange(lab, 0, MakeFolder_doc("GONE"))), 0);
        // Format drops the user folder GONE and leaves exactly the three folders a fresh
        // instrument starts with.
        QCOMPARE(status(exchange(lab, 0, Format_doc())), 0);
        QCOMPARE(folders(lab, 0), (QStringList{"SYSTEM", "SHARED", "RECENT"}));
    }

    void runMovesThroughItsStates()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        auto &inst = lab.instrument(0);
        // Folder and protocol are placed directly on the instrument object, not by command, to set
        // up the run.
        QVERIFY(inst.makeFolder("RUNS"));
        QVERIFY(inst.putProtocol("RUNS", "P30", "<Protocol/>"));
        QCOMPARE(getStatus(lab, 0)[StatusMode], std::string("Stopped"));
        // A stopped instrument refuses Pause.
        QVERIFY(status(exchange(lab, 0, Pause_doc())) > 0);  // nothing to pause
        QVERIFY(status(exchange(lab, 0, StartRun_doc("RUNS", "NOSUCH", "1", "25"))) > 0);

        QCOMPARE(status(exchange(lab, 0, StartRun_doc("RUNS", "P30", "1", "25"))), 0);
        InstrumentStatus s = getStatus(lab, 0);
        QCOMPARE(s[StatusMode], std::string("Running"));
        QCOMPARE(s[StatusFolder] + "/" + s[StatusFile], std::string("RUNS/P30"));
        QCOMPARE(s[StatusVolume], std::string("25"));
        // 1800.0 is the 30-minute run in seconds, given with one decimal.
        QCOMPARE(s[StatusTotalTime], std::string("1800.0"));
        // A second StartRun while a run is going is refused.
        QVERIFY(status(exchange(lab, 0, StartRun_doc("RUNS", "P30", "1", "25"))) > 0);  // busy

        QCOMPARE(status(exchange(lab, 0, Pause_doc())), 0);
        // Time left is read, 50 ms of real time pass, and the unchanged value shows the paused
        // run's clock did not advance.
        const std::string leftPaused = getStatus(lab, 0)[StatusTimeLeft];
        QTest::qWait(50);
        s = getStatus(lab, 0);
        QCOMPARE(s[StatusMode], std::string("Paused"));
        QCOMPARE(s[StatusTimeLeft], leftPaused);  // time stands still while paused
        QCOMPARE(status(exchange(lab, 0, Skip_doc())), 0);
        // Skip moves the run on to step 2 while it is paused.
        QCOMPARE(getStatus(lab, 0)[StatusStep], std::string("2"));
        QCOMPARE(status(exchange(lab, 0, Continue_doc())), 0);

        // At 100000 run seconds per real second, the at most 1800 seconds left take about 18 ms,
        // well inside the 30 s that QTRY waits.
        inst.setTimeScale(100000);  // the rest of the 30 minutes passes in moments
        QTRY_COMPARE_WITH_TIMEOUT(getStatus(lab, 0)[StatusMode], std::string("Completed"), 30000);
        std::string start, run, path;
        bool ok = false;
        // The log entry carries the finished run's path and its run time, 1800.0, matching what
        // StartRun and the status reported.
        GetProtocolLog_Ret_Doc(exchange(lab, 0, GetProtocolLog_doc("1")), start, run, path, ok);
        QVERIFY(ok);
        QCOMPARE(path, std::string("RUNS/P30"));
        QCOMPARE(run, std::string("1800.0"));
        QCOMPARE(status(exchange(lab, 0, Stop_doc())), 0);
        // Stop returns a completed instrument to Stopped.
        QCOMPARE(getStatus(lab, 0)[StatusMode], std::string("Stopped"));
    }

    // A time scale of 0 holds the run's clock: the run goes on running at the moment it
    // started, whenever it is asked, and runs on from there at another scale.
    void zeroTimeScaleHoldsTheRunClock()
    {
        // Two instruments: one frozen at scale 0, the other used to let a known amount of run time
        // pass.
        SimulatedLab lab(Base, 2);
        QVERIFY2(lab.started(), lab.error().c_str());
        for (int k = 0; k < 2; ++k) {
            QVERIFY(lab.instrument(k).makeFolder("RUNS"));
            QVERIFY(lab.instrument(k).putProtocol("RUNS", "P30", "<Protocol/>"));
        }
        auto &inst = lab.instrument(0);
        inst.setTimeScale(0);
        // Scale 0 is accepted and kept as 0, unlike the -1 below.
        QCOMPARE(inst.timeScale(), 0.0);
        // The same run beside it, started later, at 2000 run seconds a second.
        lab.instrument(1).setTimeScale(2000);
        QCOMPARE(status(exchange(lab, 0, StartRun_doc("RUNS", "P30", "1", "25"))), 0);
        const InstrumentStatus first = getStatus(lab, 0);
        QCOMPARE(status(exchange(lab, 1, StartRun_doc("RUNS", "P30", "1", "25"))), 0);
        // Real time passes until the run beside it has gone all its 30 minutes; this one's
        // clock has not moved.
        QTRY_COMPARE_WITH_TIMEOUT(getStatus(lab, 1)[StatusMode], std::string("Completed"), 30000);
        const InstrumentStatus later = getStatus(lab, 0);
        QCOMPARE(later[StatusMode], std::string("Running"));
        // Time left stays at the full 1800.0 and runElapsed at 0, so the frozen run did not
        // advance at all.
        QCOMPARE(later[StatusTimeLeft], first[StatusTimeLeft]);
        QCOMPARE(later[StatusTimeLeft], std::string("1800.0"));
        QCOMPARE(inst.runElapsed(), 0.0);

        // Raising the scale from 0 lets the held run continue from where it stood and complete.
        inst.setTimeScale(100000);
        QTRY_COMPARE_WITH_TIMEOUT(getStatus(lab, 0)[StatusMode], std::string("Completed"), 30000);
        // What is not a pace at all runs at the real one.
        inst.setTimeScale(-1);
        // The negative scale falls back to 1.0, the real pace.
        QCOMPARE(inst.timeScale(), 1.0);
    }

    void parametersClockAndBoards()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        QCOMPARE(status(exchange(lab, 0, SetParameter_doc("84", "Cycler A"))), 0);
        std::string value;
        bool ok = false;
        GetParameter_Ret_Doc(exchange(lab, 0, GetParameter_doc("84")), value, ok);
        QVERIFY(ok);
        QCOMPARE(value, std::string("Cycler A"));
        // Parameter 84 set by command shows as the instrument's alias, so the two share one value.
        QCOMPARE(lab.instrument(0).alias(), std::string("Cycler A"));

        QCOMPARE(status(exchange(lab, 0, SetTime_doc("031514302025"))), 0);
        std::string time;
        GetTime_Ret_Doc(exchange(lab, 0, GetTime_doc()), time, ok);
        QVERIFY(ok);
        QVERIFY2(time == "031514302025" || time == "031514312025", time.c_str());
        // An 11-character value, one short of the 12 characters accepted above, is rejected.
        QVERIFY(status(exchange(lab, 0, SetTime_doc("13451430202"))) > 0);

        BoardInfo cpu, amp;
        GetBoardInfo_Ret_Doc(exchange(lab, 0, GetBoardInfo_doc("0")), cpu, ok);
        QVERIFY(ok);
        GetBoardInfo_Ret_Doc(exchange(lab, 0, GetBoardInfo_doc("1")), amp, ok);
        QVERIFY(ok);
        QCOMPARE(cpu[BoardName], std::string("CPU"));
        QCOMPARE(amp[BoardName], std::string("AMP"));
        // Boards "0" and "1" answer as CPU and AMP; "2" is rejected.
        QVERIFY(status(exchange(lab, 0, GetBoardInfo_doc("2"))) > 0);

        std::string a, b, c, d;
        const std::string test1 = exchange(lab, 0, Test1_doc());
        Test1_Ret_Doc(test1, a, b, c, d, ok);
        QVERIFY2(ok, test1.c_str());
        // The four fields are joined with | into one string and compared to a fixed response; the
        // whole reply is printed on failure.
        QVERIFY2(a + "|" + b + "|" + c + "|" + d == "Test stringresponse|34968|381151.200000|true", test1.c_str());
    }

    void powerOffAndReboot()
    {
        SimulatedLab lab(Base, 2);
        QVERIFY2(lab.started(), lab.error().c_str());
        // A 300 ms reboot delay lets the reboot below finish well inside QTRY's 30 s.
        lab.lab().setRebootMs(300);
        QCOMPARE(status(exchange(lab, 0, Power_doc("Off"))), 0);
        // After Power Off the instrument does not answer at all: the exchange fails instead of
        // returning an error status.
        QCOMPARE(exchange(lab, 0, Nop_doc()), std::string("<exchange failed>"));
        QCOMPARE(status(exchange(lab, 1, Nop_doc())), 0);  // the other instrument is unaffected
        // The lab's powerOn brings instrument 0 back, and it answers again at once.
        lab.lab().powerOn(0);
        QCOMPARE(status(exchange(lab, 0, Nop_doc())), 0);

        QCOMPARE(status(exchange(lab, 1, Power_doc("On"))), 0);
        // Power On to a running instrument is acknowledged, then exchanges fail until the reboot
        // delay has passed, which QTRY polls for.
        QCOMPARE(exchange(lab, 1, Nop_doc()), std::string("<exchange failed>"));
        QTRY_COMPARE_WITH_TIMEOUT(status(exchange(lab, 1, Nop_doc())), 0, 30000);
    }

    void faultsHitOnlyTheirCommandAndCount()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        duvosim::SimFault f;
        f.kind = duvosim::FaultKind::ErrorReply;
        f.command = "GetTime";  // SetTime without Time
        f.errCode = 42;
        f.errMessage = "Clock fault";
        // A count of 2 makes the fault answer the next two GetTime requests; the third gets a real
        // reply.
        f.count = 2;
        lab.addFault(0, f);
        std::string message;
        // Faults match the command name exactly, so SetTime is answered normally.
        QCOMPARE(ReplyStatus(exchange(lab, 0, SetTime_doc("031514302025")), message), 0);
        QCOMPARE(ReplyStatus(exchange(lab, 0, GetTime_doc()), message), 42);
        QCOMPARE(message, std::string("Clock fault"));
        QCOMPARE(ReplyStatus(exchange(lab, 0, GetTime_doc()), message), 42);
        // Past the fault's count, GetTime gets the real status 0 again.
        QCOMPARE(ReplyStatus(exchange(lab, 0, GetTime_doc()), message), 0);
        // The log holds every request with its connection, in order.
        const auto log = lab.requests(0);
        // All four requests are logged, the faulted ones included.
        QCOMPARE(log.size(), size_t(4));
        QCOMPARE(log[0].command, std::string("SetTime"));
        QCOMPARE(log[1].command, std::string("GetTime"));
        // Each exchange opens its own connection, so connection numbers rise, and steadyTime never
        // goes back.
        QVERIFY(log[0].connection < log[1].connection);
        QVERIFY(log[0].steadyTime <= log[1].steadyTime);
    }

    // A long reply is the real reply followed by blanks, exactly as long as asked; a dripping
    // one arrives a byte at a time and is the real reply once the connection closes.
    void longAndDrippingRepliesCarryTheRealReply()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // The unfaulted reply is the reference that both faulted replies must reproduce.
        const std::string real = exchange(lab, 0, GetInstrumentInfo_doc());
        QCOMPARE(status(real), 0);
        duvosim::SimFault f;
        f.kind = duvosim::FaultKind::LongReply;
        f.command = "GetInstrumentInfo";
        f.count = 1;
        // replyBytes is the total length sent: the real reply plus 200000 padding bytes.
        f.replyBytes = real.size() + 200000;
        lab.addFault(0, f);
        const std::string padded = exchange(lab, 0, GetInstrumentInfo_doc());
        QCOMPARE(padded.size(), real.size() + 200000);
        QCOMPARE(padded.substr(0, real.size()), real);
        // Every byte after the real reply is a space.
        QVERIFY(padded.find_first_not_of(' ', real.size()) == std::string::npos);
        // The trailing padding does not change the parsed status.
        QCOMPARE(status(padded), 0);

        // The same fault is reused with count 1 kept and only kind and drip delay changed, then
        // added as a new fault.
        f.kind = duvosim::FaultKind::DripReply;
        f.dripMs = 1;
        lab.addFault(0, f);
        const int fd = rawConnect(lab.address(0));
        QVERIFY(fd >= 0);
        const std::string request = GetInstrumentInfo_doc();
        QCOMPARE(::send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
        std::string dripped;
        int pieces = 0;
        // The iteration bound and the 5 s poll end the read if the server stalls; recv returning 0
        // when the server closes ends it normally.
        for (int i = 0; i < 100000; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            dripped.append(buffer, size_t(n));
            ++pieces;
        }
        ::close(fd);
        QCOMPARE(dripped, real);
        // More pieces than half the reply's byte count shows it came in tiny pieces, while still
        // allowing recv to pick up two bytes at once now and then.
        QVERIFY2(pieces > int(real.size()) / 2, qPrintable(QString::number(pieces)));
    }
};

// No GUI is needed, but qWait and QTRY need the event loop this main provides.
QTEST_GUILESS_MAIN(TestCommandServer)
#include "tst_commandserver.moc"
