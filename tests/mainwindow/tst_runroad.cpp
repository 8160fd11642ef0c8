// The run road from the main window: which device gets a road, the busy flag, the disabled
// window and the auto-refresh timer around the road's windows, and the alert armed by the
// run details; the whole road through the real windows, from "Run Protocol" to the
// StartRun on the wire and the run's log_tbl row; and the run monitor's state line as the
// road opens the monitor.

#include "common/forms/ElidedLabel.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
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

// Types the text into the widget key by key, as a keyboard does: a letter beyond ASCII comes
// with its key code and its text (QTest::keyClicks takes ASCII only).
void typeKeys(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// The main database of the runs at another path for the length of one test.
struct RunDatabaseAt {
    QString saved = DatabasePath;
    explicit RunDatabaseAt(const QString &path) { DatabasePath = path; }
    ~RunDatabaseAt() { DatabasePath = saved; }
};

// What the run monitor showed of the run it started.
struct MonitorSeen {
    QString folder, file;
    QString volume;         // when it opened, from the run details
    QString runningVolume;  // once the instrument runs, from its status
    bool started = false;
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

    // The road on its real windows over two idle instruments, a DUVO 96 (record 0) and a
    // DUVO 24 (record 1), each holding the protocol ASSAY/PCR9, with e-mail notification on.
    // Returns the protocol (empty when an instrument refused it).
    std::string prepareRealRoad()
    {
        const std::string protocol = CyclerDocument("PCR9", 3);  // ends in an endless hold
        for (int k : {0, 1})
            if (!FLab->instrument(k).makeFolder("ASSAY") || !FLab->instrument(k).putProtocol("ASSAY", "PCR9", protocol))
                return {};
        add("Stopped");
        add("Stopped", "DUVO 24");
        FForm->FDeviceList.at(0)->firmware = "2.4.0";
        FForm->FDeviceList.at(1)->firmware = "2.4.1";
        FForm->BuildDeviceList();
        FForm->SetDeviceControlsEnabled(true);
        FForm->FMailNotification = true;
        FForm->FRunRoadWindowsSet = false;  // the real windows
        FLab->clearRequests();
        return protocol;
    }

    // The navigator: folder ASSAY, protocol PCR9, once the instrument has listed them.
    // Acted on between the navigator's exchanges (the action waits on what they bring).
    static std::unique_ptr<ModalWatch> chooseAssayProtocol()
    {
        return onNextModalWhen<TProtNavForm>(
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
    }

    // The run monitor: Start without plotting, then Close once the run has started.
    // Acted on between the monitor's passes (the action waits on what they bring).
    std::unique_ptr<ModalWatch> startTheRun(MonitorSeen &seen)
    {
        return onNextModalWhen<TDeviceStatusForm>(
            [](TDeviceStatusForm *f) { return !f->monitor().passRunning(); },
            [this, &seen](TDeviceStatusForm *f) {
                seen.folder = f->lblFolder->text();
                seen.file = f->lblFile->text();
                seen.volume = f->lblVolume->text();
                if (!waitFor([&] { return f->btnStart->isEnabled(); }))
                    return f->reject();
                FPrompts->answer(No, QStringLiteral("Would you like to save time/temperature data to disk?"),
                                 QStringLiteral("Plot to Disk"));
                QTest::mouseClick(f->btnStart, Qt::LeftButton);
                seen.started = waitFor([&] { return !f->monitor().sessionId().empty() && !f->monitor().passRunning()
                                                    && !f->btnStart->isEnabled(); },
                                       8000);
                seen.runningVolume = f->lblVolume->text();
                saveShot(*f, QStringLiteral("runroad-TDeviceStatusForm"));
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
            },
            15000);
    }

    // The StartRun requests instrument k received, as they came over the wire.
    std::vector<std::string> startRuns(int k) const
    {
        std::vector<std::string> found;
        for (const auto &r : FLab->requests(k))
            if (r.command == "StartRun")
                found.push_back(r.bytes);
        return found;
    }

    // The rows of log_tbl with the given columns, as texts.
    static QList<QStringList> runRecords(const char *columns)
    {
        CppSQLite3DB db;
        db.OpenExistingFile(DatabasePath);
        CppSQLite3Query q = db.RunQuery((std::string("select ") + columns + " from log_tbl;").c_str());
        QList<QStringList> rows;
        for (; !q.AtEnd() && rows.size() < 10; q.NextRow()) {
            QStringList row;
            for (int i = 0; i < q.ColumnCount(); ++i)
                row << QString::fromUtf8(q.ColumnText(i) ? q.ColumnText(i) : "");
            rows << row;
        }
        return rows;
    }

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
        RunDatabaseAt database(FFolder->databasePath());
        QCOMPARE(CreateMainDatabase(DatabasePath), 1);
        const std::string protocol = prepareRealRoad();
        QVERIFY(!protocol.empty());

        // The picker: the second device.
        auto picker = pickDevice(1);
        auto navigator = chooseAssayProtocol();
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
        MonitorSeen seen;
        auto monitor = startTheRun(seen);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(clickButton(FForm, QStringLiteral("btnOpenProtocol")));
        QVERIFY(clock.elapsed() < 20000);
        for (ModalWatch *w : {picker.get(), navigator.get(), details.get(), monitor.get()}) {
            QVERIFY(w->acted());
            QVERIFY(!w->timedOut());
        }
        QVERIFY(seen.started);
        QCOMPARE(seen.folder, QStringLiteral("ASSAY"));
        QCOMPARE(seen.file, QStringLiteral("PCR9"));
        QCOMPARE(seen.volume, QStringLiteral("35"));
        QCOMPARE(FPrompts->pending(), 0);

        // On the wire: StartRun to the picked instrument, with the protocol and the details.
        const std::vector<std::string> sent = startRuns(1);
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY2(sent[0].find("<StartRun CmdType=\"Request\" ID=\"A1BBCCD2\" Target=\"pcr\">"
                              "<Folder>ASSAY</Folder><File>PCR9</File><Consumable>0</Consumable>"
                              "<Volume>35</Volume></StartRun>")
                     != std::string::npos,
                 sent[0].c_str());
        QVERIFY(startRuns(0).empty());

        // The run's log_tbl row, from the same details.
        const DVDEVICEINFO_T *device = FForm->FDeviceList.at(1);
        QVERIFY(!device->sessionId.empty());
        QCOMPARE(device->runProtocol, protocol);
        const QList<QStringList> rows =
            runRecords("sessionid,folder,file,protocol,volume,consumable,originalip,originaltype,originalname,"
                       "contactname,description,notes,fwversion");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0], (QStringList{QString::fromStdString(device->sessionId), "ASSAY", "PCR9",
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

    // The run details as a user types them on the road's real dialog. A volume in the
    // instrument's range is the volume the run starts with: on the wire, in the log_tbl row and
    // in the run monitor. One outside it (or none) stays in the field as typed and is refused
    // with a message naming the range, by Enter and by OK alike, with nothing sent, until the
    // user types a good one. The texts are used exactly as typed, and Enter in the notes
    // makes a new line there.
    void typedDetailsAreTheRunsDetails_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("tubes");
        QTest::addColumn<QString>("typed");   // the first volume typed
        QTest::addColumn<QString>("range");   // of the refusal; empty: typed is taken
        QTest::addColumn<int>("volume");      // the volume the run starts with
        QTest::newRow("DUVO 96, 25: above") << "DUVO 96" << false << "25" << "5 to 20" << 15;
        QTest::newRow("DUVO 96, 60: above") << "DUVO 96" << false << "60" << "5 to 20" << 15;
        QTest::newRow("DUVO 96, 4: below") << "DUVO 96" << false << "4" << "5 to 20" << 15;
        QTest::newRow("DUVO 96, emptied") << "DUVO 96" << false << "" << "5 to 20" << 15;
        QTest::newRow("DUVO 96, 15") << "DUVO 96" << false << "15" << "" << 15;
        QTest::newRow("DUVO 24 tubes, 60: above") << "DUVO 24" << true << "60" << "5 to 50" << 45;
        QTest::newRow("DUVO 24 plate, 4: below") << "DUVO 24" << false << "4" << "5 to 50" << 50;
        QTest::newRow("DUVO 24 tubes, 50") << "DUVO 24" << true << "50" << "" << 50;
    }
    void typedDetailsAreTheRunsDetails()
    {
        QFETCH(QString, type);
        QFETCH(bool, tubes);
        QFETCH(QString, typed);
        QFETCH(QString, range);
        QFETCH(int, volume);
        RunDatabaseAt database(FFolder->databasePath());
        QCOMPARE(CreateMainDatabase(DatabasePath), 1);
        QVERIFY(!prepareRealRoad().empty());
        const int k = type == QLatin1String("DUVO 96") ? 0 : 1;
        const QString contact = QStringLiteral("Zoë O'Brien");
        const QString description = QStringLiteral("Assay 7 µl, 100% \"B\"");
        const QString notes = QStringLiteral("Plate from freezer B\nRun twice; 100% sure");
        const QString address = QStringLiteral("zoe.o'brien@lab.example");
        const QString refusal = QStringLiteral("Volume must be from %1 µl!").arg(range);

        auto picker = pickDevice(k);
        auto navigator = chooseAssayProtocol();
        MonitorSeen seen;
        auto monitor = startTheRun(seen);
        // What the dialog showed on the way.
        QString shownTyped, shownAfterEnter, shownAfterOk;
        bool active = false, openAfterNotesEnter = false, openAfterEnter = false, openAfterOk = false;
        bool sentWhileRefused = true;
        auto details = onNextModal<TVolumeTypeForm>([&](TVolumeTypeForm *f) {
            // The dialog has the keyboard, as on a desktop, so the focus moves as the user works.
            f->activateWindow();
            active = QTest::qWaitForWindowActive(f);
            const auto mark = [](QWidget *w) { return QPoint(6, w->height() / 2); };
            if (tubes)
                QTest::mouseClick(f->rbtnTubes, Qt::LeftButton, {}, mark(f->rbtnTubes));
            typeKeys(f->edtContact, contact);
            typeKeys(f->edtDescription, description);
            f->QERichEdit1->setFocus();
            QTest::keyClicks(f->QERichEdit1, notes.section(QLatin1Char('\n'), 0, 0));
            QTest::keyClick(f->QERichEdit1, Qt::Key_Return);
            openAfterNotesEnter = f->isVisible();
            QTest::keyClicks(f->QERichEdit1, notes.section(QLatin1Char('\n'), 1));
            QTest::mouseClick(f->EmailBox1, Qt::LeftButton, {}, mark(f->EmailBox1));
            QTest::keyClicks(f->EmailEdit1, address);
            // Into the volume field, over what it holds.
            const auto typeVolume = [f](const QString &text) {
                f->edtVolume->setFocus();
                QTest::keyClick(f->edtVolume, Qt::Key_A, Qt::ControlModifier);
                if (text.isEmpty())
                    QTest::keyClick(f->edtVolume, Qt::Key_Backspace);
                QTest::keyClicks(f->edtVolume, text);
            };
            typeVolume(typed);
            shownTyped = f->edtVolume->text();
            if (!range.isEmpty()) {
                // Pressing OK one way, answering the refusal: whether the dialog stayed.
                const auto refused = [&](const std::function<void()> &press, QString *shown) {
                    FPrompts->answer(Ok, refusal, QStringLiteral("Run Details"));
                    press();
                    *shown = f->edtVolume->text();
                    return f->isVisible();
                };
                openAfterEnter = refused([f] { QTest::keyClick(f->edtVolume, Qt::Key_Return); }, &shownAfterEnter);
                if (!openAfterEnter)
                    return;
                openAfterOk = refused([f] { QTest::mouseClick(f->btnOk, Qt::LeftButton); }, &shownAfterOk);
                if (!openAfterOk)
                    return;
                saveShot(*f, QStringLiteral("runroad-TVolumeTypeForm-refused"));
                sentWhileRefused = monitor->acted() || !startRuns(k).empty();
                typeVolume(QString::number(volume));
            }
            QTest::keyClick(f->edtVolume, Qt::Key_Return);
        });

        QVERIFY(clickButton(FForm, QStringLiteral("btnOpenProtocol")));
        for (ModalWatch *w : {picker.get(), navigator.get(), details.get(), monitor.get()}) {
            QVERIFY(w->acted());
            QVERIFY(!w->timedOut());
        }
        QVERIFY(active);
        QVERIFY(openAfterNotesEnter);
        QCOMPARE(shownTyped, typed);
        if (!range.isEmpty()) {
            // Refused twice, the typed value still in the field, nothing sent.
            QVERIFY(openAfterEnter);
            QCOMPARE(shownAfterEnter, typed);
            QVERIFY(openAfterOk);
            QCOMPARE(shownAfterOk, typed);
            QVERIFY(!sentWhileRefused);
            QCOMPARE(FPrompts->texts().count(refusal), 2);
        }
        QCOMPARE(FPrompts->pending(), 0);

        // The run started with the volume last typed, and with the consumable chosen.
        QVERIFY(seen.started);
        const QString v = QString::number(volume);
        QCOMPARE(seen.volume, v);
        QCOMPARE(seen.runningVolume, v);
        const std::vector<std::string> sent = startRuns(k);
        QCOMPARE(sent.size(), size_t(1));
        const std::string expected = "<Folder>ASSAY</Folder><File>PCR9</File><Consumable>" + std::string(tubes ? "0" : "1")
                                     + "</Consumable><Volume>" + v.toStdString() + "</Volume></StartRun>";
        QVERIFY2(sent[0].find(expected) != std::string::npos, sent[0].c_str());
        QVERIFY(startRuns(1 - k).empty());
        const QList<QStringList> rows = runRecords("volume,consumable,contactname,description,notes");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0], (QStringList{v, tubes ? "0" : "1", contact, description, notes}));
        QCOMPARE(QString::fromStdString(FForm->FDeviceList.at(k)->alertAddress), address);
        QCOMPARE(FForm->FDeviceList.at(k)->alertArmed, int16_t(1));
    }

    // "Device Status" on an instrument that holds a completed run at its end with a warning:
    // the run monitor, as the road opens it, shows the longest state line there is whole in its
    // state label at its default size, and the label gets the width the window gains.
    void monitorShowsTheWholeStateLine()
    {
        duvosim::SimInstrument &instrument = FLab->instrument(0);
        instrument.setStatusOverride("Mode", "Completed");
        instrument.setStatusOverride("InfiniteHold", "true");
        instrument.setStatusOverride("State", "1");
        instrument.setStatusOverride("Folder", "ASSAY");
        instrument.setStatusOverride("File", "HOLD4");
        instrument.setStatusOverride("TotalTime", "3089");
        instrument.setStatusOverride("TargetTemp", "4");
        add("Completed");
        FForm->FDeviceList.at(0)->alias = "Bench 6";
        FForm->BuildDeviceList();
        FForm->SetDeviceControlsEnabled(true);
        FForm->FRunRoadWindowsSet = false;  // the real windows
        const QString line = QStringLiteral("Completed [press Stop] [Warning]");
        QStringList faults;
        // Where the state label falls short of the whole line, and whether it lies in the window.
        const auto check = [&](TDeviceStatusForm *f, const QString &when) {
            QLabel *label = f->lblMode;
            const int needed = label->fontMetrics().horizontalAdvance(line);
            const QRect placed(label->mapTo(f, QPoint(0, 0)), label->size());
            if (label->contentsRect().width() < needed || !f->rect().contains(placed))
                faults << QStringLiteral("%1 (%2 x %3): the state label is %4 wide at %5 for a line %6 wide")
                              .arg(when).arg(f->width()).arg(f->height()).arg(label->contentsRect().width())
                              .arg(placed.x()).arg(needed);
            const QStringList shown = static_cast<duvo::ElidedLabel *>(label)->shownLines();
            if (shown != QStringList{line})
                faults << when + QStringLiteral(": shows \"") + shown.join(QLatin1Char('|')) + QLatin1Char('"');
        };
        auto picker = pickDevice(0);
        auto monitor = onNextModal<TDeviceStatusForm>(
            [&](TDeviceStatusForm *f) {
                if (!waitFor([&] { return f->lblMode->text() == line; }, 5000)) {
                    faults << QStringLiteral("the state is \"%1\"").arg(f->lblMode->text());
                    return f->reject();
                }
                check(f, QStringLiteral("default size"));
                saveShot(*f, QStringLiteral("TDeviceStatusForm-completed"));
                const int before = f->lblMode->width();
                f->resize(f->width() + 300, f->height());
                QCoreApplication::processEvents();
                if (f->lblMode->width() < before + 300)
                    faults << QStringLiteral("300 pixels wider: the state label grew from %1 to %2")
                                  .arg(before).arg(f->lblMode->width());
                f->resize(f->minimumSizeHint());
                QCoreApplication::processEvents();
                check(f, QStringLiteral("least size"));
                saveShot(*f, QStringLiteral("TDeviceStatusForm-completed-least"));
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
            },
            15000);
        QVERIFY(clickButton(FForm, QStringLiteral("btnStatus")));
        QVERIFY(picker->acted() && monitor->acted() && !monitor->timedOut());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void navigatorCaption()
    {
        QCOMPARE(DOzerAvirAded::NavigatorCaption(QStringLiteral("DUVO-7"), QStringLiteral("10.0.0.7")),
                 QStringLiteral("Duvo Protocol Navigator for  DUVO-7  at  10.0.0.7"));
    }
};

QTEST_MAIN(TestRunRoad)
#include "tst_runroad.moc"
