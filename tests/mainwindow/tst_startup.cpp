// Start-up and shut-down of the main window, the database path rules, the firewall chain.

#include "common/AppPaths.h"
#include "common/IpWatch.h"
#include "common/Questions.h"
#include "common/TaskDialog.h"
#include "common/forms/QtPrompts.h"
#include "link/DatabaseFiles.h"
#include "link/SettingsRow.h"
#include "mainwindow/StartUp.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/DuvoApplication.h"
#include "mainwindow/forms/TSplashForm.h"
#include "link/CppSQLite3.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <climits>
#include <unistd.h>

using namespace duvo;
using namespace duvo::test;

namespace {

// A firewall that records every call and fails where the test says.
class FakeFirewall : public duvo::FirewallBackend {
public:
    // on answers FirewallEnabled, appListed and appEnabled answer FindApp, and udpOpen and tcpOpen
    // answer FindPort. failAt names the one call that returns an error, and calls records every
    // call in order.
    bool on = true;
    bool appListed = false, appEnabled = false;
    bool udpOpen = false, tcpOpen = false;
    QString failAt;  // name of the call that fails
    QStringList calls;

    // Each call name includes its arguments, such as "AddApp Velmor Duvo Studio", so failAt has to
    // match the full text.
    HRESULT result(const QString &name)
    {
        calls << name;
        // The value is cast through int32_t so that the HRESULT is negative, which is what the
        // test checks with hr < 0.
        return name == failAt ? static_cast<HRESULT>(static_cast<int32_t>(0x80070005)) : FW_S_OK;
    }
    HRESULT OpenProfile() override { return result(QStringLiteral("OpenProfile")); }
    // ReleaseProfile is recorded but can never fail.
    void ReleaseProfile() override { calls << QStringLiteral("ReleaseProfile"); }
    HRESULT FirewallEnabled(bool &o) override { o = on; return result(QStringLiteral("FirewallEnabled")); }
    HRESULT FindApp(const QString &, bool &listed, bool &enabled) override
    {
        listed = appListed;
        enabled = appEnabled;
        return result(QStringLiteral("FindApp"));
    }
    HRESULT AddApp(const QString &, const QString &name) override { return result(QStringLiteral("AddApp ") + name); }
    HRESULT FindPort(int port, int, bool &listed, bool &enabled) override
    {
        // Port 20034 answers from udpOpen and every other port from tcpOpen. Listed and enabled
        // always agree.
        listed = enabled = (port == 20034 ? udpOpen : tcpOpen);
        return result(QStringLiteral("FindPort %1").arg(port));
    }
    HRESULT AddPort(int port, int protocol, const QString &name) override
    {
        return result(QStringLiteral("AddPort %1 %2 %3").arg(port).arg(protocol).arg(name));
    }
};

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FConfig;

private slots:
    void initTestCase()
    {
        // App Paths are kept in the user's configuration: in a folder of ours.
        duvo::test::startWorkstationTest(FConfig);
        // Sends the firewall set-up's text output to a lambda that drops it, for every test in
        // this class.
        duvo::SetFirewallOutput([](const std::string &) {});
    }

