// The run monitor's passes and the run session's records against simulated instruments:
// what a reply shows, the request queue and its error table, the RunRecord, the run log,
// the alert e-mail and the plot file.

#include "link/CommandDocs.h"
#include "link/CppSQLite3.h"
#include "link/DatabaseFiles.h"
#include "link/Workstation.h"
#include "runs/RunMonitor.h"
#include "runs/RunStatusDisplay.h"
#include "RunLabCase.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "SmtpTestServer.h"
#include "TestFolders.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <stdexcept>

using namespace duvo;
using namespace duvo::test;

namespace {

// Stands in for the monitor's view and records what it is given instead of drawing it: every
// status shown, every button set, plot-label flags, and counts of chart points, stopPolling calls
// and bringToFront calls. Tests read these to see what a user would have seen.
struct FakeView : RunMonitorView {
    QList<RunStatusDisplay> shown;
    QList<RunButtons> buttons;
    QList<bool> plotLabels;
    int points = 0;
    int stops = 0;
    int fronts = 0;
    // When set, showRunStatus throws before recording anything, so a test can cut a poll pass
    // short inside the view.
    bool throwOnShow = false;
    void showRunStatus(const RunStatusDisplay &d) override
    {
        if (throwOnShow)
            throw std::runtime_error("display failed");
        shown << d;
        // A status that carries buttons is also added to buttons, so buttons.last() is the latest
        // set from either path.
        if (d.buttons)
            buttons << *d.buttons;
    }
    void setRunButtons(const RunButtons &b) override { buttons << b; }
    void setPlotLabel(bool yes) override { plotLabels << yes; }
    void addChartPoint(const QDateTime &, double) override { ++points; }
    void stopPolling() override { ++stops; }
    void bringToFront() override { ++fronts; }
};

// Runs one SQL query on the database file and returns every row as strings, so stored records can
// be compared. A NULL column reads as a null QString.
QList<QStringList> rows(const QString &db, const char *sql)
{
    QList<QStringList> out;
    CppSQLite3DB d;
    d.OpenExistingFile(db);
    CppSQLite3Query q = d.RunQuery(sql);
    while (!q.AtEnd()) {
        QStringList r;
        for (int i = 0; i < q.ColumnCount(); ++i) {
            const char *t = q.ColumnText(i);
            r << (t ? QString::fromUtf8(t) : QString());
        }
        out << r;
        q.NextRow();
    }
    return out;
}

// Builds a status that reads as a run in mode Running, not on hold, in state 2, then lays the
// given fields over it. A test names only the fields it is about; keys are field indices.
InstrumentStatus status(const std::map<int, std::string> &fields)
{
    InstrumentStatus s;
    s[StatusMode] = "Running";
    s[StatusInfiniteHold] = "false";
    s[StatusState] = "2";
    for (const auto &[k, v] : fields)
        s[static_cast<size_t>(k)] = v;
    return s;
}

// The protocol the simulated instrument is set up with in init; fetched and stored protocols are
// compared against it.
const char *const kProtocol = "<Protocol><Step>95</Step></Protocol>";

} // namespace

// Drives RunMonitor against simulated instrument 0. Seams replace the clock, free space, mail and
// session-id sources, so each time, id and mail in a pass is fixed and can be checked.
class TestRunMonitor : public RunLabCase {
    Q_OBJECT

    QStringList FMails;
    // The value the freeSpace seam reports. init sets it back to -1, and a test lowers it to act
    // out a full disk.
    int FFreeMB = -1;
    // The random seam returns this value and then increments it, so successive draws give 100,
    // 101, 102.
    int FRandom = 100;

    // The general log the monitor writes its errors to, read back from the test folder.
    QString logText() { return FFolder->readFile(QStringLiteral("DuvoGeneral.txt")); }

