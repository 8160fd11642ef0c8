// The firmware manager: its rules as tables, then single, batch and forced updates through
// the real windows against simulated instruments and their network modules on this test's own
// loopback /24s, with the modules' faults, a held port and a module busy for ever.

#include "duvosim/SimModuleService.h"
#include "link/FirmwareUpload.h"
#include "link/Workstation.h"
#include "maintenance/FirmwareManager.h"
#include "maintenance/forms/TBoardInfoForm.h"
#include "maintenance/forms/TFWMgrForm.h"
#include "maintenance/forms/TFlashForm.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "EnterKey.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "mainwindow/shell/ShellWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace duvo;
using namespace duvo::test;

namespace {

// Builds one S-record line: type, count (address bytes + data bytes + 1), address, data, and a
// checksum that is 0xFF minus the low byte of the sum of the count, address and data bytes. For
// example, srecord(0, 0, "demo", 2) gives b = 00 00 64 65 6D 6F and a count of 7. The sum is
// 7+0x64+0x65+0x6D+0x6F = 0x1AC, so the checksum is 0xFF-0xAC = 0x53, and the line is
// "S007000064656D6F53".
QString srecord(int type, uint32_t address, const QByteArray &data, int addressBytes)
{
    QByteArray b;
    // The address is written most significant byte first, in addressBytes bytes.
    for (int i = addressBytes - 1; i >= 0; --i)
        b.append(char((address >> (8 * i)) & 0xFF));
    b.append(data);
    // The sum starts with the count byte, which takes part in the checksum too.
    int sum = b.size() + 1;
    for (const char c : b)
        sum += uchar(c);
    return QStringLiteral("S%1%2%3%4")
        .arg(type)
        .arg(b.size() + 1, 2, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(b.toHex()))
        .arg(0xFF - (sum & 0xFF), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// An ".s19" image of `size` bytes whose data begins with the firmware marker the simulated
// instruments read after an upload.
QString writeImage(const QString &path, const QByteArray &marker, int size = 2048)
{
    // The marker is kept whole even when it is longer than size. Filler byte n is (n*37+11)&0xFF,
    // so images are the same from run to run.
    QByteArray data = marker;
    while (data.size() < size)
        data.append(char((data.size() * 37 + 11) & 0xFF));
    // An S0 header, one S3 record per 32 data bytes at 0x100000 onwards (64 records for 2048
    // bytes), then an S7 end record.
    QStringList lines{srecord(0, 0, "demo", 2)};
    for (int off = 0; off < data.size(); off += 32)
        lines << srecord(3, 0x100000 + uint32_t(off), data.mid(off, 32), 4);
    lines << srecord(7, 0x100000, {}, 4);
    QFile f(path);
    // An empty path is returned when the file cannot be written, which the callers' QVERIFY on the
    // path catches.
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    return path;
}

std::unique_ptr<DVDEVICEINFO_T> record(const std::string &ip, const std::string &type, const std::string &state = "Stopped")
{
    auto d = std::make_unique<DVDEVICEINFO_T>();
    d->ipAddress = ip;
    d->typeText = type;
    d->runState = state;
    d->deviceId = "BCBB" + ip.substr(ip.rfind('.') + 1);
    d->firmware = "2.4.1";
    return d;
}

// A lab of simulated instruments with their network modules for one test. While it lives,
// the workstation's upload socket binds the lab's own address (put back however the test
// ends) and the device list holds the lab's instruments, idle unless states says otherwise.
struct FlashLab {
    SimulatedLab lab;
    duvosim::SimModuleService *modules = nullptr;
    // Captured at construction and written back by the destructor, so the bind address that
    // initTestCase set survives each test.
    QByteArray savedBind = qgetenv("DUVO_MODULE_BIND");
    Workstation ws;

    // The lab starts with no instruments; one is added for each type.
    FlashLab(const std::string &base, const QStringList &types, const QStringList &states = {}) : lab(base, 0)
    {
        for (const QString &type : types)
            lab.lab().addInstrument(type.toStdString());
        // The module service is installed only after every instrument has been added.
        modules = duvosim::SimModuleService::install(lab.lab());
        qputenv("DUVO_MODULE_BIND", (base + ".1").c_str());
        // A missing entry in states means Stopped, so {"Running"} makes only record 0 busy.
        for (int k = 0; k < types.size(); ++k)
            ws.FDeviceList.Add(record(lab.address(k), types[k].toStdString(),
                                      states.value(k, QStringLiteral("Stopped")).toStdString()));
    }
    ~FlashLab() { qputenv("DUVO_MODULE_BIND", savedBind); }
    duvosim::SimUploadStatus upload(int k) const { return modules->network().uploadStatus(k); }
};

// Fills the main window's device list from the lab the workstation reaches from localIp.
void scanLab(DOzerAvirAded &main, const QString &localIp)
{
    // Both fields are set before RescanDevices, which fills FDeviceList from the lab reached from
    // localIp.
    main.FSearchDelay = 1;
    main.FLocalIP = localIp;
    main.RescanDevices();
}

// Shows the manager with the image chosen, and Batch Update All checked when batch.
void chooseImage(TFWMgrForm &form, const QString &image, bool batch)
{
    form.show();
    form.FWEdit1->setText(image);
    // The image check runs through FWEdit1Change, called here right after the text is set.
    form.FWEdit1Change();
    form.BulkBox1->setChecked(batch);
}

// Records the progress text of every flash window that comes up while the call runs; act, when
// set, runs once on each of them.
QStringList flashWindowsDuring(const std::function<void()> &call, const std::function<void(TFlashForm *)> &act = {})
{
    // The poll fires inside the modal event loops that call() runs, so it sees each flash window
    // while it is up. A QPointer is used for the last window so that a new window created at a
    // freed window's address still counts as new. The timer stops when it goes out of scope on
    // return.
    QStringList seen;
    QPointer<TFlashForm> last;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *f = qobject_cast<TFlashForm *>(QApplication::activeModalWidget());
        if (f && f != last) {
            last = f;
            seen << f->lblStatus->text();
            if (act)
                act(f);
        }
    });
    poll.start();
    call();
    return seen;
}

// Shortens the firmware waits for one test and restores the previous values when it is destroyed,
// however the test ends. tickLimit is a parameter because the busy-module test needs a lower one.
struct FastTimings {
    FirmwareTimings saved = FirmwareTimings::current();
    FastTimings(int tickLimit = 600)
    {
        FirmwareTimings &t = FirmwareTimings::current();
        t.startMs = 10;
        t.tickMs = 20;
        t.tickLimit = tickLimit;
        t.waitTickMs = 10;
        t.waitTicks = 3;
        t.uploadWaitMs = 50;
    }
    ~FastTimings() { FirmwareTimings::current() = saved; }
};

} // namespace

