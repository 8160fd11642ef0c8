// The module protocol on UDP: the request's bytes, DiscoverModules against simulated modules
// on this test's own loopback /24 (127.0.151.0/24), ParseIPv4 and FormatMac.

#include "duvosim/SimModules.h"
#include "link/ModuleProtocol.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace duvosim;
using namespace duvo::module;

namespace {

// Every address in this test shares the 127.0.151. prefix: the workstation binds .1, requests go
// to the hub at .2, and module k sits at .(10+k).
const std::string Net = "127.0.151.";
const std::string Workstation = Net + "1";
const std::string Hub = Net + "2";

SimModule makeModule(int k, const std::string &type = "DUVO 96")
{
    SimModule m;
    m.address = Net + std::to_string(10 + k);
    m.mac = {0x00, 0x03, 0xF4, 0x00, 0x01, uint8_t(k)};
    m.baseMac = m.mac;
    m.type = type;
    return m;
}

// Sends to the hub and binds the workstation address, so the scan stays on this test's /24. A
// default DiscoveryOptions takes its addresses from the environment instead, as
// addressesComeFromTheEnvironment shows.
DiscoveryOptions loopback()
{
    DiscoveryOptions o;
    o.target = Hub;
    o.bind = Workstation;
    return o;
}

} // namespace

