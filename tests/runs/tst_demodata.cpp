// The demo data of scripts/run: duvodemo fills an empty program folder with a main database
// whose runs the history reads with their plots, protocols and logs, and protocol files the
// load-from-disk manager reads; what is there already stays as it is. The demo runs are runs
// the workstation could have recorded on the demo lab (duvosim --demo, started here on
// 127.0.176.0/24 instead of 127.0.7.0/24), and the lab's own run logs keep their events inside
// their runs.

#include "common/GeneralLog.h"
#include "link/CommandDocs.h"
#include "link/DatabaseFiles.h"
#include "link/ModuleProtocol.h"
#include "link/NetExchange.h"
#include "link/SessionId.h"
#include "link/Workstation.h"
#include "mainwindow/DeviceLog.h"
#include "protocols/ProtocolFile.h"
#include "runs/DayNumber.h"
#include "runs/RunHistory.h"
#include "runs/RunPlotReader.h"
#include "runs/forms/TVolumeTypeForm.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

using namespace duvo;

namespace {

bool runDemo(const QString &folder)
{
    QProcess p;
    p.start(qEnvironmentVariable("DUVO_TEST_BINARY_DIR") + QStringLiteral("/tools/demodata/duvodemo"), {folder});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The demo lab as scripts/run starts it, on a /24 of this test's own; killed at the end.
struct DemoLab {
    static constexpr const char *Net = "127.0.176";
    QProcess process;

    DemoLab()
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(qEnvironmentVariable("DUVO_TEST_BINARY_DIR") + QStringLiteral("/tools/duvosim/duvosim"),
                      {QStringLiteral("--lab"), QLatin1String(Net), QStringLiteral("--demo")});
    }
    ~DemoLab()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
    // Every instrument has said where it is (the lab prints one line each once it runs).
    bool started()
    {
        QByteArray out;
        for (int i = 0; i < 300 && out.count("duvosim: ") < 7; ++i) {
            if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
                return false;
            out += process.readAllStandardOutput();
        }
        return out.count("duvosim: ") >= 7;
    }
};

// The host number of an IPv4 text ("127.0.7.14" gives 14); -1 for another text.
int hostOf(const std::string &address)
{
    uint8_t bytes[4];
    return ParseIPv4(bytes, address.c_str()) ? bytes[3] : -1;
}

// True when session is an ID MakeSessionId makes for a time at most five seconds before the
// run's recorded date (the date is kept to about 0.1 s).
bool sessionIdOfTheRun(const QString &session, double date)
{
    const QDateTime recorded = DateTimeFromDayNumber(date);
    for (int ms = -5000; ms <= 100; ++ms) {
        QString prefix = FormatSessionId(recorded.addMSecs(ms), 0);
        prefix.chop(1);  // the random number 0
        if (!session.startsWith(prefix))
            continue;
        const QString random = session.mid(prefix.size());
        bool ok = false;
        const int n = random.toInt(&ok);
        if (ok && n >= 0 && n <= 32766 && QString::number(n) == random)
            return true;
    }
    return false;
}

// The events of a GetProtocolLog reply that lie outside the run it logs ([start, start + run
// time]), as "code at time (start, run time)"; empty when all lie inside.
QStringList eventsOutsideTheRun(const std::string &reply)
{
    std::string start, runTime, path;
    bool ok = false;
    GetProtocolLog_Ret_Doc(reply, start, runTime, path, ok);
    if (!ok)
        return {QStringLiteral("no run log")};
    int count = 0;
    GetProtocolLogErrorCount_Ret_Doc(reply, count, ok);
    const qint64 from = QString::fromStdString(start).toLongLong();
    const double length = QString::fromStdString(runTime).toDouble();
    QStringList outside;
    for (int i = 0; i < count; ++i) {
        ProtocolLogEntry e;
        GetProtocolLogError_Ret_Doc(reply, i, e, ok);
        const qint64 at = QString::fromStdString(e.TimeStamp).toLongLong();
        if (!ok || at < from || double(at - from) > length)
            outside << QStringLiteral("%1 at %2 (start %3, run time %4)")
                           .arg(QString::fromStdString(e.Code), QString::fromStdString(e.TimeStamp),
                                QString::fromStdString(start), QString::fromStdString(runTime));
    }
    return outside;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

} // namespace

class TestDemoData : public QObject {
    Q_OBJECT
private slots:
    void aNewFolderGetsRunsAndProtocolFiles()
    {
        QTemporaryDir dir;
        QVERIFY(runDemo(dir.path()));
        Workstation ws;
        DatabasePath = dir.filePath(QStringLiteral("VadeZir.sqb"));
        std::vector<HistoryRow> rows;
        QVERIFY(LoadHistoryList(rows));
        QCOMPARE(rows.size(), size_t(12));
        int withLog = 0;
        for (const HistoryRow &row : rows) {
            QVERIFY(!RunDateText(row.date).isEmpty());
            QVERIFY(RunDateText(row.date) != QLatin1String("-"));
            std::vector<PlotPoint> points;
            QVERIFY(ReadRunPlotFile(RunPlotPath(row.sessionId), points));
            QVERIFY2(points.size() > 1000, qPrintable(row.sessionId));
            QVERIFY(std::is_sorted(points.begin(), points.end(),
                                   [](const PlotPoint &a, const PlotPoint &b) { return a.x < b.x; }));
            QString protocol, file, folder;
            int size = 0;
            QVERIFY(ReadRunProtocol(row.sessionId, protocol, size, file, folder));
            QCOMPARE(file, row.file);
            QVERIFY(protocol.contains(row.file));
            QString log;
            if (ReadRunLog(row.sessionId, log) && !log.isEmpty()) {
                ++withLog;
                const DeviceLogReport report = BuildDeviceLogReport(log.toStdString());
                QVERIFY2(report.result == DeviceLogReportResult::Ok, report.detail.c_str());
                QVERIFY(report.text.find("ROUTINE/" + row.file.toStdString()) != std::string::npos);
            }
        }
        QCOMPARE(withLog, 11);
        const QStringList svp = QDir(dir.path()).entryList({QStringLiteral("*.SVP")});
        QCOMPARE(svp.size(), 4);
        for (const QString &name : svp) {
            std::string stored, text, size;
            QVERIFY(ReadProtocolFile(dir.filePath(name), stored, text, size));
            QCOMPARE(QString::fromStdString(stored) + QStringLiteral(".SVP"), name);
            QCOMPARE(size, std::to_string(text.size()));
        }
        DatabasePath.clear();
    }