// FDir holds every image the tests write and is removed when the test object is destroyed.
class TestFirmware : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // A 96-family image on firmware 2.5.0. The simulated instruments read this marker after an
    // upload, which is why the single-update test finds 2.5.0 afterwards. Each call rewrites the
    // same file.
    QString image96() { return writeImage(FDir.filePath(QStringLiteral("Duvo_FW_2.5.0_96_demo.s19")), "DUVOFW=2.5.0;TYPE=DUVO 96;"); }

private slots:
    // Runs once before all tests. It points the module target and bind at 127.0.221, which the
    // scan-based tests use; each FlashLab replaces the bind for its own lifetime only.
    void initTestCase()
    {
        duvo::InstallShellWindows();
        qputenv("DUVO_MODULE_TARGET", "127.0.221.2");
        qputenv("DUVO_MODULE_BIND", "127.0.221.1");
    }

    // Known codes map to fixed texts; an unknown code and 0 both give an empty text.
    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("bind") << -101 << "Error IP Bind";
        QTest::newRow("timeout") << -202 << "Error file timeout";
        QTest::newRow("no password") << -203 << "Error no password";
        QTest::newRow("password") << -204 << "Error invalid password";
        QTest::newRow("checksum") << -207 << "Error checksum";
        QTest::newRow("memory") << -301 << "Error memory alloc";
        QTest::newRow("unknown") << -999 << "";
        QTest::newRow("zero") << 0 << "";
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(FlashErrorText(code), text);
    }

    // The name splits at underscores and at blanks, a quoted group stays one part, and the version
    // joins parts two and three with a space. Only a lowercase .s19 extension is accepted. A
    // fourth part that still carries the extension, or family 48, parses but yields type Unknown
    // and an unusable image.
    void imageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("usable");
        QTest::newRow("96") << "Duvo_FW_1.45_96_a.s19" << "" << "FW 1.45" << "96" << "Duvo\u00ae 96-well Thermal Cycler" << true;
        QTest::newRow("24") << "Duvo_FW_1.45_24_a.s19" << "" << "FW 1.45" << "24" << "Duvo\u00ae 24-well Thermal Cycler" << true;
        QTest::newRow("upper extension") << "Duvo_FW_1.45_96_a.S19" << "Filename extension is not for a valid Firmware file!" << "" << "" << "" << false;
        QTest::newRow("three parts") << "Duvo_FW_1.45.s19" << "Firmware filename naming convention not correct!" << "" << "" << "" << false;
        QTest::newRow("family 48") << "Duvo_FW_1.45_48_a.s19" << "" << "FW 1.45" << "48" << "Unknown" << false;
        QTest::newRow("blank splits") << "Duvo FW_1.45_96_a.s19" << "" << "FW 1.45" << "96" << "Duvo\u00ae 96-well Thermal Cycler" << true;
        QTest::newRow("quotes group") << "Duvo_\"F_W\"_1.45_96_a.s19" << "" << "F_W 1.45" << "96" << "Duvo\u00ae 96-well Thermal Cycler" << true;
        QTest::newRow("family with extension") << "Duvo_FW_1.45_96.s19" << "" << "FW 1.45" << "96.s19" << "Unknown" << false;
    }
    void imageNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(QString, version);
        QFETCH(QString, family);
        QFETCH(QString, type);
        QFETCH(bool, usable);
        // The file is always written first, so an error comes from the name rules and not from a
        // missing file.
        const QString path = writeImage(FDir.filePath(name), "x", 64);
        QVERIFY(!path.isEmpty());
        const duvo::FirmwareImageCheck check = duvo::CheckFirmwareImage(path);
        QCOMPARE(check.error, error);
        // The parsed fields are compared only when no error is expected.
        if (error.isEmpty()) {
            QCOMPARE(check.version, version);
            QCOMPARE(check.family, family);
            QCOMPARE(check.typeText, type);
        }
        QCOMPARE(check.usable(), usable);
    }

    void missingImage()
    {
        // A path that does not exist and an empty path get the same error.
        QCOMPARE(duvo::CheckFirmwareImage(FDir.filePath(QStringLiteral("none_FW_1_96_a.s19"))).error,
                 QStringLiteral("Can not find selected Firmware file!"));
        QCOMPARE(duvo::CheckFirmwareImage(QString()).error, QStringLiteral("Can not find selected Firmware file!"));
    }

    // Rows map to records 0, 2, 3 and 4. A batch with the 96 image visits only the 96 records, and
    // progress counts those visits, not the rows. Forcing widens a batch to every record with a
    // row, SV cycler and DUVO 24 included. In a batch the selected row is not a refusal even when
    // it is a 24.
    void plans_data()
    {
        QTest::addColumn<QStringList>("types");  // the device list, in order
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("visits");  // "record:progress"
        const QStringList lab{"DUVO 24", "????", "DUVO 96", "SV cycler", "DUVO 96"};
        // Rows skip the "????" record but keep their records: row 1 is record 2.
        QTest::newRow("single 96") << lab << 1 << false << false << "" << QStringList{"2:1/1"};
        QTest::newRow("single wrong family") << lab << 0 << false << false
                                             << "Selected Device can not be flashed with selected Firmware file!" << QStringList{};
        QTest::newRow("single SV cycler") << lab << 2 << false << false
                                          << "You must select the Force Flash Update option and make sure to load the correct Firmware for the Device type!"
                                          << QStringList{};
        QTest::newRow("single SV cycler forced") << lab << 2 << false << true << "" << QStringList{"3:1/1"};
        QTest::newRow("single 24 forced") << lab << 0 << false << true << "" << QStringList{"0:1/1"};
        QTest::newRow("no row") << lab << -1 << false << false << "Can not find IP addresses!" << QStringList{};
        QTest::newRow("batch") << lab << 0 << true << false << "" << QStringList{"2:1/2", "4:2/2"};
        QTest::newRow("batch forced") << lab << 0 << true << true << ""
                                      << QStringList{"0:1/4", "2:2/4", "3:3/4", "4:4/4"};
        QTest::newRow("batch one match third") << QStringList{"DUVO 24", "DUVO 24", "DUVO 96"} << 0 << true << false << ""
                                               << QStringList{"2:1/1"};
    }
    void plans()
    {
        QFETCH(QStringList, types);
        QFETCH(int, selectedRow);
        QFETCH(bool, batch);
        QFETCH(bool, force);
        QFETCH(QString, refusal);
        QFETCH(QStringList, visits);
        DeviceList devices;
        // Each record gets address 10.0.0.i. FirmwareRows gives the record index behind each list
        // row, and the plan is made for image family "96".
        for (int i = 0; i < types.size(); ++i)
            devices.Add(record("10.0.0." + std::to_string(i), types[i].toStdString()));
        const std::vector<int> rows = duvo::FirmwareRows(devices);
        const duvo::FirmwarePlan plan = duvo::PlanFirmwareUpdate(devices, rows, selectedRow, batch, force, QStringLiteral("96"));
        QCOMPARE(plan.refusal, refusal);
        QStringList got;
        for (const duvo::FirmwareVisit &v : plan.visits)
            got << QStringLiteral("%1:%2").arg(v.recordIndex).arg(v.progress);
        QCOMPARE(got, visits);
    }

    void windowChecksTheImageAndShowsTheSelectedRecord()
    {
        Workstation ws;
        ws.FDeviceList.Add(record("127.0.222.10", "DUVO 96"));
        ws.FDeviceList.Add(record("127.0.222.11", "????"));
        ws.FDeviceList.Add(record("127.0.222.12", "DUVO 24"));
        ws.FDeviceList.at(2)->board0 = {"1", "CPU-7", "B", "C123", "X9", "2024-01-02"};
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        form.show();
        QCOMPARE(form.ListBox1->count(), 2);
        QCOMPARE(form.ListBox1->currentRow(), 0);
        QVERIFY(!form.btnOk->isEnabled());
        QVERIFY(form.BulkBox1->isEnabled());
        form.ListBox1->setCurrentRow(1);  // the "????" record has no row: row 1 is record 2
        QCOMPARE(form.lblIP->text(), QStringLiteral("127.0.222.12"));
        QCOMPARE(form.lblSelected->text(), QStringLiteral("Selected: 127.0.222.12"));

        form.FWEdit1->setText(image96());
        form.FWEdit1Change();
        QVERIFY(form.btnOk->isEnabled());
        QCOMPARE(form.lblVersion->text(), QStringLiteral("FW 2.5.0"));
        // A 48-family image parses but disables Ok again and shows type Unknown.
        form.FWEdit1->setText(writeImage(FDir.filePath(QStringLiteral("Duvo_FW_2.5.0_48_x.s19")), "x", 64));
        form.FWEdit1Change();
        QVERIFY(!form.btnOk->isEnabled());
        QCOMPARE(form.lblVerType->text(), QStringLiteral("Unknown"));
        // A missing image raises this error and keeps Ok disabled.
        prompts.answer(Ok, QStringLiteral("Can not find selected Firmware file!"), QStringLiteral("Error"));
        form.FWEdit1->setText(FDir.filePath(QStringLiteral("gone_FW_1_96_a.s19")));
        form.FWEdit1Change();
        QVERIFY(!form.btnOk->isEnabled());

        // Checking Force Flash raises this warning first.
        prompts.answer(Ok, QStringLiteral("forces flashing"), QStringLiteral("Warning"));
        QTest::mouseClick(form.ForceBox1, Qt::LeftButton);
        QCOMPARE(prompts.pending(), 0);
        saveShot(form, QStringLiteral("TFWMgrForm"));
    }

    // The ribbon's Firmware Update: the image dialog opens in the program folder, where the
    // image that comes with the program lies, and later in the folder of the image chosen.
    void imageDialogStartsInTheProgramFolder()
    {
        // Set before the main window is created.
        qputenv("DUVO_NO_SLEEP_INHIBITOR", "1");
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded main;
        main.FDeviceList.Add(record("127.0.222.10", "DUVO 96"));
        main.SetDeviceControlsEnabled(true);
        const QString image = image96();
        prompts.answer(Ok, QStringLiteral("Power OFF and ON all Duvo devices"), QStringLiteral("Information"));
        // Three browse clicks take these answers in order: cancel, the image, cancel. The expected
        // folders show that a cancelled dialog keeps the program folder, and that the dialog after
        // a chosen image opens in that image's folder.
        prompts.answerPath(QString());  // the first dialog is cancelled
        prompts.answerPath(image);
        prompts.answerPath(QString());
        // Runs on the manager once the ribbon has opened it, and rejects it after the three
        // browses so the ribbon call can return.
        auto watch = onNextModal<TFWMgrForm>([](TFWMgrForm *f) {
            QTest::mouseClick(f->FWEdit1Browse, Qt::LeftButton);
            QTest::mouseClick(f->FWEdit1Browse, Qt::LeftButton);
            QTest::mouseClick(f->FWEdit1Browse, Qt::LeftButton);
            f->reject();
        });
        QVERIFY(clickButton(&main, QStringLiteral("btnFirmwareUpdate")));
        QVERIFY(watch->acted());
        QCOMPARE(prompts.pending(), 0);
        QStringList folders;
        for (const PromptRequest &r : prompts.asked())
            if (r.kind == PromptKind::OpenFile)
                folders << QDir(r.directory).absolutePath();
        const QString program = QDir(folder.path()).absolutePath();
        QCOMPARE(folders, (QStringList{program, program, QDir(FDir.path()).absolutePath()}));
    }

    // More... in the manager opened from the ribbon shows the boards of the instrument selected
    // in the list as the scan read them from its GetBoardInfo replies (the board's code is never
    // taken over from a reply); Enter closes the window.
    void moreShowsTheSelectedInstrumentsBoards()
    {
        TempProgramFolder folder;
        // Two DUVO 96 on 127.0.221, the network initTestCase points the module target and bind at.
        SimulatedLab lab("127.0.221", 2, "DUVO 96");
        duvosim::SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(1).setBoard(0, {"2", "CPU-96 Main", "D", "CPU50777", "7F3A", "2024-05-21"});
        lab.instrument(1).setBoard(1, {"2", "AMP-96 Block", "E", "AMP70777", "19C0", "2024-05-22"});
        ScriptedPrompts prompts;
        DOzerAvirAded main;
        scanLab(main, QStringLiteral("127.0.221.1"));
        QCOMPARE(main.FDeviceList.Count(), 2);
        prompts.answer(Ok, QStringLiteral("Power OFF and ON all Duvo devices"), QStringLiteral("Information"));

        QStringList shown;  // title, then the CPU and the AMP board's five texts
        QString enter;
        auto watch = onNextModal<TFWMgrForm>([&](TFWMgrForm *manager) {
            // Key_Down moves the selection to row 1, the second instrument, whose boards were set
            // above.
            QTest::keyClick(manager->ListBox1, Qt::Key_Down);
            QCOMPARE(manager->lblIP->text(), QString::fromStdString(lab.address(1)));
            // More... opens the board window modally. The checks run inside it, and Return must
            // close it through its default button btnOk.
            QVERIFY(inModal<TBoardInfoForm>([&] { QVERIFY(clickButton(manager, QStringLiteral("btnMore"))); },
                                            [&](TBoardInfoForm &info) {
                shown << info.windowTitle();
                for (QLabel *l : {info.lblCPUName, info.lblCPURevision, info.lblCPUSN, info.lblCPUCode, info.lblCPUDate,
                                  info.lblAMPName, info.lblAMPRevision, info.lblAMPSN, info.lblAMPCode, info.lblAMPDate})
                    shown << l->text();
                enter = enterButtonName(&info);
                saveShot(info, QStringLiteral("TBoardInfoForm"));
                pressKey(&info, Qt::Key_Return);
                QVERIFY(!info.isVisible());
            }));
            manager->reject();
        });
        QVERIFY(clickButton(&main, QStringLiteral("btnFirmwareUpdate")));
        QVERIFY(watch->acted());
        // The code column shows "-" for both boards, although the replies carried 7F3A and 19C0.
        QCOMPARE(shown, (QStringList{"Duvo Hardware Information",
                                     "CPU-96 Main", "D", "CPU50777", "-", "2024-05-21",
                                     "AMP-96 Block", "E", "AMP70777", "-", "2024-05-22"}));
        QCOMPARE(enter, QStringLiteral("btnOk"));
        QCOMPARE(prompts.pending(), 0);
    }

    void singleUpdateRestartsTheInstrumentOnItsNewFirmware()
    {
        FastTimings fast;
        TempProgramFolder folder;
        SimulatedLab lab("127.0.221", 1, "DUVO 96");
        // A short reboot lets the rescan after the upload find the instrument again within the
        // shortened waits.
        lab.lab().setRebootMs(50);
        duvosim::SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        ScriptedPrompts prompts;
        DOzerAvirAded main;
        scanLab(main, QStringLiteral("127.0.221.1"));
        QCOMPARE(main.FDeviceList.Count(), 1);
        QCOMPARE(main.FDeviceList.at(0)->firmware, std::string("2.4.1"));

        TFWMgrForm form(&main);
        form.show();
        form.FWEdit1->setText(image96());
        form.FWEdit1Change();
        QVERIFY(form.btnOk->isEnabled());
        // The single confirmation names the address and the Duvo ID and is answered Yes; it is the
        // only question asked.
        prompts.answer(Yes, QStringLiteral("Updating Device:  127.0.221.10Duvo ID: "), QStringLiteral("Firmware Update"));
        const QStringList progress = flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); });
        QCOMPARE(progress, QStringList{QStringLiteral("1/1")});
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), 1);
        QVERIFY(lab.instrument(0).firmware() == "2.5.0");
        // The rescan after the wait found the instrument again, on its new firmware.
        QCOMPARE(main.FDeviceList.Count(), 1);
        QCOMPARE(main.FDeviceList.at(0)->firmware, std::string("2.5.0"));
        // The manager stays open and shows the firmware found by the rescan.
        QCOMPARE(form.lblFW->text(), QStringLiteral("2.5.0"));
        QVERIFY(form.isVisible());
    }

    void batchVisitsTheFamilyInOrder()
    {
        FastTimings fast;
        FlashLab lab("127.0.222", {"DUVO 24", "DUVO 96", "DUVO 96"});
        QVERIFY2(lab.lab.started(), lab.lab.error().c_str());
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        chooseImage(form, image96(), true);
        prompts.answer(Yes, QStringLiteral("All available devices of the same type will be updated"), QStringLiteral("Batch Firmware Update"));
        const QStringList progress = flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); });
        QCOMPARE(progress, (QStringList{QStringLiteral("1/2"), QStringLiteral("2/2")}));
        // The DUVO 24 never receives an upload request, and both 96 modules complete.
        QCOMPARE(lab.upload(0).requests, 0);
        QVERIFY(lab.upload(1).completed);
        QVERIFY(lab.upload(2).completed);
        QCOMPARE(prompts.pending(), 0);
    }

    // Each window closes as soon as its upload has ended, not at its watch's next tick (none
    // comes during this test): a window still open long after its module took the image is
    // closed here and counted.
    void flashWindowClosesWhenItsUploadEnds()
    {
        FastTimings fast;
        // No tick can come during the test, so any window that closes must do so because its
        // upload ended.
        FirmwareTimings::current().tickMs = 600000;
        FlashLab lab("127.0.244", {"DUVO 96", "DUVO 96"});
        QVERIFY2(lab.lab.started(), lab.lab.error().c_str());
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        chooseImage(form, image96(), true);
        prompts.answer(Yes, QStringLiteral("All available devices of the same type will be updated"), QStringLiteral("Batch Firmware Update"));
        int leftOpen = 0;
        QPointer<TFlashForm> shown;
        QElapsedTimer sinceTaken;
        QTimer watch;
        watch.setInterval(10);
        // Tracks the active flash window and gives each window its own clock, which is reset
        // whenever the window changes. A window still up more than 10 s after its module completed
        // is rejected and counted in leftOpen.
        connect(&watch, &QTimer::timeout, [&] {
            auto *f = qobject_cast<TFlashForm *>(QApplication::activeModalWidget());
            if (f != shown) {
                shown = f;
                sinceTaken.invalidate();
                if (f)
                    saveShot(*f, QStringLiteral("TFlashForm"));
            }
            if (!f)
                return;
            // The module is picked by matching the window's address with instrument 0's.
            const int k = f->lblIP->text() == QString::fromStdString(lab.lab.address(0)) ? 0 : 1;
            if (!lab.upload(k).completed)
                return;
            if (!sinceTaken.isValid())
                sinceTaken.start();
            else if (sinceTaken.elapsed() > 10000) {
                ++leftOpen;
                f->reject();
            }
        });
        watch.start();
        const QStringList progress = flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); });
        watch.stop();
        QCOMPARE(progress, (QStringList{QStringLiteral("1/2"), QStringLiteral("2/2")}));
        QVERIFY(lab.upload(0).completed);
        QVERIFY(lab.upload(1).completed);
        QCOMPARE(leftOpen, 0);
        QCOMPARE(prompts.pending(), 0);
    }

    void forcedBatchBusyTargetAndFailures()
    {
        FastTimings fast;
        // Record 0 is Running; the others are Stopped.
        FlashLab lab("127.0.223", {"DUVO 96", "SV cycler", "DUVO 24"}, {"Running"});
        QVERIFY2(lab.lab.started(), lab.lab.error().c_str());
        // The second module asks for credentials the workstation never has.
        duvosim::SimUploadSettings secured;
        secured.user = "admin";
        secured.password = "1234";
        lab.modules->network().setUpload(1, secured);
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        chooseImage(form, image96(), true);
        // Force is checked by hand, and its warning is answered before the batch starts.
        prompts.answer(Ok, QStringLiteral("forces flashing"));
        QTest::mouseClick(form.ForceBox1, Qt::LeftButton);
        prompts.answer(Yes, QStringLiteral("All available devices"));
        // The running instrument is refused before any flash window opens, so progress starts at
        // 2/3. The SV cycler then fails with -203 because its module wants credentials. Once the
        // batch is continued, the DUVO 24 takes the 96 image under force.
        prompts.answer(Ok, QStringLiteral("The Device 127.0.223.10 seems to be active.  Stop the Device and try again!"), QStringLiteral("Duvo Firmware Manager"));
        prompts.answer(Ok, QStringLiteral("Error no password. Code: -203 while updating: 127.0.223.11"), QStringLiteral("Error"));
        prompts.answer(Ok, QStringLiteral("Continue with Batch Update?"), QStringLiteral("Firmware Update"));
        const QStringList progress = flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); });
        QCOMPARE(progress, (QStringList{QStringLiteral("2/3"), QStringLiteral("3/3")}));
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(lab.upload(0).requests, 0);
        QVERIFY(!lab.upload(1).completed);
        QVERIFY(lab.upload(2).completed);
    }

    void batchErrorThenCancelStopsTheBatch()
    {
        FastTimings fast;
        FlashLab lab("127.0.224", {"DUVO 96", "DUVO 96"});
        QVERIFY2(lab.lab.started(), lab.lab.error().c_str());
        duvosim::SimUploadSettings secured;
        secured.user = "admin";
        // A module that asks for a user fails the first upload with -203. Answering Cancel to the
        // continue question leaves the second module without any request.
        lab.modules->network().setUpload(0, secured);
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        chooseImage(form, image96(), true);
        prompts.answer(Yes, QStringLiteral("All available devices"));
        prompts.answer(Ok, QStringLiteral(". Code: -203 while updating: 127.0.224.10"));
        prompts.answer(Cancel, QStringLiteral("Continue with Batch Update?"));
        const QStringList progress = flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); });
        QCOMPARE(progress, QStringList{QStringLiteral("1/2")});
        QCOMPARE(lab.upload(1).requests, 0);
        QCOMPARE(prompts.pending(), 0);
    }

    void heldPortIsABindError()
    {
        FastTimings fast;
        FlashLab lab("127.0.225", {"DUVO 96"});
        QVERIFY2(lab.lab.started(), lab.lab.error().c_str());
        // Somebody else holds UDP 20034 on the workstation's address.
        const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(20034);
        ::inet_pton(AF_INET, "127.0.225.1", &a.sin_addr);
        const bool bound = ::bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        struct Closer { int fd; ~Closer() { ::close(fd); } } closer{holder};
        QVERIFY(bound);
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        chooseImage(form, image96(), false);
        // A single update (batch unchecked) must then report the bind error -101.
        prompts.answer(Yes, QStringLiteral("Updating Device"));
        prompts.answer(Ok, QStringLiteral("Error IP Bind. Code: -101 while updating: 127.0.225.10"), QStringLiteral("Error"));
        flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); });
        QCOMPARE(prompts.pending(), 0);
    }

    void moduleBusyForEverEndsAtTheTickLimit()
    {
        // A tick limit of 8 makes the watch of the always-busy module give up soon with -202.
        FastTimings fast(8);
        FlashLab lab("127.0.226", {"DUVO 96", "DUVO 96"});
        QVERIFY2(lab.lab.started(), lab.lab.error().c_str());
        duvosim::SimUploadSettings busy;
        busy.fault = duvosim::UploadFault::Busy;
        // A faultCount of -1 keeps module 0 busy for the whole test.
        busy.faultCount = -1;
        lab.modules->network().setUpload(0, busy);
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        chooseImage(form, image96(), true);
        prompts.answer(Yes, QStringLiteral("All available devices"));
        prompts.answer(Ok, QStringLiteral("Error file timeout. Code: -202 while updating: 127.0.226.10"), QStringLiteral("Error"));
        prompts.answer(Ok, QStringLiteral("Continue with Batch Update?"));
        // The GUI keeps running while the stuck module is waited for.
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // Records the longest gap between these 10 ms ticks while the batch runs.
        connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        const QStringList progress = flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); });
        ticker.stop();
        QCOMPARE(progress, (QStringList{QStringLiteral("1/2"), QStringLiteral("2/2")}));
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(!lab.upload(0).completed);
        QVERIFY(lab.upload(1).completed);
        // A window that waited for the stuck worker in the GUI thread would stop the GUI for the
        // 2 s it gives a worker to end; a busy machine delays a tick far less.
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
    }

    void cancelBatchLetsTheRunningUploadFinish()
    {
        FastTimings fast;
        FlashLab lab("127.0.227", {"DUVO 96", "DUVO 96"});
        QVERIFY2(lab.lab.started(), lab.lab.error().c_str());
        duvosim::SimUploadSettings slow;
        // Delayed replies and an 8000-byte image keep the first upload running while Cancel Batch
        // is clicked on its window.
        slow.replyDelayMs = 20;
        lab.modules->network().setUpload(0, slow);
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        chooseImage(form, writeImage(FDir.filePath(QStringLiteral("Big_FW_2.5.0_96_x.s19")), "DUVOFW=2.5.0;", 8000), true);
        prompts.answer(Yes, QStringLiteral("All available devices"));
        QString action;
        const QStringList progress = flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); },
                                                        [&](TFlashForm *f) {
                                                            QVERIFY(f->btnCancelBatch->isEnabled());
                                                            QTest::mouseClick(f->btnCancelBatch, Qt::LeftButton);
                                                            action = f->lblAction->text();
                                                        });
        QCOMPARE(progress, QStringList{QStringLiteral("1/2")});
        // The running upload still completes, the window's action text gains "Batch cancelled",
        // the workstation raises the wait alert, and the second module is never asked.
        QCOMPARE(action, QStringLiteral("flashing device...Batch cancelled"));
        QCOMPARE(lab.ws.lastAlert(), QStringLiteral("Batch Updating Cancelled. Please wait"));
        QVERIFY(lab.upload(0).completed);
        QCOMPARE(lab.upload(1).requests, 0);
    }

    void svCyclerWithoutForceIsRefusedWithoutRefresh()
    {
        Workstation ws;
        ws.FDeviceList.Add(record("127.0.243.10", "SV cycler"));
        ScriptedPrompts prompts;
        TFWMgrForm form(nullptr);
        form.show();
        // With a single instrument the batch box is disabled.
        QVERIFY(!form.BulkBox1->isEnabled());  // fewer than two instruments
        form.FWEdit1->setText(image96());
        form.FWEdit1Change();
        // In the window the confirmation comes before the refusal; once it is answered Yes, the
        // Force error follows, with no flash window and no rescan.
        prompts.answer(Yes, QStringLiteral("Updating Device:  127.0.243.10Duvo ID: BCBB10"));
        prompts.answer(Ok, QStringLiteral("You must select the Force Flash Update option"), QStringLiteral("Error"));
        const QStringList progress = flashWindowsDuring([&] { QTest::mouseClick(form.btnOk, Qt::LeftButton); });
        QVERIFY(progress.isEmpty());
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), 2);  // no wait window, no rescan
    }
};

QTEST_MAIN(TestFirmware)
#include "tst_firmware.moc"