class TestDiscoveryModules : public QObject {
    Q_OBJECT
private slots:
    // The request is the 5-byte tag followed by 148 zero bytes, 153 bytes in all, matching the
    // reply's fixed part before its texts.
    void requestIs153BytesOfDvmqR()
    {
        const std::vector<uint8_t> r = DiscoveryRequest();
        QCOMPARE(r.size(), size_t(153));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.data()), 5), QByteArray("DVMQR"));
        for (size_t i = 5; i < r.size(); ++i)
            QCOMPARE(int(r[i]), 0);
    }

    void replyCarriesRecordMacAndTexts()
    {
        // Module 3 with passNeeded set, so the reply's texts and the byte at offset 5+125 carry
        // that option.
        SimModule m = makeModule(3, "DUVO 24");
        m.passNeeded = true;
        const std::vector<uint8_t> reply = ModuleReply(m);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply.data()), 5), QByteArray("DVMRR"));
        // The record's length field, and the MAC at reply bytes 112 to 117.
        QCOMPARE(int(reply[5 + 3]), 148);
        // Byte 114 is the third MAC byte (0xF4 from makeModule), and byte 117 is the last one,
        // k=3.
        QCOMPARE(int(reply[112 + 2]), 0xF4);
        QCOMPARE(int(reply[117]), 3);
        QCOMPARE(int(reply[5 + 125]), 0xAA);
        // The texts follow the 153-byte fixed part as NUL-terminated strings: 7+1, 7+1 and 10+1
        // bytes give the 27 compared below.
        const QByteArray texts(reinterpret_cast<const char *>(reply.data()) + 153, int(reply.size()) - 153);
        QCOMPARE(texts, QByteArray("DuvoNet\0DUVO 24\0PASSNEEDED\0", 27));
    }

    // Each row gives the input text, ParseIPv4's expected return (1 parsed, 0 rejected) and, for
    // 1, the four address bytes.
    void parseIPv4_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QByteArray("10.0.0.7") << 1 << QByteArray("\x0a\x00\x00\x07", 4);
        // Only the first four dotted parts are read, so a trailing fifth part does not make the
        // text fail.
        QTest::newRow("fifth part ignored") << QByteArray("10.0.0.7.9") << 1 << QByteArray("\x0a\x00\x00\x07", 4);
        // The leading space and trailing newline do not stop the parse, so characters other than
        // digits and dots are skipped.
        QTest::newRow("other characters ignored") << QByteArray(" 192.168.1.20\n") << 1
                                                  << QByteArray("\xc0\xa8\x01\x14", 4);
        QTest::newRow("part over 255") << QByteArray("192.168.1.300") << 0 << QByteArray();
        // A 16-bit counter would wrap 65537 to 1 and send to 10.0.0.1.
        QTest::newRow("wrapping part") << QByteArray("10.0.0.65537") << 0 << QByteArray();
        QTest::newRow("wrapping first part") << QByteArray("65546.0.0.7") << 0 << QByteArray();
        // Fewer than four parts, an empty fourth part and an empty string all return 0.
        QTest::newRow("three parts") << QByteArray("10.0.7") << 0 << QByteArray();
        QTest::newRow("empty last part") << QByteArray("10.0.0.") << 0 << QByteArray();
        QTest::newRow("empty") << QByteArray("") << 0 << QByteArray();
    }

    void parseIPv4()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        QFETCH(QByteArray, bytes);
        // The 0xEE fill shows whether a successful parse wrote all four bytes. On failure the
        // contents of out are not checked.
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        QCOMPARE(ParseIPv4(out, text.constData()), result);
        if (result == 1)
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 4), bytes);
    }

    void formatMacIsLowerCaseWithColons()
    {
        const uint8_t mac[6] = {0x00, 0x03, 0xF4, 0x01, 0xAB, 0x0C};
        char out[18];
        // The buffer is filled with 'x' and has no terminator, so QByteArray(out) only matches if
        // FormatMac writes 17 characters plus the NUL at out[17].
        std::memset(out, 'x', sizeof out);
        FormatMac(mac, out);
        QCOMPARE(QByteArray(out), QByteArray("00:03:f4:01:ab:0c"));
    }

    // Seven simulated modules answer in one scan: module 1, module 2 with Duplicate, Short,
    // Foreign and NoReply faults on modules 2 to 5, a second interface of module 1 on .40, and
    // module 6 on module 1's address.
    void findsModulesInReplyOrderAndDropsBadReplies()
    {
        SimModuleNetwork net(Hub);
        net.add(makeModule(1, "DUVO 96"));
        SimModule dup = makeModule(2, "SV cycler");
        dup.fault = ModuleFault::Duplicate;
        net.add(dup);
        SimModule shortOne = makeModule(3);
        shortOne.fault = ModuleFault::Short;
        net.add(shortOne);
        SimModule foreign = makeModule(4);
        foreign.fault = ModuleFault::Foreign;
        net.add(foreign);
        SimModule silent = makeModule(5);
        silent.fault = ModuleFault::NoReply;
        net.add(silent);
        // A second interface of module 1: same MAC, its own address.
        SimModule second = makeModule(1, "DUVO 96");
        second.address = Net + "40";
        net.add(second);
        // Another module on module 1's address.
        SimModule sameAddress = makeModule(6, "DUVO 24");
        sameAddress.address = makeModule(1).address;
        net.add(sameAddress);
        std::string error;
        QVERIFY2(net.start(&error), error.c_str());

        DiscoveryEntry table[10];
        // The 'x' fill makes any entry DiscoverModules leaves untouched visible. The loop after
        // the checks requires every unused entry's ip to start with NUL.
        std::memset(table, 'x', sizeof table);
        const int n = DiscoverModules(1000, table, 10, loopback());
        // Four entries survive: module 1, module 2 listed once despite its Duplicate fault, module
        // 1's second interface, and module 6. Entries that share only the MAC or only the address
        // are both kept.
        QCOMPARE(n, 4);
        QCOMPARE(QByteArray(table[0].ip), QByteArray("127.0.151.11"));
        QCOMPARE(QByteArray(table[0].mac), QByteArray("00:03:f4:00:01:01"));
        QCOMPARE(QByteArray(table[0].type), QByteArray("DUVO 96"));
        QCOMPARE(QByteArray(table[1].ip), QByteArray("127.0.151.12"));
        QCOMPARE(QByteArray(table[1].type), QByteArray("SV cycler"));
        QCOMPARE(QByteArray(table[2].ip), QByteArray("127.0.151.40"));
        QCOMPARE(QByteArray(table[2].mac), QByteArray("00:03:f4:00:01:01"));
        QCOMPARE(QByteArray(table[3].ip), QByteArray("127.0.151.11"));
        QCOMPARE(QByteArray(table[3].mac), QByteArray("00:03:f4:00:01:06"));
        QCOMPARE(QByteArray(table[3].type), QByteArray("DUVO 24"));
        for (int i = n; i < 10; ++i)
            QCOMPARE(table[i].ip[0], '\0');
        // The scan sends a single request; it does not resend while waiting.
        QCOMPARE(net.requestsSeen(), 1);
    }

    void nobodyAnswersAfterOneWait()
    {
        SimModuleNetwork net(Hub);
        QVERIFY(net.start());
        DiscoveryEntry table[4];
        QElapsedTimer t;
        t.start();
        // A 400 ms wait with no modules. The lower bound of 390 allows for timer granularity.
        QCOMPARE(DiscoverModules(400, table, 4, loopback()), 0);
        // The one wait, and no endless waiting after it.
        QVERIFY2(t.elapsed() >= 390 && t.elapsed() < 10000, QByteArray::number(t.elapsed()));
    }

    void lateReplyInsideTheWaitIsFound()
    {
        SimModuleNetwork net(Hub);
        net.add(makeModule(1));
        SimModule late = makeModule(2);
        late.fault = ModuleFault::Late;
        // Module 2 replies 250 ms late, inside the 1500 ms wait. Module 3's 8000 ms delay falls
        // outside it, so the count is 2 and the late module lands second.
        late.delayMs = 250;
        net.add(late);
        SimModule tooLate = makeModule(3);
        tooLate.fault = ModuleFault::Late;
        tooLate.delayMs = 8000;
        net.add(tooLate);
        QVERIFY(net.start());
        DiscoveryEntry table[4];
        QCOMPARE(DiscoverModules(1500, table, 4, loopback()), 2);
        QCOMPARE(QByteArray(table[1].ip), QByteArray("127.0.151.12"));
    }

    // Foreign datagrams do not restart the wait: the scan ends one wait after the last new
    // module although the chatter goes on much longer.
    void foreignChatterDoesNotKeepTheScanRunning()
    {
        SimModuleNetwork net(Hub);
        SimModule chatty = makeModule(1);
        chatty.fault = ModuleFault::Chatter;
        // The chatter runs for 20 s. The bound below, half of that, is far above the 1000 ms wait
        // the scan should take.
        chatty.delayMs = 20000;
        net.add(chatty);
        QVERIFY(net.start());
        DiscoveryEntry table[4];
        QElapsedTimer t;
        t.start();
        QCOMPARE(DiscoverModules(1000, table, 4, loopback()), 1);
        // Long before the chatter ends.
        QVERIFY2(t.elapsed() < chatty.delayMs / 2, QByteArray::number(t.elapsed()));
    }

    void stopRequestEndsTheWait()
    {
        SimModuleNetwork net(Hub);
        net.add(makeModule(1));
        QVERIFY(net.start());
        // The scan polls this flag. The thread sets it after 300 ms, well inside the 20000 ms
        // wait.
        std::atomic<bool> stop{false};
        DiscoveryOptions o = loopback();
        o.stop = &stop;
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        DiscoveryEntry table[4];
        QElapsedTimer t;
        t.start();
        const int n = DiscoverModules(20000, table, 4, o);
        // Joined before the checks so the thread has finished with stop before the function
        // returns. n=1 shows that entries found before the stop still count.
        stopper.join();
        QCOMPARE(n, 1);
        // Long before the wait would have ended.
        QVERIFY2(t.elapsed() < 10000, QByteArray::number(t.elapsed()));
        // The port is free again at once.
        QCOMPARE(DiscoverModules(1000, table, 4, loopback()), 1);
    }

    void fullTableIsNeverWrittenPastItsEnd()
    {
        SimModuleNetwork net(Hub);
        for (int k = 1; k <= 5; ++k)
            net.add(makeModule(k));
        QVERIFY(net.start());
        DiscoveryEntry table[4];
        std::memset(table, 'x', sizeof table);
        // The capacity passed is 2 of the 4 entries, and 5 modules answer. Entries 2 and 3 must
        // still hold the 'x' fill, down to their last type byte.
        QCOMPARE(DiscoverModules(1000, table, 2, loopback()), 2);
        QCOMPARE(QByteArray(table[1].ip), QByteArray("127.0.151.12"));
        QCOMPARE(table[2].ip[0], 'x');
        QCOMPARE(table[3].type[79], 'x');
    }

    void longTypeTextIsCut()
    {
        SimModuleNetwork net(Hub);
        net.add(makeModule(1, std::string(120, 'T')));
        QVERIFY(net.start());
        DiscoveryEntry table[2];
        QCOMPARE(DiscoverModules(1000, table, 2, loopback()), 1);
        // A 120-character type is stored as 79 characters; reading it back as a C string shows the
        // NUL that follows them.
        QCOMPARE(QByteArray(table[0].type), QByteArray(79, 'T'));
    }

    // Occupies UDP port 20034 on the workstation address, the port discovery binds, so
    // DiscoverModules must return ErrBind without waiting out its 20000 ms.
    void portAlreadyBoundGives101()
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(20034);
        inet_pton(AF_INET, Workstation.c_str(), &a.sin_addr);
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        DiscoveryEntry table[2];
        QElapsedTimer t;
        t.start();
        QCOMPARE(DiscoverModules(20000, table, 2, loopback()), ErrBind);
        // At once, without the wait.
        QVERIFY2(t.elapsed() < 10000, QByteArray::number(t.elapsed()));
        close(fd);
    }

    void addressesComeFromTheEnvironment()
    {
        // With both variables unset, the defaults are the limited broadcast target and the any
        // address.
        qunsetenv("DUVO_MODULE_TARGET");
        qunsetenv("DUVO_MODULE_BIND");
        QCOMPARE(QByteArray(ModuleTargetAddress().c_str()), QByteArray("255.255.255.255"));
        QCOMPARE(QByteArray(ModuleBindAddress().c_str()), QByteArray("0.0.0.0"));
        qputenv("DUVO_MODULE_TARGET", Hub.c_str());
        qputenv("DUVO_MODULE_BIND", Workstation.c_str());
        // A default-constructed DiscoveryOptions reads the variables at construction. They are
        // cleared again afterwards so later tests in this run get the defaults.
        const DiscoveryOptions o;
        QCOMPARE(QByteArray(o.target.c_str()), QByteArray(Hub.c_str()));
        QCOMPARE(QByteArray(o.bind.c_str()), QByteArray(Workstation.c_str()));
        qunsetenv("DUVO_MODULE_TARGET");
        qunsetenv("DUVO_MODULE_BIND");
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryModules)
#include "tst_discovery_modules.moc"
