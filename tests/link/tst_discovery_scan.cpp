// The device scan and the discovery window against a simulated lab on 127.0.152.0/24 (the
// window's tests on 127.0.154.0/24): records, order, message texts, the requests each
// instrument gets, the status-reply rules, the window's start, alert, close and tick limit.

#include "GuiTest.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "duvosim/SimModuleService.h"
#include "link/CommandDocs.h"
#include "link/DeviceScan.h"
#include "link/Workstation.h"
#include "link/forms/TDiscoverForm.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace duvo::test;
using duvosim::FaultKind;
using duvosim::ModuleFault;
using duvosim::SimModuleService;

namespace {

// Sends to the lab's hub from its workstation address. Time-outs of 2 s keep the refusing and
// faulty instruments from slowing the test.
duvo::ScanSettings settingsFor(duvosim::SimLab &lab, int waitMs = 300)
{
    duvo::ScanSettings s;
    s.waitMs = waitMs;
    s.localIP = lab.workstationAddress();
    s.modules.target = lab.hubAddress();
    s.modules.bind = lab.workstationAddress();
    s.connectTimeoutMs = 2000;
    s.exchangeTimeoutMs = 2000;
    return s;
}

QStringList commandsOf(const std::vector<duvosim::SimRequestLogEntry> &log)
{
    QStringList out;
    for (const auto &e : log)
        out << QString::fromStdString(e.command);
    return out;
}

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

class TestDiscoveryScan : public QObject {
    Q_OBJECT
private slots:
    void scanFillsTheListInDiscoveryOrder()
    {
        SimulatedLab lab("127.0.152", 0);
        // Instruments get addresses .10 to .15 in the order they are added.
        lab.lab().addInstrument("DUVO 96");    // 0: complete
        lab.lab().addInstrument("SV cycler");  // 1: old firmware
        lab.lab().addInstrument("XR 12");      // 2: unknown type, not listed
        lab.lab().addInstrument("DUVO 24");    // 3: refuses TCP
        lab.lab().addInstrument("DUVO 24");    // 4: board errors, GetTime fails twice
        lab.lab().addInstrument("DUVO 96");    // 5: an error reply to GetParameter
        auto *modules = SimModuleService::install(lab.lab());
        // A second module on instrument 0's address.
        duvosim::SimModule twin = SimModuleService::moduleOf(lab.instrument(0));
        // The twin has its own MAC and, with typeSource cleared, reports the type "DUVO 24" set
        // here rather than instrument 0's.
        twin.mac = {0x00, 0x50, 0xC2, 0x7D, 0xEE, 0x01};
        twin.typeSource = nullptr;
        twin.type = "DUVO 24";
        modules->network().add(twin);
        QVERIFY2(lab.started(), lab.error().c_str());
        // The firmware is set once the lab has started, before the scan.
        lab.instrument(0).setFirmware("2.1.7");
        lab.setRefusing(3, true);
        lab.addFault(4, {FaultKind::ErrorReply, "GetBoardInfo"});
        lab.addFault(4, {FaultKind::ResetBeforeReply, "GetTime"});
        lab.addFault(5, {FaultKind::ErrorReply, "GetParameter", 7, "Parameter locked"});

        DeviceList list;
        QCOMPARE(duvo::ScanDevices(list, settingsFor(lab.lab())), duvo::ScanOutcome::Done);
        QCOMPARE(list.Count(), 6);
        const QStringList addresses = [&] {
            QStringList a;
            for (const auto &r : list)
                a << text(r->ipAddress);
            return a;
        }();
        // The list follows discovery order. The XR 12 at .12 is missing, and the twin on .10 comes
        // last with a record of its own.
        QCOMPARE(addresses, QStringList({"127.0.152.10", "127.0.152.11", "127.0.152.13", "127.0.152.14",
                                         "127.0.152.15", "127.0.152.10"}));

        const DVDEVICEINFO_T &a = *list.at(0);
        QCOMPARE(text(a.message), QStringLiteral("Firmware:  2.1.7"));
        QCOMPARE(a.unreachable, int16_t(0));
        QCOMPARE(a.busy, int16_t(0));
        // The MAC text is lower case, and the device id is the same text.
        QCOMPARE(text(a.macText), text(lab.instrument(0).mac()).toLower());
        QCOMPARE(a.deviceId, a.macText);
        QCOMPARE(a.typeText, lab.instrument(0).type());
        QCOMPARE(a.firmware, std::string("2.1.7"));
        QCOMPARE(a.serialNumber, lab.instrument(0).serialNumber());
        QCOMPARE(a.alias, lab.instrument(0).alias());
        QCOMPARE(a.location, lab.instrument(0).location());
        QCOMPARE(a.clockText.size(), size_t(12));
        QCOMPARE(a.board0[BoardName], std::string("CPU"));
        QCOMPARE(a.board0[BoardCode], std::string("-"));
        QCOMPARE(a.board1[BoardName], std::string("AMP"));
        QCOMPARE(text(a.runState), QStringLiteral("Stopped"));
        QCOMPARE(text(a.status[StatusMode]), QStringLiteral("Stopped"));
        // Every command once, in this order.
        QCOMPARE(commandsOf(lab.requests(0)),
                 QStringList({"Nop", "Test1", "GetParameter", "GetParameter", "GetBoardInfo", "GetBoardInfo",
                              "GetTime", "GetStatus", "GetInstrumentInfo"}));
        // The first GetParameter asks for parameter 84 and the second for 63; both the order and
        // the values are checked.
        QVERIFY(lab.requests(0).at(2).bytes.find("<Parameter>84</Parameter>") != std::string::npos);
        QVERIFY(lab.requests(0).at(3).bytes.find("<Parameter>63</Parameter>") != std::string::npos);

        const DVDEVICEINFO_T &old = *list.at(1);
        // Old firmware is marked unreachable without any TCP request. The unknown type gets no
        // requests and no record.
        QCOMPARE(text(old.message), QStringLiteral("Needs Firmware update"));
        QCOMPARE(old.unreachable, int16_t(1));
        QCOMPARE(text(old.typeText), QStringLiteral("SV cycler"));
        QVERIFY(lab.requests(1).empty());
        QVERIFY(lab.requests(2).empty());

        const DVDEVICEINFO_T &refusing = *list.at(2);
        QCOMPARE(text(refusing.message),
                 QStringLiteral("IP address 127.0.152.13 can not connect with IP socket from 127.0.152.1.  Are you "
                                "in Firmware Upgrade C mode?  Otherwise make sure IP address class and Subnet mask "
                                "match host PC network"));
        QCOMPARE(refusing.unreachable, int16_t(1));
        // A refused connection sets both unreachable and busy and leaves runState "-".
        QCOMPARE(refusing.busy, int16_t(1));
        QCOMPARE(text(refusing.runState), QStringLiteral("-"));

        const DVDEVICEINFO_T &noClock = *list.at(3);
        QCOMPARE(text(noClock.message), QStringLiteral("Error during GetTime net command"));
        QCOMPARE(noClock.unreachable, int16_t(1));
        // The failed GetTime sets unreachable but not busy. The board error reply leaves the board
        // fields "-".
        QCOMPARE(noClock.busy, int16_t(0));
        QCOMPARE(noClock.board0[BoardName], std::string("-"));
        QCOMPARE(noClock.board1[BoardInfoRev], std::string("-"));
        // Skipping the 6 commands before GetTime (Nop, Test1, two GetParameter, two GetBoardInfo),
        // the tail shows GetTime sent twice after the reset, and nothing after it.
        const QStringList tail = commandsOf(lab.requests(4)).mid(6);
        QCOMPARE(tail, QStringList({"GetTime", "GetTime"}));

        const DVDEVICEINFO_T &locked = *list.at(4);
        // The message is the error text of the GetParameter reply, and nothing is sent after it.
        QCOMPARE(text(locked.message), QStringLiteral("Parameter locked"));
        QCOMPARE(locked.unreachable, int16_t(1));
        QCOMPARE(commandsOf(lab.requests(5)), QStringList({"Nop", "Test1", "GetParameter"}));

        const DVDEVICEINFO_T &twinRecord = *list.at(5);
        QCOMPARE(text(twinRecord.macText), QStringLiteral("00:50:c2:7d:ee:01"));
        QCOMPARE(text(twinRecord.message),
                 QStringLiteral("IP address 127.0.152.10 is already in use.  Host PC: 127.0.152.1.  Make sure "
                                "that all your devices have a valid unique IP address"));
        // The second module on .10 is given the address-in-use text and is marked both unreachable
        // and busy.
        QCOMPARE(twinRecord.unreachable, int16_t(1));
        QCOMPARE(twinRecord.busy, int16_t(1));
    }

