// The firmware upload: the request bytes, the reply handling driven reply by reply and tick
// by tick, and whole uploads against simulated network modules on this test's own loopback
// /24 (127.0.104.0/24), with the modules' faults switched on one at a time.

#include "duvosim/SimModules.h"
#include "link/FirmwareUpload.h"
#include "SRecordText.h"
#include "link/FirmwareUploadJob.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace duvo::firmware;
using namespace duvosim;
using duvo::test::srecordText;

namespace {

// Exercises the firmware upload at three levels. First, the request encoders are checked against
// fixed byte strings. Second, the ModuleUpdateSocket state machine is driven by hand through
// RecordingUpload: requests are recorded, replies come in through feed and time passes through
// Tick. Third, whole UploadFirmware calls and FirmwareUploadJob runs go against a
// SimModuleNetwork. initTestCase writes one S-record file shared by every test. init starts a
// fresh three-module network before each test and cleanup drops it, so a fault set with setUpload
// lasts for one test only.
const std::string Net = "127.0.104.";
// The address every upload binds to, so the simulated modules see requests coming from inside this
// test's /24.
const std::string Workstation = Net + "1";
const std::string Hub = Net + "2";
// Six silent waits (600 ms) before a resend: far longer than a busy machine keeps a reply
// back, so no request goes twice unless the module stayed silent on purpose.
constexpr int FastWaitMs = 100;

// Copies the vector into a QByteArray, so QCOMPARE on toHex shows both sides as readable hex.
QByteArray bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// Reads four bytes at offset at as a big-endian number, first byte highest. The caller must ensure
// at + 3 is inside v.
uint32_t be32(const std::vector<uint8_t> &v, size_t at)
{
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) | v[at + 3];
}

// Fills the image with the byte pattern i*7+3 truncated to eight bits, e.g. byte 0 is 3 and byte
// 471 is 3300 mod 256 = 228. Position mistakes in a block therefore show up as wrong bytes. The
// checksum is computed from these bytes, so finish requests can be compared against it.
SRecordImage makeImage(uint32_t base, uint32_t size)
{
    SRecordImage image;
    image.base = base;
    image.size = size;
    for (uint32_t i = 0; i < size; ++i)
        image.bytes.push_back(uint8_t(i * 7 + 3));
    image.checksum = ImageChecksum(image.bytes);
    return image;
}

// Builds replies with the simulated module's own encoder, so the state-machine tests feed exactly
// what a module would send.
std::vector<uint8_t> reply(uint8_t type, uint32_t id, uint32_t address)
{
    return SimFirmwareReceiver::reply(type, id, address);
}

// The upload state with every request recorded in place of a socket.
class RecordingUpload : public ModuleUpdateSocket {
public:
    using ModuleUpdateSocket::ModuleUpdateSocket;
    // Every request the state machine emitted, in order; tests compare its size to count sends and
    // resends.
    std::vector<std::vector<uint8_t>> sent;

    // Hands a datagram to the upload as if it had arrived on the socket, with no address or timing
    // involved.
    void feed(const std::vector<uint8_t> &datagram) { OnDatagram(datagram.data(), datagram.size()); }
    const std::vector<uint8_t> &last() const { return sent.back(); }
    // Request layout used by these accessors: type at byte 5, address at bytes 12 to 15, length at
    // 16 to 19. In a finish request the length slot holds the checksum, and block data starts at
    // byte 20.
    uint32_t lastAddress() const { return be32(last(), 12); }
    uint32_t lastLength() const { return be32(last(), 16); }
    int lastType() const { return last()[5]; }

protected:
    // Overriding the send hook is what lets the tests run the state machine with no socket or
    // network at all.
    void SendRequest(const std::vector<uint8_t> &request) override { sent.push_back(request); }
};

// An arbitrary upload identifier. Tests use Id + 1 and Id - 1 as the identifiers of other uploads.
constexpr uint32_t Id = 0x5F5E1000;


} // namespace