    RunMonitorSeams seams()
    {
        RunMonitorSeams s;
        // Every clock read gives 2010-11-30 12:00. That is why the record's date column reads
        // 40512.5 and each plot line starts with 40512.500000.
        s.clock = [] { return QDateTime(QDate(2010, 11, 30), QTime(12, 0)); };
        s.freeSpace = [this](const QString &) { return FFreeMB; };
        // Mail is not sent but recorded as "address|message", so tests compare the exact text and
        // count the mails.
        s.sendMail = [this](const QString &to, const QString &message) { FMails << to + QLatin1Char('|') + message; };
        // Session-id waits return at once, so no test sleeps on them.
        s.sessionIds.wait = [](int) {};
        // With the first random draw of 100, the id becomes "2026123456100". It is built from
        // 2026, 1, 2, 3, 4, 5 and 6 unpadded, followed by the draw.
        s.sessionIds.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)); };
        s.sessionIds.random = [this] { return FRandom++; };
        return s;
    }

    // Builds a monitor for instrument 0, named "DUVO-7" of type "DUVO 96". The description holds a
    // tab and the notes a CRLF, so the record tests see those characters stored unchanged.
    std::unique_ptr<RunMonitor> monitor(const std::string &folder = "PCR", const std::string &file = "TEST1")
    {
        RunDetails d;
        d.folder = folder;
        d.file = file;
        d.consumable = 1;
        d.volume = 20;
        d.contact = "Ann";
        d.description = "Assay\twith tab";
        d.notes = "line one\r\nline two";
        d.email = "ann@lab.example";
        auto m = std::make_unique<RunMonitor>(*FWs, 0, FLab->address(0), "DUVO-7", "DUVO 96", d, seams());
        m->client().setTimeout(30000);  // a healthy exchange ends long before, on a busy machine too
        return m;
    }

    // The command names of every request instrument 0 has received since the last clearRequests,
    // in order.
    QStringList commands()
    {
        QStringList out;
        for (const auto &r : FLab->requests(0))
            out << QString::fromStdString(r.command);
        return out;
    }

