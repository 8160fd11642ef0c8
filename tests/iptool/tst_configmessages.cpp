// The address tool's core: the configuration record layout, the verification and
// configuration messages, the reading of discovery replies, the device list rules and labels,
// and the socket's relay (on this test's own loopback /24, 127.0.81.0/24).

#include "iptool/CDiscoverySocket.h"
#include "iptool/ConfigMessages.h"
#include "iptool/UnitList.h"

#include <QTest>
#include <QUdpSocket>
#include <QNetworkDatagram>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace duvo::iptool;

namespace {

using Bytes = std::vector<uint8_t>;

// Wraps the bytes as a QByteArray so byte vectors can be compared and printed with QCOMPARE.
QByteArray qbytes(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

Ipv4 ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return {a, b, c, d};
}

// A record for an interface: MAC 00-03-F4-00-<m4>-<m5>, base MAC given, static and active
// address as given, marker set.
UnitConfigRecord record(uint8_t m4, uint8_t m5, const Ipv4 &address, uint8_t kind = Ethernet,
                        const Mac &base = {})
{
    // 148 is the record's full size, the same 148 bytes ConfigRequest copies.
    UnitConfigRecord r;
    r.setLength(148);
    r.setMac({0x00, 0x03, 0xF4, 0x00, m4, m5});
    r.setBaseMac(base);
    r.setStaticIp(address);
    r.setActiveIp(address);
    r.setInterfaceKind(kind);
    // With the marker set, AddressMatches and NodeKey use the active address and base MAC; see
    // addressMatchesAndNodeKey for what happens without it.
    r.setMarker(ExtensionMarker);
    return r;
}

DiscoveryReply reply(const UnitConfigRecord &r, const Ipv4 &source, const std::string &app = "DuvoNet",
                     const std::string &type = "DUVO 96")
{
    DiscoveryReply d;
    d.record = r;
    d.source = source;
    d.application = app;
    d.type = type;
    return d;
}

Bytes replyBytes(const UnitConfigRecord &r, const QByteArray &texts)
{
    // Five header bytes, then the 148-byte record, then the zero-separated texts; the 152-byte row
    // shows that 5 + 148 = 153 bytes is the least ParseDiscoveryReply accepts.
    Bytes b = {'D', 'V', 'M', 'R', 'R'};
    b.insert(b.end(), r.bytes.begin(), r.bytes.end());
    b.insert(b.end(), texts.begin(), texts.end());
    return b;
}

} // namespace

// Needed so Bytes can be a QTest data column.
Q_DECLARE_METATYPE(Bytes)