// Test fixture with one shared image file on disk and a fresh simulated module network per test.
// The module and upload helpers keep the two address forms in step.
class TestFirmwareUpload : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // The image file written once by initTestCase and uploaded by every whole-upload test unless a
    // path is given.
    QString FImagePath;
    // The 1500 data bytes written to the file, kept so a module's received image can be compared
    // byte for byte.
    QByteArray FData;
    std::unique_ptr<SimModuleNetwork> FModules;

    // Module k gets address Net + (10 + k) and a MAC whose last byte is k, so the three modules
    // differ in both.
    SimModule module(int k)
    {
        SimModule m;
        m.address = Net + std::to_string(10 + k);
        m.mac = {0x00, 0x03, 0xF4, 0x00, 0x02, uint8_t(k)};
        m.baseMac = m.mac;
        return m;
    }

    // Uploads to module k: the address 127.0.104.(10+k) matches what module(k) assigned. The short
    // FastWaitMs keeps the timeout paths quick. An empty path means the shared image file.
    int upload(int k, const std::string &user = {}, const std::string &password = {},
               const std::atomic<bool> *stop = nullptr, const std::string &path = {})
    {
        uint8_t address[4] = {127, 0, 104, uint8_t(10 + k)};
        UploadOptions o;
        o.bind = Workstation;
        o.waitMs = FastWaitMs;
        o.stop = stop;
        return UploadFirmware(address, path.empty() ? FImagePath.toStdString() : path, 0, user, password, o);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // 1500 bytes from 0x10000: four blocks (470, 470, 470, 90).
        for (int i = 0; i < 1500; ++i)
            FData.append(char((i * 31 + 5) & 0xFF));
        // Written inside the temporary directory, so it is removed when the fixture is destroyed.
        FImagePath = FDir.filePath("DUVO96_2_1.s19");
        QFile f(FImagePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(srecordText(0x10000, FData));
    }

    // A new network per test starts every module with zero counters and no fault, which the
    // request counts below depend on.
    void init()
    {
        FModules = std::make_unique<SimModuleNetwork>(Hub);
        for (int k = 0; k < 3; ++k)
            FModules->add(module(k));
        std::string error;
        // A failing start (for example the hub address taken) stops the test here with the
        // network's own error text.
        QVERIFY2(FModules->start(&error), error.c_str());
    }

    void cleanup() { FModules.reset(); }

    // Each row pairs an encoder call with the exact bytes expected. The shared prefix, type byte
    // at offset 5, identifier at 8, address at 12 and length at 16 are fixed by these rows.
    void requestBytes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("start")
            << bytes(StartRequest(0x5F5E1000, 0x00010000, 1500))
            << QByteArray::fromHex("44564D51" "41" "01" "0000" "5F5E1000" "00010000" "000005DC" "00000000");
        // Credentials follow the 20-byte header as zero-terminated texts, before the four trailing
        // zero bytes: "ab" takes 3 bytes and "xyz" takes 4, so 31 bytes in all.
        QTest::newRow("start with credentials")
            << bytes(StartRequestWithCredentials(0x01020304, 0x8000, 0x10, "ab", "xyz"))
            << QByteArray::fromHex("44564D51" "41" "01" "0000" "01020304" "00008000" "00000010"
                                   "616200" "78797A00" "00000000");
        // An empty user still costs its terminating zero byte, so the password starts at offset
        // 21.
        QTest::newRow("start with a password only")
            << bytes(StartRequestWithCredentials(1, 0, 4, "", "pw"))
            << QByteArray::fromHex("44564D51" "41" "01" "0000" "00000001" "00000000" "00000004"
                                   "00" "707700" "00000000");
        const uint8_t data[3] = {0xDE, 0xAD, 0x01};
        // A data request has no trailing zeros: 20 header bytes and then exactly the given data
        // length.
        QTest::newRow("data block")
            << bytes(DataRequest(0xA0B0C0D0, 0x000101D6, data, 3))
            << QByteArray::fromHex("44564D51" "41" "02" "0000" "A0B0C0D0" "000101D6" "00000003" "DEAD01");
        // The finish request carries the end address (here base plus size) and the checksum in the
        // length slot.
        QTest::newRow("finish")
            << bytes(FinishRequest(7, 0x000105DC, 0xCAFEF00D))
            << QByteArray::fromHex("44564D51" "41" "04" "0000" "00000007" "000105DC" "CAFEF00D" "00000000");
    }
    void requestBytes()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expected);
        QCOMPARE(request.toHex(), expected.toHex());
    }

    // Fixed part 24 bytes plus two terminators is 26; "admin" adds 5 and "secret" adds 6, giving
    // 37.
    void credentialsLengthIs26PlusTexts()
    {
        QCOMPARE(StartRequestWithCredentials(1, 0, 4, "admin", "secret").size(), size_t(26 + 5 + 6));
    }

    // --- reply handling, without a socket ---

    void blocksOf470AndTheRest()
    {
        // 472 bytes split into one full 470-byte block and a 2-byte rest, so both block sizes are
        // exercised.
        RecordingUpload u(makeImage(0x1000, 472), Id, "", "");
        u.Begin();
        QCOMPARE(u.lastType(), int(RequestStart));
        QCOMPARE(u.lastAddress(), 0x1000u);
        QCOMPARE(u.lastLength(), 472u);
        // The acknowledgement of the start carries the base address, which is where the first
        // block begins.
        u.feed(reply(0, Id, 0x1000));
        QCOMPARE(u.lastType(), int(RequestData));
        QCOMPARE(u.lastAddress(), 0x1000u);
        QCOMPARE(u.lastLength(), 470u);
        QCOMPARE(u.last().size(), size_t(20 + 470));
        // First data byte is image byte 0, which the pattern makes 3.
        QCOMPARE(int(u.last()[20]), 3);
        // The module's acknowledged address, 0x1000 + 470, is where the next block starts; its
        // length is what remains, 472 - 470 = 2.
        u.feed(reply(0, Id, 0x1000 + 470));
        QCOMPARE(u.lastAddress(), 0x1000u + 470);
        QCOMPARE(u.lastLength(), 2u);
        QCOMPARE(u.last().size(), size_t(22));
        // Byte 21 is the second data byte of this block, image byte 471: 471*7+3 = 3300, which is
        // 228 as a byte.
        QCOMPARE(int(u.last()[21]), int(uint8_t(471 * 7 + 3)));
        // An acknowledgement at the image end moves the upload to the finish request instead of
        // another block.
        u.feed(reply(0, Id, 0x1000 + 472));
        QCOMPARE(u.lastType(), int(RequestFinish));
        QCOMPARE(u.lastAddress(), 0x1000u + 472);
        QCOMPARE(u.lastLength(), ImageChecksum(makeImage(0x1000, 472).bytes));
        QCOMPARE(u.sent.size(), size_t(4));
        // The finish acknowledgement ends the upload without sending anything, so the count stays
        // at 4.
        u.feed(reply(0, Id, 0x1000 + 472));
        QCOMPARE(u.Phase(), UploadPhase::Done);
        QCOMPARE(u.Error(), 0);
        QCOMPARE(u.sent.size(), size_t(4));
    }

    void moduleChoosesTheNextAddress()
    {
        // 1500 bytes: blocks at offsets 0, 470 and 940, and 90 bytes from 1410.
        RecordingUpload u(makeImage(0x1000, 1500), Id, "", "");
        u.Begin();
        u.feed(reply(0, Id, 0x1000));
        u.feed(reply(0, Id, 0x1000 + 470));
        u.feed(reply(0, Id, 0x1000 + 940));
        // An acknowledgement in the middle of the last block: the rest from there.
        u.feed(reply(0, Id, 0x1000 + 1450));
        // The next block starts at the acknowledged address even when that is not a block
        // boundary.
        QCOMPARE(u.lastAddress(), 0x1000u + 1450);
        // The length is the rest of the image, 1500 - 1450 = 50, not a full block.
        QCOMPARE(u.lastLength(), 50u);
        // "Send again from" takes the upload back, even behind where it was.
        u.feed(reply(7, Id, 0x1000 + 940));
        QCOMPARE(u.lastAddress(), 0x1000u + 940);
        // From offset 940 a full block fits again: min(470, 1500 - 940) = 470.
        QCOMPARE(u.lastLength(), 470u);
        // Any other reply in the data phase repeats the current block.
        const size_t before = u.sent.size();
        u.feed(reply(6, Id, 0x1000));
        QCOMPARE(u.sent.size(), before + 1);
        QCOMPARE(u.lastAddress(), 0x1000u + 940);
        // The repeat is byte-identical to the previous request, not rebuilt with new contents.
        QCOMPARE(u.sent[before - 1], u.last());
    }

    void repliesOutsideTheImageRepeatTheBlock_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<quint32>("address");
        // Only addresses inside [base, base + size) move the upload. An acknowledgement below the
        // base is rejected like any other out-of-range address.
        QTest::newRow("accepted, below the image") << 0 << quint32(0x0FFF);
        QTest::newRow("accepted, address zero") << 0 << quint32(0);
        QTest::newRow("send again, below the image") << 7 << quint32(0x10);
        // A send-again at exactly base + size is also rejected: there is no block to send from the
        // end address.
        QTest::newRow("send again, at the end") << 7 << quint32(0x1000 + 1500);
        QTest::newRow("send again, far past the end") << 7 << quint32(0xFFFFFFF0);
    }
    void repliesOutsideTheImageRepeatTheBlock()
    {
        QFETCH(int, type);
        QFETCH(quint32, address);
        RecordingUpload u(makeImage(0x1000, 1500), Id, "", "");
        u.Begin();
        u.feed(reply(0, Id, 0x1000));
        u.feed(reply(0, Id, 0x1000 + 470));
        u.feed(reply(uint8_t(type), Id, address));
        QCOMPARE(u.Phase(), UploadPhase::Data);
        QCOMPARE(u.lastType(), int(RequestData));
        QCOMPARE(u.lastAddress(), 0x1000u + 470);
        QCOMPARE(u.lastLength(), 470u);
        // The block sent is still the current one at offset 470: 20 header bytes plus 470 data
        // bytes.
        QCOMPARE(u.last().size(), size_t(490));
    }

    void neverAnswered()
    {
        // Replies never come here; only ticks drive the upload, each tick standing for one silent
        // wait.
        RecordingUpload u(makeImage(0, 8), Id, "", "");
        u.Begin();
        int ticks = 0;
        // The cap of 100 only guards against a loop that never ends; the upload must finish on its
        // own well before it.
        while (!u.Finished() && ticks < 100) {
            u.Tick();
            ++ticks;
        }
        // Sent at 0, then after 6, 12, 18 and 24 silent waits (12 s each at 2 s a wait).
        QCOMPARE(ticks, 24);
        // One first send plus four resends; every one of them is the unchanged start request.
        QCOMPARE(u.sent.size(), size_t(5));
        for (const auto &r : u.sent)
            QCOMPARE(r, StartRequest(Id, 0, 8));
        QCOMPARE(u.Error(), ErrTimedOut);
    }

    void foreignIdentifierIsIgnored()
    {
        RecordingUpload u(makeImage(0, 8), Id, "", "");
        u.Begin();
        for (int i = 0; i < 12; ++i)
            u.Tick();
        // Twelve silent ticks give resends after 6 and 12, so two resends and three requests sent.
        QCOMPARE(u.ResendCount(), 2);
        // Replies with a neighbouring identifier must neither move the phase nor count as an
        // answer.
        u.feed(reply(0, Id + 1, 0));
        u.feed(reply(0, Id - 1, 0));
        QCOMPARE(u.ResendCount(), 2);
        QCOMPARE(u.Phase(), UploadPhase::Start);
        QCOMPARE(u.sent.size(), size_t(3));
        // Too short to be a reply, though it starts like one.
        std::vector<uint8_t> cut = reply(0, Id, 0);
        cut.resize(16);
        // Sixteen bytes are below the reply length the upload accepts, so it is dropped though its
        // first bytes match.
        u.feed(cut);
        QCOMPARE(u.Phase(), UploadPhase::Start);
        QCOMPARE(u.ResendCount(), 2);
        // The own identifier resets the count.
        u.feed(reply(0, Id, 0));
        QCOMPARE(u.ResendCount(), 0);
        QCOMPARE(u.Phase(), UploadPhase::Data);
    }

    void busyKeepsTheUploadAlive()
    {
        // Seventeen ticks between busy replies would give two resends per round. Over 50 rounds
        // that is 850 ticks, so the upload stays alive only if each busy reply restarts the count
        // toward the timeout.
        RecordingUpload u(makeImage(0, 8), Id, "", "");
        u.Begin();
        for (int round = 0; round < 50; ++round) {
            for (int i = 0; i < 17; ++i)
                u.Tick();
            u.feed(reply(5, Id, 0));
        }
        QVERIFY(!u.Finished());
        QCOMPARE(u.Phase(), UploadPhase::Start);
    }

    void startReplies_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("phase");
        // Each row sends one reply to the first start request. Error replies end the upload at
        // once, ignored types leave it waiting, and a credentials request with a user given moves
        // it on.
        QTest::newRow("credentials needed, none given") << 1 << QString() << ErrCredentialsNeeded << int(UploadPhase::Start);
        QTest::newRow("credentials wrong") << 2 << QString("admin") << ErrCredentialsWrong << int(UploadPhase::Start);
        QTest::newRow("no memory") << 3 << QString() << ErrNoMemory << int(UploadPhase::Start);
        QTest::newRow("refused to shut down") << 4 << QString() << ErrRefusedShutdown << int(UploadPhase::Start);
        // Types 6 and 7 mean something only later in the upload; during the start they are neither
        // an error nor progress.
        QTest::newRow("checksum reply ignored") << 6 << QString() << 0 << int(UploadPhase::Start);
        QTest::newRow("send again ignored") << 7 << QString() << 0 << int(UploadPhase::Start);
        QTest::newRow("unknown type ignored") << 99 << QString() << 0 << int(UploadPhase::Start);
        QTest::newRow("credentials needed and given") << 1 << QString("admin") << 0 << int(UploadPhase::StartWithCredentials);
    }
    void startReplies()
    {
        QFETCH(int, type);
        QFETCH(QString, user);
        QFETCH(int, error);
        QFETCH(int, phase);
        // A user implies the password "pw"; an empty user gives no credentials at all.
        RecordingUpload u(makeImage(0x200, 8), Id, user.toStdString(), user.isEmpty() ? "" : "pw");
        u.Begin();
        u.feed(reply(uint8_t(type), Id, 0));
        QCOMPARE(u.Error(), error);
        QCOMPARE(int(u.Phase()), phase);
        if (phase == int(UploadPhase::StartWithCredentials)) {
            // The credentials request keeps the image base and size of the plain start request.
            QCOMPARE(u.last(), StartRequestWithCredentials(Id, 0x200, 8, "admin", "pw"));
            // A resend in this phase repeats the request with the credentials.
            for (int i = 0; i < 6; ++i)
                u.Tick();
            QCOMPARE(u.last(), StartRequestWithCredentials(Id, 0x200, 8, "admin", "pw"));
        } else {
            // An ignored reply sends nothing, and an error reply ends the upload without another
            // request.
            QCOMPARE(u.sent.size(), size_t(1));
        }
    }

    void finishReplies()
    {
        RecordingUpload u(makeImage(0, 8), Id, "", "");
        u.Begin();
        // An 8-byte image is a single block, so the acknowledgement at 8 (its end) leads straight
        // to the finish.
        u.feed(reply(0, Id, 0));
        u.feed(reply(0, Id, 8));
        QCOMPARE(u.Phase(), UploadPhase::Finish);
        const size_t sent = u.sent.size();
        u.feed(reply(7, Id, 0)); // ignored: no block goes out after the finish request
        // A busy reply in the finish phase sends nothing either; the finish goes out again only by
        // the tick rule.
        u.feed(reply(5, Id, 0));
        QCOMPARE(u.sent.size(), sent);
        QCOMPARE(u.Phase(), UploadPhase::Finish);
        u.feed(reply(6, Id, 8));
        // Type 6 at the finish is the module reporting a checksum mismatch, which ends the upload
        // with that error.
        QCOMPARE(u.Error(), ErrModuleChecksum);
        QVERIFY(u.Finished());
    }

    // --- the simulated module's own checks, request by request ---

    void simulatedModuleChecksWhatItGets_data()
    {
        // The module first gets the start and this many correct blocks, then the probe request.
        // Its one answer must match type and address.
        QTest::addColumn<int>("blocks");      // good blocks sent before the probe
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<int>("type");
        QTest::addColumn<quint32>("address");
        // 1000 bytes at 0x1000: blocks at offsets 0, 470 and 940, the last 60 bytes long.
        const SRecordImage image = makeImage(0x1000, 1000);
        const uint8_t *b = image.bytes.data();
        QTest::newRow("next block accepted") << 1 << bytes(DataRequest(Id, 0x1000 + 470, b + 470, 470)) << 0 << quint32(0x1000 + 940);
        // A block the module already holds is accepted again, and it answers with its furthest
        // address, 940.
        QTest::newRow("repeated block accepted") << 2 << bytes(DataRequest(Id, 0x1000 + 470, b + 470, 470)) << 0 << quint32(0x1000 + 940);
        // After one block the module holds up to 470; a block at 940 leaves a hole, so it asks for
        // the rest from 470.
        QTest::newRow("hole: send again from") << 1 << bytes(DataRequest(Id, 0x1000 + 940, b + 940, 60)) << 7 << quint32(0x1000 + 470);
        // 940 + 64 = 1004 runs past the 1000-byte image, so the module asks again from 940.
        QTest::newRow("past the image") << 2 << bytes(DataRequest(Id, 0x1000 + 940, b + 940, 64)) << 7 << quint32(0x1000 + 940);
        // 0x0F00 lies before the base; the module asks to continue where it is, at 470.
        QTest::newRow("before the image") << 1 << bytes(DataRequest(Id, 0x0F00, b, 16)) << 7 << quint32(0x1000 + 470);
        // 480 data bytes exceed the 470-byte block, which the module refuses without storing
        // anything.
        QTest::newRow("block too long") << 0 << bytes(DataRequest(Id, 0x1000, std::vector<uint8_t>(480).data(), 480)) << 7 << quint32(0x1000);
        std::vector<uint8_t> lying = DataRequest(Id, 0x1000, b, 470);
        lying.resize(400);
        // The header claims 470 bytes but the datagram is cut to 400, 380 of them data; the
        // mismatch is refused.
        QTest::newRow("length field lies") << 0 << bytes(lying) << 7 << quint32(0x1000);
        // A finish before all 1000 bytes arrived is answered with send-again from the first
        // missing address.
        QTest::newRow("finish too early") << 1 << bytes(FinishRequest(Id, 0x1000 + 1000, image.checksum)) << 7 << quint32(0x1000 + 470);
        // Three blocks cover the whole image, so the finish with the right checksum is accepted at
        // the end address.
        QTest::newRow("finish, checksum right") << 3 << bytes(FinishRequest(Id, 0x1000 + 1000, image.checksum)) << 0 << quint32(0x1000 + 1000);
        QTest::newRow("finish, checksum wrong") << 3 << bytes(FinishRequest(Id, 0x1000 + 1000, image.checksum + 1)) << 6 << quint32(0x1000 + 1000);
    }
    void simulatedModuleChecksWhatItGets()
    {
        QFETCH(int, blocks);
        QFETCH(QByteArray, probe);
        QFETCH(int, type);
        QFETCH(quint32, address);
        const SRecordImage image = makeImage(0x1000, 1000);
        SimFirmwareReceiver module;
        const SimUploadSettings settings;
        // The start is checked on its own first: the module must acknowledge with the base
        // address.
        const std::vector<uint8_t> start = StartRequest(Id, 0x1000, 1000);
        QCOMPARE(module.handle(settings, start.data(), start.size()), reply(0, Id, 0x1000));
        for (int k = 0; k < blocks; ++k) {
            // Block k begins at k*470. The last length is min(470, 1000 - 940) = 60.
            const uint32_t off = uint32_t(k) * 470;
            const std::vector<uint8_t> block =
                DataRequest(Id, 0x1000 + off, image.bytes.data() + off, std::min<uint32_t>(470, 1000 - off));
            QCOMPARE(int(module.handle(settings, block.data(), block.size())[5]), 0);
        }
        const std::vector<uint8_t> answer =
            module.handle(settings, reinterpret_cast<const uint8_t *>(probe.constData()), size_t(probe.size()));
        QCOMPARE(answer, reply(uint8_t(type), Id, address));
        // The module counts as completed only after an accepted finish, type 4 at byte 5 of the
        // request.
        QCOMPARE(module.status().completed, type == 0 && probe[5] == 4);
        // Another upload's identifier is not this module's business.
        std::vector<uint8_t> foreign = DataRequest(Id + 1, 0x1000, image.bytes.data(), 4);
        // A request with another identifier gets no reply at all, an empty vector, rather than an
        // error reply.
        QVERIFY(module.handle(settings, foreign.data(), foreign.size()).empty());
    }

    // --- whole uploads against simulated modules ---

    void uploadsToAModule()
    {
        QCOMPARE(upload(1), 0);
        const SimUploadStatus s = FModules->uploadStatus(1);
        QVERIFY(s.completed);
        QCOMPARE(s.base, 0x10000u);
        QCOMPARE(s.size, 1500u);
        QCOMPARE(bytes(s.image), FData);
        // 1500 bytes are three full blocks plus one of 90, each sent once when nothing is lost.
        QCOMPARE(s.blocks, 4);
        QCOMPARE(s.finishes, 1);
        // The identifier is the time in seconds at the start.
        QVERIFY(qAbs(qint64(s.uploadId) - qint64(time(nullptr))) < 60);
        // Only the addressed module saw anything.
        QCOMPARE(FModules->uploadStatus(0).requests, 0);
        // Modules 0 and 2 share the network and must count no request at all.
        QCOMPARE(FModules->uploadStatus(2).requests, 0);
    }

    void lostAcknowledgementIsResent()
    {
        SimUploadSettings lose;
        lose.fault = UploadFault::LoseAck;
        // The second block's acknowledgement is dropped, so the upload resends that block after
        // its silent waits.
        lose.faultAt = 2; // the second data block's acknowledgement
        FModules->setUpload(0, lose);
        QElapsedTimer t;
        t.start();
        QCOMPARE(upload(0), 0);
        const SimUploadStatus s = FModules->uploadStatus(0);
        // The block went again only after six silent waits.
        QVERIFY(t.elapsed() >= 5 * FastWaitMs);
        QVERIFY(s.completed);
        QCOMPARE(bytes(s.image), FData);
        // Four blocks plus the one resent: the module's block addresses repeat at indexes 1 and 2.
        QCOMPARE(s.blocks, 5);
        QCOMPARE(s.blockAddresses[1], s.blockAddresses[2]);
    }

    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("requests");
        // A corrupted block still lets the upload run through: start, four blocks and finish make
        // six requests before the checksum reply.
        QTest::newRow("module checksum fails") << int(UploadFault::CorruptBlock) << ErrModuleChecksum << 6;
        // Silence gives the first start plus four resends, five requests, as in neverAnswered.
        QTest::newRow("no answer") << int(UploadFault::NoAnswer) << ErrTimedOut << 5;
        // Replies carrying another identifier are ignored, so the upload behaves as if the module
        // were silent.
        QTest::newRow("answers with another identifier") << int(UploadFault::WrongId) << ErrTimedOut << 5;
        // One start request is answered with the refusal, and nothing follows it.
        QTest::newRow("refuses to shut down") << int(UploadFault::RefuseShutdown) << ErrRefusedShutdown << 1;
        QTest::newRow("refuses the credentials") << int(UploadFault::RefuseCredentials) << ErrCredentialsWrong << 1;
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(int, result);
        QFETCH(int, requests);
        SimUploadSettings settings;
        settings.fault = UploadFault(fault);
        // Module 2 gets the fault; the other two stay normal and are not addressed.
        FModules->setUpload(2, settings);
        QElapsedTimer t;
        t.start();
        QCOMPARE(upload(2), result);
        // The upload gives up after its resends (3 s of silent waits), not later.
        QVERIFY2(t.elapsed() < 30000, QByteArray::number(t.elapsed()));
        // The last request may still be on its way to the module.
        QTRY_COMPARE_WITH_TIMEOUT(FModules->uploadStatus(2).requests, requests, 30000);
        // None of these faults may leave the module with a completed image.
        QVERIFY(!FModules->uploadStatus(2).completed);
    }

    void tooLargeForTheModule()
    {
        SimUploadSettings small;
        // 1024 bytes of module memory is less than the 1500-byte image, so the start is refused
        // with ErrNoMemory.
        small.memory = 1024;
        FModules->setUpload(1, small);
        QCOMPARE(upload(1), ErrNoMemory);
        // The refusal comes before any block, so the module stores nothing.
        QCOMPARE(FModules->uploadStatus(1).blocks, 0);
    }

    void busyModuleThenAccepts()
    {
        SimUploadSettings busy;
        busy.fault = UploadFault::Busy;
        // The module answers busy three times, then behaves normally.
        busy.faultCount = 3;
        FModules->setUpload(0, busy);
        // Busy answers keep the upload alive but do not move it: the start goes again by
        // the tick rule after each one.
        QCOMPARE(upload(0), 0);
        const SimUploadStatus s = FModules->uploadStatus(0);
        QVERIFY(s.completed);
        QCOMPARE(s.starts, 1);
        // Three starts answered busy, the start that is accepted, four blocks and one finish make
        // nine requests. starts counts only the accepted one.
        QCOMPARE(s.requests, 3 + 1 + 4 + 1);
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        // The module is locked to service/s3cret, so only this row completes the upload.
        QTest::newRow("right") << "service" << "s3cret" << 0;
        QTest::newRow("wrong password") << "service" << "guess" << ErrCredentialsWrong;
        QTest::newRow("none given") << "" << "" << ErrCredentialsNeeded;
    }
    void credentials()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, result);
        SimUploadSettings locked;
        locked.user = "service";
        locked.password = "s3cret";
        FModules->setUpload(1, locked);
        QCOMPARE(upload(1, user.toStdString(), password.toStdString()), result);
        const SimUploadStatus s = FModules->uploadStatus(1);
        QCOMPARE(s.completed, result == 0);
        if (result == 0)
            QCOMPARE(bytes(s.image), FData);
        // The plain start is always sent first; only when credentials were given does a second
        // start carry them.
        QCOMPARE(s.starts, result == ErrCredentialsNeeded ? 1 : 2);
    }

    void stopFlagEndsTheUpload()
    {
        // A module that never answers keeps the upload in its silent waits until something ends
        // it.
        SimUploadSettings silent;
        silent.fault = UploadFault::NoAnswer;
        FModules->setUpload(0, silent);
        std::atomic<bool> stop{false};
        // The flag is set from another thread while UploadFirmware is blocked waiting, so it is
        // atomic.
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stop = true;
        });
        uint8_t address[4] = {127, 0, 104, 10};
        UploadOptions o;
        o.bind = Workstation;
        o.waitMs = 20000; // a long wait: the stop must not sit it out
        o.stop = &stop;
        QElapsedTimer t;
        t.start();
        const int result = UploadFirmware(address, FImagePath.toStdString(), 0, "", "", o);
        stopper.join();
        QCOMPARE(result, ErrTimedOut);
        // Ending in less than half of one 20 s wait shows the stop cut the wait short. A stopped
        // upload reports ErrTimedOut.
        QVERIFY2(t.elapsed() < o.waitMs / 2, QByteArray::number(t.elapsed()));
    }

    void jobUploadsOnAWorker()
    {
        // Address .11 is module 1.
        const uint8_t address[4] = {127, 0, 104, 11};
        UploadOptions o;
        o.bind = Workstation;
        o.waitMs = FastWaitMs;
        FirmwareUploadJob job(address, FImagePath.toStdString(), {}, {}, o);
        // Constructing the job sends nothing; the upload begins only with start().
        QVERIFY(!job.started());
        job.start();
        // finished() is polled from this thread while the worker runs the upload.
        QTRY_VERIFY_WITH_TIMEOUT(job.finished(), 30000);
        QCOMPARE(job.result(), 0);
        QVERIFY(FModules->uploadStatus(1).completed);
    }

    void jobStopsOnRequest()
    {
        SimUploadSettings silent;
        silent.fault = UploadFault::NoAnswer;
        FModules->setUpload(1, silent);
        const uint8_t address[4] = {127, 0, 104, 11};
        UploadOptions o;
        o.bind = Workstation;
        o.waitMs = 20000; // a long wait: the stop must not sit it out
        auto job = std::make_unique<FirmwareUploadJob>(address, FImagePath.toStdString(), "", "", o);
        job->start();
        // Waiting for the first request makes sure the worker is inside its long silent wait when
        // the stop is asked for.
        QTRY_COMPARE_WITH_TIMEOUT(FModules->uploadStatus(1).requests, 1, 30000);
        QVERIFY(!job->finished());
        QElapsedTimer t;
        t.start();
        job->requestStop();
        // wait returns true once the worker has ended within the given milliseconds.
        QVERIFY(job->wait(o.waitMs));
        QVERIFY2(t.elapsed() < o.waitMs / 2, QByteArray::number(t.elapsed()));
        QVERIFY(job->finished());
        QCOMPARE(job->result(), ErrTimedOut);
        // The job is destroyed while the network still exists, before cleanup tears the modules
        // down.
        job.reset();
    }

    void badImageSendsNothing()
    {
        // The file holds a single line that the image reader rejects, so the upload ends before
        // any network step.
        const QString bad = FDir.filePath("bad.s19");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("S1130000285F245F2212226A000424290008237C2B\n");
        f.close();
        QCOMPARE(upload(0, {}, {}, nullptr, bad.toStdString()), ErrImage);
        // A file that does not exist is reported with the same ErrImage.
        QCOMPARE(upload(0, {}, {}, nullptr, FDir.filePath("missing.s19").toStdString()), ErrImage);
        QCOMPARE(FModules->uploadStatus(0).requests, 0);
    }

    void portTakenFailsAtOnce()
    {
        // This socket holds the upload's port on the workstation address, so the upload's own bind
        // must fail.
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(20034);
        inet_pton(AF_INET, Workstation.c_str(), &a.sin_addr);
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        QElapsedTimer t;
        t.start();
        QCOMPARE(upload(0), ErrBind);
        // At once: not after the silent waits of an upload.
        QVERIFY2(t.elapsed() < 6 * FastWaitMs, QByteArray::number(t.elapsed()));
        close(fd);
        // Nothing reached the module while the port was taken.
        QCOMPARE(FModules->uploadStatus(0).requests, 0);
        // Once the port is free again the upload goes through.
        QCOMPARE(upload(0), 0);
    }
};

// The whole test is socket and timer based, so it runs with no GUI.
QTEST_GUILESS_MAIN(TestFirmwareUpload)
#include "tst_firmware_upload.moc"