    // Each demo run is one the workstation could have recorded on a bench of the demo lab: it
    // names the bench as discovery finds it (address, type and ID, the ID being the MAC the
    // workstation takes for it), keeps to what the run details allow on that type, carries a
    // session ID of the program's own form made when the run started, and its run log's
    // events lie inside the run. The lab's benches keep the same rule in their own run logs.
    void demoRunsAreRunsOfTheDemoLab()
    {
        QTemporaryDir dir;
        QVERIFY(runDemo(dir.path()));
        DemoLab lab;
        QVERIFY(lab.started());
        DiscoveryEntry table[32];
        DiscoveryOptions options;
        options.target = std::string(DemoLab::Net) + ".2";
        options.bind = std::string(DemoLab::Net) + ".1";
        const int found = DiscoverModules(1000, table, 32, options);
        QCOMPARE(found, 7);
        std::map<int, const DiscoveryEntry *> benches;  // by host number
        for (int i = 0; i < found; ++i)
            benches[hostOf(table[i].ip)] = &table[i];

        Workstation ws;
        DatabasePath = dir.filePath(QStringLiteral("VadeZir.sqb"));
        std::vector<HistoryRow> rows;
        QVERIFY(LoadHistoryList(rows));
        QCOMPARE(rows.size(), size_t(12));
        QSet<int> consumables;
        for (const HistoryRow &row : rows) {
            StoredRunDetails run;
            QVERIFY(ShowRunDetails(row.sessionId, run));
            const QByteArray what = (row.sessionId + QStringLiteral(" on ") + run.originalIp).toUtf8();
            QVERIFY2(run.originalIp.startsWith(QStringLiteral("127.0.7.")), what);
            const auto bench = benches.find(hostOf(run.originalIp.toStdString()));
            QVERIFY2(bench != benches.end(), what);
            QCOMPARE(run.originalType, QString::fromLatin1(bench->second->type));
            QCOMPARE(run.originalName, QString::fromLatin1(bench->second->mac));

            // What the run details let a user choose on this type.
            RunDetails chosen;
            TVolumeTypeForm details(nullptr, run.originalType, &chosen, false);
            QVERIFY(run.volume && run.consumable);
            QVERIFY2(*run.volume >= details.edtVolume->minimum() && *run.volume <= details.edtVolume->maximum(),
                     what + " volume " + QByteArray::number(*run.volume));
            QVERIFY2(*run.consumable == 1 ? details.rbtnPlate->isEnabled() : details.rbtnTubes->isEnabled(),
                     what + " consumable " + QByteArray::number(*run.consumable));
            consumables << *run.consumable;

            QVERIFY2(sessionIdOfTheRun(row.sessionId, row.date), what);
            QString log;
            QVERIFY(ReadRunLog(row.sessionId, log));
            if (!log.isEmpty())
                QCOMPARE(eventsOutsideTheRun(log.toStdString()), QStringList());
        }
        QCOMPARE(consumables, (QSet<int>{0, 1}));  // plates and tubes, each where it is allowed
        DatabasePath.clear();

        // The benches' own run logs.
        QTemporaryDir logDir;
        GeneralLog generalLog;
        generalLog.setFileName(logDir.filePath(QStringLiteral("DuvoGeneral.txt")));
        TcpClient client;
        client.setTimeout(5000);
        int logs = 0;
        for (const auto &[host, entry] : benches) {
            std::string reply;
            if (!FetchDeviceLog(client, generalLog, entry->ip, reply) || reply.find("<ProtocolLog>") == std::string::npos)
                continue;
            ++logs;
            QStringList outside;
            // A run started a moment ago may not have reached its first event yet.
            for (int i = 0; i < 50; ++i) {
                outside = eventsOutsideTheRun(reply);
                if (outside.isEmpty())
                    break;
                QTest::qWait(100);
                QVERIFY(FetchDeviceLog(client, generalLog, entry->ip, reply));
            }
            QVERIFY2(outside.isEmpty(), qPrintable(QString::fromLatin1(entry->ip) + QStringLiteral(": ")
                                                   + outside.join(QStringLiteral("; "))));
        }
        QVERIFY(logs >= 3);  // the running, the paused and the completed run
    }

