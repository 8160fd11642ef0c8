// The main window's device commands against a simulated lab on this test's own loopback /24s:
// power and reboot, clock synchronisation, alias and location, factory default, clone and the
// run log report, driven through the pickers and boxes a user sees.

#include "common/forms/QtPrompts.h"
#include "duvosim/SimModuleService.h"
#include "link/CommandDocs.h"
#include "maintenance/forms/TCloneForm.h"
#include "maintenance/forms/TFormatForm.h"
#include "mainwindow/ActiveDeviceRefusal.h"
#include "mainwindow/DeviceCommands.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/DisabledWindowGuard.h"
#include "mainwindow/forms/TDestinationForm.h"
#include "mainwindow/forms/TMultiSelForm.h"
#include "mainwindow/forms/TPersonalDuvoForm.h"
#include "EnterKey.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "PickerClicks.h"
#include "ProtocolTexts.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <set>

using namespace duvo;
using namespace duvo::test;

// Drives the main window's device commands end to end against simulated instruments. Each slot
// builds a fixture: LabBench lists a lab directly, while ScannedLab lets the window find the lab
// with its own scan. The slot then scripts the answers to the boxes it expects in ScriptedPrompts
// and arms handlers for the modal pickers and forms before clicking a ribbon button, because the
// click blocks until the command ends. Afterwards it checks what each instrument received through
// commandsOf and the lab's request log, and expects prompts.pending() to be zero. Refusals, delays
// and error replies injected per instrument steer the failure paths. SyncTimeText and
// RefuseActiveDevice are tested without a window.
Q_DECLARE_METATYPE(duvo::ActiveRefusal)
Q_DECLARE_METATYPE(duvo::PromptIcon)

namespace {

// A main window whose device list holds the lab's instruments as discovery would list them.
void listLab(DOzerAvirAded &main, SimulatedLab &lab)
{
    listLabDevices(main, lab, "BCBBCC", 10);
    // BuildDeviceList turns the records that listLabDevices just put in FDeviceList into the
    // window's rows, so it has to come after the fill.
    main.BuildDeviceList();
    main.TCPClient1.setTimeout(30000);  // a healthy exchange ends long before, on a busy machine too
}

// A program folder, a lab of count instruments on 127.0.229.x, scripted prompts and a main
// window listing the lab (after setUp, which may change what the instruments report).
struct LabBench {
    // Members are constructed in declaration order, so folder, lab and prompts exist before main
    // is built and are destroyed after it.
    TempProgramFolder folder;
    SimulatedLab lab;
    ScriptedPrompts prompts;
    DOzerAvirAded main;

    // If the lab cannot start, the constructor returns with an empty device list; every test first
    // checks lab.started() and reports lab.error(). setUp runs before listing, so what it changes
    // is what the list shows.
    explicit LabBench(int count, const std::function<void(SimulatedLab &)> &setUp = {}) : lab("127.0.229", count)
    {
        if (!lab.started())
            return;
        if (setUp)
            setUp(lab);
        listLab(main, lab);
    }
};

// A lab of count instruments with their network modules on base.x and a main window that
// found them with its own scan from base.1 (after setUp, which may change what the
// instruments report), the user's answers scripted.
struct ScannedLab {
    struct ModuleAddresses {
        explicit ModuleAddresses(const std::string &base)
        {
            qputenv("DUVO_MODULE_TARGET", QByteArray::fromStdString(base + ".2"));
            qputenv("DUVO_MODULE_BIND", QByteArray::fromStdString(base + ".1"));
        }
    } modules;
    TempProgramFolder folder;
    SimulatedLab lab;
    ScriptedPrompts prompts;
    DOzerAvirAded main;

    ScannedLab(const std::string &base, int count, const std::function<void(SimulatedLab &)> &setUp = {})
        : modules(base), lab(base, count)
    {
        // The module service is installed even when the lab did not start; only the scan below
        // depends on started().
        duvosim::SimModuleService::install(lab.lab());
        if (!lab.started())
            return;
        if (setUp)
            setUp(lab);
        main.FSearchDelay = 1;
        // The scan runs from base.1, the same /24 the lab and its modules sit on, and
        // RescanDevices fills FDeviceList from what it finds.
        main.FLocalIP = QString::fromStdString(base + ".1");
        main.RescanDevices();
    }
};

// Returns the names of the commands instrument k received, in logged order. Tests compare whole
// lists, so an extra or reordered command fails them.
QStringList commandsOf(SimulatedLab &lab, int k)
{
    QStringList out;
    for (const auto &r : lab.requests(k))
        out << QString::fromStdString(r.command);
    return out;
}

} // namespace