    // DatabasePathFor puts VadeZir.sqb in the given folder. A missing or empty value falls back to
    // the program folder, and a folder without a trailing "/" gets one, so "/data" gives
    // "/data/VadeZir.sqb".
    void databasePath_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no value") << false << QString() << QStringLiteral("/prog/VadeZir.sqb");
        QTest::newRow("empty value") << true << QString() << QStringLiteral("/prog/VadeZir.sqb");
        QTest::newRow("with separator") << true << QStringLiteral("/data/") << QStringLiteral("/data/VadeZir.sqb");
        // A value without its trailing separator still names the folder.
        QTest::newRow("without separator") << true << QStringLiteral("/data") << QStringLiteral("/data/VadeZir.sqb");
    }
    void databasePath()
    {
        QFETCH(bool, present);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(DatabasePathFor(present ? std::optional<QString>(value) : std::nullopt, QStringLiteral("/prog/")),
                 expected);
    }

    // With no App Path, the form's construction places the database in the program folder. A
    // written path moves it on the next FindDatabasePath, and an empty path moves it back. The
    // path is removed at the end so that later tests start without one.
    void findDatabasePathReadsAppPaths()
    {
        TempProgramFolder folder;
        RemoveAppPath();
        QVERIFY(!ReadAppPath());
        DOzerAvirAded form;
        QCOMPARE(DatabasePath, folder.databasePath());
        WriteAppPath(QStringLiteral("/srv/duvo"));
        form.FindDatabasePath();
        QCOMPARE(DatabasePath, QStringLiteral("/srv/duvo/VadeZir.sqb"));
        WriteAppPath(QString());
        form.FindDatabasePath();
        QCOMPARE(DatabasePath, folder.databasePath());
        RemoveAppPath();
    }

    // A backup or restore killed half-way leaves its unfinished copy beside the database: the
    // next start removes such leftovers of the program's in the database's folder and in the
    // program folder, and nothing else.
    void startRemovesUnfinishedCopiesBesideTheDatabase()
    {
        TempProgramFolder program;
        QTemporaryDir data;
        WriteAppPath(data.path());
        // The process id of a process that has ended. The names built from it count as leftovers.
        // The copy named with the parent's id belongs to a running process and has to survive.
        const qint64 gone = endedProcessId();
        QVERIFY(gone > 0);
        const QStringList stale = {
            unfinishedCopyName(QStringLiteral("VadeZir.sqb"), gone, QStringLiteral("0123456789abcdef")),
            unfinishedCopyName(QStringLiteral("VadeZir.sqb"), gone, QStringLiteral("0123456789abcdef"))
                + QStringLiteral("-journal"),
        };
        // A user's files with names like theirs, and the copy another running process builds.
        const QStringList kept = {
            QStringLiteral("VadeZir.sqb.new"),
            QStringLiteral("VadeZir.sqb.bak"),
            unfinishedCopyName(QStringLiteral("VadeZir.sqb"), gone, QStringLiteral("0123456789abcdef"))
                + QStringLiteral(".txt"),
            unfinishedCopyName(QStringLiteral("VadeZir.sqb"), ::getppid(), QStringLiteral("2222222222222222")),
        };
        // program.path() is joined to names without a separator, while data.path() needs one
        // appended. Each file gets 4096 bytes so that it is not empty.
        for (const QString &folder : {program.path(), data.path() + QLatin1Char('/')})
            for (const QString &name : stale + kept) {
                QFile f(folder + name);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(4096, 'p'));
            }
        // Sorted to match entryList's order by name.
        QStringList expected = kept;
        expected.sort();
        {
            DOzerAvirAded form;
            QCOMPARE(DatabasePath, data.path() + QStringLiteral("/VadeZir.sqb"));
        }
        RemoveAppPath();
        const QStringList ours{QStringLiteral("VadeZir*")};
        QCOMPARE(QDir(program.path()).entryList(ours, QDir::Files | QDir::Hidden, QDir::Name), expected);
        QCOMPARE(QDir(data.path()).entryList(ours, QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    // These are the expected calls in order. With the firewall off, only open, query and release
    // are made. With it on, the program rule is added, then UDP 20034 and TCP 62751, then the
    // profile is released. A failed AddApp skips the ports but still releases. A failed
    // OpenProfile makes no further call, not even ReleaseProfile.
    void firewallChain_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("adminNotice");
        const QString rel = QStringLiteral("ReleaseProfile");
        QTest::newRow("off: nothing added") << false << QString()
            << QStringList{QStringLiteral("OpenProfile"), QStringLiteral("FirewallEnabled"), rel} << false;
        QTest::newRow("on: program, UDP, TCP") << true << QString()
            << QStringList{QStringLiteral("OpenProfile"), QStringLiteral("FirewallEnabled"), QStringLiteral("FindApp"),
                           QStringLiteral("AddApp Velmor Duvo Studio"), QStringLiteral("FindPort 20034"),
                           QStringLiteral("AddPort 20034 17 NB"), QStringLiteral("FindPort 62751"),
                           QStringLiteral("AddPort 62751 6 SVDUVO"), rel}
            << false;
        QTest::newRow("failed program rule stops the chain") << true << QStringLiteral("AddApp Velmor Duvo Studio")
            << QStringList{QStringLiteral("OpenProfile"), QStringLiteral("FirewallEnabled"), QStringLiteral("FindApp"),
                           QStringLiteral("AddApp Velmor Duvo Studio"), rel}
            << true;
        QTest::newRow("no profile") << true << QStringLiteral("OpenProfile")
            << QStringList{QStringLiteral("OpenProfile")} << true;
    }
    void firewallChain()
    {
        QFETCH(bool, on);
        QFETCH(QString, failAt);
        QFETCH(QStringList, calls);
        QFETCH(bool, adminNotice);
        ScriptedPrompts prompts;
        // The admin-rights notice is expected exactly in the failing rows. hr is negative exactly
        // then, and pending() == 0 confirms the notice was shown.
        if (adminNotice)
            prompts.answer(Ok, QStringLiteral("Local Admin rights required!"), QStringLiteral("Admin Rights"));
        FakeFirewall fw;
        fw.on = on;
        fw.failAt = failAt;
        TaskDialog dialog;
        const HRESULT hr = SetupFirewall(fw, QStringLiteral("/opt/duvo/VelmorDuvoStudio"), dialog);
        QCOMPARE(fw.calls, calls);
        QCOMPARE(hr < 0, adminNotice);
        QCOMPARE(prompts.pending(), 0);
    }

    // When every rule is already listed and enabled, no Add call is made and the result is
    // FW_S_OK.
    void firewallRulesAlreadyThereAddNothing()
    {
        FakeFirewall fw;
        fw.appListed = fw.appEnabled = fw.udpOpen = fw.tcpOpen = true;
        TaskDialog dialog;
        QCOMPARE(SetupFirewall(fw, QStringLiteral("/x"), dialog), FW_S_OK);
        QVERIFY(fw.calls.filter(QStringLiteral("Add")).isEmpty());
    }

    // RefreshIntervalMs turns seconds into milliseconds. Zero or negative gives 1000, and the
    // result is capped at 2147483000. For example, 2147483 seconds gives exactly 2147483000, while
    // 5370684 and INT_MAX, whose products do not fit an int, give the cap.
    void refreshIntervalNeverZero_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("ms");
        QTest::newRow("default") << 5 << 5000;
        QTest::newRow("zero") << 0 << 1000;
        QTest::newRow("negative") << -3 << 1000;
        // A row edited by hand: seconds whose milliseconds do not fit a timer's interval.
        QTest::newRow("beyond a timer") << 5370684 << 2147483000;
        QTest::newRow("largest") << INT_MAX << 2147483000;
        QTest::newRow("longest a timer takes") << 2147483 << 2147483000;
    }
    void refreshIntervalNeverZero()
    {
        QFETCH(int, seconds);
        QFETCH(int, ms);
        QCOMPARE(RefreshIntervalMs(seconds), ms);
    }

    // A new device record has pickRow -1, every flag zero, empty address and session, and counts
    // as idle. Setting a runState of "Running" makes it busy.
    void deviceRecordStartsClear()
    {
        DVDEVICEINFO_T d;
        QCOMPARE(d.pickRow, -1);
        QCOMPARE(d.selected, 0);
        QCOMPARE(d.alertArmed + d.alertSent + d.unreachable + d.busy + d.recording, 0);
        QVERIFY(d.ipAddress.empty() && d.sessionId.empty());
        QVERIFY(d.isIdle());
        d.runState = "Running";
        QVERIFY(!d.isIdle());
    }

    // Add takes ownership of each record. Clear removes them all and changes the generation so
    // that holders can notice. at() gives nullptr for an index past the end.
    void deviceListClearDestroysRecords()
    {
        DeviceList list;
        auto first = std::make_unique<DVDEVICEINFO_T>();
        first->ipAddress = "127.0.9.10";
        list.Add(std::move(first));
        list.Add(std::make_unique<DVDEVICEINFO_T>());
        const auto generation = list.generation();
        QCOMPARE(list.IndexOfAddress("127.0.9.10"), 0);
        list.Clear();
        QCOMPARE(list.Count(), 0);
        QVERIFY(list.generation() != generation);
        QVERIFY(list.at(0) == nullptr);
    }

    void startOfflineShowsNetworkNotice()
    {
        TempProgramFolder folder;
        // Reports no network, so start-up skips discovery and shows the offline notice.
        setIpWatchOverride(IpWatchState{QString(), false});
        ScriptedPrompts prompts;
        // Answers are consumed in the order asked: create the database, confirm it, then the
        // offline notice (asked().at(2)) and the empty scan (at(3)).
        prompts.answer(Yes, QStringLiteral("Create new database file"));
        prompts.answer(Ok, QStringLiteral("Database created!"));
        prompts.answer(Ok, QStringLiteral("The computer is not connected to a network or is offline."),
                       QStringLiteral("Velmor Lab Duvo Studio"));
        prompts.answer(Ok, QStringLiteral("No devices were found on the network."));
        DOzerAvirAded form;
        form.show();
        QVERIFY(waitFor([&] { return prompts.pending() == 0; }));
        QVERIFY(QFileInfo::exists(folder.databasePath()));
        const PromptRequest &notice = prompts.asked().at(2);
        QCOMPARE(notice.instruction, QStringLiteral("Network"));
        QCOMPARE(notice.expandedText, QStringLiteral("The application requires a TCP/IP network."));
        QCOMPARE(notice.collapseControlText, QStringLiteral("Click to see more"));
        QCOMPARE(prompts.asked().at(3).instruction, QStringLiteral("Duvo Device Network Scan"));
        QVERIFY(form.TaskDialog1.ExpandedText.isEmpty());
        QCOMPARE(form.OutList1->topLevelItemCount(), 0);

        QCOMPARE(form.windowTitle(), QStringLiteral("Velmor Lab Duvo Studio"));
        QStringList pages;
        for (int i = 0; i < form.AdvToolBarPager1->count(); ++i)
            pages << form.AdvToolBarPager1->tabText(i);
        QCOMPARE(pages, (QStringList{QStringLiteral("Protocols"), QStringLiteral("Toolbox"), QStringLiteral("vDuvo"),
                                     QStringLiteral("Maintenance"), QStringLiteral("Options")}));
        QCOMPARE(form.AdvToolBarPager1->currentWidget(), form.DiagPage1);
        for (const QString &name : DOzerAvirAded::DeviceButtonNames()) {
            QVERIFY2(form.button(name), qPrintable(name));
            QVERIFY2(!form.button(name)->isEnabled(), qPrintable(name));
        }
        QVERIFY(form.button(QStringLiteral("btnRefresh"))->isEnabled());
        QVERIFY(form.button(QStringLiteral("btnPreferences"))->isEnabled());
        // With no devices the refresh timer stays off, but its interval already holds the default
        // of 5 seconds.
        QVERIFY(!form.DuvoTimer.isActive());
        QCOMPARE(form.DuvoTimer.interval(), 5000);

        // The clock: first the start-up text, then the 1000 ms tick's.
        QCOMPARE(form.StatusPanel(0)->text(), QStringLiteral("Press F1 for Help"));
        QVERIFY(waitFor([&] { return form.StatusPanel(0)->text() == QStringLiteral("Use the Quick Guide"); }));
        const QString clock = form.StatusPanel(1)->text();
        // The clock panel ends in two spaces and a hh:mm:ss time.
        QVERIFY2(clock.contains(QRegularExpression(QStringLiteral("  \\d\\d:\\d\\d:\\d\\d$"))), qPrintable(clock));
        // Clears the network override so that later tests see the real state.
        setIpWatchOverride(std::nullopt);
    }

    // Answering No to creating the database marks the application as ending. The 100 ms wait gives
    // any later prompt time to appear, and one asked question together with no database file shows
    // that nothing else ran.
    void refusingTheMissingDatabaseEndsTheProgram()
    {
        TempProgramFolder folder;
        setIpWatchOverride(IpWatchState{QString(), false});
        ScriptedPrompts prompts;
        prompts.answer(No, QStringLiteral("Create new database file"));
        DOzerAvirAded form;
        form.show();
        QVERIFY(waitFor([&] { return form.FApplicationEnding; }));
        QTest::qWait(100);
        QCOMPARE(prompts.asked().size(), 1);  // nothing more is asked
        QVERIFY(!QFileInfo::exists(folder.databasePath()));
        QCoreApplication::processEvents();
        setIpWatchOverride(std::nullopt);
    }

    // The same in the running program: the application's loop ends at once, without the exit
    // question (a box nobody planned fails the test) and without discovery.
    void refusingTheMissingDatabaseEndsTheLoopWithoutTheExitQuestion()
    {
        TempProgramFolder folder;
        // Discovery is kept on loopback addresses through the override and the environment, in
        // case it starts.
        setIpWatchOverride(IpWatchState{QStringLiteral("127.0.199.1"), true});
        qputenv("DUVO_MODULE_TARGET", "127.0.199.2");
        qputenv("DUVO_MODULE_BIND", "127.0.199.1");
        ScriptedPrompts prompts;
        prompts.answer(No, QStringLiteral("Create new database file"));
        DOzerAvirAded form;
        form.show();
        bool bounded = false;
        QTimer bound;
        bound.setSingleShot(true);
        // Guards the loop: after 10 s the timer exits with 1. A return of 0 within 5 s shows that
        // the form ended the loop itself.
        connect(&bound, &QTimer::timeout, [&bounded] {
            bounded = true;
            QCoreApplication::exit(1);
        });
        bound.start(10000);
        QElapsedTimer t;
        t.start();
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!bounded);
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(prompts.asked().size(), 1);
        QVERIFY(form.FApplicationEnding);
        QVERIFY(!form.isVisible());
        QVERIFY(form.FDeviceList.isEmpty());
        QVERIFY(!form.DuvoTimer.isActive());
        setIpWatchOverride(std::nullopt);
        qunsetenv("DUVO_MODULE_TARGET");
        qunsetenv("DUVO_MODULE_BIND");
    }

    // A file that is not a database raises a SQLite error prompt. The error is logged to
    // DuvoGeneral.txt, start-up continues, and the refresh falls back to 5 seconds.
    void brokenDatabaseIsLoggedAndStartUpGoesOn()
    {
        TempProgramFolder folder;
        {
            QFile f(folder.databasePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a database");
        }
        setIpWatchOverride(IpWatchState{QString(), false});
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("SQLite exception: "));
        prompts.answer(Ok, QStringLiteral("The computer is not connected"));
        prompts.answer(Ok, QStringLiteral("No devices were found"));
        DOzerAvirAded form;
        form.show();
        QVERIFY(waitFor([&] { return prompts.pending() == 0; }));
        QVERIFY(!form.FApplicationEnding);
        QVERIFY(folder.readFile(QStringLiteral("DuvoGeneral.txt")).contains(QStringLiteral("Error during database operation")));
        QCOMPARE(form.FRefreshSeconds, 5);
        setIpWatchOverride(std::nullopt);
    }

    void startOnlineWithNoDevicesKeepsTimerOff()
    {
        TempProgramFolder folder;
        // A lab network with nothing on it; discovery waits 2 s, refresh every 7 s.
        qputenv("DUVO_MODULE_TARGET", "127.0.48.2");
        qputenv("DUVO_MODULE_BIND", "127.0.48.1");
        QCOMPARE(CreateMainDatabase(folder.databasePath()), 1);
        // changes == 1 confirms that the settings row was written. Its refresh field becomes the
        // 7000 ms timer interval checked below.
        QCOMPARE(WriteSettingsColumn(folder.databasePath(), SettingsRowKey(), QStringLiteral("preferencedata"),
                                    QStringLiteral("1:1:62751:7:2:0::::\"%1\":0").arg(folder.path())).changes, 1);
        setIpWatchOverride(IpWatchState{QStringLiteral("127.0.48.1"), true});
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("No devices were found on the network."));
        DOzerAvirAded form;
        form.show();
        // Given 20 s, so that the discovery wait can pass before the "no devices" notice.
        QVERIFY(waitFor([&] { return prompts.pending() == 0; }, 20000));
        QCOMPARE(form.FLocalIP, QStringLiteral("127.0.48.1"));
        QCOMPARE(form.DuvoTimer.interval(), 7000);
        QVERIFY(!form.DuvoTimer.isActive());
        QVERIFY(!form.button(QStringLiteral("btnStatus"))->isEnabled());
        setIpWatchOverride(std::nullopt);
    }

    void exitQuestion_data()
    {
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("session");
        QTest::addColumn<int>("answer");
        QTest::newRow("no notes, No") << false << false << int(No);
        QTest::newRow("armed alert, No") << true << false << int(No);
        QTest::newRow("session, No") << false << true << int(No);
        QTest::newRow("no notes, Yes") << false << false << int(Yes);
        QTest::newRow("armed alert, Yes") << true << false << int(Yes);
    }
    // A single device carries an armed alert, a session, both or neither. The timer is stopped
    // before the close so that the No branch shows the close turning it back on. The close event
    // is sent directly, and its accepted flag carries the answer.
    void exitQuestion()
    {
        QFETCH(bool, armed);
        QFETCH(bool, session);
        QFETCH(int, answer);
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        auto d = std::make_unique<DVDEVICEINFO_T>();
        d->alertArmed = armed ? 1 : 0;
        d->sessionId = session ? "20261210-1" : "";
        form.FDeviceList.Add(std::move(d));
        form.DuvoTimer.stop();
        prompts.answer(answer, QStringLiteral("Exit Duvo Studio?"), QStringLiteral("Exit"));
        QCloseEvent event;
        QCoreApplication::sendEvent(&form, &event);
        const PromptRequest &q = prompts.asked().at(0);
        QCOMPARE(q.text, QStringLiteral("Select No to continue. Yes to exit."));
        QCOMPARE(q.buttons, int(Yes | No));
        // The warning about clearing alerts and sessions appears, expanded, only when some device
        // has an armed alert or a session id.
        if (armed || session) {
            QVERIFY(q.expanded);
            QCOMPARE(q.expandedText, QStringLiteral("Duvo Studio e-mail alerts and session IDs will be cleared on exit!"));
            QCOMPARE(q.expandControlText, QStringLiteral("Click to hide"));
        } else {
            QVERIFY(q.expandedText.isEmpty());
        }
        if (answer == No) {
            QVERIFY(!event.isAccepted());
            QVERIFY(form.DuvoTimer.isActive());  // switched on whatever it was before
            QVERIFY(!form.FApplicationEnding);
        } else {
            QVERIFY(event.isAccepted());
            QVERIFY(!form.DuvoTimer.isActive());
            QVERIFY(form.FApplicationEnding);
        }
        // FApplicationEnding is reset before the form goes out of scope.
        form.FApplicationEnding = false;
        QCoreApplication::processEvents();  // the queued quit finds no loop to end here
    }

    // Yes while a handler waits inside the event loop (an exchange): the window is not freed
    // under it; the application ends once control is back in the main loop.
    void exitWhileHandlerWaitsEndsAfterUnwinding()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        prompts.answer(Yes, QStringLiteral("Exit Duvo Studio?"));
        // The form lives on the heap and guard tracks whether it is deleted during the nested
        // loop. The 5 s quit bounds exec in case nothing ends it.
        auto *form = new DOzerAvirAded;
        QPointer<DOzerAvirAded> guard(form);
        bool handlerFinished = false;
        bool formAliveAtEnd = false;
        // The handler spins its own event loop for 300 ms, and the close arrives 50 ms in and is
        // answered Yes. The form must still exist when the handler returns, and the application
        // ends only after that.
        QTimer::singleShot(0, [&] {
            // A handler that waits 300 ms in a nested loop; the close arrives meanwhile.
            QTimer::singleShot(50, form, [form] { form->close(); });
            QDeadlineTimer wait(300);
            while (!wait.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            formAliveAtEnd = !guard.isNull();
            handlerFinished = true;
        });
        QTimer::singleShot(5000, qApp, &QCoreApplication::quit);  // bound
        QCoreApplication::exec();
        QVERIFY(handlerFinished);
        QVERIFY(formAliveAtEnd);
        QVERIFY(form->FApplicationEnding);
        delete form;
    }

    // The last-resort handlers name a database engine error instead of "unknown exception".
    void exceptionTextNamesDatabaseErrors()
    {
        // Runs the thrower and converts whatever it throws with ExceptionText. It returns an empty
        // string when nothing is thrown.
        auto textOf = [](auto thrower) {
            try {
                thrower();
            } catch (...) {
                return duvo::DuvoApplication::ExceptionText(std::current_exception());
            }
            return QString();
        };
        QCOMPARE(textOf([] { throw CppSQLite3Exception(1, "no such table: config_tbl"); }),
                 QStringLiteral("SQLite exception: 1 (SQLITE_ERROR[1]: no such table: config_tbl)"));
        QCOMPARE(textOf([] { throw std::runtime_error("disk full"); }), QStringLiteral("disk full"));
        QCOMPARE(textOf([] { throw 42; }), QStringLiteral("unknown exception"));
    }

    // Both logs are written in the program folder. After Dump the general log holds exactly the
    // line written plus a newline.
    void logsLiveInTheProgramFolder()
    {
        TempProgramFolder folder;
        DOzerAvirAded form;
        QCOMPARE(form.ZavLog1.fileName(), folder.file(QStringLiteral("DuvoGeneral.txt")));
        QCOMPARE(form.ZavExceptionLog1.fileName(), folder.file(QStringLiteral("DuvoException.txt")));
        form.ZavLog1.WriteLine(QStringLiteral("Error during database operation"));
        form.ZavLog1.Dump();
        form.ZavExceptionLog1.LogException(QStringLiteral("FormShow"), QStringLiteral("boom"));
        QCOMPARE(folder.readFile(QStringLiteral("DuvoGeneral.txt")), QStringLiteral("Error during database operation\n"));
        QVERIFY(folder.readFile(QStringLiteral("DuvoException.txt")).contains(QStringLiteral("boom")));
    }

    // The free function gives -1 for an empty path or a missing folder, and a non-negative figure
    // for an existing one.
    void freeDiskMB()
    {
        QVERIFY(FreeDiskMB(QDir::tempPath()) >= 0);
        QCOMPARE(FreeDiskMB(QString()), -1);
        QCOMPARE(FreeDiskMB(QStringLiteral("/no/such/drive/here")), -1);
    }

    // A question asked while the splash is still the active window (the main window's
    // activation has not come through yet, as on a busy machine) is not the splash's: the splash
    // closes after its time and is deleted meanwhile, and the box stays until it is answered.
    void questionAskedOverTheSplashOutlivesIt_data()
    {
        QTest::addColumn<bool>("task");
        QTest::newRow("task dialog") << true;
        QTest::newRow("message box") << false;
    }
    void questionAskedOverTheSplashOutlivesIt()
    {
        QFETCH(bool, task);
        // Uses the real QtPrompts so that an actual dialog is shown over the splash.
        QtPrompts real;
        PromptsScope scope(&real);
        SplashForm = new TSplashForm;
        const QPointer<TSplashForm> splash(SplashForm);
        splash->show();
        QVERIFY(QTest::qWaitForWindowActive(splash));
        QPointer<QDialog> box;
        // When the box appears, the splash is closed while the box is still waiting.
        auto watch = onNextModal<QDialog>([&](QDialog *shown) {
            box = shown;
            splash->close();  // as its timer closes it, while the box waits
        });
        // Once the splash is gone, Escape on the box.
        bool stayed = false;
        QTimer answer;
        answer.setInterval(10);
        // Every 10 ms this checks for a box and a splash that is already deleted. It then records
        // whether the box is still visible and presses Escape on it once.
        connect(&answer, &QTimer::timeout, [&] {
            if (!box || splash)
                return;
            answer.stop();
            stayed = box->isVisible();
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.data(), Qt::Key_Escape);
        });
        answer.start();
        TaskDialog dialog;
        const int answered = task ? dialog.Ask(Question::CreateMissingDatabase)
                                  : Ask(Question::ContinueAfterError, QStringLiteral("There was an error"));
        QVERIFY(watch->acted());
        QVERIFY(splash.isNull());
        QVERIFY(stayed);
        // Escape gives No for the task dialog and Cancel for the message box.
        QCOMPARE(answered, task ? int(No) : int(Cancel));
    }

    void hiddenModelessWindowIsFreed()
    {
        TempProgramFolder folder;
        DOzerAvirAded form;
        auto *w = new QWidget;
        ActiveProtoForm = w;
        QPointer<QWidget> guard(w);
        w->show();
        // IdleFree keeps a shown window. Once hidden, the window is deleted and ActiveProtoForm
        // becomes null.
        form.IdleFree();
        QVERIFY(!guard.isNull());  // shown: kept
        w->hide();
        QVERIFY(waitFor([&] { return guard.isNull(); }));
        QVERIFY(ActiveProtoForm.isNull());
    }
};

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
