// The run records' number formats: the local day number in both directions (also across the
// summer-time changes), the plot file's lines in a German locale, the free-space rule, the
// plot writer thread and the ticks of the time axes.

#include "common/TimeTicks.h"
#include "runs/DayNumber.h"
#include "runs/RunPlotFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace duvo;

// Each slot runs with TZ set to Europe/Berlin by initTestCase, which the summer-time cases depend
// on. The two plot-writer cases share the process-wide RunPlotWriter instance, so each removes its
// own listener before it returns.
class TestRunCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A zone with summer time, whatever the machine's.
        qputenv("TZ", "Europe/Berlin");
        // The C library reads TZ again only on tzset, so without this call its local-time
        // conversions could keep the zone it found at start.
        tzset();
    }

    void dayNumberFromFields_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<double>("number");
        // Day 0 is midnight of 1899-12-30 and the fraction is the time of day: 12:00 gives .5 and
        // 06:00 gives .25.
        QTest::newRow("epoch") << QDate(1899, 12, 30) << QTime(0, 0) << 0.0;
        QTest::newRow("noon of 40512") << QDate(2010, 11, 30) << QTime(12, 0) << 40512.5;
        // 1900-01-01 is two days after day 0, and 06:00 adds a quarter: 2 + 0.25 = 2.25.
        QTest::newRow("quarter past six") << QDate(1900, 1, 1) << QTime(6, 0) << 2.25;
        // The day before day 0 at 06:00 gives -1.25, not -0.75: the whole part is the day and the
        // fraction is added away from zero, so the time of day has the same magnitude on both
        // sides of day 0.
        QTest::newRow("before the epoch") << QDate(1899, 12, 29) << QTime(6, 0) << -1.25;
        // 86399999 of the 86400000 ms in a day; the way back must keep the last millisecond and
        // must not round it into the next day.
        QTest::newRow("last ms of a day") << QDate(2026, 12, 11) << QTime(23, 59, 59, 999)
                                         << 46367.0 + 86399999.0 / 86400000.0;
    }
    void dayNumberFromFields()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(double, number);
        QCOMPARE(DayNumberFromFields(date, time), number);
        // And back to the same fields.
        QDate d;
        QTime t;
        // The fields must come back equal to the millisecond, so the reverse conversion has to
        // round to whole ms, not truncate.
        QVERIFY(FieldsFromDayNumber(number, d, t));
        QCOMPARE(d, date);
        QCOMPARE(t, time);
    }

    void fieldsRejectNonsense_data()
    {
        // The row names give the years the two large numbers fall in. Those numbers, NaN, infinity
        // and 1e300 must all give an invalid QDateTime, which is how a refusal shows.
        QTest::addColumn<double>("number");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("year 10000") << 2958466.0;
        QTest::newRow("year 99") << -657435.0;
        QTest::newRow("huge") << 1e300;
    }
    void fieldsRejectNonsense()
    {
        QFETCH(double, number);
        QVERIFY(!DateTimeFromDayNumber(number).isValid());
    }

    void roundingIntoTheNextDay()
    {
        QDate d;
        QTime t;
        // The missing 1e-10 of a day is 1e-10 × 86400000 = 0.00864 ms, under half a millisecond.
        // It rounds to 24:00, which must carry over to 2010-12-01 at 00:00 and not give an invalid
        // time.
        QVERIFY(FieldsFromDayNumber(40512.9999999999, d, t));
        QCOMPARE(d, QDate(2010, 12, 1));
        QCOMPARE(t, QTime(0, 0));
    }

    // The clocks go back at 03:00 summer time on 25 October 2026: 02:30 happens twice, and
    // both moments carry the number of the wall-clock time they show.
    void dayNumberWhenTheClocksGoBack()
    {
        // 00:30 UTC is 02:30 under UTC+2 summer time, and 01:30 UTC is 02:30 under UTC+1 winter
        // time.
        const QDateTime first = QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);   // 02:30 CEST
        const QDateTime second = QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC);  // 02:30 CET
        QCOMPARE(first.toLocalTime().time(), QTime(2, 30));
        QCOMPARE(second.toLocalTime().time(), QTime(2, 30));
        // Built from wall-clock fields alone, the number holds no UTC offset, so both moments must
        // map to it.
        const double expected = DayNumberFromFields(QDate(2026, 10, 25), QTime(2, 30));
        QCOMPARE(DayNumberFromDateTime(first), expected);
        QCOMPARE(DayNumberFromDateTime(second), expected);
        // Noon after the change comes back as noon, an hour further from UTC than before.
        const QDateTime noon = DateTimeFromDayNumber(DayNumberFromFields(QDate(2026, 10, 25), QTime(12, 0)));
        QCOMPARE(noon.time(), QTime(12, 0));
        // Winter time is UTC+1 after the change, so local noon is 11:00 UTC; under summer time it
        // would have been 10:00.
        QCOMPARE(noon.toUTC().time(), QTime(11, 0));
        // 02:30 itself comes back as one of its two moments, showing 02:30.
        const QDateTime twice = DateTimeFromDayNumber(expected);
        QCOMPARE(twice.time(), QTime(2, 30));
        // Either of the two moments is accepted here; the debug line shows which one the
        // conversion chose.
        QVERIFY(twice.toUTC() == first || twice.toUTC() == second);
        qDebug() << "02:30 on the day the clocks go back reads as" << twice.toUTC();
    }

    // The clocks go forward at 02:00 on 29 March 2026: the wall clock jumps to 03:00.
    void dayNumberWhenTheClocksGoForward()
    {
        // 00:59 UTC is 01:59 under UTC+1, and 01:00 UTC is 03:00 under UTC+2.
        const QDateTime before = QDateTime(QDate(2026, 3, 29), QTime(0, 59), Qt::UTC);  // 01:59 CET
        const QDateTime after = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC);    // 03:00 CEST
        const double b = DayNumberFromDateTime(before);
        const double a = DayNumberFromDateTime(after);
        QCOMPARE(b, DayNumberFromFields(QDate(2026, 3, 29), QTime(1, 59)));
        QCOMPARE(a, DayNumberFromFields(QDate(2026, 3, 29), QTime(3, 0)));
        // One real minute apart, an hour and a minute apart on the wall clock.
        QVERIFY(qAbs((a - b) * 1440.0 - 61.0) < 1e-6);
        // Back: the numbers give the same moments again.
        QCOMPARE(DateTimeFromDayNumber(b).toUTC(), before);
        QCOMPARE(DateTimeFromDayNumber(a).toUTC(), after);
        // Read back, the numbers must again be 60000 ms apart, so the way back has to apply the
        // offset that holds on each side of the jump.
        QCOMPARE(DateTimeFromDayNumber(a).toUTC().toMSecsSinceEpoch()
                     - DateTimeFromDayNumber(b).toUTC().toMSecsSinceEpoch(),
                 qint64(60000));
        // A wall-clock time the change skipped still gives a valid moment after the gap.
        const QDateTime skipped = DateTimeFromDayNumber(DayNumberFromFields(QDate(2026, 3, 29), QTime(2, 30)));
        QVERIFY(skipped.isValid());
        QCOMPARE(skipped.time(), QTime(3, 30));
        QCOMPARE(skipped.toUTC(), after.addSecs(30 * 60));
    }

    void nowIsTheLocalWallClock()
    {
        // The two current times bracket the call, so a number from UTC or from any other zone
        // would fall outside the two bounds.
        const QDateTime before = QDateTime::currentDateTime();
        const double now = DayNumberNow();
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(now >= DayNumberFromDateTime(before));
        QVERIFY(now <= DayNumberFromDateTime(after));
    }

    void plotLine_data()
    {
        QTest::addColumn<double>("day");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<QByteArray>("line");
        // Six decimals for the day, one for the temperature, and a CR LF ending.
        QTest::newRow("noon of 40512") << 40512.5 << 95.0 << QByteArray("40512.500000 95.0\r\n");
        // 46367.123456789 rounds at the sixth decimal to .123457.
        QTest::newRow("95.04 rounds down") << 46367.123456789 << 95.04 << QByteArray("46367.123457 95.0\r\n");
        QTest::newRow("95.06 rounds up") << 46367.0 << 95.06 << QByteArray("46367.000000 95.1\r\n");
        // -4.25 is exact in binary, so it is a true tie; -4.2 is what printf's "%.1f" gives for
        // it, as the second check below confirms.
        QTest::newRow("below zero") << 46367.25 << -4.25 << QByteArray("46367.250000 -4.2\r\n");
        QTest::newRow("before the epoch") << -1.25 << 0.0 << QByteArray("-1.250000 0.0\r\n");
        // "%f" never switches to exponent form, so 1e20 is written out in full.
        QTest::newRow("huge") << 1e20 << 1e20
                              << QByteArray("100000000000000000000.000000 100000000000000000000.0\r\n");
    }
    void plotLine()
    {
        QFETCH(double, day);
        QFETCH(double, temperature);
        QFETCH(QByteArray, line);
        QCOMPARE(QByteArray::fromStdString(RunPlotLine(day, temperature)), line);
        // The same as the C library's "%f %.1f" in the C locale.
        char c[128];
        // 128 bytes holds the longest row, the huge one at about 55 characters.
        std::snprintf(c, sizeof c, "%f %.1f\r\n", day, temperature);
        QCOMPARE(QByteArray::fromStdString(RunPlotLine(day, temperature)), QByteArray(c));
    }

    void plotLineUnderGermanLocale()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // localedef compiles a de_DE locale into the temporary folder. Exit status 1 is let
        // through as well as 0, so a build that only warned still goes on; setlocale below decides
        // whether the locale can be used.
        const int rc = QProcess::execute(QStringLiteral("localedef"),
                                         {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                          QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (rc != 0 && rc != 1)
            QSKIP("localedef cannot build a German locale here");
        // With LOCPATH set, the C library looks for locales in the temporary folder first.
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        // The name is copied at once, because the string setlocale returns may be overwritten by
        // the next setlocale call.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            // QSKIP returns from the slot, so LOCPATH is cleared first to keep later tests
            // unaffected.
            qunsetenv("LOCPATH");
            QSKIP("German locale not available");
        }
        char c[64];
        // Under the German locale printf writes a decimal comma; this proves that the locale is
        // really in force while RunPlotLine runs.
        std::snprintf(c, sizeof c, "%.1f", 95.04);
        const std::string line = RunPlotLine(40512.5, 95.04);
        // The locale is restored before any QCOMPARE, since a failing compare returns early and
        // would leave the German locale in force for later slots.
        std::setlocale(LC_ALL, previous.c_str());
        qunsetenv("LOCPATH");
        QCOMPARE(QByteArray(c), QByteArray("95,0"));  // the locale is really in force
        QCOMPARE(QByteArray::fromStdString(line), QByteArray("40512.500000 95.0\r\n"));
    }

    void plotFilePath()
    {
        // The id takes the place of the database file's name while its folder is kept; with no
        // folder the result is the bare name.
        QCOMPARE(RunPlotFilePath(QStringLiteral("/data/duvo/VadeZir.sqb"), QStringLiteral("20261211102030123")),
                 QStringLiteral("/data/duvo/20261211102030123.DAT"));
        QCOMPARE(RunPlotFilePath(QStringLiteral("VadeZir.sqb"), QStringLiteral("1")), QStringLiteral("1.DAT"));
    }

    void freeSpace_data()
    {
        QTest::addColumn<int>("freeMB");
        QTest::addColumn<bool>("written");
        // 4 is refused and 5 accepted, so at least 5 MB is needed. 0 is refused, while -1 (free
        // space unknown) still lets the line be written.
        QTest::newRow("4 MB") << 4 << false;
        QTest::newRow("5 MB") << 5 << true;
        QTest::newRow("0 MB") << 0 << false;
        QTest::newRow("unknown (-1)") << -1 << true;
    }
    void freeSpace()
    {
        QFETCH(int, freeMB);
        QFETCH(bool, written);
        QCOMPARE(PlotSpaceSuffices(freeMB), written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1.DAT"));
        // The free-space function is given by the request, so freeMB decides the outcome and no
        // real disk is asked.
        const PlotWriteResult r = WritePlotLine({path, "1.000000 2.0\r\n", [freeMB](const QString &) { return freeMB; }});
        QCOMPARE(r, written ? PlotWriteResult::Written : PlotWriteResult::DiskFull);
        // On DiskFull no file appears, so the space check comes before the file is opened.
        QCOMPARE(QFile::exists(path), written);
    }

    // The writer keeps the order of the lines, reports each result on this thread, and a
    // folder that cannot be written is reported without stopping the lines after it.
    void writerKeepsOrderAndReports()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("7.DAT"));
        QList<PlotWriteResult> results;
        RunPlotWriter &writer = RunPlotWriter::instance();
        // The listener asserts that it runs on the application's thread, so results arrive through
        // the event loop; QTRY_COMPARE below spins that loop.
        const int me = writer.addListener([&](PlotWriteResult r) {
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            results << r;
        });
        std::string expected;
        for (int i = 0; i < 200; ++i) {
            // i / 86400.0 is i seconds as a fraction of a day; the temperature climbs by 0.1 each
            // line.
            const std::string line = RunPlotLine(46000.0 + i / 86400.0, 20.0 + i * 0.1);
            expected += line;
            // With an empty free-space function all 200 lines still end as Written.
            writer.append(me, {path, line, {}});
        }
        // A folder that does not exist gives OpenFailed, and the next request is still handled.
        writer.append(me, {dir.filePath(QStringLiteral("no/such/folder/8.DAT")), "x\r\n", {}});
        // 4 MB gives DiskFull even for an empty line, so the space check does not depend on the
        // line's content.
        writer.append(me, {path, "", [](const QString &) { return 4; }});
        // waitIdle covers only the writing; results can still be queued for this thread, hence the
        // wait on the count that follows.
        QVERIFY(writer.waitIdle(30000));
        // 202 is the 200 lines plus the open failure and the disk-full result.
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 202, 30000);
        // The listener captures results by reference, so it is removed before results goes out of
        // scope.
        writer.removeListener(me);
        QCOMPARE(results.count(PlotWriteResult::Written), 200);
        QCOMPARE(results.at(200), PlotWriteResult::OpenFailed);
        QCOMPARE(results.at(201), PlotWriteResult::DiskFull);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file equals the lines joined in the order they were appended, which proves the
        // writer kept their order.
        QCOMPARE(f.readAll(), QByteArray::fromStdString(expected));
    }

    // A stuck disk does not hold up the caller, and a receiver that went away gets nothing.
    void slowDiskDoesNotBlockAndGoneListenerGetsNothing()
    {
        QTemporaryDir dir;
        RunPlotWriter &writer = RunPlotWriter::instance();
        int calls = 0;
        const int me = writer.addListener([&](PlotWriteResult) { ++calls; });
        // A disk that answers only when the test lets it; bounded, so that a caller held up by
        // it shows as an answer given before the test let it, not as a hang.
        std::atomic<bool> release{false};
        std::atomic<int> answered{0};
        // The lambda polls every 2 ms for up to 20 s and then returns -1, which means unknown
        // space, so the lines are still written.
        const auto stuck = [&](const QString &) {
            const QDeadlineTimer bound(20000);
            while (!release && !bound.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++answered;
            return -1;
        };
        // If append asked for free space on this thread, the first call would block until the 20 s
        // bound ran out, and answered would no longer be 0.
        for (int i = 0; i < 3; ++i)
            writer.append(me, {dir.filePath(QStringLiteral("9.DAT")), "1.000000 1.0\r\n", stuck});
        // The three lines were handed over while the disk had not answered once.
        QCOMPARE(answered.load(), 0);
        // The listener is removed before the disk is released, so all three results come due after
        // the listener is gone.
        writer.removeListener(me);
        release = true;
        QVERIFY(writer.waitIdle(30000));
        // The 50 ms wait lets any queued result deliveries run; calls staying 0 shows that they
        // were dropped.
        QTest::qWait(50);
        QCOMPARE(calls, 0);
        QFile f(dir.filePath(QStringLiteral("9.DAT")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // All three lines reach the file, because -1 lets the writing go on.
        QCOMPARE(f.readAll().count('\n'), 3);
    }

    // ---- the time axis ticks

    // Around: the live chart's axis widens to a tick at each end.
    void timeTicksAround_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<QStringList>("labels");
        const auto t = [](int h, int m, int s, int ms = 0) { return QTime(h, m, s, ms); };
        // A zero-length range still widens to two whole seconds around the point.
        QTest::newRow("one point") << t(14, 1, 43, 400) << t(14, 1, 43, 400) << 6
                                   << QStringList{"14:01:43", "14:01:44"};
        QTest::newRow("under a second") << t(14, 1, 43, 200) << t(14, 1, 43, 900) << 6
                                        << QStringList{"14:01:43", "14:01:44"};
        QTest::newRow("three seconds") << t(14, 1, 43, 200) << t(14, 1, 45, 900) << 6
                                       << QStringList{"14:01:43", "14:01:44", "14:01:45", "14:01:46"};
        // An 8 s span with at most 6 ticks takes a 2 s step, widened out to 14:01:42 and 14:01:52:
        // six ticks.
        QTest::newRow("eight seconds") << t(14, 1, 43) << t(14, 1, 51) << 6
                                       << QStringList{"14:01:42", "14:01:44", "14:01:46", "14:01:48", "14:01:50",
                                                      "14:01:52"};
        // A 29 s span takes a 10 s step, from the 10 s mark at or before the start to the one at
        // or after the end.
        QTest::newRow("live chart, 30 points") << t(14, 1, 43, 500) << t(14, 2, 12, 500) << 6
                                               << QStringList{"14:01:40", "14:01:50", "14:02:00", "14:02:10",
                                                              "14:02:20"};
        // A span of 4 min 59 s takes a 1 min step: 12:00 to 12:05 is six ticks, the most allowed.
        QTest::newRow("a page of 300 points") << t(12, 0, 0) << t(12, 4, 59) << 6
                                              << QStringList{"12:00:00", "12:01:00", "12:02:00", "12:03:00",
                                                             "12:04:00", "12:05:00"};
        QTest::newRow("whole run") << t(9, 12, 5) << t(11, 47, 30) << 6
                                   << QStringList{"09:00:00", "10:00:00", "11:00:00", "12:00:00"};
        // The last tick is 24:00; the % 86400000 in the check shows it as 00:00:00.
        QTest::newRow("across midnight") << t(23, 59, 58) << t(23, 59, 59, 999) << 6
                                         << QStringList{"23:59:58", "23:59:59", "00:00:00"};
    }
    void timeTicksAround()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(int, maxTicks);
        QFETCH(QStringList, labels);
        const TimeTicks ticks = TimeTicksAround(from.msecsSinceStartOfDay(), to.msecsSinceStartOfDay(), maxTicks);
        QStringList shown;
        for (int i = 0; i < ticks.count; ++i)
            shown << QTime::fromMSecsSinceStartOfDay(int((ticks.first + i * ticks.step) % 86400000)).toString(u"hh:mm:ss");
        QCOMPARE(shown, labels);
        // Around must cover both ends of the range.
        QVERIFY(ticks.first <= from.msecsSinceStartOfDay() && ticks.last() >= to.msecsSinceStartOfDay());
    }

    // Within: the plot viewer's axis keeps its ends, the ticks fall inside.
    void timeTicksWithin_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<QStringList>("labels");
        const auto t = [](int h, int m, int s, int ms = 0) { return QTime(h, m, s, ms); };
        // Between 14:01:43.400 and 14:01:44.400 only 14:01:44 is a whole second.
        QTest::newRow("a second from a point") << t(14, 1, 43, 400) << t(14, 1, 44, 400) << QStringList{"14:01:44"};
        QTest::newRow("whole ends") << t(14, 1, 43) << t(14, 1, 45) << QStringList{"14:01:43", "14:01:44", "14:01:45"};
        // Within may return no ticks at all when no whole second falls inside the range.
        QTest::newRow("no whole second") << t(14, 1, 43, 100) << t(14, 1, 43, 900) << QStringList{};
        // A 10 s step gives five ticks from 12:00:00 to 12:00:40; a 5 s step would give ten, more
        // than six.
        QTest::newRow("49 seconds") << t(12, 0, 0) << t(12, 0, 49)
                                    << QStringList{"12:00:00", "12:00:10", "12:00:20", "12:00:30", "12:00:40"};
        // The half-second offsets put 12:00:00 and 12:05:00 outside the range, leaving only the
        // four minutes inside.
        QTest::newRow("a page of 300 points") << t(12, 0, 0, 500) << t(12, 4, 59, 500)
                                              << QStringList{"12:01:00", "12:02:00", "12:03:00", "12:04:00"};
        // A 30 min step gives five ticks, the first at 09:30:00, the first half hour after
        // 09:12:05.
        QTest::newRow("whole run") << t(9, 12, 5) << t(11, 47, 30) << QStringList{"09:30:00", "10:00:00", "10:30:00",
                                                                                  "11:00:00", "11:30:00"};
    }
    void timeTicksWithin()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(QStringList, labels);
        const TimeTicks ticks = TimeTicksWithin(from.msecsSinceStartOfDay(), to.msecsSinceStartOfDay(), 6);
        QStringList shown;
        for (int i = 0; i < ticks.count; ++i)
            shown << QTime::fromMSecsSinceStartOfDay(int(ticks.at(i) % 86400000)).toString(u"hh:mm:ss");
        QCOMPARE(shown, labels);
    }

    // However short or long the range, the labels differ and there are no more than allowed.
    void timeTickLabelsDiffer()
    {
        // The start is 14:01:43.250, so no range in the loop begins on a whole second.
        const qint64 start = 14 * 3600000LL + 1 * 60000 + 43 * 1000 + 250;
        for (qint64 span : {0LL, 1LL, 999LL, 1000LL, 1001LL, 4999LL, 29000LL, 61000LL, 3599000LL, 7 * 3600000LL}) {
            for (int maxTicks : {2, 3, 6, 8}) {
                for (bool widen : {false, true}) {
                    const TimeTicks ticks = widen ? TimeTicksAround(start, start + span, maxTicks)
                                                  : TimeTicksWithin(start, start + span, maxTicks);
                    const QString row = QStringLiteral("span %1 max %2 %3").arg(span).arg(maxTicks).arg(widen);
                    // Neither mode may exceed maxTicks, and Around must always give at least two
                    // ticks.
                    QVERIFY2(ticks.count <= maxTicks && (!widen || ticks.count >= 2), qPrintable(row));
                    QStringList shown;
                    for (int i = 0; i < ticks.count; ++i)
                        shown << QTime::fromMSecsSinceStartOfDay(int(ticks.at(i) % 86400000)).toString(u"hh:mm:ss");
                    // Ticks that format to the same second collapse here, so the size check
                    // catches two ticks within one second.
                    shown.removeDuplicates();
                    QVERIFY2(shown.size() == ticks.count, qPrintable(row));
                    // Within must show two ticks once the range spans 2 s and at least three ticks
                    // are allowed.
                    if (!widen && span >= 2000 && maxTicks >= 3)
                        QVERIFY2(ticks.count >= 2, qPrintable(row));  // a range of two seconds shows two
                }
            }
        }
    }
};

// A QCoreApplication with no GUI gives the application thread and event loop that the writer's
// listener checks and results rely on.
QTEST_GUILESS_MAIN(TestRunCore)
#include "tst_runcore.moc"