class TestDeviceCommands : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

private slots:
    // FConfig is a member, so the settings folder stays in place for every slot and is removed
    // only with the test object.
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    void timeTextIsMonthDayHourMinuteYear()
    {
        // The time text is month, day, hour and minute as two zero-padded digits each, then the
        // four-digit year; the seconds (59 here) are dropped.
        QCOMPARE(SyncTimeText(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 59))), QStringLiteral("030709052026"));
        // A default QTime second of zero changes nothing; the two-digit fields reach their largest
        // values here: 12, 31, 23, 59.
        QCOMPARE(SyncTimeText(QDateTime(QDate(2031, 12, 31), QTime(23, 59))), QStringLiteral("123123592031"));
    }

    void powerOffWithOneDeviceRefusing()
    {
        LabBench bench(2);
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[folder, lab, prompts, main] = bench;
        // Instrument 1 refuses connections, so only instrument 0 can carry out the command.
        lab.setRefusing(1, true);
        // After a partial failure the window offers a rescan; answering No keeps the current list.
        prompts.answer(No, QStringLiteral("Scan network to build new device list?"), QStringLiteral("Device List"));
        // The picker watcher is armed before the click because the picker is modal and the click
        // does not return until the command is over.
        auto watch = pickDevices({0, 1}, QStringLiteral("Select Devices for Shutdown"));
        QVERIFY(clickButton(&main, QStringLiteral("btnPower")));
        QVERIFY(watch->acted());
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(commandsOf(lab, 0), QStringList{QStringLiteral("Power")});
        // The Power request carries "Off" in its body, which tells this shutdown apart from the
        // reboot below.
        QVERIFY(lab.requests(0).front().bytes.find("Off") != std::string::npos);
        // The refusing device's row gets a network error message, and the device that answered
        // keeps an empty message.
        QCOMPARE(main.FDeviceList.at(1)->message, std::string("Error during Power off net command"));
        QCOMPARE(main.FDeviceList.at(0)->message, std::string());
        // When the command ends, every record's pick state is reset (pickRow -1, selected 0), so a
        // later picker starts clean.
        for (const auto &d : main.FDeviceList) {
            QCOMPARE(d->pickRow, -1);
            QCOMPARE(d->selected, 0);
        }
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(&main));
    }

    void rebootWhereEveryDeviceFailsShowsTheBox()
    {
        LabBench bench(2);
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[folder, lab, prompts, main] = bench;
        // Instrument 0 answers Power with error code 9 and "Lid open". The window reports that as
        // an XML parsing error rather than a network error, as checked below.
        duvosim::SimFault fault;
        fault.command = "Power";
        fault.errCode = 9;
        fault.errMessage = "Lid open";
        lab.addFault(0, fault);
        lab.setRefusing(1, true);
        // The "try again" box is scripted because both devices fail here. With one refusing
        // device, powerOffWithOneDeviceRefusing gets the rescan question instead.
        prompts.answer(Ok, QStringLiteral("The command did not complete correctly. Please try again!"), QStringLiteral("Information"));
        auto watch = pickDevices({0, 1}, QStringLiteral("Select Devices for Reboot"));
        QVERIFY(clickButton(&main, QStringLiteral("btnReboot")));
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), 1);  // no rescan question
        QCOMPARE(main.FDeviceList.at(0)->message, std::string("Error Power Reboot XML parsing"));
        QCOMPARE(main.FDeviceList.at(1)->message, std::string("Error during Power Reboot net command"));
    }

    void clockSyncSendsOneTimeTextToAll()
    {
        // Instrument 2's type is changed before listing. It is left out of the pick, and the test
        // checks that it receives nothing.
        LabBench bench(3, [](SimulatedLab &lab) { lab.instrument(2).setType("SV cycler"); });
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[folder, lab, prompts, main] = bench;
        prompts.answer(Ok, QStringLiteral("PC time sync command completed using:  "), QStringLiteral("Information"));
        auto watch = pickDevices({0, 1}, QStringLiteral("Select Devices for synchronizing Time & Date"));
        // The time is captured before the click. The command may run past a minute boundary, so
        // the sent text may match this minute or the next one.
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(clickButton(&main, QStringLiteral("btnSyncTime")));
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(lab.requests(0).size(), size_t(1));
        QCOMPARE(lab.requests(1).size(), size_t(1));
        // Equal bytes for both devices show that the time text is built once for the whole loop,
        // not once per device.
        QCOMPARE(lab.requests(0).front().bytes, lab.requests(1).front().bytes);
        const QString sent = QString::fromStdString(lab.requests(0).front().bytes);
        QVERIFY2(sent.contains(SyncTimeText(before)) || sent.contains(SyncTimeText(before.addSecs(60))), qPrintable(sent));
        QVERIFY(lab.requests(2).empty());
    }

    void aliasBeforeLocationAndAFailedAliasStopsThere()
    {
        LabBench bench(1);
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[folder, lab, prompts, main] = bench;
        // Setting the alias on the record makes it what the dialog shows and prefills; the
        // instrument itself is not changed.
        main.FDeviceList.at(0)->alias = "Bench 1";

        auto fill = [](const QString &name, const QString &location) {
            return onNextModal<TPersonalDuvoForm>([name, location](TPersonalDuvoForm *f) {
                QCOMPARE(f->lblName->text(), QStringLiteral("Bench 1"));
                // An empty location is shown as "-" in its label, while its edit starts empty.
                QCOMPARE(f->lblLocation->text(), QStringLiteral("-"));
                QCOMPARE(f->edtName->text(), QStringLiteral("Bench 1"));
                QVERIFY(f->edtLocation->text().isEmpty());
                // Ctrl+A selects the prefilled name, so the typed name replaces it instead of
                // being appended.
                QTest::keyClick(f->edtName, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(f->edtName, name);
                QTest::keyClicks(f->edtLocation, location);
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
            });
        };
        {
            // Picker and dialog handlers live only in this block, so the second round below arms
            // fresh ones.
            auto picker = pickDevice(0);
            auto dialog = fill(QStringLiteral("Cycler A"), QStringLiteral("Room 2"));
            prompts.answer(No, QStringLiteral("Scan network to build new device list?"));
            QVERIFY(clickButton(&main, QStringLiteral("btnNameandLocation")));
            QVERIFY(dialog->acted());
        }
        QCOMPARE(prompts.pending(), 0);
        // The alias is sent before the location, each as its own SetParameter.
        QCOMPARE(commandsOf(lab, 0), (QStringList{QStringLiteral("SetParameter"), QStringLiteral("SetParameter")}));
        const auto r = lab.requests(0);
        // Parameter "84" carries the alias and "63" carries the location, matching how
        // enterOnPersonalizeKeepsWhatIsNotCleared reads them back from the instrument.
        QVERIFY(r[0].bytes.find("84") != std::string::npos && r[0].bytes.find("Cycler A") != std::string::npos);
        QVERIFY(r[1].bytes.find("63") != std::string::npos && r[1].bytes.find("Room 2") != std::string::npos);
        QCOMPARE(main.FDeviceList.at(0)->alias, std::string("Bench 1"));  // only a rescan reads it again

        // The request log is cleared so that the second round's commands are counted on their own.
        lab.clearRequests();
        duvosim::SimFault fault;
        fault.command = "SetParameter";
        // The error reply is bound to SetParameter with argument "84" only, so the alias write
        // fails while a location write would succeed.
        fault.argument = "84";
        fault.errCode = 3;
        fault.errMessage = "Read only";
        lab.addFault(0, fault);
        {
            auto picker = pickDevice(0);
            auto dialog = fill(QStringLiteral("X"), QStringLiteral("Y"));
            // The error box shows the instrument's error message as its text and the parsing-error
            // wording as its title.
            prompts.answer(Ok, QStringLiteral("Read only"), QStringLiteral("Error SetParameter XML parsing"));
            QVERIFY(clickButton(&main, QStringLiteral("btnNameandLocation")));
        }
        QCOMPARE(prompts.pending(), 0);
        // Only the failed alias write reached the instrument: after a failed alias the location is
        // never sent.
        QCOMPARE(commandsOf(lab, 0), QStringList{QStringLiteral("SetParameter")});
    }

    // Enter through the picker and an untouched "Personalize Duvo" sends the instrument the
    // alias and location it has; a field the user clears (select all, Delete) is sent empty.
    void enterOnPersonalizeKeepsWhatIsNotCleared_data()
    {
        QTest::addColumn<QString>("stored");   // the instrument's alias
        QTest::addColumn<QString>("cleared");  // the edit the user clears, "" for none
        QTest::addColumn<QString>("alias");    // what the instrument holds afterwards
        QTest::addColumn<QString>("location");
        const QString name = QStringLiteral("Cycler 1");
        const QString lab = QStringLiteral("Lab 42");
        QTest::newRow("untouched") << name << QString() << name << lab;
        QTest::newRow("alias cleared") << name << QStringLiteral("edtName") << QString() << lab;
        QTest::newRow("location cleared") << name << QStringLiteral("edtLocation") << name << QString();
        // An alias the instrument took from another tool, longer than the edit holds.
        const QString longName = QStringLiteral("Cycler ") + QString(80, QLatin1Char('x'));
        QTest::newRow("untouched, alias longer than the edit") << longName << QString() << longName << lab;
    }
    void enterOnPersonalizeKeepsWhatIsNotCleared()
    {
        QFETCH(QString, stored);
        QFETCH(QString, cleared);
        QFETCH(QString, alias);
        QFETCH(QString, location);
        ScannedLab bench("127.0.231", 1, [stored](SimulatedLab &lab) {
            lab.instrument(0).setParameter("84", stored.toStdString());
            lab.instrument(0).setParameter("63", "Lab 42");
        });
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[modules, folder, lab, prompts, main] = bench;
        QCOMPARE(main.FDeviceList.Count(), 1);
        // The scan read parameter "84" from the instrument, so the record's alias is the stored
        // text, long one included.
        QCOMPARE(main.FDeviceList.at(0)->alias, stored.toStdString());

        // Return in the picker accepts the preselected device, the only one listed.
        auto picker = onNextModal<TDestinationForm>([](TDestinationForm *f) { pressKey(f, Qt::Key_Return); });
        auto dialog = onNextModal<TPersonalDuvoForm>([stored, cleared](TPersonalDuvoForm *f) {
            QCOMPARE(f->windowTitle(), QStringLiteral("Personalize Duvo: 127.0.231.10"));
            QCOMPARE(f->lblName->text(), stored);
            QCOMPARE(f->lblLocation->text(), QStringLiteral("Lab 42"));
            // Enter in the dialog goes to btnOk, so the Return pressed below submits the form.
            QCOMPARE(enterButtonName(f), QStringLiteral("btnOk"));
            // A long alias is cut in its label; the window does not grow with it.
            if (stored.size() > 63)
                QVERIFY(f->width() < f->fontMetrics().horizontalAdvance(stored));
            // The edit is clicked to take focus, then Ctrl+A and Delete empty it, as a user would.
            if (!cleared.isEmpty()) {
                auto *edit = f->findChild<QLineEdit *>(cleared);
                QTest::mouseClick(edit, Qt::LeftButton);
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(edit, Qt::Key_Delete);
            }
            // The screenshot name gets "_cleared", else "_long" for the long alias, else no
            // suffix.
            saveShot(*f, QStringLiteral("TPersonalDuvoForm") + (!cleared.isEmpty() ? QStringLiteral("_cleared")
                                                                : stored.size() > 63 ? QStringLiteral("_long") : QString()));
            pressKey(f, Qt::Key_Return);
        });
        prompts.answer(No, QStringLiteral("Scan network to build new device list?"), QStringLiteral("Device List"));
        QVERIFY(clickButton(&main, QStringLiteral("btnNameandLocation")));
        QVERIFY(picker->acted());
        QVERIFY(dialog->acted());
        QCOMPARE(prompts.pending(), 0);
        // Only SetParameter requests are collected, since the scan left its own requests in the
        // same log.
        std::vector<std::string> sent;
        for (const auto &r : lab.requests(0))
            if (r.command == "SetParameter")
                sent.push_back(r.bytes);
        QCOMPARE(sent.size(), size_t(2));
        // Exact documents are compared, so an untouched field is resent unchanged and a cleared
        // field is sent as an empty value.
        QCOMPARE(sent[0], SetParameter_doc("84", alias.toStdString()));
        QCOMPARE(sent[1], SetParameter_doc("63", location.toStdString()));
        QCOMPARE(lab.instrument(0).alias(), alias.toStdString());
        QCOMPARE(lab.instrument(0).location(), location.toStdString());
    }

    // Clone from the ribbon, source and target picked with the keyboard: Enter in the clone
    // window closes it, and "Start Cloning" asks "Are you sure you want to start cloning?"
    // first, where Enter and Escape both answer Cancel. The target is never touched.
    void enterNeverClones_data()
    {
        // Zero means Enter pressed in the clone window itself; any other value is the key pressed
        // on the Start Cloning question.
        QTest::addColumn<int>("questionKey");  // 0: Enter in the clone window itself
        QTest::newRow("Enter in the clone window") << 0;
        QTest::newRow("Start Cloning, Enter on the question") << int(Qt::Key_Return);
        QTest::newRow("Start Cloning, Escape on the question") << int(Qt::Key_Escape);
    }
    void enterNeverClones()
    {
        QFETCH(int, questionKey);
        // The target holds KEEP/MINE beforehand, so the end of the test can show that nothing was
        // removed or overwritten.
        LabBench bench(2, [](SimulatedLab &lab) {
            lab.instrument(0).makeFolder("DATA");
            lab.instrument(0).putProtocol("DATA", "PCR1", CyclerDocument("PCR1"));
            lab.instrument(1).makeFolder("KEEP");
            lab.instrument(1).putProtocol("KEEP", "MINE", CyclerDocument("MINE", 3));
        });
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[folder, lab, prompts, main] = bench;
        // Installed only around the Start Cloning click, so that the question appears as a real
        // QMessageBox that the handler can press keys on.
        QtPrompts realBoxes;  // the question comes up as the user sees it
        auto source = onNextModal<TDestinationForm>([](TDestinationForm *f) {
            QCOMPARE(f->windowTitle(), QStringLiteral("Select Source Device"));
            pressKey(f, Qt::Key_Return);  // the first device, preselected
        });
        auto targets = onNextModal<TMultiSelForm>([](TMultiSelForm *f) {
            pressKey(f, Qt::Key_Space);  // checks the one device offered
            pressKey(f, Qt::Key_Return);
        });
        QString asked;
        bool closedByEnter = false;
        auto clone = onNextModal<TCloneForm>(
            [&](TCloneForm *f) {
                // The clone window fills its lists on its own, so the handler waits up to 8000 ms
                // before pressing anything.
                QVERIFY(waitFor([f] { return f->listed(); }, 8000));
                saveShot(*f, QStringLiteral("TCloneForm_ready"));
                if (questionKey == 0) {
                    pressKey(f, Qt::Key_Return);
                    // Visibility is read right after the key is pressed, before the modal loop
                    // returns to this test.
                    closedByEnter = !f->isVisible();
                    return;
                }
                // Prompts::install returns the previous handler, which is put back after the click
                // so that the remaining boxes go to the script again.
                Prompts *previous = Prompts::install(&realBoxes);
                auto box = onNextModal<QMessageBox>([&](QMessageBox *b) {
                    asked = b->windowTitle() + QLatin1Char('|') + b->text();
                    saveShot(*b, QStringLiteral("question-StartCloning-fromCloneForm"));
                    pressKey(b, Qt::Key(questionKey));
                });
                QTest::mouseClick(f->btnClone, Qt::LeftButton);
                Prompts::install(previous);
                QVERIFY(box->acted());
                QTest::mouseClick(f->btnCancel, Qt::LeftButton);
            },
            15000);
        QVERIFY(clickButton(&main, QStringLiteral("btnClone")));
        QVERIFY(source->acted());
        QVERIFY(targets->acted());
        QVERIFY(clone->acted());
        QVERIFY(!clone->timedOut());
        if (questionKey == 0)
            QVERIFY(closedByEnter);
        else
            QCOMPARE(asked, QStringLiteral("vDuvo|Are you sure you want to start cloning?"));
        QCOMPARE(prompts.pending(), 0);
        const QStringList toTarget = commandsOf(lab, 1);
        // The target must receive none of the commands that write to it, whichever key closed the
        // question.
        for (const char *command : {"Format", "Md", "SetAttrValue", "LoadProtocol"})
            QVERIFY2(!toTarget.contains(QLatin1String(command)), qPrintable(toTarget.join(QLatin1Char(' '))));
        QVERIFY(lab.instrument(1).protocol("KEEP", "MINE").has_value());
    }

    void formatOfARunningDeviceAsksFirstThenSendsNothing()
    {
        LabBench bench(1);
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[folder, lab, prompts, main] = bench;
        // Only the record is marked Running; the refusal comes from the window's own state, with
        // no request to the instrument.
        main.FDeviceList.at(0)->runState = "Running";
        auto picker = pickDevice(0);
        // The three boxes are scripted in the order they appear: the warning, the confirmation,
        // then the refusal.
        prompts.answer(Yes, QStringLiteral("Warning! This will format the Duvo flash drive. Do you want to continue?"),
                       QStringLiteral("Velmor Lab Duvo Studio"));
        prompts.answer(Ok, QStringLiteral("Are you sure you want to Proceed and Format the Duvo Flash Drive?"), QStringLiteral("Format Duvo"));
        prompts.answer(Ok, QStringLiteral("is active!  Stop Device before Formatting!"), QStringLiteral("Format Duvo"));
        QVERIFY(clickButton(&main, QStringLiteral("btnFormat")));
        QCOMPARE(prompts.pending(), 0);
        // The first box's expanded text differs from its scripted text, and the test pins down
        // both.
        QCOMPARE(prompts.asked()[0].expandedText,
                 QStringLiteral("This action will format the flash drive. All data will be lost.  Select No to Cancel."));
        QVERIFY(lab.requests(0).empty());
        // busy returns to zero even though the format was refused.
        QCOMPARE(main.FDeviceList.at(0)->busy, int16_t(0));
    }

    // The box that refuses a device with a run under way keeps the words, title and icon of
    // each place that shows it: the ribbon's Format and Clone, the firmware manager, and the
    // source or target of the copy, load and virtual data file windows.
    void refusalOfAnActiveDevice_data()
    {
        QTest::addColumn<ActiveRefusal>("refusal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<PromptIcon>("icon");
        // The format and clone texts name type, ID and address. The firmware text names only the
        // address. The four selection texts name none of them.
        QTest::newRow("format") << ActiveRefusal::Format
                                << "Device:  DUVO 96  ID:  BCBB10  at  127.0.31.10  is active!  Stop Device before Formatting!"
                                << "Format Duvo" << PromptIcon::Information;
        QTest::newRow("clone") << ActiveRefusal::CloneSource
                               << "Source Device:  DUVO 96  ID:  BCBB10  at  127.0.31.10  is active!  Stop Device before Copying!"
                               << "Clone Duvo" << PromptIcon::Information;
        QTest::newRow("firmware") << ActiveRefusal::FirmwareUpdate
                                  << "The Device 127.0.31.10 seems to be active.  Stop the Device and try again!"
                                  << "Duvo Firmware Manager" << PromptIcon::Warning;
        QTest::newRow("source picked") << ActiveRefusal::SourceSelection
                                       << "The selected Source is still active!  Please stop the Device before selection."
                                       << "Information" << PromptIcon::None;
        QTest::newRow("target picked") << ActiveRefusal::TargetSelection
                                       << "The selected Target is still active!  Please stop the Device before selection."
                                       << "Information" << PromptIcon::None;
        QTest::newRow("source taken") << ActiveRefusal::SourceContinuing
                                      << "The selected Source is still active!  Please stop the Device before continuing!"
                                      << "Information" << PromptIcon::None;
        QTest::newRow("target taken") << ActiveRefusal::TargetContinuing
                                      << "The selected Target is still active!  Please stop the Device before continuing!"
                                      << "Information" << PromptIcon::None;
    }
    // No window is needed: RefuseActiveDevice shows its box through the installed prompts, which
    // record the request.
    void refusalOfAnActiveDevice()
    {
        QFETCH(ActiveRefusal, refusal);
        ScriptedPrompts prompts;
        prompts.answer(Ok);
        // Only the fields the box texts use are set; the rest keep their defaults.
        const DVDEVICEINFO_T running{
            .ipAddress = "127.0.31.10", .runState = "Running", .typeText = "DUVO 96", .deviceId = "BCBB10"};
        RefuseActiveDevice(refusal, &running);
        // Each refusal shows exactly one box, with a single Ok button.
        QCOMPARE(prompts.asked().size(), 1);
        const PromptRequest &box = prompts.asked().first();
        QCOMPARE(box.kind, PromptKind::Message);
        QTEST(box.text, "text");
        QTEST(box.title, "title");
        QTEST(box.icon, "icon");
        QCOMPARE(box.buttons, int(Ok));
    }

    void cloneNeedsTwoDevices()
    {
        LabBench bench(1);
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[folder, lab, prompts, main] = bench;
        // With one listed device the clone refuses at once, before any picker opens.
        prompts.answer(Ok, QStringLiteral("Cloning needs at least 2 devices on the network!"), QStringLiteral("Clone"));
        QVERIFY(clickButton(&main, QStringLiteral("btnClone")));
        QCOMPARE(prompts.pending(), 0);
    }

    void runLogReportOfARefusingDeviceTriesFourTimes()
    {
        LabBench bench(1);
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[folder, lab, prompts, main] = bench;
        // Instrument 0 is set to fail every request, so each try of the log report ends in error.
        lab.fail(0, 100);
        auto picker = pickDevice(0);
        prompts.answer(Ok, QStringLiteral("Problem retrieving log file or no log file available!  Please try again later."), QStringLiteral("Log"));
        QVERIFY(clickButton(&main, QStringLiteral("btnDuvoLog")));
        QCOMPARE(prompts.pending(), 0);
        // Four requests show that the report tries four times before giving up with the box above.
        QCOMPARE(lab.requests(0).size(), size_t(4));
    }

    void rescanDuringAPowerLoopEndsItCleanly()
    {
        ScannedLab bench("127.0.228", 2, [](SimulatedLab &lab) {
            duvosim::SimFault slow;
            slow.kind = duvosim::FaultKind::Delay;
            slow.command = "Power";
            slow.delayMs = 3000;  // held back far longer than the rescan below takes to start
            lab.addFault(0, slow);
        });
        QVERIFY2(bench.lab.started(), bench.lab.error().c_str());
        auto &[modules, folder, lab, prompts, main] = bench;
        // With lenient prompts, boxes the rescan raises need not be scripted one by one.
        prompts.setLenient(true);
        QCOMPARE(main.FDeviceList.Count(), 2);
        bool disabledMeanwhile = false;
        // Once device 0 holds the command back.
        QTimer meanwhile;
        meanwhile.setInterval(5);
        connect(&meanwhile, &QTimer::timeout, &main, [&] {
            if (!commandsOf(lab, 0).contains(QStringLiteral("Power")))
                return;
            meanwhile.stop();
            // While the loop waits, the window must be disabled and its refresh button switched
            // off.
            disabledMeanwhile = duvo::DisabledWindowGuard::isDisabled(&main) && !main.button(QStringLiteral("btnRefresh"))->isEnabled();
            main.RescanDevices();  // forced from code while the loop waits on device 0
        });
        meanwhile.start();
        // Both devices are picked, so the second would receive Power if the rescan did not end the
        // loop.
        auto watch = pickDevices({0, 1});
        QVERIFY(clickButton(&main, QStringLiteral("btnPower")));
        QVERIFY(disabledMeanwhile);
        // The loop stopped at the rescan: the second device never got the command.
        QCOMPARE(commandsOf(lab, 1).count(QStringLiteral("Power")), 0);
        QVERIFY(!duvo::DisabledWindowGuard::isDisabled(&main));
        QVERIFY(main.button(QStringLiteral("btnRefresh"))->isEnabled());
        // After the rescan the window is usable again and lists the same two instruments.
        QCOMPARE(main.FDeviceList.Count(), 2);
    }
};

QTEST_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"