class TestConfigMessages : public QObject {
    Q_OBJECT
private slots:
    // Each row sets one field on an empty record and gives the offset and bytes it must land on;
    // numbers are big-endian, e.g. 148 as 00 00 00 94 and 115200 as 00 01 C2 00.
    void recordFieldsSitAtTheirBytes_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("length") << 0 << 0 << QByteArray("\x00\x00\x00\x94", 4);
        QTest::newRow("static ip") << 1 << 4 << QByteArray("\x0A\x00\x00\x05", 4);
        QTest::newRow("mask") << 2 << 8 << QByteArray("\xFF\xFF\xFF\x00", 4);
        QTest::newRow("gateway") << 3 << 12 << QByteArray("\x0A\x00\x00\x01", 4);
        QTest::newRow("tftp server") << 4 << 16 << QByteArray("\x0A\x00\x00\x02", 4);
        QTest::newRow("baud big-endian") << 5 << 20 << QByteArray("\x00\x01\xC2\x00", 4);
        QTest::newRow("boot delay") << 6 << 24 << QByteArray("\x07", 1);
        QTest::newRow("boot to application") << 7 << 25 << QByteArray("\x01", 1);
        QTest::newRow("trap mode") << 8 << 26 << QByteArray("\x02", 1);
        // The MAC takes bytes 107 to 112 and the base MAC 118 to 123, six each, with the monitor
        // port between them at 113.
        QTest::newRow("mac") << 9 << 107 << QByteArray("\x00\x03\xF4\x01\xAB\x0C", 6);
        QTest::newRow("monitor port") << 10 << 113 << QByteArray("\x01", 1);
        QTest::newRow("dns") << 11 << 114 << QByteArray("\x08\x08\x04\x04", 4);
        QTest::newRow("base mac") << 12 << 118 << QByteArray("\x00\x03\xF4\x01\xAB\x00", 6);
        QTest::newRow("kind") << 13 << 124 << QByteArray("\x01", 1);
        QTest::newRow("marker") << 14 << 125 << QByteArray("\xAA", 1);
        QTest::newRow("active ip") << 15 << 126 << QByteArray("\xC0\xA8\x01\x09", 4);
        QTest::newRow("boot quietly") << 16 << 145 << QByteArray("\x01", 1);
    }

    void recordFieldsSitAtTheirBytes()
    {
        QFETCH(int, field);
        QFETCH(int, offset);
        QFETCH(QByteArray, expected);
        UnitConfigRecord r;
        switch (field) {
        case 0: r.setLength(148); break;
        case 1: r.setStaticIp(ip(10, 0, 0, 5)); break;
        case 2: r.setMask(ip(255, 255, 255, 0)); break;
        case 3: r.setGateway(ip(10, 0, 0, 1)); break;
        case 4: r.setTftpServer(ip(10, 0, 0, 2)); break;
        case 5: r.setBaudRate(115200); break;
        case 6: r.setBootDelay(7); break;
        case 7: r.setBootToApplication(true); break;
        case 8: r.setTrapMode(2); break;
        case 9: r.setMac({0x00, 0x03, 0xF4, 0x01, 0xAB, 0x0C}); break;
        case 10: r.setMonitorPort(1); break;
        case 11: r.setDns(ip(8, 8, 4, 4)); break;
        case 12: r.setBaseMac({0x00, 0x03, 0xF4, 0x01, 0xAB, 0x00}); break;
        case 13: r.setInterfaceKind(WiFi); break;
        case 14: r.setMarker(ExtensionMarker); break;
        case 15: r.setActiveIp(ip(192, 168, 1, 9)); break;
        case 16: r.setBootQuietly(true); break;
        }
        // Only the record's 148 bytes are compared.
        const QByteArray all(reinterpret_cast<const char *>(r.bytes.data()), 148);
        QCOMPARE(all.mid(offset, expected.size()), expected);
        // Nothing else was touched.
        QByteArray rest = all;
        rest.replace(offset, expected.size(), QByteArray(expected.size(), '\0'));
        QCOMPARE(rest, QByteArray(148, '\0'));
    }

    void tftpFileKeepsItsLastByteZero()
    {
        UnitConfigRecord r;
        // Filling with 0x41 first makes any byte a setter leaves alone stay nonzero.
        r.bytes.fill(0x41);
        // 100 characters are cut to 79 with the terminating zero at 106, so the field runs from 27
        // to 106, 80 bytes.
        r.setTftpFile(std::string(100, 'x'));
        QCOMPARE(r.tftpFile(), std::string(79, 'x'));
        QCOMPARE(int(r.bytes[106]), 0);
        QCOMPARE(int(r.bytes[107]), 0x41);  // the MAC after it is untouched
        // Byte 40 lies inside the old 79 characters but past a.bin; its zero shows the setter
        // clears the whole field, not just the new text and one terminator.
        r.setTftpFile("a.bin");
        QCOMPARE(r.tftpFile(), std::string("a.bin"));
        QCOMPARE(int(r.bytes[40]), 0);  // the old text's tail is gone
    }

    void addressMatchesAndNodeKey()
    {
        UnitConfigRecord r = record(1, 2, ip(10, 0, 0, 5));
        r.setActiveIp(ip(10, 0, 0, 6));
        // Either the static or the active address matches.
        QVERIFY(AddressMatches(r, ip(10, 0, 0, 5)));   // the static address
        QVERIFY(AddressMatches(r, ip(10, 0, 0, 6)));   // the active address
        QVERIFY(!AddressMatches(r, ip(10, 0, 0, 7)));
        r.setMarker(0);
        // With the marker off every address matches, even 10.0.0.7.
        QVERIFY(AddressMatches(r, ip(10, 0, 0, 7)));   // no extension: nothing to compare

        const Mac base = {0x00, 0x03, 0xF4, 0x09, 0x09, 0x09};
        UnitConfigRecord k = record(1, 2, ip(10, 0, 0, 5), Ethernet, base);
        // NodeKey prefers the base MAC; it falls back to the record's own MAC when the base is
        // cleared, or when the marker is off even though a base MAC is set.
        QCOMPARE(NodeKey(k), base);
        k.setBaseMac({});
        QCOMPARE(NodeKey(k), k.mac());
        k.setBaseMac(base);
        k.setMarker(0);
        QCOMPARE(NodeKey(k), k.mac());
    }

    void verifyListOfOneDeviceWithTwoInterfaces()
    {
        const Mac base = {0x00, 0x03, 0xF4, 0x00, 0x00, 0x01};
        UnitList list;
        list.InsertDeviceReply(reply(record(0x11, 0x22, ip(10, 0, 0, 5), Ethernet, base), ip(10, 0, 0, 5)));
        // The second interface answers from an address its record does not name.
        list.InsertDeviceReply(reply(record(0x33, 0x44, ip(10, 0, 0, 6), WiFi, base), ip(10, 0, 0, 99)));
        // VerifyPairs gives one pair per interface in the list, and VerifyList frames them.
        const Bytes v = VerifyList(VerifyPairs(list));
        // A 5-byte DVM2V header, two bytes per interface taken from MAC bytes 4 and 5 (0x11 0x22,
        // then 0x33 0x44 with 0x33's top bit set as 0xB3), then 5 zero bytes: 5 + 4 + 5 = 14.
        QCOMPARE(qbytes(v), QByteArray("DVM2V\x11\x22\xB3\x44\0\0\0\0\0", 14));
        // An empty list is header plus trailer, 10 bytes; 800 pairs give 10 + 2 × 800 = 1610.
        QCOMPARE(VerifyList({}).size(), size_t(10));
        // No fixed buffer: a list longer than the old 739 pairs is whole.
        QCOMPARE(VerifyList(std::vector<VerifyPair>(800)).size(), size_t(10 + 1600));
    }

    void configRequestCarriesTheWholeRecord()
    {
        UnitConfigRecord r = record(1, 2, ip(10, 0, 0, 5));
        const Bytes w = ConfigRequest(r);
        // 5 + 148 = 153 bytes: the DVMQW header and the record's bytes.
        QCOMPARE(w.size(), size_t(153));
        QCOMPARE(qbytes(w).left(5), QByteArray("DVMQW"));
        QVERIFY(std::equal(r.bytes.begin(), r.bytes.end(), w.begin() + 5));
        // A record whose length field says more than it holds still sends its 148 bytes only.
        r.setLength(1000);
        // Length fields of 1000 and 20 still give 153 bytes; the size is never taken from the
        // length field.
        QCOMPARE(ConfigRequest(r).size(), size_t(153));
        r.setLength(20);
        QCOMPARE(ConfigRequest(r).size(), size_t(153));
    }

    void configRequestWithLogin_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("passwordField");
        QTest::addColumn<QByteArray>("userField");
        // Both fields are 20 bytes padded with zeros; text longer than 19 is cut to 19 so the last
        // byte stays zero, and an empty password is all zeros.
        QTest::newRow("short") << "abc" << "admin" << QByteArray("abc") + QByteArray(17, '\0')
                               << QByteArray("admin") + QByteArray(15, '\0');
        QTest::newRow("password cut to 19") << QString(25, QLatin1Char('p')) << "u"
                                            << QByteArray(19, 'p') + QByteArray(1, '\0')
                                            << QByteArray("u") + QByteArray(19, '\0');
        QTest::newRow("user cut to 19") << "" << QString(20, QLatin1Char('n')) << QByteArray(20, '\0')
                                        << QByteArray(19, 'n') + QByteArray(1, '\0');
    }

    void configRequestWithLogin()
    {
        QFETCH(QString, password);
        QFETCH(QString, user);
        QFETCH(QByteArray, passwordField);
        QFETCH(QByteArray, userField);
        const UnitConfigRecord r = record(1, 2, ip(10, 0, 0, 5));
        const QByteArray w = qbytes(ConfigRequestWithLogin(r, password.toStdString(), user.toStdString()));
        // 5 + 148 + 4 + 20 + 20 = 197: header, record, a fixed 4-byte field, then password and
        // user.
        QCOMPARE(w.size(), 197);
        QCOMPARE(w.left(5), QByteArray("DVMQW"));
        QCOMPARE(w.mid(5, 148), QByteArray(reinterpret_cast<const char *>(r.bytes.data()), 148));
        QCOMPARE(w.mid(153, 4), QByteArray("1414"));
        QCOMPARE(w.mid(157, 20), passwordField);
        QCOMPARE(w.mid(177, 20), userField);
    }

    void parseDiscoveryReply_data()
    {
        QTest::addColumn<Bytes>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("password");
        const UnitConfigRecord r = record(1, 2, ip(10, 0, 0, 5));
        // The texts after the record are application name, type and an optional PASSNEEDED flag,
        // each ending in a zero.
        QTest::newRow("plain") << replyBytes(r, QByteArray("DuvoNet\0DUVO 96\0", 16)) << true << "DuvoNet"
                               << "DUVO 96" << false;
        // A type of :Unknown is reported as an empty type.
        QTest::newRow("unknown type") << replyBytes(r, QByteArray("DuvoNet\0:Unknown\0", 17)) << true
                                      << "DuvoNet" << "" << false;
        QTest::newRow("name only") << replyBytes(r, QByteArray("DuvoNet\0", 8)) << true << "DuvoNet" << ""
                                   << false;
        QTest::newRow("no texts") << replyBytes(r, QByteArray()) << true << "" << "" << false;
        QTest::newRow("passneeded after type")
            << replyBytes(r, QByteArray("DuvoNet\0DUVO 24\0PASSNEEDED\0", 27)) << true << "DuvoNet"
            << "DUVO 24" << true;
        // PASSNEEDED in the type's place is read as the type; it counts as the flag only as the
        // third text.
        QTest::newRow("passneeded inside type")
            << replyBytes(r, QByteArray("DuvoNet\0PASSNEEDED\0", 19)) << true << "DuvoNet" << "PASSNEEDED"
            << false;
        // Without its terminating zero the flag is not taken.
        QTest::newRow("passneeded without its zero")
            << replyBytes(r, QByteArray("DuvoNet\0DUVO 24\0PASSNEEDED", 26)) << true << "DuvoNet"
            << "DUVO 24" << false;
        // Texts without their zero byte end at the datagram's end, never past it.
        QTest::newRow("type without zero") << replyBytes(r, QByteArray("DuvoNet\0DUVO", 12)) << true
                                           << "DuvoNet" << "DUVO" << false;
        QTest::newRow("name without zero") << replyBytes(r, QByteArray("DuvoNet", 7)) << true << "DuvoNet"
                                           << "" << false;
        // Application names are cut to 79 characters, and the rest of the long text is skipped up
        // to its zero, so the type after it still reads.
        QTest::newRow("long name cut to 79")
            << replyBytes(r, QByteArray(100, 'a') + QByteArray("\0DUVO 96\0", 9)) << true
            << QString(79, QLatin1Char('a')) << "DUVO 96" << false;
        Bytes request = replyBytes(r, QByteArray("DuvoNet\0DUVO 96\0", 16));
        // Changes DVMRR into DVMQR, the request header used below, which must not parse as a
        // reply.
        std::memcpy(request.data(), "DVMQ", 4);
        QTest::newRow("own request") << request << false << "" << "" << false;
        Bytes shortOne = replyBytes(r, QByteArray());
        // One byte short of header plus record.
        shortOne.resize(152);
        QTest::newRow("152 bytes") << shortOne << false << "" << "" << false;
    }

    void parseDiscoveryReply()
    {
        QFETCH(Bytes, datagram);
        QFETCH(bool, valid);
        QFETCH(QString, application);
        QFETCH(QString, type);
        QFETCH(bool, password);
        // An exact-size copy on the heap, so a read past the end is caught by the sanitizer.
        auto copy = std::make_unique<uint8_t[]>(datagram.size());
        std::memcpy(copy.get(), datagram.data(), datagram.size());
        // The given source is carried into the result, checked below.
        const auto parsed = ParseDiscoveryReply(copy.get(), datagram.size(), ip(10, 0, 0, 5));
        QCOMPARE(parsed.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(QString::fromStdString(parsed->application), application);
        QCOMPARE(QString::fromStdString(parsed->type), type);
        QCOMPARE(parsed->passwordNeeded, password);
        // The record comes back byte for byte.
        QVERIFY(parsed->record.bytes == record(1, 2, ip(10, 0, 0, 5)).bytes);
        QVERIFY(parsed->source == ip(10, 0, 0, 5));
    }

    void listKeepsKeyOrderAndTreeKeepsArrival()
    {
        UnitList list;
        std::vector<InsertResult::Kind> kinds;
        // Inserted with keys 0x30, 0x10, 0x20; first is true only for the insert into the empty
        // list.
        for (uint8_t k : {0x30, 0x10, 0x20}) {
            const InsertResult r = list.InsertDeviceReply(reply(record(0x01, k, ip(10, 0, 0, k)), ip(10, 0, 0, k)));
            QCOMPARE(r.kind, InsertResult::NewDevice);
            QCOMPARE(r.first, k == 0x30);
        }
        QCOMPARE(list.devices().size(), size_t(3));
        // Devices come out sorted by key byte 5, not in arrival order.
        QCOMPARE(int(list.devices()[0]->key[5]), 0x10);
        QCOMPARE(int(list.devices()[1]->key[5]), 0x20);
        QCOMPARE(int(list.devices()[2]->key[5]), 0x30);
        // The same single interface again changes nothing.
        QCOMPARE(list.InsertDeviceReply(reply(record(0x01, 0x20, ip(10, 0, 0, 0x20)), ip(10, 0, 0, 0x20))).kind,
                 InsertResult::Ignored);
    }

    void interfacesOfOneDevice()
    {
        const Mac base = {0x00, 0x03, 0xF4, 0x00, 0x00, 0x07};
        UnitList list;
        list.InsertDeviceReply(reply(record(0x01, 0x01, ip(10, 0, 0, 1), Ethernet, base), ip(10, 0, 0, 1)));
        InsertResult r = list.InsertDeviceReply(reply(record(0x01, 0x02, ip(10, 0, 0, 2), WiFi, base), ip(10, 0, 0, 2)));
        // A second interface with the same base MAC turns the single-interface device into a
        // parent, reported as Split, with both records as children in arrival order.
        QCOMPARE(r.kind, InsertResult::Split);
        UnitNode &device = *list.devices()[0];
        QCOMPARE(r.node, &device);
        QCOMPARE(device.children.size(), size_t(2));
        QCOMPARE(device.children[0]->record.mac()[5], uint8_t(1));
        QCOMPARE(device.children[1]->record.mac()[5], uint8_t(2));
        QCOMPARE(NodeStateImage(device), 1);
        // The parent's label shows the base MAC and the type; a child's shows its kind, its own
        // MAC and its address.
        QCOMPARE(FormatNodeLabel(device), std::string("DuvoNet [00-03-F4-00-00-07] running DUVO 96"));
        QCOMPARE(FormatNodeLabel(*device.children[1]), std::string("WiFi [00-03-F4-00-01-02] at 10.0.0.2"));
        QCOMPARE(NodeStateImage(*device.children[1]), 4);

        r = list.InsertDeviceReply(reply(record(0x01, 0x03, ip(10, 0, 0, 3), Ethernet2, base), ip(10, 0, 0, 3)));
        // Another interface of a device that already has children is NewInterface, placed under
        // the same parent.
        QCOMPARE(r.kind, InsertResult::NewInterface);
        QCOMPARE(r.node->parent, &device);
        QCOMPARE(FormatNodeLabel(*r.node), std::string("Ethernet2 [00-03-F4-00-01-03] at 10.0.0.3"));
        // One pair per interface, 3, not per device; the repeats below all say Ethernet even for
        // the WiFi and Ethernet2 interfaces and are still Ignored, so the kind plays no part in
        // matching.
        QCOMPARE(VerifyPairs(list).size(), size_t(3));
        // Repeats of any interface change nothing.
        for (uint8_t k : {1, 2, 3})
            QCOMPARE(list.InsertDeviceReply(reply(record(0x01, k, ip(10, 0, 0, k), Ethernet, base), ip(10, 0, 0, k))).kind,
                     InsertResult::Ignored);
    }

    void mismatchingInterfaceIsReplacedOnlyByAMatchingReply()
    {
        const Mac base = {0x00, 0x03, 0xF4, 0x00, 0x00, 0x07};
        UnitList list;
        list.InsertDeviceReply(reply(record(0x01, 0x01, ip(10, 0, 0, 1), Ethernet, base), ip(10, 0, 0, 1)));
        list.InsertDeviceReply(reply(record(0x01, 0x02, ip(10, 0, 0, 2), Ethernet, base), ip(10, 0, 0, 99)));
        UnitNode &second = *list.devices()[0]->children[1];
        QCOMPARE(NodeStateImage(second), 3);
        // Shown address: the active one, since the source does not match.
        QCOMPARE(FormatNodeLabel(second), std::string("Ethernet [00-03-F4-00-01-02] at 10.0.0.2"));
        // The same interface again from the foreign address: still one node, not a second.
        QCOMPARE(list.InsertDeviceReply(reply(record(0x01, 0x02, ip(10, 0, 0, 2), Ethernet, base), ip(10, 0, 0, 99))).kind,
                 InsertResult::Ignored);
        // Still two children, so the foreign repeat added no node.
        QCOMPARE(list.devices()[0]->children.size(), size_t(2));
        // From its own address it takes the reply.
        const InsertResult r = list.InsertDeviceReply(
            reply(record(0x01, 0x02, ip(10, 0, 0, 2), Ethernet, base), ip(10, 0, 0, 2), "DuvoNet", "DUVO 24"));
        // A reply from the interface's own address replaces the node in place: the same node, now
        // with the new type and image 2.
        QCOMPARE(r.kind, InsertResult::Replaced);
        QCOMPARE(r.node, &second);
        QCOMPARE(NodeStateImage(second), 2);
        QCOMPARE(second.type, std::string("DUVO 24"));
    }

    void singleDeviceLabels_data()
    {
        QTest::addColumn<Ipv4>("staticIp");
        QTest::addColumn<Ipv4>("activeIp");
        QTest::addColumn<Ipv4>("source");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("image");
        QTest::newRow("static") << ip(10, 0, 0, 5) << ip(10, 0, 0, 5) << ip(10, 0, 0, 5) << 0
                                << "DuvoNet [00-03-F4-00-AB-0C] at 10.0.0.5  Type: DUVO 96" << 2;
        QTest::newRow("dhcp") << ip(0, 0, 0, 0) << ip(10, 0, 0, 8) << ip(10, 0, 0, 8) << 0
                              << "DuvoNet [00-03-F4-00-AB-0C] DHCP at 10.0.0.8  Type: DUVO 96" << 2;
        QTest::newRow("wifi foreign source") << ip(10, 0, 0, 5) << ip(10, 0, 0, 6) << ip(10, 0, 0, 9) << 1
                                             << "DuvoNet [00-03-F4-00-AB-0C] at 10.0.0.6  Type: DUVO 96" << 5;
        QTest::newRow("nothing set, foreign source")
            << ip(0, 0, 0, 0) << ip(0, 0, 0, 0) << ip(10, 0, 0, 9) << 4
            << "DuvoNet [00-03-F4-00-AB-0C] DHCP at 0.0.0.0  Type: DUVO 96" << 3;
    }

    void singleDeviceLabels()
    {
        QFETCH(Ipv4, staticIp);
        QFETCH(Ipv4, activeIp);
        QFETCH(Ipv4, source);
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(int, image);
        // The int column is cast to the record's one-byte kind field.
        UnitConfigRecord r = record(0xAB, 0x0C, staticIp, uint8_t(kind));
        r.setActiveIp(activeIp);
        UnitList list;
        list.InsertDeviceReply(reply(r, source));
        QCOMPARE(QString::fromStdString(FormatNodeLabel(*list.devices()[0])), label);
        QCOMPARE(NodeStateImage(*list.devices()[0]), image);
    }

    void wepKeyAndWirelessText()
    {
        // Empty text is accepted; of the lengths tried, only 10 and 26 hex digits in either case
        // pass, 5 and 25 give BadLength, and the g gives BadCharacters.
        QCOMPARE(CheckWepKeyText(""), WepCheck::Ok);
        QCOMPARE(CheckWepKeyText("12345"), WepCheck::BadLength);
        QCOMPARE(CheckWepKeyText("0123456789"), WepCheck::Ok);
        QCOMPARE(CheckWepKeyText("abcDEF0123"), WepCheck::Ok);
        QCOMPARE(CheckWepKeyText("012345678g"), WepCheck::BadCharacters);
        QCOMPARE(CheckWepKeyText(std::string(26, 'f')), WepCheck::Ok);
        QCOMPARE(CheckWepKeyText(std::string(25, 'f')), WepCheck::BadLength);

        // SSID: and WEP: parts are split at the comma; a missing WEP part gives an empty key, and
        // text without the SSID: prefix gives no SSID.
        QCOMPARE(ReadWirelessSettings("SSID:labnet,WEP:0123456789").ssid, std::string("labnet"));
        QCOMPARE(ReadWirelessSettings("SSID:labnet,WEP:0123456789").wep, std::string("0123456789"));
        QCOMPARE(ReadWirelessSettings("SSID:labnet").wep, std::string());
        QCOMPARE(ReadWirelessSettings("SSID:labnet").ssid, std::string("labnet"));
        QCOMPARE(ReadWirelessSettings("duvo.bin").ssid, std::string());
        QCOMPARE(WirelessText("a", "b"), std::string("SSID:a,WEP:b"));
        // The wireless text is capped at 79 bytes.
        QCOMPARE(WirelessText(std::string(90, 's'), "").size(), size_t(79));
        // An SSID of umlauts is cut after its last whole letter that fits, never inside one.
        const std::string umlauts = (QStringLiteral("x") + QString(40, QChar(0xE4))).toStdString();
        // Each 0xE4 letter takes two UTF-8 bytes: 5 for SSID: + 1 for x + 36 × 2 = 78 bytes fits,
        // while a 37th letter would need 80, over 79.
        QCOMPARE(WirelessText(umlauts, ""), "SSID:" + (QStringLiteral("x") + QString(36, QChar(0xE4))).toStdString());
    }

    void socketRelaysEveryDatagramWithItsSender()
    {
        QUdpSocket listener;
        // Port 0 lets the system pick a free port, read back with localPort.
        QVERIFY(listener.bind(QHostAddress(QStringLiteral("127.0.81.3")), 0));
        CDiscoverySocket socket("127.0.81.2", "127.0.81.1");
        // Every datagram the socket receives is sent on to the listener.
        socket.setRelay("127.0.81.3", listener.localPort());
        std::vector<DiscoveryReply> replies;
        socket.setReplyHandler([&](const DiscoveryReply &r) { replies.push_back(r); });
        QVERIFY(socket.open());
        // A second socket on the same port fails to open.
        CDiscoverySocket second("127.0.81.2", "127.0.81.1");
        // The second socket on the same address and port cannot open while the first holds it.
        QVERIFY(!second.open());

        QUdpSocket module;
        QVERIFY(module.bind(QHostAddress(QStringLiteral("127.0.81.4")), 0));
        const Bytes valid = replyBytes(record(1, 2, ip(127, 0, 81, 4)), QByteArray("DuvoNet\0DUVO 96\0", 16));
        const QByteArray foreign(1024, 'z');  // the largest datagram the socket reads
        const QByteArray request("DVMQR" + QByteArray(148, '\0'));
        // A valid reply, junk at the size limit and a request: all three must be relayed, and only
        // the first parsed.
        for (const QByteArray &d : {qbytes(valid), foreign, request})
            module.writeDatagram(d, QHostAddress(QStringLiteral("127.0.81.1")), 20034);

        QList<QByteArray> relayed;
        QDeadlineTimer deadline(5000);
        // receivePending is called in the loop to take in waiting datagrams, and qWait lets the
        // relayed ones reach the listener, for up to 5 s.
        while (relayed.size() < 3 && !deadline.hasExpired()) {
            socket.receivePending();
            while (listener.hasPendingDatagrams())
                relayed << listener.receiveDatagram().data();
            QTest::qWait(10);
        }
        QCOMPARE(relayed.size(), 3);
        const QByteArray from("\x7F\x00\x51\x04", 4);
        QCOMPARE(relayed[0], qbytes(valid) + from);
        QCOMPARE(relayed[1], foreign + from);
        QCOMPARE(relayed[2], request + from);
        // Only the valid reply reaches the handler; the junk and the request are relayed but not
        // passed on as replies.
        QCOMPARE(replies.size(), size_t(1));
        QVERIFY(replies[0].source == ip(127, 0, 81, 4));
        QCOMPARE(replies[0].type, std::string("DUVO 96"));
    }
};

// No GUI is needed; the Qt socket and timer code in these slots run on the event loop this main
// provides.
QTEST_GUILESS_MAIN(TestConfigMessages)
#include "tst_configmessages.moc"
