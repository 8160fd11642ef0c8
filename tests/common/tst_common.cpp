/*
 * Tests for the shared pieces: the clock-change watch's expiry, the task dialog's reset after each
 * use, the general log's buffering, the exception log's active flag and the program folder.
 * ScriptedPrompts answers each prompt in the order set and records what it was asked, so a dialog
 * runs without a user. TempProgramFolder gives each test its own folder, which ProgramFolder()
 * then reports.
 */
#include "common/ClockWatch.h"
#include "common/GeneralLog.h"
#include "common/ExceptionLog.h"
#include "common/ProgramFolder.h"
#include "common/TaskDialog.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"

#include <QTest>

#include <climits>
#include <limits>

using namespace duvo;
using namespace duvo::test;

class TestCommon : public QObject {
    Q_OBJECT
private slots:
    // The clock-change watch arms its absolute timer after the clock reading, also past 2038
    // (a reading beyond INT_MAX seconds) and up to the kernel's limit, so it never wakes in a
    // loop; the live watch is armed about a century ahead.
    void clockWatchExpiryIsAlwaysAhead_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::newRow("today") << qint64(1796947200);           // 2026-12-11
        QTest::newRow("just past 2038") << qint64(INT_MAX) + 1;
        QTest::newRow("2100") << qint64(4102444800);
        QTest::newRow("2200") << qint64(7258118400);
        QTest::newRow("near the kernel limit") << qint64(9223372000);
        QTest::newRow("far beyond") << std::numeric_limits<qint64>::max() - 10;
    }
    void clockWatchExpiryIsAlwaysAhead()
    {
        QFETCH(qint64, now);
        const int64_t expiry = ClockWatch::ExpirySeconds(now);
        QVERIFY2(expiry > now, QByteArray::number(qint64(expiry)));
        // Near and past the kernel's limit the expiry can only be a little ahead, so the margin of
        // 50 years (1,576,800,000 s) is checked only for readings below the last data row.
        if (now < qint64(7258118400))
            QVERIFY(expiry - now > int64_t(50) * 365 * 24 * 3600);
    }
    void clockWatchIsArmedFarAhead()
    {
        ClockWatch watch;
        // A watch built with no arguments is already armed; no start call is needed.
        QVERIFY(watch.isWatching());
        QVERIFY2(watch.secondsToExpiry() > int64_t(50) * 365 * 24 * 3600, QByteArray::number(qint64(watch.secondsToExpiry())));
    }

    void taskDialogEmptiesExpandedTextsAfterUse()
    {
        ScriptedPrompts prompts;
        prompts.answer(Yes, QStringLiteral("Select No"), QStringLiteral("Exit"));
        // The answers are used in turn: the first Execute gets Yes, the second Ok.
        prompts.answer(Ok);
        TaskDialog d;
        d.Title = QStringLiteral("Exit");
        d.Instruction = QStringLiteral("Exit Duvo Studio?");
        d.Content = QStringLiteral("Select No to continue. Yes to exit.");
        const QString note = QStringLiteral("Duvo Studio e-mail alerts and session IDs will be cleared on exit!");
        d.ExpandedText = note;
        d.ExpandControlText = QStringLiteral("Click to hide");
        d.CollapsControlText = QStringLiteral("Click to see more");
        d.Expanded = true;
        d.Icon = PromptIcon::Question;
        d.CommonButtons = Yes | No;
        d.DefaultButton = No;
        QCOMPARE(d.Execute(), int(Yes));
        QCOMPARE(prompts.asked().at(0).expandedText, note);
        QVERIFY(prompts.asked().at(0).expanded);
        QCOMPARE(prompts.asked().at(0).defaultButton, int(No));
        // The prompt saw the note, its toggle captions and the default button, but Execute cleared
        // them on the dialog afterwards.
        QVERIFY(d.ExpandedText.isEmpty());
        QVERIFY(d.ExpandControlText.isEmpty());
        QVERIFY(d.CollapsControlText.isEmpty());
        QCOMPARE(d.DefaultButton, int(NoButton));
        // The next use carries no note from the first.
        d.Title = QStringLiteral("Network");
        d.CommonButtons = Ok;
        QCOMPARE(d.Execute(), int(Ok));
        QVERIFY(prompts.asked().at(1).expandedText.isEmpty());
        QVERIFY(!prompts.asked().at(1).expanded);
    }

    void generalLogAppendsOnlyWhenDumped()
    {
        TempProgramFolder folder;
        const QString path = folder.file(QStringLiteral("DuvoGeneral.txt"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier\n");
        }
        GeneralLog log;
        log.setFileName(path);
        log.WriteLine(QStringLiteral("A System Time change occurred"));
        // WriteLine only buffers: before Dump the file still holds just its earlier content.
        QCOMPARE(folder.readFile(QStringLiteral("DuvoGeneral.txt")), QStringLiteral("earlier\n"));
        // Dump appends after what the file already held; it does not overwrite it.
        QVERIFY(log.Dump());
        log.setEnabled(false);
        log.WriteLine(QStringLiteral("dropped"));
        // A disabled log drops its lines, so this Dump adds nothing and still reports success.
        QVERIFY(log.Dump());
        QCOMPARE(folder.readFile(QStringLiteral("DuvoGeneral.txt")),
                 QStringLiteral("earlier\nA System Time change occurred\n"));
    }

    void exceptionLogWritesOnlyWhileActive()
    {
        TempProgramFolder folder;
        ExceptionLog log;
        log.setFileName(folder.file(QStringLiteral("DuvoException.txt")));
        log.LogException(QStringLiteral("here"), QStringLiteral("boom"));
        log.setActive(false);
        log.LogException(QStringLiteral("here"), QStringLiteral("quiet"));
        // No dump step is called: LogException writes the entry at once, as "place: message".
        const QString text = folder.readFile(QStringLiteral("DuvoException.txt"));
        QVERIFY(text.contains(QStringLiteral("here: boom")));
        QVERIFY(!text.contains(QStringLiteral("quiet")));
    }

    void programFolderHasTrailingSeparator()
    {
        TempProgramFolder folder;
        // Callers join file names straight onto the folder, so it must end with '/'.
        QVERIFY(ProgramFolder().endsWith(QLatin1Char('/')));
        QCOMPARE(ProgramFolder(), folder.path());
    }
};

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
