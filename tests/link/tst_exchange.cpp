// The exchange and the caller convention against simulated instruments on 127.0.131.0/24.

#include "link/CommandDocs.h"
#include "link/NetCommand.h"
#include "link/NetExchange.h"
#include "GuiTest.h"
#include "HangWatch.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace duvo;
using namespace duvo::test;
using duvosim::FaultKind;
using duvosim::SimFault;

namespace {

const char *const Base = "127.0.131";

// Fills only the fields every fault uses; the defaults, an empty command and a count of -1, reach
// the lab unchanged, and tests that want only the first GetStatus hit pass count 1.
SimFault fault(FaultKind kind, const std::string &command = {}, int count = -1)
{
    SimFault f;
    f.kind = kind;
    f.command = command;
    f.count = count;
    return f;
}

// A LongReply fault on GetProtocol whose whole reply is the given number of bytes; the bound test
// passes 0 for a reply without end.
SimFault longReply(size_t bytes)
{
    SimFault f = fault(FaultKind::LongReply, "GetProtocol");
    f.replyBytes = bytes;
    return f;
}

// A DripReply fault on GetStatus, with the pause in milliseconds between bytes.
SimFault drip(int ms)
{
    SimFault f = fault(FaultKind::DripReply, "GetStatus");
    f.dripMs = ms;
    return f;
}

// Makes instrument 0's GetStatus replies drip one byte every dripMs; returns the length of the
// whole reply, as it answers without the fault.
size_t dripStatusReplies(SimulatedLab &lab, int dripMs)
{
    // The reply length is measured with an exchange made before the fault is added, so this first
    // exchange is not dripped; on failure 0 is returned, which each caller's check for more than
    // 300 bytes rejects.
    TcpClient client;
    client.setTimeout(5000);
    std::string reply;
    if (!SendNetCommand(client, lab.address(0), GetStatus_doc(), reply))
        return 0;
    lab.addFault(0, drip(dripMs));
    return reply.size();
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    // The plain path: the exchange completes, the reply parses with status 0, the simulated
    // instrument reports mode Stopped, and the client is left not busy.
    void orderlyCloseWithReply()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        TcpClient client;
        std::string reply;
        QVERIFY(SendNetCommand(client, lab.address(0), GetStatus_doc(), reply));
        QCOMPARE(client.lastOutcome(), ExchangeOutcome::Completed);
        std::string message;
        QCOMPARE(ReplyStatus(reply, message), 0);
        InstrumentStatus status;
        bool ok = false;
        GetStatus_Ret_Doc(reply, status, ok);
        QVERIFY(ok);
        QCOMPARE(status[StatusMode], std::string("Stopped"));
        // The request arrived byte for byte, without any terminator.
        QCOMPARE(lab.requestBytes(0), std::vector<std::string>{GetStatus_doc()});
        QVERIFY(!client.busy());
    }