private slots:
    // Before each test a fresh simulated lab is set up, serving kProtocol; if that setup already
    // failed the test, the rest is skipped.
    void init()
    {
        setUpLab("127.0.140", 50, kProtocol);
        if (QTest::currentTestFailed())
            return;
        // The firmware the record's fwversion column must show. Mails and free space are reset
        // because the one test object lives across all tests.
        FWs->FDeviceList.at(0)->firmware = "2.4.1";
        FMails.clear();
        FFreeMB = -1;
    }
    void cleanup() { teardown(); }
    void cleanupTestCase() { teardown(); }

    // ---- what a reply shows -------------------------------------------------------------

    void display_data()
    {
        // Each row gives a reply's mode, hold flag and state, then the expected text, display kind
        // and buttons. Buttons are four digits for start, next, pause and stop; an empty column
        // means the display leaves the buttons as they are.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("buttons");  // start next pause stop, "" = unchanged
        // Stopped on hold keeps the shown values and enables start and stop. A plain stop resets
        // the display and enables only start.
        QTest::newRow("stopped on hold") << "Stopped" << "true" << "2" << "Stopped [on hold] [Ok]"
                                         << int(RunDisplayKind::Kept) << "1001";
        QTest::newRow("stopped") << "Stopped" << "false" << "2" << "Stopped [Ok]" << int(RunDisplayKind::Reset)
                                 << "1000";
        // Completed tells the user to press Stop and enables only stop.
        QTest::newRow("completed, press stop") << "Completed" << "true" << "3" << "Completed [press Stop] [Ok]"
                                               << int(RunDisplayKind::Values) << "0001";
        // A running run enables next, pause and stop. State 5 is shown as its digit.
        QTest::newRow("running, state 5") << "Running" << "false" << "5" << "Running [5]"
                                          << int(RunDisplayKind::Values) << "0111";
        QTest::newRow("running on hold, error") << "Running" << "true" << "0" << "Running [on hold] [Error]"
                                                << int(RunDisplayKind::Values) << "0111";
        QTest::newRow("paused, warning") << "Paused" << "false" << "1" << "Paused [Warning]"
                                         << int(RunDisplayKind::Values) << "1001";
        // An unknown mode is shown as given and leaves the buttons alone. A hold text other than
        // "true" adds no "[on hold]".
        QTest::newRow("other mode") << "Heating" << "maybe" << "" << "Heating []" << int(RunDisplayKind::Values)
                                    << "";
    }
    void display()
    {
        QFETCH(QString, mode);
        QFETCH(QString, hold);
        QFETCH(QString, state);
        QFETCH(QString, shown);
        QFETCH(int, kind);
        QFETCH(QString, buttons);
        // The second argument says the reply was read; unreadableReply passes false.
        const RunStatusDisplay d = InterpretRunStatus(
            status({{StatusMode, mode.toStdString()}, {StatusInfiniteHold, hold.toStdString()},
                    {StatusState, state.toStdString()}}),
            true);
        QCOMPARE(d.mode, shown);
        QCOMPARE(int(d.kind), kind);
        // completed is set for mode Completed only.
        QCOMPARE(d.completed, mode == QLatin1String("Completed"));
        if (buttons.isEmpty()) {
            QVERIFY(!d.buttons);
        } else {
            QVERIFY(d.buttons);
            // Turns the four digits into the expected button set, in start, next, pause, stop
            // order.
            const RunButtons b{buttons[0] == '1', buttons[1] == '1', buttons[2] == '1', buttons[3] == '1'};
            QCOMPARE(*d.buttons, b);
        }
    }

    void values()
    {
        // Decimals with a comma ("2,5", "3725,9") read like dots. Counts with a leading space or
        // plus sign are accepted. The unreadable "x" reads as zero.
        const RunStatusDisplay d = InterpretRunStatus(
            status({{StatusVolume, "5"}, {StatusTargetTemp, "95"}, {StatusRampRate, "2,5"},
                    {StatusTargetTempInc, "-0.5"}, {StatusHoldTime, "3725,9"}, {StatusHoldTimeLeft, "3725"},
                    {StatusRampTime, "59.9"}, {StatusHoldTimeInc, "x"}, {StatusTotalTime, "0"},
                    {StatusTimeLeft, "3725.9"}, {StatusSteps, "12"}, {StatusStep, " 3"}, {StatusCycles, "40"},
                    {StatusCycle, "+7"}, {StatusFolder, "PCR"}, {StatusFile, "TEST1"}}),
            true);
        const RunStatusValues &v = d.values;
        // Volume is padded to two digits: "5" becomes "05".
        QCOMPARE(v.volume, QStringLiteral("05"));
        // Temperatures show one decimal: 95 becomes "95.0".
        QCOMPARE(v.tempBlock, QStringLiteral("95.0"));
        QCOMPARE(v.ramp, QStringLiteral("2.5"));
        QCOMPARE(v.incCycle, QStringLiteral("-0.5"));
        // Times are cut to whole seconds: 3725.9 s is 1 h 2 min 5 s, giving "01:02:05"; 59.9 s
        // gives "00:00:59".
        QCOMPARE(v.stepHold, QStringLiteral("01:02:05"));
        QCOMPARE(v.stepLeft, QStringLiteral("01:02:05"));
        QCOMPARE(v.stepRamp, QStringLiteral("00:00:59"));
        QCOMPARE(v.holdInc, QStringLiteral("00:00:00"));
        QCOMPARE((QList<int>{v.totalHours, v.totalMin, v.totalSec}), (QList<int>{0, 0, 0}));
        // The time left, 3725.9, splits into 1, 2 and 5 the same way, while a total time of 0
        // gives all zeros.
        QCOMPARE((QList<int>{v.hours, v.min, v.sec}), (QList<int>{1, 2, 5}));
        // The step " 3" reads as 3 and the cycle "+7" as 7.
        QCOMPARE((QList<int>{v.totalSteps, v.steps, v.cycles, v.cycle}), (QList<int>{12, 3, 40, 7}));
        QCOMPARE(v.folder, QStringLiteral("PCR"));
        QVERIFY(d.badCount.isEmpty());
    }

    void countThatIsNoWholeNumber_data()
    {
        // A step count that is a fraction, in exponent form, beyond int range or empty becomes 0.
        // Its text is reported in badCount, and the values are still shown.
        QTest::addColumn<QString>("text");
        QTest::newRow("fraction") << "12.5";
        QTest::newRow("exponent") << "1e12";
        QTest::newRow("too big") << "99999999999";
        QTest::newRow("empty") << "";
    }
    void countThatIsNoWholeNumber()
    {
        QFETCH(QString, text);
        const RunStatusDisplay d = InterpretRunStatus(status({{StatusSteps, text.toStdString()}}), true);
        QCOMPARE(d.values.totalSteps, 0);
        QCOMPARE(d.badCount, text);
        QCOMPARE(d.kind, RunDisplayKind::Values);
    }

    void unreadableReply()
    {
        const RunStatusDisplay d = InterpretRunStatus(status({}), false);
        QCOMPARE(d.mode, QStringLiteral("??XML ERROR??"));
        QCOMPARE(d.kind, RunDisplayKind::Reset);
        QVERIFY(d.buttons && *d.buttons == RunButtons{});
    }

    // ---- starting a run -----------------------------------------------------------------

    void startWritesTheRecordAndPlots()
    {
        FakeView view;
        auto m = monitor();
        m->setView(&view);
        m->setPlotting(true);
        // The first pass sees the simulated instrument stopped, so a start can be sent.
        m->PollStatus();  // Stopped
        QCOMPARE(m->runMode(), std::string("Stopped"));
        // queueStart only queues. The next pass asks for status first, then fetches the protocol,
        // and only then sends StartRun.
        m->queueStart();
        // Clearing here leaves commands() with the second pass alone.
        FLab->clearRequests();
        m->PollStatus();
        QCOMPARE(commands(), (QStringList{"GetStatus", "GetProtocol", "StartRun"}));
        const auto sent = FLab->requests(0);
        // StartRun carries folder, file, consumable and volume as text, as in the run details.
        QCOMPARE(sent[2].bytes, StartRun_doc("PCR", "TEST1", "1", "20"));
        // "2026123456" comes from the seam's now and "100" from the first random draw.
        QCOMPARE(m->sessionId(), std::string("20261234561"
                                             "00"));
        const DVDEVICEINFO_T *device = FWs->FDeviceList.at(0);
        // The device entry takes the session id, the protocol and a recording flag of 1, and no
        // prompt was needed.
        QCOMPARE(device->sessionId, m->sessionId());
        QCOMPARE(device->runProtocol, std::string(kProtocol));
        QCOMPARE(device->recording, int16_t(1));
        QCOMPARE(FPrompts->asked().size(), 0);

        const auto r = rows(DatabasePath,
                            "select sessionid,folder,file,protocol,protocolsize,date,volume,consumable,originalip,"
                            "originaltype,originalname,contactname,description,notes,fwversion from log_tbl;");
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][0], QString::fromStdString(m->sessionId()));
        QCOMPARE(r[0][1], QStringLiteral("PCR"));
        QCOMPARE(r[0][3], QString::fromLatin1(kProtocol));
        // The stored size is the monitor's buffer size, which is larger than the protocol text
        // itself.
        QCOMPARE(r[0][4].toInt(), m->protocolSize());
        QVERIFY(m->protocolSize() > int(strlen(kProtocol)));
        // The date column written from the seam clock's 2010-11-30 12:00.
        QCOMPARE(r[0][5].toDouble(), 40512.5);
        // The rest of the record holds volume, consumable, instrument address, type, name,
        // contact, description with its tab, notes with CRLF, and the firmware set in init.
        QCOMPARE(r[0].mid(6), (QStringList{"20", "1", QString::fromStdString(FLab->address(0)), "DUVO 96", "DUVO-7",
                                           "Ann", "Assay\twith tab", "line one\r\nline two", "2.4.1"}));

        // Running: every pass adds a chart point and a plot line.
        for (int i = 0; i < 3; ++i)
            m->PollStatus();
        // Plot lines can still be pending when PollStatus returns, so the test waits for the plot
        // writer before reading the file.
        QVERIFY(RunPlotWriter::instance().waitIdle(30000));
        QFile plot(m->plotFilePath());
        QVERIFY(plot.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = plot.readAll().split('\n');
        // Splitting on '\n' leaves an empty element after the final newline.
        QCOMPARE(lines.size(), 4);  // three lines and the empty rest
        for (int i = 0; i < 3; ++i)
            QVERIFY2(QRegularExpression(QStringLiteral("^40512\\.500000 -?\\d+\\.\\d\r$")).match(QString::fromLatin1(lines[i])).hasMatch(),
                     lines[i].constData());
        // Only the three running passes added points; the stopped pass and the start pass added
        // none.
        QCOMPARE(view.points, 3);
        // Polling while the run goes on adds no second record.
        QCOMPARE(rows(DatabasePath, "select count(*) from log_tbl;")[0][0], QStringLiteral("1"));
    }

    void folderIsCutForTheRequestOnly()
    {
        // The folder's "0/" part is dropped from the GetProtocol request, but the record keeps the
        // folder as given.
        auto m = monitor("0/PCR");
        m->FetchRunProtocol(FLab->address(0), "0/PCR", "TEST1");
        QVERIFY(FLab->requests(0).back().bytes == GetProtocol_doc("PCR", "TEST1"));
        m->AddSessionLog("777");
        // A second AddSessionLog with the same id adds no row.
        m->AddSessionLog("777");
        const auto r = rows(DatabasePath, "select sessionid,folder from log_tbl;");
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0], (QStringList{"777", "0/PCR"}));
    }

    void startWhileRunningSendsNothingWhilePausedOnlyContinue()
    {
        std::string reason;
        // The run is started on the simulated instrument directly, so the monitor finds it already
        // running.
        QVERIFY(FLab->instrument(0).startRun("PCR", "TEST1", &reason));
        auto m = monitor();
        m->PollStatus();
        m->queueStart();
        FLab->clearRequests();
        m->PollStatus();
        // The queued start sends nothing beyond GetStatus, and no session begins.
        QCOMPARE(commands(), QStringList{"GetStatus"});
        QVERIFY(m->sessionId().empty());

        // Pause goes straight to the simulated instrument, not through the monitor.
        FLab->instrument(0).handleRequest(Pause_doc());
        m->PollStatus();
        m->queueStart();
        FLab->clearRequests();
        m->PollStatus();
        // On a paused instrument the queued start is sent as Continue, still without a new
        // session.
        QCOMPARE(commands(), (QStringList{"GetStatus", "Continue"}));
        QVERIFY(m->sessionId().empty());
    }

    // A failed fetch leaves no protocol of an earlier run behind.
    void failedProtocolFetchClearsTheProtocol()
    {
        auto m = monitor();
        m->FetchRunProtocol(FLab->address(0), "PCR", "TEST1");
        QCOMPARE(m->protocolText(), std::string(kProtocol));
        FLab->fail(0, 2, "GetProtocol");
        // The error box the failed fetch shows, answered before it comes up.
        FPrompts->answer(Ok, QStringLiteral("Error during GetProtocol net command"), QStringLiteral("Error"));
        m->FetchRunProtocol(FLab->address(0), "PCR", "TEST1");
        QVERIFY(m->protocolText().empty());
        // The buffer and size of the earlier fetch are gone too.
        QVERIFY(!m->protocolBuffer());
        QCOMPARE(m->protocolSize(), 0);
        // No buffer: no RunRecord.
        m->AddSessionLog("888");
        // Without a buffer AddSessionLog writes no row.
        QCOMPARE(rows(DatabasePath, "select count(*) from log_tbl;")[0][0], QStringLiteral("0"));
    }

    // A reply without its protocol: the reader's box, and the run's record with an empty one.
    void unreadableProtocolStoresAnEmptyOne()
    {
        // The simulated GetProtocol reply lacks its Protocol element. The monitor shows the
        // reader's box but keeps a buffer, and the record stores an empty protocol.
        FLab->instrument(0).setReplyWithout("GetProtocol", "Protocol");
        auto m = monitor();
        FPrompts->answer(Ok, QStringLiteral("OK"), QStringLiteral("Error GetProtocol_Ret_Doc"));
        m->FetchRunProtocol(FLab->address(0), "PCR", "TEST1");
        QVERIFY(m->protocolBuffer());
        m->AddSessionLog("889");
        QCOMPARE(rows(DatabasePath, "select protocol from log_tbl;"), (QList<QStringList>{{QString()}}));
    }

    void missingDatabaseIsNeverMade()
    {
        // With the database file gone, neither AddSessionLog nor StoreDeviceLog creates it. The
        // box text also goes to the general log.
        QFile::remove(DatabasePath);
        auto m = monitor();
        m->FetchRunProtocol(FLab->address(0), "PCR", "TEST1");
        FPrompts->answer(Ok, QStringLiteral("Can't find the database file!"), QStringLiteral("Database Error"));
        m->AddSessionLog("900");
        QVERIFY(!QFile::exists(DatabasePath));
        m->StoreDeviceLog("900", "<log/>");
        QVERIFY(!QFile::exists(DatabasePath));
        QVERIFY(logText().contains(QStringLiteral("Can't find the database file!")));
    }

    void brokenDatabaseGetsTheInsertBox()
    {
        QFile f(DatabasePath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file holds plain text only, so any insert into it fails.
        f.write("this is no database at all, just text that fills the first page of the file........");
        f.close();
        auto m = monitor();
        m->FetchRunProtocol(FLab->address(0), "PCR", "TEST1");
        FPrompts->answer(Ok, QStringLiteral("SQLite exception: 26"), QStringLiteral("vDuvo Error"));
        m->AddSessionLog("901");
        // No scripted answer is left, so the insert failure did show its box.
        QCOMPARE(FPrompts->pending(), 0);
    }

    void sessionIdDrawnAgainWhileTaken()
    {
        auto m = monitor();
        // 100 is taken by a plot file, 101 by a record.
        QFile taken(RunPlotFilePath(DatabasePath, QStringLiteral("20261234561") + QStringLiteral("00")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        m->FetchRunProtocol(FLab->address(0), "PCR", "TEST1");
        m->AddSessionLog("2026123456101");
        // Draws that clash with a plot file or a record are drawn again, so the id ends in 102.
        QCOMPARE(m->MakeUniqueSessionId(), std::string("2026123456102"));
    }

    // ---- the request queue and its errors -----------------------------------------------

    void skipAndPauseWithoutRunPassSilently()
    {
        FakeView view;
        auto m = monitor();
        m->setView(&view);
        m->PollStatus();
        // Both requests are queued in one pass and sent after GetStatus in queue order. Without a
        // run, their errors pass without a box and polling goes on.
        m->queueNext();
        m->queuePause();
        FLab->clearRequests();
        m->PollStatus();
        QCOMPARE(commands(), (QStringList{"GetStatus", "Skip", "Pause"}));
        QVERIFY(!m->pollingEnded());
        QCOMPARE(FPrompts->asked().size(), 0);
    }

    void otherSkipErrorEndsPolling()
    {
        FakeView view;
        auto m = monitor();
        m->setView(&view);
        m->PollStatus();
        // A scripted fault makes the next Skip reply with the error "Lid open".
        duvosim::SimFault f;
        f.command = "Skip";
        f.errMessage = "Lid open";
        FLab->addFault(0, f);
        m->queueNext();
        m->queueStop();
        // The box title becomes the status message once polling has ended.
        FPrompts->answer(Ok, QStringLiteral("Lid open"), QStringLiteral("Error Skip XML parsing"));
        m->PollStatus();
        QVERIFY(m->pollingEnded());
        QCOMPARE(m->statusMessage(), QStringLiteral("Error Skip XML parsing"));
        // The run buttons went off: nothing will be sent from here.
        QCOMPARE(view.buttons.last(), RunButtons{});
        QCOMPARE(view.stops, 1);
        QCOMPARE(view.fronts, 1);
        FLab->clearRequests();
        m->PollStatus();
        QCOMPARE(commands(), QStringList{});
    }

    void getStatusFailureShowsOneBoxAndStops()
    {
        FakeView view;
        auto m = monitor();
        m->setView(&view);
        m->queueStart();
        FLab->fail(0, 2, "GetStatus");
        FPrompts->answer(Ok, QStringLiteral("Error during GetStatus net command"), QStringLiteral("Error"));
        m->PollStatus();
        // GetStatus was sent twice before the one box, and the queued start was dropped.
        QCOMPARE(commands(), (QStringList{"GetStatus", "GetStatus"}));
        QCOMPARE(FPrompts->asked().size(), 1);
        m->PollStatus();
        // After the failure, polling has stopped, so a further pass sends nothing.
        QCOMPARE(commands().size(), 2);  // no more GetStatus, the queued start not sent
    }

    void unreadableStatusKeepsPolling()
    {
        FakeView view;
        auto m = monitor();
        m->setView(&view);
        // GetStatus replies now lack their Mode element. Such a reply shows the XML error text but
        // raises no box and does not end polling.
        FLab->instrument(0).setReplyWithout("GetStatus", "Mode");
        m->PollStatus();
        QCOMPARE(view.shown.last().mode, QStringLiteral("??XML ERROR??"));
        QCOMPARE(m->statusMessage(), QStringLiteral("??XML ERROR??"));
        QVERIFY(!m->pollingEnded());
        QCOMPARE(FPrompts->asked().size(), 0);
        FLab->instrument(0).clearReplyWithout();
        m->PollStatus();
        // Once replies are whole again, the next pass shows the status normally.
        QCOMPARE(view.shown.last().mode, QStringLiteral("Stopped [Ok]"));
    }

    void badCountLoggedOncePassGoesOn()
    {
        FakeView view;
        std::string reason;
        QVERIFY(FLab->instrument(0).startRun("PCR", "TEST1", &reason));
        // Every reply now carries Steps as "12.5".
        FLab->instrument(0).setStatusOverride("Steps", "12.5");
        auto m = monitor();
        m->setView(&view);
        m->PollStatus();
        m->PollStatus();
        QCOMPARE(view.shown.size(), 2);
        QCOMPARE(view.shown.last().values.totalSteps, 0);
        // Both passes read the bad count, but it is logged once; the display shows 0 and chart
        // points are still added.
        QCOMPARE(logText().count(QStringLiteral("'12.5' is not a valid integer value")), 1);
        QCOMPARE(view.points, 2);
    }

    // A pass cut short by an exception is over all the same: the next one runs.
    void passEndsAlsoOnThrow()
    {
        FakeView view;
        view.throwOnShow = true;
        auto m = monitor();
        m->setView(&view);
        // The exception leaves PollStatus, yet the pass counts as over, so the next call runs in
        // full.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m->PollStatus());
        QVERIFY(!m->passRunning());
        view.throwOnShow = false;
        m->PollStatus();
        QCOMPARE(view.shown.size(), 1);
    }

    // ---- the end of a session -----------------------------------------------------------

    void completedStoresTheLogAndMailsOnce()
    {
        auto m = monitor();
        FakeView view;
        m->setView(&view);
        m->setPlotting(true);
        m->PollStatus();
        m->queueStart();
        m->PollStatus();
        const std::string session = m->sessionId();
        QVERIFY(!session.empty());
        DVDEVICEINFO_T *device = FWs->FDeviceList.at(0);
        // The alert is armed, not yet sent, and has an address, so ending the session mails once.
        device->alertArmed = 1;
        device->alertSent = 0;
        device->alertAddress = "ann@lab.example";
        FLab->instrument(0).setStatusOverride("Mode", "Completed");
        FLab->instrument(0).setStatusOverride("InfiniteHold", "true");
        m->PollStatus();
        // The first pass that sees Completed shows the press-Stop text.
        QCOMPARE(view.shown.last().mode, QStringLiteral("Completed [press Stop] [Ok]"));
        m->PollStatus();
        // After the next pass the session is over: ids are cleared, recording is 0, one mail has
        // gone out, and alertSent is 1.
        QVERIFY(m->sessionId().empty());
        QVERIFY(device->sessionId.empty());
        QCOMPARE(device->recording, int16_t(0));
        QCOMPARE(FMails, QStringList{"ann@lab.example|Status = Completed"});
        QCOMPARE(device->alertSent, int16_t(1));
        const auto logs = rows(DatabasePath, "select sessionid,duvolog from log2_tbl;");
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs[0][0], QString::fromStdString(session));
        // The stored device log is the reply to the GetProtocolLog exchange.
        QVERIFY(logs[0][1].contains(QStringLiteral("GetProtocolLog")));
        // Stop afterwards: no second log, no second mail.
        m->queueStop();
        m->PollStatus();
        QCOMPARE(rows(DatabasePath, "select count(*) from log2_tbl;")[0][0], QStringLiteral("1"));
        QCOMPARE(FMails.size(), 1);
    }

    void finishSessionTwiceMailsOnceOverSmtp()
    {
        SmtpTestServer server;
        // Without a local SMTP server the test is skipped rather than failed.
        if (!server.start())
            QSKIP(qPrintable(server.errorText()));
        FWs->FSmtpHost = QStringLiteral("127.0.0.1");
        FWs->FSmtpPort = QString::number(server.port());
        FWs->FSenderAddress = QStringLiteral("cycler@lab.example");
        FWs->FSenderName = QStringLiteral("Cycler");
        RunMonitorSeams s = seams();
        // The system mail seam replaces the recording one, so mail goes over SMTP to the local
        // server using the workstation settings above.
        s.sendMail = RunMonitorSeams::system(*FWs).sendMail;
        auto m = std::make_unique<RunMonitor>(*FWs, 0, FLab->address(0), "DUVO-7", "DUVO 96",
                                              RunDetails{"PCR", "TEST1", 1, 20, "", "", "", ""}, s);
        m->PollStatus();
        m->queueStart();
        m->PollStatus();
        DVDEVICEINFO_T *device = FWs->FDeviceList.at(0);
        device->alertArmed = 1;
        device->alertAddress = "ann@lab.example";
        // The instrument is stopped directly so its run log is complete before the session ends.
        FLab->instrument(0).handleRequest(Stop_doc());  // the run's log is complete
        m->FinishSession(QStringLiteral("Status = Stopped"));
        m->FinishSession(QStringLiteral("Status = Stopped"));
        QVERIFY(server.waitForMessages(1));
        // Waiting a little gives a second message time to arrive before the count is taken.
        QTest::qWait(200);
        QCOMPARE(server.messages().size(), 1);
        std::string reply;
        // The stored log equals the reply of a fresh log fetch.
        QVERIFY(m->FetchRunLog(reply));
        QCOMPARE(rows(DatabasePath, "select duvolog from log2_tbl;"),
                 (QList<QStringList>{{QString::fromStdString(reply)}}));
    }

    void emptyAddressDisarmsWithoutMail()
    {
        auto m = monitor();
        m->PollStatus();
        m->queueStart();
        m->PollStatus();
        DVDEVICEINFO_T *device = FWs->FDeviceList.at(0);
        device->alertArmed = 1;
        device->alertSent = 0;
        // With an empty address the alert is disarmed and marked sent, and no mail is made.
        device->alertAddress.clear();
        m->FinishSession(QStringLiteral("Status = Stopped"));
        QCOMPARE(device->alertArmed, int16_t(0));
        QCOMPARE(device->alertSent, int16_t(1));
        QVERIFY(FMails.isEmpty());
    }

    void failedLogExchangesAreLoggedAlertStillSent()
    {
        auto m = monitor();
        m->PollStatus();
        m->queueStart();
        m->PollStatus();
        DVDEVICEINFO_T *device = FWs->FDeviceList.at(0);
        device->alertArmed = 1;
        device->alertAddress = "ann@lab.example";
        // The GetProtocolLog exchanges are made to fail, so both tries of the log fetch fail.
        FLab->fail(0, 4, "GetProtocolLog");
        m->FinishSession(QStringLiteral("Error during Stop net command"));
        const QString log = logText();
        // Both tries are logged, the second one as "2nd try". The mail still goes out with the
        // finish message, and no log row is stored.
        QCOMPARE(log.count(QStringLiteral("Error getting Duvo log")), 2);
        QVERIFY(log.contains(QStringLiteral("Error getting Duvo log 2nd try")));
        QCOMPARE(log.count(QStringLiteral("Error during GetProtocolLog_doc net command")), 2);
        QCOMPARE(FMails, QStringList{"ann@lab.example|Error during Stop net command"});
        QCOMPARE(rows(DatabasePath, "select count(*) from log2_tbl;")[0][0], QStringLiteral("0"));
    }

    // ---- the plot file ------------------------------------------------------------------

    void fullDiskStopsPlotting()
    {
        FakeView view;
        auto m = monitor();
        m->setView(&view);
        m->setPlotting(true);
        m->PollStatus();
        m->queueStart();
        m->PollStatus();
        // Free space now reports 4.
        FFreeMB = 4;
        m->PollStatus();
        QVERIFY(RunPlotWriter::instance().waitIdle(30000));
        // The plotting flag changes once the writer has seen the low space, so the check retries
        // until then.
        QTRY_VERIFY(!m->plotting());
        QCOMPARE(view.plotLabels, QList<bool>{false});
        // Plotting is switched off: the label is cleared once and the plot file removed, while the
        // device entry keeps its recording flag.
        QVERIFY(!QFile::exists(m->plotFilePath()));
        QCOMPARE(FWs->FDeviceList.at(0)->recording, int16_t(1));  // the record keeps its flag
    }

    void unwritablePlotFolderIsLoggedEachPass()
    {
        auto m = monitor();
        m->setPlotting(true);
        m->PollStatus();
        m->queueStart();
        m->PollStatus();
        // The plot file's name taken by a folder: it cannot be opened.
        QVERIFY(QDir().mkpath(m->plotFilePath()));
        m->PollStatus();
        m->PollStatus();
        QVERIFY(RunPlotWriter::instance().waitIdle(30000));
        // Each of the two passes logs the write failure, and plotting stays on.
        QTRY_COMPARE(logText().count(QStringLiteral("Can't write to plot file")), 2);
        QVERIFY(m->plotting());
    }

    void reopenedMonitorResumesTheSession()
    {
        std::string session;
        {
            auto m = monitor();
            m->setPlotting(true);
            m->PollStatus();
            m->queueStart();
            m->PollStatus();
            m->PollStatus();
            // The id is taken before the first monitor is destroyed at the end of this block.
            session = m->sessionId();
        }
        auto again = monitor();
        // A new monitor for the same instrument picks up the session id, plotting flag and
        // protocol.
        QCOMPARE(again->sessionId(), session);
        QVERIFY(again->plotting());
        QCOMPARE(again->protocolText(), std::string(kProtocol));
        again->PollStatus();
        QVERIFY(RunPlotWriter::instance().waitIdle(30000));
        QFile plot(again->plotFilePath());
        QVERIFY(plot.open(QIODevice::ReadOnly));
        // The file holds one line from the first monitor's running pass and one from this pass. No
        // second record is written.
        QCOMPARE(plot.readAll().count('\n'), 2);
        QCOMPARE(rows(DatabasePath, "select count(*) from log_tbl;")[0][0], QStringLiteral("1"));
    }

    // ---- closing ------------------------------------------------------------------------

    void abortEndsAStalledPassQuietly()
    {
        auto m = monitor();
        // The timeout is above the 6 s delay, so only the abort can end the wait early.
        m->client().setTimeout(8000);
        duvosim::SimFault f;
        f.kind = duvosim::FaultKind::Delay;
        f.command = "GetStatus";
        f.delayMs = 6000;
        FLab->addFault(0, f);
        // The timer fires while PollStatus waits on the delayed reply, because the wait lets
        // timers run.
        QTimer::singleShot(200, [&] { m->abortExchanges(); });
        QElapsedTimer t;
        t.start();
        m->PollStatus();
        // Long before the held-back reply would have come.
        QVERIFY2(t.elapsed() < f.delayMs / 2, QByteArray::number(t.elapsed()));
        // An aborted pass ends without a box, keeps polling alive, and sent only GetStatus.
        QVERIFY(!m->passRunning());
        QCOMPARE(FPrompts->asked().size(), 0);
        QVERIFY(!m->pollingEnded());
        QCOMPARE(commands(), QStringList{"GetStatus"});
    }
};

// Runs the test class with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestRunMonitor)
#include "tst_runmonitor.moc"