    void hostAddressCountsAsInUse()
    {
        SimulatedLab lab("127.0.152", 2);
        SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        DeviceList list;
        duvo::ScanSettings s = settingsFor(lab.lab());
        // The workstation claims instrument 1's address, so instrument 1 is reported in use with
        // itself as host and gets no requests.
        s.localIP = lab.address(1);
        QCOMPARE(duvo::ScanDevices(list, s), duvo::ScanOutcome::Done);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.at(0)->unreachable, int16_t(0));
        QCOMPARE(text(list.at(1)->message),
                 QStringLiteral("IP address 127.0.152.11 is already in use.  Host PC: 127.0.152.11.  Make sure "
                                "that all your devices have a valid unique IP address"));
        QVERIFY(lab.requests(1).empty());
    }

    void concurrentInstrumentsGiveTheSameRecords()
    {
        SimulatedLab lab("127.0.152", 6);
        SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.addFault(2, {FaultKind::ErrorReply, "GetTime", 3, "Clock error"});
        DeviceList one, many;
        QCOMPARE(duvo::ScanDevices(one, settingsFor(lab.lab())), duvo::ScanOutcome::Done);
        duvo::ScanSettings s = settingsFor(lab.lab());
        // Four instruments at a time must give the same records in the same order as the serial
        // scan, including the GetTime error on instrument 2.
        s.parallel = 4;
        QCOMPARE(duvo::ScanDevices(many, s), duvo::ScanOutcome::Done);
        QCOMPARE(many.Count(), one.Count());
        for (int i = 0; i < one.Count(); ++i) {
            QCOMPARE(many.at(i)->ipAddress, one.at(i)->ipAddress);
            QCOMPARE(many.at(i)->message, one.at(i)->message);
            QCOMPARE(many.at(i)->unreachable, one.at(i)->unreachable);
            QCOMPARE(many.at(i)->alias, one.at(i)->alias);
            QCOMPARE(many.at(i)->board1, one.at(i)->board1);
        }
        QCOMPARE(text(one.at(2)->message), QStringLiteral("Clock error"));
    }

