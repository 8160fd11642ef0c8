// The run road from the main window: which device gets a road, the busy flag, the disabled
// window and the auto-refresh timer around the road's windows, and the alert armed by the
// run details; and the whole road through the real windows, from "Run Protocol" to the
// StartRun on the wire and the run's log_tbl row.

#include "common/forms/InputBlock.h"
#include "link/CppSQLite3.h"
#include "link/DatabaseFiles.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/DisabledWindowGuard.h"
#include "mainwindow/forms/TDestinationForm.h"
#include "protocols/DeviceFileOperations.h"
#include "protocols/forms/TProtNavForm.h"
#include "runs/forms/TDeviceStatusForm.h"
#include "runs/forms/TVolumeTypeForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "PickerClicks.h"
#include "ProtocolTexts.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

using namespace duvo;
using namespace duvo::test;

namespace {

struct RoadLog {
    QStringList calls;
    // What the road held while each window was open.
    QList<int> busyDuring;
    QList<bool> enabledDuring;
    QList<bool> timerDuring;
    QList<bool> dialogUsable;
    QString folder, file;
    int consumable = -1, volume = -1;
};

} // namespace

class TestRunRoad : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

    TempProgramFolder *FFolder = nullptr;
    SimulatedLab *FLab = nullptr;
    ScriptedPrompts *FPrompts = nullptr;
    DOzerAvirAded *FForm = nullptr;
    RoadLog FLog;
    bool FNavigatorOk = true;
    bool FDetailsOk = true;
    bool FSendMail = false;
    bool FThrowInNavigator = false;

    void add(const std::string &state, const std::string &type = "DUVO 96", int16_t unreachable = 0)
    {
        const int k = FForm->FDeviceList.Count();
        auto d = std::make_unique<DVDEVICEINFO_T>();
        d->ipAddress = FLab->address(k);
        d->deviceId = "DUVO-" + std::to_string(k);
        d->typeText = type;
        d->runState = state;
        d->unreachable = unreachable;
        FForm->FDeviceList.Add(std::move(d));
    }

    void record(const char *window)
    {
        FLog.calls << QLatin1String(window);
        FLog.busyDuring << FForm->FDeviceList.at(0)->busy;
        FLog.enabledDuring << !duvo::DisabledWindowGuard::isDisabled(FForm);
        FLog.timerDuring << FForm->DuvoTimer.isActive();
        // A window the road opens on the main window can be used.
        QDialog probe(FForm);
        FLog.dialogUsable << probe.isEnabled();
    }

    void installWindows()
    {
        DOzerAvirAded::RunRoadWindows &w = FForm->runRoadWindows();
        w.pickDevice = [this](QWidget *, int *index) {
            record("picker");
            *index = 0;
            return true;
        };
        w.navigate = [this](QWidget *, const QString &, const QString &, QString *folder, QString *file) {
            record("navigator");
            if (FThrowInNavigator)
                throw std::runtime_error("navigator failed");
            *folder = QStringLiteral("PCR");
            *file = QStringLiteral("TEST1");
            return FNavigatorOk;
        };
        w.runDetails = [this](QWidget *, const QString &, RunDetails *details, bool) {
            record("details");
            details->consumable = 1;
            details->volume = 15;
            details->sendMail = FSendMail;
            if (FSendMail)
                details->email = "ann@lab.example";
            return FDetailsOk;
        };
        w.monitor = [this](QWidget *, int *, const QString &, const QString &, const QString &,
                           const RunDetails &details) {
            record("monitor");
            FLog.folder = QString::fromStdString(details.folder);
            FLog.file = QString::fromStdString(details.file);
            FLog.consumable = details.consumable;
            FLog.volume = details.volume;
        };
    }

    // Device rows hang under the list's group line; each has its preview line below.
    QTreeWidgetItem *row(int i) { return FForm->OutList1->topLevelItem(0)->child(i); }

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    void init()
    {
        FFolder = new TempProgramFolder;
        FLab = new SimulatedLab("127.0.141", 2);
        QVERIFY2(FLab->started(), FLab->error().c_str());
        FPrompts = new ScriptedPrompts;
        FForm = new DOzerAvirAded;
        FForm->statusPass().client().setTimeout(1500);
        FLog = RoadLog();
        FNavigatorOk = FDetailsOk = true;
        FSendMail = false;
        FThrowInNavigator = false;
        installWindows();
    }
    void cleanup()
    {
        delete FForm;
        delete FPrompts;
        delete FLab;
        delete FFolder;
    }

    void noRoadForUnreachableBusyOrOldType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("unreachable");
        QTest::addColumn<int>("busy");
        QTest::newRow("unreachable") << "DUVO 96" << 1 << 0;
        QTest::newRow("busy") << "DUVO 96" << 0 << 1;
        QTest::newRow("SV cycler") << "SV cycler" << 0 << 0;
    }
    void noRoadForUnreachableBusyOrOldType()
    {
        QFETCH(QString, type);
        QFETCH(int, unreachable);
        QFETCH(int, busy);
        add("Stopped", type.toStdString(), int16_t(unreachable));
        FForm->FDeviceList.at(0)->busy = int16_t(busy);
        FForm->BuildDeviceList();
        FForm->OutList1ItemDblClick(row(0));
        QVERIFY(FLog.calls.isEmpty());
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(FForm) && FForm->centralWidget()->isEnabled());
        QCOMPARE(FForm->FDeviceList.at(0)->busy, int16_t(busy));
    }

    void runningDeviceGoesStraightToTheMonitor()
    {
        add("Running");
        FForm->BuildDeviceList();
        FForm->DuvoTimer.start();
        FLab->clearRequests();
        FForm->OutList1ItemDblClick(row(0));
        QCOMPARE(FLog.calls, QStringList{"monitor"});
        QCOMPARE(FLog.busyDuring, QList<int>{1});
        QCOMPARE(FLog.enabledDuring, QList<bool>{false});
        QCOMPARE(FLog.timerDuring, QList<bool>{true});  // the timer runs during the monitor
        QVERIFY(FLog.folder.isEmpty() && FLog.file.isEmpty());
        QCOMPARE(FLog.consumable, 0);
        QCOMPARE(FLog.volume, 0);
        QCOMPARE(FForm->FDeviceList.at(0)->busy, int16_t(0));
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(FForm) && FForm->centralWidget()->isEnabled());
        // Afterwards a status pass asked the device at once, and no folder list was asked for.
        bool status = false;
        for (const auto &r : FLab->requests(0)) {
            QVERIFY(r.command != "DirFolders" && r.command != "DirFiles");
            status = status || r.command == "GetStatus";
        }
        QVERIFY(status);
        QCOMPARE(FForm->FDeviceList.at(0)->runState, std::string("Stopped"));
    }

    void idleDeviceRunsTheWholeRoad_data()
    {
        QTest::addColumn<bool>("sendMail");
        QTest::addColumn<int>("armed");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("address");
        QTest::newRow("no mail") << false << 0 << 1 << "";
        QTest::newRow("mail") << true << 1 << 0 << "ann@lab.example";
    }
    void idleDeviceRunsTheWholeRoad()
    {
        QFETCH(bool, sendMail);
        QFETCH(int, armed);
        QFETCH(int, sent);
        QFETCH(QString, address);
        add("Stopped");
        FForm->BuildDeviceList();
        FForm->DuvoTimer.start();
        FForm->FDeviceList.at(0)->alertAddress = "old@lab.example";
        FSendMail = sendMail;
        FForm->SetDeviceControlsEnabled(true);
        QVERIFY(FForm->button(QStringLiteral("btnOpenProtocol")));
        FForm->btnOpenProtocolClick();
        QCOMPARE(FLog.calls, (QStringList{"picker", "navigator", "details", "monitor"}));
        QCOMPARE(FLog.busyDuring, (QList<int>{0, 1, 1, 1}));
        QCOMPARE(FLog.enabledDuring, (QList<bool>{false, false, false, false}));
        QCOMPARE(FLog.timerDuring, (QList<bool>{true, false, false, true}));
        QCOMPARE(FLog.dialogUsable, (QList<bool>{true, true, true, true}));
        QCOMPARE(FLog.folder, QStringLiteral("PCR"));
        QCOMPARE(FLog.consumable, 1);
        QCOMPARE(FLog.volume, 15);
        const DVDEVICEINFO_T *d = FForm->FDeviceList.at(0);
        QCOMPARE(d->alertArmed, int16_t(armed));
        QCOMPARE(d->alertSent, int16_t(sent));
        QCOMPARE(QString::fromStdString(d->alertAddress), address);
        QCOMPARE(d->busy, int16_t(0));
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(FForm) && FForm->centralWidget()->isEnabled());
        QVERIFY(FForm->DuvoTimer.isActive());
    }

    void navigatorCancelEndsQuietly()
    {
        add("-");
        FForm->BuildDeviceList();
        FForm->DuvoTimer.start();
        FForm->FDeviceList.at(0)->alertArmed = 1;
        FNavigatorOk = false;
        FForm->OutList1ItemDblClick(row(0)->child(0));  // the preview line counts as its row
        QCOMPARE(FLog.timerDuring, QList<bool>{false});
        QCOMPARE(FLog.calls, QStringList{"navigator"});
        QCOMPARE(FForm->FDeviceList.at(0)->alertArmed, int16_t(1));
        QCOMPARE(FForm->FDeviceList.at(0)->busy, int16_t(0));
        QVERIFY(FForm->DuvoTimer.isActive());
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(FForm) && FForm->centralWidget()->isEnabled());
    }

    void detailsCancelEndsQuietly()
    {
        add("");
        FForm->BuildDeviceList();
        FDetailsOk = false;
        FForm->OutList1ItemDblClick(row(0));
        QCOMPARE(FLog.calls, (QStringList{"navigator", "details"}));
        QVERIFY(!FForm->DuvoTimer.isActive());  // it was off: the road leaves it off
        QCOMPARE(FForm->FDeviceList.at(0)->alertSent, int16_t(0));
    }

    void guardsRestoredAfterAThrow()
    {
        add("Stopped");
        FForm->BuildDeviceList();
        FForm->DuvoTimer.start();
        FThrowInNavigator = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FForm->OutList1ItemDblClick(row(0)));
        QCOMPARE(FForm->FDeviceList.at(0)->busy, int16_t(0));
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(FForm) && FForm->centralWidget()->isEnabled());
        QVERIFY(FForm->DuvoTimer.isActive());
    }

    void runProtocolWithoutDevicesDoesNothing()
    {
        FForm->SetDeviceControlsEnabled(false);
        FForm->btnOpenProtocolClick();
        QVERIFY(FLog.calls.isEmpty());
    }

    void groupLineHasNoRoad()
    {
        add("Stopped");
        FForm->BuildDeviceList();
        FForm->OutList1ItemDblClick(FForm->OutList1->topLevelItem(0));
        QVERIFY(FLog.calls.isEmpty());
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(FForm) && FForm->centralWidget()->isEnabled());
    }

    // The real navigator, owned by the main window, usable, with the road's caption.
    void realNavigatorHasTheRoadsCaption()
    {
        add("Stopped");
        FForm->BuildDeviceList();
        FForm->FRunRoadWindowsSet = false;  // the real windows
        QString caption;
        bool usable = false;
        auto watch = onNextModal<TProtNavForm>([&](TProtNavForm *nav) {
            caption = nav->windowTitle();
            usable = nav->isEnabled();
            static_cast<QDialog *>(nav)->reject();
        });
        FForm->OutList1ItemDblClick(row(0));
        QVERIFY(watch->acted());
        QCOMPARE(caption, QStringLiteral("Duvo Protocol Navigator for  DUVO-0  at  ")
                              + QString::fromStdString(FLab->address(0)));
        QVERIFY(usable);
        QCOMPARE(FForm->FDeviceList.at(0)->busy, int16_t(0));
    }

    // "Run Protocol" through the real picker, navigator, run details dialog and run monitor,
    // each shown with exec() as the program shows it: the details typed into the dialog reach
    // the instrument's StartRun and the run's log_tbl row, and the alert address the device
    // record.
    void realWindowsStartTheRunAndRecordIt()
    {
        const QString savedDatabase = DatabasePath;
        struct Restore {
            QString path;
            ~Restore() { DatabasePath = path; }
        } restore{savedDatabase};
        DatabasePath = FFolder->databasePath();
        QCOMPARE(CreateMainDatabase(DatabasePath), 1);
        const std::string protocol = CyclerDocument("PCR9", 3);  // ends in an endless hold
        QVERIFY(FLab->instrument(1).makeFolder("ASSAY"));
        QVERIFY(FLab->instrument(1).putProtocol("ASSAY", "PCR9", protocol));
        add("Stopped");
        add("Stopped", "DUVO 24");
        FForm->FDeviceList.at(1)->firmware = "2.4.1";
        FForm->BuildDeviceList();
        FForm->SetDeviceControlsEnabled(true);
        FForm->FMailNotification = true;
        FForm->FRunRoadWindowsSet = false;  // the real windows
        FLab->clearRequests();

        // The picker: the second device.
        auto picker = pickDevice(1);
        // The navigator: folder ASSAY, protocol PCR9, once the instrument has listed them.
        // Acted on between the navigator's exchanges (the action waits on what they bring).
        auto navigator = onNextModalWhen<TProtNavForm>(
            [](TProtNavForm *f) { return !f->TCPClient1.busy() && !duvo::InputBlock::active(f); },
            [](TProtNavForm *f) {
                const auto rowOf = [](QListWidget *list, const QString &name) {
                    for (int row = 0; row < list->count(); ++row)
                        if (ListItemPlainText(list->item(row)->text()) == name)
                            return row;
                    return -1;
                };
                if (!waitFor([&] { return rowOf(f->ListBox1, QStringLiteral("ASSAY")) >= 0; }))
                    return QTest::mouseClick(f->btnCancel, Qt::LeftButton);
                f->ListBox1->setCurrentRow(rowOf(f->ListBox1, QStringLiteral("ASSAY")));
                if (!waitFor([&] { return rowOf(f->ListBox2, QStringLiteral("PCR9")) >= 0; }))
                    return QTest::mouseClick(f->btnCancel, Qt::LeftButton);
                f->ListBox2->setCurrentRow(rowOf(f->ListBox2, QStringLiteral("PCR9")));
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
            });
        // The run details: tubes, 35 µl, and every text different, so a mix-up shows.
        auto details = onNextModal<TVolumeTypeForm>([](TVolumeTypeForm *f) {
            // Clicked on their marks, as a user clicks them.
            const auto mark = [](QWidget *w) { return QPoint(6, w->height() / 2); };
            QTest::mouseClick(f->rbtnTubes, Qt::LeftButton, {}, mark(f->rbtnTubes));
            f->edtVolume->selectAll();
            QTest::keyClicks(f->edtVolume, QStringLiteral("35"));
            QTest::keyClicks(f->edtContact, QStringLiteral("Ann Smith"));
            QTest::keyClicks(f->edtDescription, QStringLiteral("Assay B7"));
            f->QERichEdit1->setPlainText(QStringLiteral("Plate from freezer B"));
            QTest::mouseClick(f->EmailBox1, Qt::LeftButton, {}, mark(f->EmailBox1));
            QTest::keyClicks(f->EmailEdit1, QStringLiteral("ann@lab.example"));
            saveShot(*f, QStringLiteral("runroad-TVolumeTypeForm"));
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        // The run monitor: Start without plotting, then Close once the run has started.
        QString monitorFolder, monitorFile, monitorVolume;
        bool started = false;
        // Acted on between the monitor's passes (the action waits on what they bring).
        auto monitor = onNextModalWhen<TDeviceStatusForm>(
            [](TDeviceStatusForm *f) { return !f->monitor().passRunning(); },
            [&](TDeviceStatusForm *f) {
                monitorFolder = f->lblFolder->text();
                monitorFile = f->lblFile->text();
                monitorVolume = f->lblVolume->text();
                if (!waitFor([&] { return f->btnStart->isEnabled(); }))
                    return f->reject();
                FPrompts->answer(No, QStringLiteral("Would you like to save time/temperature data to disk?"),
                                 QStringLiteral("Plot to Disk"));
                QTest::mouseClick(f->btnStart, Qt::LeftButton);
                started = waitFor([&] { return !f->monitor().sessionId().empty() && !f->monitor().passRunning()
                                               && !f->btnStart->isEnabled(); },
                                  8000);
                saveShot(*f, QStringLiteral("runroad-TDeviceStatusForm"));
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
            },
            15000);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(clickButton(FForm, QStringLiteral("btnOpenProtocol")));
        QVERIFY(clock.elapsed() < 20000);
        for (ModalWatch *w : {picker.get(), navigator.get(), details.get(), monitor.get()}) {
            QVERIFY(w->acted());
            QVERIFY(!w->timedOut());
        }
        QVERIFY(started);
        QCOMPARE(monitorFolder, QStringLiteral("ASSAY"));
        QCOMPARE(monitorFile, QStringLiteral("PCR9"));
        QCOMPARE(monitorVolume, QStringLiteral("35"));
        QCOMPARE(FPrompts->pending(), 0);

        // On the wire: StartRun to the picked instrument, with the protocol and the details.
        std::vector<std::string> startRuns;
        for (const auto &r : FLab->requests(1))
            if (r.command == "StartRun")
                startRuns.push_back(r.bytes);
        QCOMPARE(startRuns.size(), size_t(1));
        const std::string &startRun = startRuns[0];
        QVERIFY2(startRun.find("<StartRun CmdType=\"Request\" ID=\"A1BBCCD2\" Target=\"pcr\">"
                               "<Folder>ASSAY</Folder><File>PCR9</File><Consumable>0</Consumable>"
                               "<Volume>35</Volume></StartRun>")
                     != std::string::npos,
                 startRun.c_str());
        for (const auto &r : FLab->requests(0))
            QVERIFY2(r.command != "StartRun", r.bytes.c_str());

        // The run's log_tbl row, from the same details.
        const DVDEVICEINFO_T *device = FForm->FDeviceList.at(1);
        QVERIFY(!device->sessionId.empty());
        QCOMPARE(device->runProtocol, protocol);
        CppSQLite3DB db;
        db.OpenExistingFile(DatabasePath);
        CppSQLite3Query q = db.RunQuery(
            "select sessionid,folder,file,protocol,volume,consumable,originalip,originaltype,originalname,"
            "contactname,description,notes,fwversion from log_tbl;");
        QStringList row;
        for (int i = 0; !q.AtEnd() && i < q.ColumnCount(); ++i)
            row << QString::fromUtf8(q.ColumnText(i) ? q.ColumnText(i) : "");
        q.NextRow();
        QVERIFY(q.AtEnd());  // one row
        QCOMPARE(row, (QStringList{QString::fromStdString(device->sessionId), "ASSAY", "PCR9",
                                   QString::fromStdString(protocol), "35", "0",
                                   QString::fromStdString(FLab->address(1)), "DUVO 24", "DUVO-1", "Ann Smith",
                                   "Assay B7", "Plate from freezer B", "2.4.1"}));

        // The alert is armed for the address typed in, and the road has ended.
        QCOMPARE(device->alertArmed, int16_t(1));
        QCOMPARE(device->alertSent, int16_t(0));
        QCOMPARE(device->alertAddress, std::string("ann@lab.example"));
        QCOMPARE(device->busy, int16_t(0));
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(FForm) && FForm->centralWidget()->isEnabled());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void navigatorCaption()
    {
        QCOMPARE(DOzerAvirAded::NavigatorCaption(QStringLiteral("DUVO-7"), QStringLiteral("10.0.0.7")),
                 QStringLiteral("Duvo Protocol Navigator for  DUVO-7  at  10.0.0.7"));
    }
};

QTEST_MAIN(TestRunRoad)
#include "tst_runroad.moc"