    // What is there already, the user's own database and protocol files, stays as it is, and
    // no demo plot files join it.
    void whatIsThereStaysAsItIs()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("VadeZir.sqb"));
        const QString own = dir.filePath(QStringLiteral("QPCR30.SVP"));
        QCOMPARE(CreateMainDatabase(db), 1);
        QVERIFY(WriteProtocolFile(own, "QPCR30", "<Root>mine</Root>", 17));
        const QByteArray dbBefore = digest(db);
        const QByteArray ownBefore = digest(own);
        QVERIFY(runDemo(dir.path()));
        QCOMPARE(digest(db), dbBefore);
        QCOMPARE(digest(own), ownBefore);
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.DAT")}).isEmpty());
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.SVP")}).size(), 4);

        // A second start on its own demo data changes nothing either.
        QTemporaryDir fresh;
        QVERIFY(runDemo(fresh.path()));
        const QByteArray demo = digest(fresh.filePath(QStringLiteral("VadeZir.sqb")));
        const QStringList files = QDir(fresh.path()).entryList(QDir::Files);
        QVERIFY(runDemo(fresh.path()));
        QCOMPARE(digest(fresh.filePath(QStringLiteral("VadeZir.sqb"))), demo);
        QCOMPARE(QDir(fresh.path()).entryList(QDir::Files), files);
    }
};

QTEST_MAIN(TestDemoData)
#include "tst_demodata.moc"
