// The "Device List" rescan of the main window against a simulated lab with network modules:
// the question, offline marking that ends at the next rescan, and No leaving all as it was.

#include "common/IpWatch.h"
#include "duvosim/SimModuleService.h"
#include "link/DatabaseFiles.h"
#include "link/SettingsRow.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "GuiTest.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QToolButton>

using namespace duvo;
using namespace duvo::test;

class TestRescan : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

private slots:
    void initTestCase()
    {
        duvo::test::startWorkstationTest(FConfig);
        qputenv("DUVO_MODULE_TARGET", "127.0.49.2");
        qputenv("DUVO_MODULE_BIND", "127.0.49.1");
    }

    void rescanEndsOfflineMarking()
    {
        TempProgramFolder folder;
        SimulatedLab lab("127.0.49", 2);
        duvosim::SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        form.FSearchDelay = 1;
        form.FLocalIP = QStringLiteral("127.0.49.1");
        form.statusPass().client().setTimeout(3000);

        form.RescanDevices();
        QCOMPARE(form.FDeviceList.Count(), 2);
        QVERIFY(form.DuvoTimer.isActive());
        QVERIFY(form.button(QStringLiteral("btnStatus"))->isEnabled());

        // The first instrument stops answering: one pass marks it offline.
        lab.setRefusing(0, true);
        form.PollDevices();
        QCOMPARE(form.FDeviceList.at(0)->unreachable, int16_t(1));
        QCOMPARE(form.FDeviceList.at(0)->message, std::string("Error during GetTime net command"));
        form.UpdateDeviceRows();
        QCOMPARE(form.RowText(0, 6), QStringLiteral("-"));

        // No keeps the list, the records and the timer.
        form.FDeviceList.at(1)->alertArmed = 1;
        prompts.answer(No, QStringLiteral("Scan network to build new device list?"), QStringLiteral("Device List"));
        const DVDEVICEINFO_T *before = form.FDeviceList.at(0);
        QVERIFY(clickButton(&form, QStringLiteral("btnRefresh")));
        QCOMPARE(prompts.asked().last().expandedText, QStringLiteral("Duvo Studio e-mail alerts and session IDs will be cleared!"));
        QVERIFY(prompts.asked().last().expanded);
        QCOMPARE(form.FDeviceList.at(0), before);
        QVERIFY(form.DuvoTimer.isActive());

        // Yes: a new scan makes new records; the instrument answers again and is polled.
        lab.setRefusing(0, false);
        prompts.answer(Yes, QStringLiteral("Scan network to build new device list?"));
        QVERIFY(clickButton(&form, QStringLiteral("btnRefresh")));
        QCOMPARE(form.FDeviceList.Count(), 2);
        QCOMPARE(form.FDeviceList.at(0)->unreachable, int16_t(0));
        QCOMPARE(form.FDeviceList.at(1)->alertArmed, int16_t(0));
        lab.clearRequests();
        form.PollDevices();
        QCOMPARE(lab.requests(0).size(), size_t(2));
        QVERIFY(form.DuvoTimer.isActive());
    }

    void rescanFindingNothingSwitchesEverythingOff()
    {
        TempProgramFolder folder;
        SimulatedLab lab("127.0.49", 0);
        duvosim::SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        form.FSearchDelay = 1;
        form.FDeviceList.Add(std::make_unique<DVDEVICEINFO_T>());
        form.DuvoTimer.start();
        prompts.answer(Yes, QStringLiteral("Scan network"));
        prompts.answer(Ok, QStringLiteral("No devices were found on the network."));
        form.btnRefreshClick();
        QVERIFY(form.FDeviceList.isEmpty());
        QVERIFY(!form.DuvoTimer.isActive());
        QCOMPARE(form.OutList1->topLevelItemCount(), 0);
        for (const QString &name : DOzerAvirAded::DeviceButtonNames())
            QVERIFY2(!form.button(name)->isEnabled(), qPrintable(name));
    }

    // The device list at the window's default and minimum sizes, after the start-up scan, a
    // resize and a rescan, with a lab as it looks on a working day. At the default size every
    // text and caption shows whole. At the minimum size identity, times, clock and the short
    // names show whole and every caption but the message's; the message (whole in the preview
    // line under each row) and then the long status give way. Always the columns stay within
    // the list, so nothing is off-screen.
    void columnsFitTheWindowAfterResizeAndRescan()
    {
        TempProgramFolder folder;
        SimulatedLab lab("127.0.49", 5);
        duvosim::SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        // A run, an idle unit, an old-firmware unit, one whose status is an error and a
        // completed run held at its end.
        const char *const aliases[] = {"Bench 1", "Bench 2", "", "", "Bench 6"};
        const char *const places[] = {"Lab A", "Lab B", "", "", "Lab C"};
        for (int k = 0; k < 5; ++k) {
            lab.instrument(k).setParameter("84", aliases[k]);
            lab.instrument(k).setParameter("63", places[k]);
        }
        lab.instrument(0).setStatusOverride("Mode", "Running");
        lab.instrument(0).setStatusOverride("File", "QPCR30");
        lab.instrument(0).setStatusOverride("TotalTime", "3089");
        lab.instrument(0).setStatusOverride("TimeLeft", "2545");
        lab.instrument(2).setType("SV cycler");
        duvosim::SimFault fault;
        fault.command = "GetStatus";
        fault.errMessage = "Lid heater fault";
        lab.instrument(3).addFault(fault);
        lab.instrument(4).setStatusOverride("Mode", "Completed");
        lab.instrument(4).setStatusOverride("InfiniteHold", "true");
        lab.instrument(4).setStatusOverride("File", "HOLD4");
        lab.instrument(4).setStatusOverride("TotalTime", "343");
        // Discovery waits a second for the modules.
        QCOMPARE(CreateMainDatabase(folder.databasePath()), 1);
        QCOMPARE(WriteSettingsColumn(folder.databasePath(), SettingsRowKey(), QStringLiteral("preferencedata"),
                                     QStringLiteral("1:1:62751:5:1:0::::\"%1\":0").arg(folder.path())).changes, 1);
        setIpWatchOverride(IpWatchState{QStringLiteral("127.0.49.1"), true});
        ScriptedPrompts prompts;
        prompts.setLenient(true);
        DOzerAvirAded form;
        form.resize(1010, 637);
        form.show();
        // The start-up: discovery, then the list.
        QVERIFY(waitFor([&] { return form.FDeviceList.Count() == 5 && form.OutList1->topLevelItemCount() == 1; },
                        20000));
        form.DuvoTimer.stop();
        form.PollDevices();
        form.UpdateDeviceRows();
        QCOMPARE(form.RowText(4, 6), QStringLiteral("Completed [press Stop]"));
        QCOMPARE(form.RowText(0, 4), QStringLiteral("Bench 1"));
        const QList<int> everyText{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const QList<int> allButStatus{2, 3, 4, 5, 6, 8, 9, 10, 11, 12};
        QString why;
        saveShot(form, QStringLiteral("DuvoMainForm-1010"));
        QVERIFY2(columnsFit(form, everyText, 13, why), qPrintable(QStringLiteral("at 1010: ") + why));

        form.resize(915, 630);
        QVERIFY(waitFor([&] { return form.width() == 915; }));
        QCoreApplication::processEvents();
        saveShot(form, QStringLiteral("DuvoMainForm-915"));
        QVERIFY2(columnsFit(form, allButStatus, 12, why), qPrintable(QStringLiteral("at 915: ") + why));

        prompts.answer(Yes, QStringLiteral("Scan network to build new device list?"));
        QVERIFY(clickButton(&form, QStringLiteral("btnRefresh")));
        QCOMPARE(form.FDeviceList.Count(), 5);
        form.DuvoTimer.stop();
        QCoreApplication::processEvents();
        QVERIFY2(columnsFit(form, allButStatus, 12, why), qPrintable(QStringLiteral("at 915 after a rescan: ") + why));
        form.PollDevices();
        form.UpdateDeviceRows();  // the clock texts come in
        QCoreApplication::processEvents();
        saveShot(form, QStringLiteral("DuvoMainForm-915-rescan"));
        QVERIFY2(columnsFit(form, allButStatus, 12, why),
                 qPrintable(QStringLiteral("at 915 after a rescan and a pass: ") + why));

        form.resize(1010, 637);
        QVERIFY(waitFor([&] { return form.width() == 1010; }));
        QCoreApplication::processEvents();
        QVERIFY2(columnsFit(form, everyText, 13, why), qPrintable(QStringLiteral("at 1010 again: ") + why));
        form.hide();
        setIpWatchOverride(std::nullopt);
    }

private:
    // Whether the texts of the columns named show whole in every row, the captions of columns
    // 1 to lastCaption show whole, and all columns together fit the list's width.
    static bool columnsFit(DOzerAvirAded &form, const QList<int> &whole, int lastCaption, QString &why)
    {
        QTreeWidget *list = form.OutList1;
        QHeaderView *header = list->header();
        QAbstractItemModel *model = list->model();
        const QModelIndex group = model->index(0, 0);
        QStringList faults;
        for (int c = 1; c <= lastCaption; ++c)
            if (header->sectionSize(c) < header->sectionSizeHint(c))
                faults << QStringLiteral("caption %1 cut (%2 < %3)")
                              .arg(list->headerItem()->text(c))
                              .arg(header->sectionSize(c))
                              .arg(header->sectionSizeHint(c));
        for (int c : whole) {
            for (int row = 0; row < model->rowCount(group); ++row) {
                const QModelIndex cell = model->index(row, c, group);
                const int need = list->sizeHintForIndex(cell).width();
                const int has = list->visualRect(cell).width();
                if (need > has)
                    faults << QStringLiteral("%1 \"%2\" cut (%3 < %4)")
                                  .arg(list->headerItem()->text(c), cell.data().toString())
                                  .arg(has)
                                  .arg(need);
            }
        }
        if (header->length() > list->viewport()->width())
            faults << QStringLiteral("columns %1 wider than the list %2").arg(header->length()).arg(list->viewport()->width());
        why = faults.join(QStringLiteral("; "));
        return faults.isEmpty();
    }
};

QTEST_MAIN(TestRescan)
#include "tst_rescan.moc"