    void noModulesLeavesTheListEmpty()
    {
        SimulatedLab lab("127.0.152", 0);
        SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        DeviceList list;
        // With no modules the 200 ms wait passes and the list stays empty.
        QCOMPARE(duvo::ScanDevices(list, settingsFor(lab.lab(), 200)), duvo::ScanOutcome::Done);
        QVERIFY(list.isEmpty());
    }

    void storeStatus_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("infiniteHold");
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<QString>("leftText");
        QTest::addColumn<QString>("runState");
        QTest::addColumn<QString>("totalTime");
        QTest::addColumn<QString>("timeLeft");
        QTest::addColumn<bool>("allFromReply");
        // 3725 s gives 01:02:05, and 59.9 s is cut to 00:00:59.
        QTest::newRow("running") << true << "Running" << "false" << "3725" << "59.9" << "Running" << "01:02:05"
                                 << "00:00:59" << true;
        // "90061,5" is read with a decimal comma: 90061 s is 25 h 1 min 1 s. Hours do not wrap at
        // 24, and a left time of 0 shows "-".
        QTest::newRow("comma decimal") << true << "Running" << "false" << "90061,5" << "0" << "Running"
                                       << "25:01:01" << "-" << true;
        // A total of 0 gives "-" and leaves the earlier left time, "old", untouched.
        QTest::newRow("no total time") << true << "Paused" << "false" << "0" << "30" << "Paused" << "-"
                                       << "old" << true;
        // A plain Stop clears both times to "-" and resets part of the status.
        QTest::newRow("stopped") << true << "Stopped" << "false" << "100" << "50" << "Stopped" << "-" << "-"
                                 << false;
        // In infinite hold the times keep their old values and the whole status is taken from the
        // reply.
        QTest::newRow("stopped in infinite hold") << true << "Stopped" << "true" << "100" << "50" << "Stopped"
                                                  << "old" << "old" << true;
        QTest::newRow("unreadable") << false << "Running" << "false" << "100" << "50" << "????" << "-" << "-"
                                    << false;
    }

    void storeStatus()
    {
        QFETCH(bool, readable);
        QFETCH(QString, mode);
        QFETCH(QString, infiniteHold);
        QFETCH(QString, totalText);
        QFETCH(QString, leftText);
        QFETCH(QString, runState);
        QFETCH(QString, totalTime);
        QFETCH(QString, timeLeft);
        QFETCH(bool, allFromReply);
        // The record's old values and the "v<i>" status slots show which fields
        // StoreDiscoveryStatus overwrites, keeps or resets.
        DVDEVICEINFO_T r;
        r.totalTime = "old";
        r.timeLeft = "old";
        r.message = "-";
        r.status[StatusMode] = "Earlier";
        InstrumentStatus s;
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = "v" + std::to_string(i);
        s[StatusMode] = mode.toStdString();
        s[StatusInfiniteHold] = infiniteHold.toStdString();
        s[StatusTotalTime] = totalText.toStdString();
        s[StatusTimeLeft] = leftText.toStdString();
        duvo::StoreDiscoveryStatus(r, s, readable);
        QCOMPARE(text(r.runState), runState);
        QCOMPARE(text(r.totalTime), totalTime);
        QCOMPARE(text(r.timeLeft), timeLeft);
        if (allFromReply) {
            QCOMPARE(r.status, s);
        } else {
            // The reset values: volume "-", ramp rate "0" and infinite hold "false". Mode and
            // state come from the reply when it is readable; otherwise mode keeps "Earlier" and
            // state is "-".
            QCOMPARE(text(r.status[StatusVolume]), QStringLiteral("-"));
            QCOMPARE(text(r.status[StatusRampRate]), QStringLiteral("0"));
            QCOMPARE(text(r.status[StatusInfiniteHold]), QStringLiteral("false"));
            QCOMPARE(text(r.status[StatusMode]), readable ? mode : QStringLiteral("Earlier"));
            QCOMPARE(text(r.status[StatusState]), readable ? text(s[StatusState]) : QStringLiteral("-"));
        }
        // Only an unreadable reply sets a message, "GetStatus XML error"; otherwise the message
        // stays "-".
        QCOMPARE(text(r.message), readable ? QStringLiteral("-") : QStringLiteral("GetStatus XML error"));
    }

    // The window empties the list, shows the alert, scans on its worker and closes itself.
    void windowScansAndCloses()
    {
        SimulatedLab lab("127.0.154", 3);
        SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        // The form builds its discovery options from the environment, so these variables point it
        // at this lab.
        qputenv("DUVO_MODULE_TARGET", lab.lab().hubAddress().c_str());
        qputenv("DUVO_MODULE_BIND", lab.lab().workstationAddress().c_str());
        ScriptedPrompts prompts;
        Workstation ws;
        ws.FLocalIP = QString::fromStdString(lab.lab().workstationAddress());
        // A search delay of 1 gives the form a 1000 ms wait, as waitMs() checks below.
        ws.FSearchDelay = 1;
        // The dummy entry and the saved generation let the test see that constructing the form
        // empties the list and changes its generation.
        ws.FDeviceList.Add(std::make_unique<DVDEVICEINFO_T>());
        const uint64_t generation = ws.FDeviceList.generation();
        {
            TDiscoverForm f(nullptr, &ws.FSearchDelay);
            QVERIFY(ws.FDeviceList.isEmpty());
            QVERIFY(ws.FDeviceList.generation() != generation);
            QCOMPARE(f.waitMs(), 1000);
            QCOMPARE(f.windowTitle(), QStringLiteral("Device Discovery"));
            QVERIFY(f.windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(!(f.windowFlags() & Qt::WindowCloseButtonHint));
            QCOMPARE(f.lblAction->text(), QStringLiteral("searching... "));
            f.settings().exchangeTimeoutMs = 3000;
            QElapsedTimer t;
            t.start();
            QCOMPARE(f.exec(), int(QDialog::Accepted));
            QVERIFY(!f.workerRunning());
            // The lower bound is the one 1000 ms discovery wait.
            QVERIFY2(t.elapsed() >= 1000 && t.elapsed() < 8000, QByteArray::number(t.elapsed()));
        }
        QCOMPARE(ws.lastAlert(),
                 QStringLiteral("For easy identification label your Duvo devices with the last digits of the Duvo ID"));
        QCOMPARE(ws.FDeviceList.Count(), 3);
        QCOMPARE(text(ws.FDeviceList.at(2)->ipAddress), QStringLiteral("127.0.154.12"));
        QVERIFY(text(ws.FDeviceList.at(0)->message).startsWith(QStringLiteral("Firmware:  ")));
        // The scan asked the user nothing.
        QVERIFY(prompts.asked().isEmpty());
        qunsetenv("DUVO_MODULE_TARGET");
        qunsetenv("DUVO_MODULE_BIND");
    }

    void windowCannotBeClosedByTheUser()
    {
        Workstation ws;
        qputenv("DUVO_MODULE_TARGET", "127.0.154.2");
        qputenv("DUVO_MODULE_BIND", "127.0.154.1");
        int delay = 1;
        TDiscoverForm f(nullptr, &delay);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // No button to offer: the window manager gives it no frame (a managed title bar always
        // brings a close button), and the window shows its caption itself.
        QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
        const auto *caption = f.findChild<QLabel *>(QStringLiteral("lblCaption"));
        QVERIFY(caption && caption->isVisible());
        QCOMPARE(caption->text(), QStringLiteral("Device Discovery"));
        saveShot(f, QStringLiteral("TDiscoverForm"));
        // Neither Escape nor close() ends the window. It closes itself once the scan is done, and
        // the result is still Accepted.
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(!f.close());
        QVERIFY(f.isVisible());
        QVERIFY(waitFor([&] { return !f.isVisible(); }));
        QCOMPARE(f.result(), int(QDialog::Accepted));
        qunsetenv("DUVO_MODULE_TARGET");
        qunsetenv("DUVO_MODULE_BIND");
    }

    // An instrument whose every reply drips in one byte at a time beside a healthy one: each
    // exchange with it ends at the time-out, so after the retry it is listed unreachable with the
    // usual failure text, the healthy one is listed complete, and the scan ends on its own long
    // before the window's tick limit (shortened here, so a scan held by the drip meets it).
    void drippingInstrumentDoesNotHoldTheScan()
    {
        SimulatedLab lab("127.0.154", 2);
        SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        duvosim::SimFault drip;
        drip.kind = FaultKind::DripReply;
        // Empty command applies the drip to every command. 25 ms per byte makes each reply outlast
        // the 700 ms time-out.
        drip.command = {};  // every command
        drip.dripMs = 25;
        lab.addFault(0, drip);
        qputenv("DUVO_MODULE_TARGET", lab.lab().hubAddress().c_str());
        qputenv("DUVO_MODULE_BIND", lab.lab().workstationAddress().c_str());
        ScriptedPrompts prompts;
        Workstation ws;
        ws.FLocalIP = QString::fromStdString(lab.lab().workstationAddress());
        int delay = 1;
        {
            TDiscoverForm f(nullptr, &delay);
            // A NOP reply dripped whole takes several times this.
            f.settings().exchangeTimeoutMs = 700;
            f.Timer1->setInterval(25);  // the tick limit after 15 s
            QCOMPARE(f.exec(), int(QDialog::Accepted));
            QVERIFY(!f.workerRunning());
            QCOMPARE(f.outcome(), duvo::ScanOutcome::Done);
            // The scan ended on its own, before the tick limit, with outcome Done.
            QVERIFY(f.ticks() < TDiscoverForm::TickLimit);
        }
        QCOMPARE(ws.FDeviceList.Count(), 2);
        const DVDEVICEINFO_T &dripping = *ws.FDeviceList.at(0);
        QCOMPARE(text(dripping.ipAddress), text(lab.address(0)));
        QCOMPARE(dripping.unreachable, int16_t(1));
        QCOMPARE(text(dripping.message), QStringLiteral("Error during NOP net command"));
        // Nop sent twice shows one retry, after which the instrument is unreachable and gets
        // nothing more.
        QCOMPARE(commandsOf(lab.requests(0)), QStringList({"Nop", "Nop"}));
        const DVDEVICEINFO_T &healthy = *ws.FDeviceList.at(1);
        QCOMPARE(healthy.unreachable, int16_t(0));
        QCOMPARE(text(healthy.message), QStringLiteral("Firmware:  ") + text(lab.instrument(1).firmware()));
        QCOMPARE(text(healthy.runState), QStringLiteral("Stopped"));
        QVERIFY(prompts.asked().isEmpty());
        qunsetenv("DUVO_MODULE_TARGET");
        qunsetenv("DUVO_MODULE_BIND");
    }

    // After the tick limit the window stops its worker, waits for it, and closes; the
    // module port is free again at once. Foreign chatter keeps arriving all the while.
    void tickLimitStopsTheWorkerBeforeClosing()
    {
        SimulatedLab lab("127.0.154", 1);
        auto *modules = SimModuleService::install(lab.lab());
        // Module 0 chatters for 20 s while the discovery wait is an hour. Only the tick limit can
        // end this window.
        modules->network().setFault(0, ModuleFault::Chatter, 20000);
        QVERIFY2(lab.started(), lab.error().c_str());
        qputenv("DUVO_MODULE_TARGET", lab.lab().hubAddress().c_str());
        qputenv("DUVO_MODULE_BIND", lab.lab().workstationAddress().c_str());
        Workstation ws;
        int delay = 3600;  // an hour of discovery wait
        TDiscoverForm f(nullptr, &delay);
        // Ticks of 2 ms reach the limit quickly.
        f.Timer1->setInterval(2);
        QElapsedTimer t;
        t.start();
        QCOMPARE(f.exec(), int(QDialog::Accepted));
        QVERIFY(!f.workerRunning());
        QVERIFY(f.ticks() > TDiscoverForm::TickLimit);
        QVERIFY2(t.elapsed() < 20000, QByteArray::number(t.elapsed()));
        // The outcome Stopped shows the worker was stopped rather than finishing, and it has ended
        // before exec returns.
        QCOMPARE(f.outcome(), duvo::ScanOutcome::Stopped);
        DiscoveryEntry table[2];
        // A new discovery from the environment's addresses can run right after the window closes.
        QVERIFY(DiscoverModules(50, table, 2) >= 0);
        qunsetenv("DUVO_MODULE_TARGET");
        qunsetenv("DUVO_MODULE_BIND");
    }

    // At the tick limit the exchange in flight ends too: an instrument that answers half a
    // GetStatus reply and then stays silent, with the product's three-minute time-outs, holds
    // the window no longer than one tick past the limit (on 127.0.191.0/24).
    void tickLimitEndsTheSilentExchangeInPhaseTwo()
    {
        SimulatedLab lab("127.0.191", 1);
        SimModuleService::install(lab.lab());
        // The instrument sends half of its GetStatus reply and then stays silent, so phase 2 hangs
        // in that exchange.
        lab.addFault(0, {FaultKind::HalfReplyThenSilence, "GetStatus"});
        QVERIFY2(lab.started(), lab.error().c_str());
        qputenv("DUVO_MODULE_TARGET", lab.lab().hubAddress().c_str());
        qputenv("DUVO_MODULE_BIND", lab.lab().workstationAddress().c_str());
        Workstation ws;
        int delay = 1;
        TDiscoverForm f(nullptr, &delay);
        // The form uses the product's exchange time-out, so only the tick limit's abort can end
        // the wait quickly.
        QCOMPARE(f.settings().exchangeTimeoutMs, InstrumentTimeout);
        const int tick = 5;
        f.Timer1->setInterval(tick);
        // Watches for the tick that passes the limit.
        QElapsedTimer sinceLimit;
        QTimer watch;
        watch.setInterval(1);
        // Polls every 1 ms while exec's event loop runs and notes the first moment the ticks pass
        // the limit. The elapsed time from there shows how long the window stayed open afterwards.
        connect(&watch, &QTimer::timeout, [&] {
            if (!sinceLimit.isValid() && f.ticks() > TDiscoverForm::TickLimit)
                sinceLimit.start();
        });
        watch.start();
        QElapsedTimer t;
        t.start();
        QCOMPARE(f.exec(), int(QDialog::Accepted));
        watch.stop();
        QVERIFY2(t.elapsed() < 15000, QByteArray::number(t.elapsed()));
        QVERIFY(sinceLimit.isValid());
        // One tick, with room for a loaded machine; without the abort it is three minutes.
        QVERIFY2(sinceLimit.elapsed() < 400, QByteArray::number(sinceLimit.elapsed()));
        QVERIFY(!f.workerRunning());
        QCOMPARE(f.outcome(), duvo::ScanOutcome::Stopped);
        // The wait was phase 2's GetStatus, and nothing went out after it.
        const QStringList sent = commandsOf(lab.requests(0));
        QVERIFY2(!sent.isEmpty() && sent.last() == QStringLiteral("GetStatus"), qPrintable(sent.join(',')));
        // GetStatus was sent once and was the last command; another 100 ms bring no new request
        // from the stopped worker.
        QCOMPARE(sent.count(QStringLiteral("GetStatus")), 1);
        QTest::qWait(100);
        QCOMPARE(commandsOf(lab.requests(0)), sent);
        qunsetenv("DUVO_MODULE_TARGET");
        qunsetenv("DUVO_MODULE_BIND");
    }
};

QTEST_MAIN(TestDiscoveryScan)
#include "tst_discovery_scan.moc"