    // An instrument that closes without answering still counts as a sent command, and the "stale"
    // buffer proves the reply is replaced, not appended to; only the later status check turns the
    // empty reply into status 1 with "Parsing Error".
    void orderlyCloseWithoutReplyIsSuccess()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.addFault(0, fault(FaultKind::CloseWithoutReply));
        TcpClient client;
        std::string reply = "stale";
        QVERIFY(SendNetCommand(client, lab.address(0), Nop_doc(), reply));
        QVERIFY(reply.empty());
        std::string message;
        QCOMPARE(ReplyStatus(reply, message), 1);
        QCOMPARE(message, std::string("Parsing Error"));
    }

    // Fault kinds and outcomes are stored as int columns and cast back to their enums in the test.
    void brokenExchangesFail_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("outcome");
        QTest::newRow("reset before reply") << int(FaultKind::ResetBeforeReply) << int(ExchangeOutcome::Reset);
        QTest::newRow("reset mid reply") << int(FaultKind::ResetMidReply) << int(ExchangeOutcome::Reset);
        QTest::newRow("half reply then silence") << int(FaultKind::HalfReplyThenSilence)
                                                 << int(ExchangeOutcome::ReadTimeout);
    }
    // Count 1 limits the fault to the first GetStatus, which is why the second exchange at the end
    // must succeed on the same client.
    void brokenExchangesFail()
    {
        QFETCH(int, kind);
        QFETCH(int, outcome);
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.addFault(0, fault(FaultKind(kind), "GetStatus", 1));
        TcpClient client;
        // With a 400 ms time-out, the half reply can only end by timing out, so it must take at
        // least 390 ms (10 ms slack); the resets end at once, and all three must finish well under
        // 5000 ms.
        client.setTimeout(400);
        std::string reply;
        QElapsedTimer t;
        t.start();
        QVERIFY(!SendNetCommand(client, lab.address(0), GetStatus_doc(), reply));
        QCOMPARE(int(client.lastOutcome()), outcome);
        QVERIFY(t.elapsed() < 5000);
        if (FaultKind(kind) == FaultKind::HalfReplyThenSilence)
            QVERIFY(t.elapsed() >= 390);
        // The client is free again and the next exchange works.
        QVERIFY(!client.busy());
        QVERIFY(SendNetCommand(client, lab.address(0), GetStatus_doc(), reply));
    }

    // The reply is bounded: one of exactly MaxReplyBytes is taken whole and read; one byte
    // more, or blanks without end, end the exchange as a failure the moment the reply would pass
    // the bound, while the reply held never grows past it. After the retry the caller reports the
    // usual failure text.
    void replyLongerThanTheBoundFails_data()
    {
        // Each row runs the exchange once bare and, when not taken, once more through the caller
        // convention.
        QTest::addColumn<qulonglong>("bytes");  // the whole reply; 0: without end
        QTest::addColumn<bool>("taken");
        QTest::newRow("exactly the bound") << qulonglong(MaxReplyBytes) << true;
        QTest::newRow("one byte past the bound") << qulonglong(MaxReplyBytes + 1) << false;
        QTest::newRow("twice the bound") << qulonglong(2 * MaxReplyBytes) << false;
        QTest::newRow("without end") << qulonglong(0) << false;
    }
    void replyLongerThanTheBoundFails()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(bool, taken);
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // A folder and protocol must exist so the instrument has a real GetProtocol reply to pad
        // to the requested length.
        lab.instrument(0).makeFolder("LAB");
        lab.instrument(0).putProtocol("LAB", "PCR1", "<Protocol/>");
        lab.addFault(0, longReply(size_t(bytes)));
        // The bound ends it, not the time-out: a reply without end would otherwise never end.
        HangWatch watch(60000, "an exchange with a reply past the bound");
        TcpClient client;
        // The time-out is far longer than any bound check needs, so a failure ending before half
        // of it shows the bound, not the clock, stopped the read.
        client.setTimeout(30000);
        std::string reply;
        QElapsedTimer t;
        t.start();
        const bool sent = SendNetCommand(client, lab.address(0), GetProtocol_doc("LAB", "PCR1"), reply);
        QCOMPARE(sent, taken);
        QVERIFY(reply.size() <= MaxReplyBytes);
        // Capacity is checked as well as size: the buffer must not have been reserved or grown
        // past the bound even while bytes kept coming.
        QVERIFY2(reply.capacity() <= MaxReplyBytes, QByteArray::number(qulonglong(reply.capacity())));
        if (taken) {
            // A reply of exactly MaxReplyBytes is kept whole and still parses to the stored
            // protocol text.
            QCOMPARE(reply.size(), MaxReplyBytes);
            std::string message, folder, file, protocol;
            QCOMPARE(ReplyStatus(reply, message), 0);
            bool ok = false;
            GetProtocol_Ret_Doc(reply, folder, file, protocol, ok);
            QVERIFY(ok);
            QCOMPARE(protocol, std::string("<Protocol/>"));
            return;
        }
        QCOMPARE(client.lastOutcome(), ExchangeOutcome::TooLarge);
        QVERIFY2(t.elapsed() < client.timeout() / 2, QByteArray::number(t.elapsed()));
        QVERIFY(!client.busy());

        // The caller convention: one retry, then the failure text of every failed exchange.
        ScriptedPrompts prompts;
        // One box is expected, with this text and the title "Error" that plainTitle gives; the
        // scripted answer is Ok.
        prompts.answer(Ok, QStringLiteral("Error during GetProtocol net command"), QStringLiteral("Error"));
        // Clearing the log leaves only the requests of the convention call, so the count of two
        // below is the first try plus its one retry.
        lab.clearRequests();
        const NetReply r = SendInstrumentCommand(client, lab.address(0), GetProtocol_doc("LAB", "PCR1"),
                                                 NetCommandCall("GetProtocol").plainTitle());
        QVERIFY(r.netFailed);
        QCOMPARE(r.attempts, 2);
        // A failed exchange leaves the reply text empty, even after a partial or oversized read.
        QVERIFY(r.text.empty());
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(lab.requests(0).size(), size_t(2));
    }

    // A reply that drips in one byte at a time: every byte comes well within the time-out, but
    // the whole reply would take far longer. The exchange ends when the time-out has passed since
    // it began, and after the retry the caller reports the usual failure text.
    void drippingReplyEndsAtTheTimeOut()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        const int dripMs = 10;
        // The drip fault has no count, so it applies to every later GetStatus, including the
        // retry.
        const size_t whole = dripStatusReplies(lab, dripMs);
        // More than 300 bytes at 10 ms makes the full drip take over 3 s, leaving the one-sixth
        // time-out above 500 ms.
        QVERIFY(whole > 300);
        const qint64 dripTakes = qint64(whole) * dripMs;  // how long the whole reply takes
        TcpClient client;
        // Time-out at a sixth of the drip: for example a 400-byte reply gives dripTakes 4000 ms
        // and a 666 ms time-out, so the exchange must end between 656 and 2000 ms.
        client.setTimeout(int(dripTakes / 6));
        std::string reply;
        QElapsedTimer t;
        t.start();
        QVERIFY(!SendNetCommand(client, lab.address(0), GetStatus_doc(), reply));
        const qint64 took = t.elapsed();
        QCOMPARE(client.lastOutcome(), ExchangeOutcome::ReadTimeout);
        // Some bytes but not all must have arrived, showing the exchange was reading the drip when
        // the time-out struck.
        QVERIFY(!reply.empty() && reply.size() < whole);  // the drip was under way
        QVERIFY2(took >= client.timeout() - 10 && took < dripTakes / 2,
                 qPrintable(QStringLiteral("%1 ms, time-out %2 ms").arg(took).arg(client.timeout())));

        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Error during GetStatus net command"), QStringLiteral("Error"));
        // Two attempts, each ending at the time-out of about a sixth of the drip, come to about a
        // third of it, which must stay under half.
        t.restart();
        const NetReply r = SendInstrumentCommand(client, lab.address(0), GetStatus_doc(), "GetStatus");
        QVERIFY(r.netFailed);
        QCOMPARE(r.attempts, 2);
        QCOMPARE(prompts.asked().size(), 1);
        QVERIFY2(t.elapsed() < dripTakes / 2, QByteArray::number(t.elapsed()));
    }

    // A reply dripping faster than the exchange's event slice still lets the window's timers
    // run while it waits on the GUI thread: the fifth tick of a window's timer aborts the
    // exchange, long before the drip would end.
    void timersRunWhileAReplyDrips()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // With more than 300 bytes, the whole drip takes over 1.5 s, against roughly 100 ms for
        // five 20 ms ticks.
        const int dripMs = 5;  // a byte well within every slice
        const size_t whole = dripStatusReplies(lab, dripMs);
        QVERIFY(whole > 300);
        TcpClient client;
        // A 30 s time-out means only the abort from the timer can end the exchange in this test.
        client.setTimeout(30000);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        // This lambda runs only if SendNetCommand keeps serving the GUI event loop while it waits;
        // the abort is called from inside that wait.
        connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 5)
                client.abort();
        });
        timer.start();
        std::string reply;
        QVERIFY(!SendNetCommand(client, lab.address(0), GetStatus_doc(), reply));
        timer.stop();
        QCOMPARE(client.lastOutcome(), ExchangeOutcome::Aborted);
        // Exactly five ticks: the exchange returned on the fifth, before a sixth could fire and
        // before the timer was stopped.
        QCOMPARE(ticks, 5);
        QVERIFY2(reply.size() < whole, QByteArray::number(qulonglong(reply.size())));  // the drip went on
    }

    void refusedConnectionFailsAtOnce()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // A refusing instrument must fail with ECONNREFUSED within a second, and once it accepts
        // again the same client works without any reset.
        lab.setRefusing(0, true);
        TcpClient client;
        std::string reply;
        QElapsedTimer t;
        t.start();
        QVERIFY(!SendNetCommand(client, lab.address(0), Nop_doc(), reply));
        QCOMPARE(client.lastOutcome(), ExchangeOutcome::ConnectFailed);
        QCOMPARE(client.lastErrno(), ECONNREFUSED);
        QVERIFY(t.elapsed() < 1000);
        lab.setRefusing(0, false);
        QVERIFY(SendNetCommand(client, lab.address(0), Nop_doc(), reply));
    }

    void badHostFails()
    {
        TcpClient client;
        std::string reply;
        // A string that is not an address is rejected as BadHost; an empty host must fail as well.
        QVERIFY(!SendNetCommand(client, "not an address", Nop_doc(), reply));
        QCOMPARE(client.lastOutcome(), ExchangeOutcome::BadHost);
        QVERIFY(!SendNetCommand(client, "", Nop_doc(), reply));
    }

    void resetWhileWritingIsAFailedExchange()
    {
        // A peer that resets the connection as soon as it is accepted, while a large request
        // is still being written: the exchange fails (no signal, no exception) and the
        // client is free for the next call.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The peer listens on the instrument port, because SendNetCommand is given only a host and
        // picks the port itself.
        addr.sin_port = htons(InstrumentTcpPort);
        ::inet_pton(AF_INET, "127.0.131.200", &addr.sin_addr);
        // SO_REUSEADDR lets the bind succeed even if an earlier run's socket on this address and
        // port is still in TIME_WAIT.
        const int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
        QVERIFY(::listen(listener, 4) == 0);
        // The peer accepts a single connection and drops it; join below waits for that accept
        // before the listener is closed.
        std::thread peer([listener] {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                // A linger of on with zero seconds makes close send a reset instead of an orderly
                // close.
                linger lg{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                ::close(fd);
            }
        });
        TcpClient client;
        client.setTimeout(3000);
        std::string reply;
        // A 16 MiB payload cannot be written in one go, so the reset normally arrives while the
        // client is still writing.
        const std::string big = LoadProtocol_doc("DATA", "BIG", std::string(16 << 20, 'x'));
        const bool sent = SendNetCommand(client, "127.0.131.200", big, reply);
        peer.join();
        ::close(listener);
        QVERIFY(!sent);
        // Where the reset lands (connect, write or read) depends on timing; it is a failure.
        QVERIFY2(client.lastOutcome() != ExchangeOutcome::Completed, qPrintable(exchangeOutcomeName(client.lastOutcome())));
        // Any failure point must leave an errno on the client, and the client must be free again
        // afterwards.
        QVERIFY(client.lastErrno() != 0);
        QVERIFY(!client.busy());
    }

    void busyClientFailsAtOnceWithoutConnecting()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // The first GetStatus is held back 600 ms, giving the nested call time to run while the
        // outer exchange is still waiting.
        SimFault slow = fault(FaultKind::Delay, "GetStatus", 1);
        slow.delayMs = 600;
        lab.addFault(0, slow);
        TcpClient client;
        // Sentinel values: a nested call that never ran leaves nestedMs at -1 and the connection
        // count at -1, so the checks below fail.
        bool nestedResult = true;
        qint64 nestedMs = -1;
        int connectionsDuringNested = -1;
        // Once the instrument holds the request back, a nested call on the same client.
        QTimer nested;
        nested.setInterval(5);
        // Polls every 5 ms until the instrument has logged the outer request, so the nested call
        // lands while the outer exchange waits on the delay.
        connect(&nested, &QTimer::timeout, [&] {
            if (lab.requests(0).empty())
                return;
            nested.stop();
            QElapsedTimer t;
            t.start();
            std::string r;
            // The count is read before the nested call; both it and the final count must be 1,
            // proving the nested call never opened a connection.
            connectionsDuringNested = lab.lab().connectionCount(0);
            nestedResult = SendNetCommand(client, lab.address(0), Nop_doc(), r);
            nestedMs = t.elapsed();
        });
        nested.start();
        std::string reply;
        QVERIFY(SendNetCommand(client, lab.address(0), GetStatus_doc(), reply));
        QVERIFY(!nestedResult);
        // At once: it did not wait for the held-back reply.
        QVERIFY2(nestedMs >= 0 && nestedMs < slow.delayMs / 2, QByteArray::number(nestedMs));
        QCOMPARE(connectionsDuringNested, 1);
        QCOMPARE(lab.lab().connectionCount(0), 1);
        // Only the outer request reached the instrument; the busy client rejected the Nop without
        // sending it.
        QCOMPARE(lab.requests(0).size(), size_t(1));
    }

    void timerKeepsFiringDuringGuiExchange()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // Room for two ticks and more than a second besides.
        SimFault slow = fault(FaultKind::Delay, "GetStatus", 1);
        // At 1000 ms intervals a 3300 ms delay allows ticks at 1, 2 and 3 seconds; requiring two
        // leaves slack for a late timer.
        slow.delayMs = 3300;
        lab.addFault(0, slow);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(1000);
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        TcpClient client;
        std::string reply;
        // The exchange runs on the GUI thread, so the timer can only tick if the wait keeps
        // processing events.
        QVERIFY(SendNetCommand(client, lab.address(0), GetStatus_doc(), reply));
        QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    }

    void workerThreadsExchangeConcurrently()
    {
        // Two instruments, both holding every GetStatus back 2000 ms.
        SimulatedLab lab(Base, 2);
        QVERIFY2(lab.started(), lab.error().c_str());
        SimFault slow = fault(FaultKind::Delay, "GetStatus");
        slow.delayMs = 2000;
        lab.addFault(0, slow);
        lab.addFault(1, slow);
        std::atomic<int> good{0};
        QElapsedTimer t;
        t.start();
        std::vector<std::thread> workers;
        // Four threads, each with its own client, two per instrument through i % 2.
        for (int i = 0; i < 4; ++i)
            workers.emplace_back([&lab, &good, i] {
                TcpClient client;
                std::string reply, message;
                if (SendNetCommand(client, lab.address(i % 2), GetStatus_doc(), reply) && ReplyStatus(reply, message) == 0)
                    ++good;
            });
        for (auto &w : workers)
            w.join();
        QCOMPARE(good.load(), 4);
        // One after another would take four times the delay.
        QVERIFY2(t.elapsed() < 2 * slow.delayMs, qPrintable(QString::number(t.elapsed())));
    }

    // ---- the caller convention

    void retrySendsTwoIdenticalRequestsThenReports()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // Both attempts fail, so the convention retries once and then shows the single error box.
        lab.fail(0, 2, "GetStatus");
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Error during GetStatus net command"), QStringLiteral("Error"));
        TcpClient client;
        const NetReply r = SendInstrumentCommand(client, lab.address(0), GetStatus_doc(), "GetStatus");
        QVERIFY(!r.ok);
        QVERIFY(r.netFailed);
        QCOMPARE(r.attempts, 2);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().at(0).icon, PromptIcon::Error);
        // The retry resends the very same bytes as the first try.
        QCOMPARE(lab.requestBytes(0), (std::vector<std::string>{GetStatus_doc(), GetStatus_doc()}));
    }

    void retrySucceedsSilently()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // Only the first attempt fails; the retry's reply is returned as if it were the first,
        // with attempts 2 and no box.
        lab.fail(0, 1);
        ScriptedPrompts prompts;
        TcpClient client;
        const NetReply r = SendInstrumentCommand(client, lab.address(0), GetParameter_doc("84"), "GetParameter");
        QVERIFY(r.ok);
        QCOMPARE(r.attempts, 2);
        std::string alias;
        bool ok = false;
        GetParameter_Ret_Doc(r.text, alias, ok);
        QVERIFY(ok);
        // The alias parsed from the retry's reply must match what the simulated instrument holds.
        QCOMPARE(alias, lab.instrument(0).alias());
        QCOMPARE(prompts.asked().size(), 0);
    }

    void formatSendsOnce()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.fail(0, 1);
        ScriptedPrompts prompts;
        // The box text uses the call's label, not the "Format" title; once() keeps the failed
        // request from being sent again.
        prompts.answer(Ok, QStringLiteral("Error during Format_doc net command"));
        TcpClient client;
        const NetReply r = SendInstrumentCommand(client, lab.address(0), Format_doc(),
                                                 NetCommandCall("Format_doc").titled("Format").once());
        QVERIFY(r.netFailed);
        QCOMPARE(lab.requests(0).size(), size_t(1));
    }

    void statusErrorTitles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("titleLabel");
        QTest::addColumn<QString>("expectTitle");
        QTest::addColumn<QString>("expectText");
        QTest::addColumn<int>("status");
        // Rows cover the default title with " XML parsing", a plain title, a separate title label,
        // and replies whose failure maps to status 1 with "Parsing Error".
        QTest::newRow("xml parsing") << int(FaultKind::ErrorReply) << "GetStatus" << false
                                     << "" << "Error GetStatus XML parsing" << "Simulated error" << 5;
        QTest::newRow("folder command") << int(FaultKind::ErrorReply) << "MakeFolder" << true
                                        << "" << "Error MakeFolder" << "Simulated error" << 5;
        QTest::newRow("own title label") << int(FaultKind::ErrorReply) << "GetProtocolLog_doc"
                                         << false << "GetProtocolLog"
                                         << "Error GetProtocolLog XML parsing" << "Simulated error" << 5;
        QTest::newRow("code without message") << int(FaultKind::ErrorCodeOnly) << "Stop"
                                              << false << ""
                                              << "Error Stop XML parsing" << "Parsing Error" << 1;
        QTest::newRow("not xml") << int(FaultKind::NotXml) << "Skip" << false << ""
                                 << "Error Skip XML parsing" << "Parsing Error" << 1;
    }
    void statusErrorTitles()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(bool, plain);
        QFETCH(QString, titleLabel);
        QFETCH(QString, expectTitle);
        QFETCH(QString, expectText);
        QFETCH(int, status);
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        // The fault has no command, so it hits the Nop that is always sent; the label only shapes
        // the box's title and text.
        lab.addFault(0, fault(FaultKind(kind)));
        ScriptedPrompts prompts;
        prompts.answer(Ok, expectText, expectTitle);
        TcpClient client;
        // plainTitle drops the " XML parsing" suffix; titled puts its label in the title in place
        // of the call's own.
        NetCommandCall call(label);
        if (plain)
            call.plainTitle();
        if (!titleLabel.isEmpty())
            call.titled(titleLabel);
        const NetReply r = SendInstrumentCommand(client, lab.address(0), Nop_doc(), call);
        QVERIFY(!r.ok);
        QVERIFY(!r.netFailed);
        // An error reply counts as a completed exchange, so netFailed stays false and there is no
        // retry.
        QCOMPARE(r.attempts, 1);  // a reply with an error is not sent again
        QCOMPARE(r.status, status);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().at(0).text, expectText);
        QCOMPARE(prompts.asked().at(0).title, expectTitle);
    }

    void deviceListGetsTextsInsteadOfBoxes()
    {
        SimulatedLab lab(Base);
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.setRefusing(0, true);
        ScriptedPrompts prompts;  // any box fails the test
        TcpClient client;
        // textOnly returns the failure text in r.error instead of showing a box; the scripted
        // prompts have no answers, so any box would fail.
        const NetReply r = SendInstrumentCommand(client, lab.address(0), GetTime_doc(),
                                                 NetCommandCall("GetTime").textOnly());
        QVERIFY(r.netFailed);
        QCOMPARE(r.error, QStringLiteral("Error during GetTime net command"));
        // With false as its second argument, ReportReaderFailure only returns the text; with the
        // default it shows the box as well.
        QCOMPARE(ReportReaderFailure("GetTime_Ret_Doc", false), QStringLiteral("Error GetTime_Ret_Doc"));
        QCOMPARE(prompts.asked().size(), 0);
        prompts.answer(Ok, QStringLiteral("Error GetProtocol_Ret_Doc"), QStringLiteral("Error"));
        ReportReaderFailure("GetProtocol_Ret_Doc");
        QCOMPARE(prompts.asked().size(), 1);
    }
};

// Runs the slots under a Qt application, which the timer and event-loop tests need.
QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
