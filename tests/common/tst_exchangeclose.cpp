// Closing a window while its exchange waits: the exchange is stopped first, the handler that
// waited unwinds, and only then does exec() return so the caller can free the window. A window
// with a run of its own stays open until the run has unwound and then closes itself; its
// declared rule says whether a close during the run is first a cancel request or is refused.

#include "common/forms/ExchangeClose.h"

#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace duvo;

namespace {

// A window that answers its close box and Escape through its ExchangeClose, as every window
// with instrument clients does.
class ClosingWindow : public QDialog {
protected:
    explicit ClosingWindow(ExchangeClose close) : FClose(std::move(close)) {}

    void closeEvent(QCloseEvent *event) override
    {
        if (FClose.request())
            QDialog::closeEvent(event);
        else
            event->ignore();
    }
    void reject() override
    {
        if (FClose.request())
            QDialog::reject();
    }

    ExchangeClose FClose;
};

// A window whose handler waits in a nested loop, as an instrument exchange does, until it is
// aborted (or 3 s have passed: the test then fails on the order).
class WaitingWindow : public ClosingWindow {
public:
    WaitingWindow(bool hasRun, QStringList &events)
        : ClosingWindow(ExchangeClose(
              [this] {
                  if (!FAborted)
                      FEvents << QStringLiteral("abort");
                  FAborted = true;
              },
              [this] { return FRunning; })),
          FHasRun(hasRun), FEvents(events)
    {
    }

    void exchange()
    {
        FRunning = FHasRun;
        FEvents << QStringLiteral("wait");
        QElapsedTimer clock;
        clock.start();
        while (!FAborted && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        FEvents << (FAborted ? QStringLiteral("unwound aborted") : QStringLiteral("unwound timed out"));
        FEvents << (isVisible() ? QStringLiteral("open") : QStringLiteral("hidden"));
        FRunning = false;
        if (FClose.closeAsked())
            QDialog::reject();
    }

private:
    bool FHasRun;
    QStringList &FEvents;
    bool FRunning = false;
    bool FAborted = false;
};

// A window with a run of steps: each step waits for its reply (300 ms) unless the exchange is
// aborted, and the run looks at its cancel flag between steps. The script starts runs and sends
// close requests at fixed times after exec() began.
class RunWindow : public ClosingWindow {
public:
    RunWindow(CloseDuringRun policy, QStringList &events)
        : ClosingWindow(ExchangeClose({
                               .stop =
                                   [this] {
                                       FEvents << QStringLiteral("abort");
                                       FAborted = true;
                                   },
                               .running = [this] { return FRunning; },
                               .duringRun = policy,
                               .cancel =
                                   [this] {
                                       FEvents << QStringLiteral("cancel");
                                       FCancelled = true;
                                   },
                               .close = [this] { QDialog::reject(); },
                               .stopWhenIdle = false,
                           })),
          FEvents(events)
    {
    }

    void run()
    {
        FRunning = true;
        FCancelled = false;
        FClose.runStarted();
        FEvents << QStringLiteral("wait");
        QString end = QStringLiteral("finished");
        for (int step = 0; step < 10; ++step) {
            QElapsedTimer clock;
            clock.start();
            while (!FAborted && clock.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (FAborted) {
                end = QStringLiteral("unwound aborted");
                break;
            }
            if (FCancelled) {
                end = QStringLiteral("unwound cancelled");
                break;
            }
        }
        FRunning = false;
        FClose.runEnded();
        FEvents << end << (isVisible() ? QStringLiteral("open") : QStringLiteral("hidden"));
        FClose.closeIfAsked();
    }

    // A command outside the run (a pane's command): one exchange that waits for its reply
    // (300 ms) unless it is aborted; its end carries out a close asked meanwhile.
    void command()
    {
        const ExchangeClose::Command busy(FClose);
        FEvents << QStringLiteral("wait");
        QElapsedTimer clock;
        clock.start();
        while (!FAborted && clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        FEvents << (FAborted ? QStringLiteral("unwound aborted") : QStringLiteral("finished"))
                << (isVisible() ? QStringLiteral("open") : QStringLiteral("hidden"));
    }

    void letGo() { FClose.letGo(); }

private:
    QStringList &FEvents;
    bool FRunning = false;
    bool FAborted = false;
    bool FCancelled = false;
};

} // namespace

class TestExchangeClose : public QObject {
    Q_OBJECT
private slots:
    void abortsThenUnwindsThenFrees_data()
    {
        QTest::addColumn<bool>("hasRun");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QStringList>("expected");
        const QStringList goes{"wait", "abort", "unwound aborted", "hidden", "exec returned"};
        const QStringList stays{"wait", "abort", "unwound aborted", "open", "exec returned"};
        QTest::newRow("no run, close box") << false << false << goes;
        QTest::newRow("no run, Escape") << false << true << goes;
        QTest::newRow("run, close box") << true << false << stays;
        QTest::newRow("run, Escape") << true << true << stays;
    }

    void abortsThenUnwindsThenFrees()
    {
        QFETCH(bool, hasRun);
        QFETCH(bool, escape);
        QFETCH(QStringList, expected);
        QStringList events;
        QPointer<WaitingWindow> window = new WaitingWindow(hasRun, events);
        QTimer::singleShot(1, window, [&] { window->exchange(); });
        // The close comes while the exchange waits.
        QTimer::singleShot(100, window, [&] {
            if (escape)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                window->close();
        });
        window->exec();
        events << QStringLiteral("exec returned");
        QVERIFY(window);
        delete window;
        QCOMPARE(events, expected);
    }

    // The script: "run@<ms>" starts a run, "command@<ms>" a command, "letgo@<ms>" ends the
    // window's work, "close@<ms>" / "escape@<ms>" asks to close.
    void closeDuringRun_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        const int cancelFirst = int(CloseDuringRun::CancelFirst);
        const int refused = int(CloseDuringRun::Refused);
        // A first close is the run's cancel request: the run stops at its next check, the
        // window stays; a close after the run lets it go without stopping anything.
        QTest::newRow("cancel first: one close cancels")
            << cancelFirst << QStringList{"run@1", "close@100", "close@1200"}
            << QStringList{"wait", "cancel", "unwound cancelled", "open", "exec returned"};
        // A second close while the run goes on ends the exchange in flight, and the window
        // closes once the run has unwound.
        QTest::newRow("cancel first: a second close aborts")
            << cancelFirst << QStringList{"run@1", "close@100", "escape@150"}
            << QStringList{"wait", "cancel", "abort", "unwound aborted", "open", "exec returned"};
        // Each run's first close is again a cancel request.
        QTest::newRow("cancel first: each run cancels first")
            << cancelFirst << QStringList{"run@1", "escape@100", "run@800", "close@900", "close@1800"}
            << QStringList{"wait", "cancel", "unwound cancelled", "open", "wait", "cancel", "unwound cancelled", "open",
                           "exec returned"};
        // A refused close cancels the run and stops nothing; the run closes the window at its end.
        QTest::newRow("refused: a close cancels, the run closes")
            << refused << QStringList{"run@1", "close@100", "escape@150"}
            << QStringList{"wait", "cancel", "cancel", "unwound cancelled", "open", "exec returned"};
        // A close during a command ends its exchange; the window closes when the command ends.
        QTest::newRow("command: a close aborts, the command closes")
            << refused << QStringList{"command@1", "close@100"}
            << QStringList{"wait", "abort", "unwound aborted", "open", "exec returned"};
        // Once the work is over, a close lets the window go at once and stops nothing.
        QTest::newRow("let go: a close during the run lets go")
            << int(CloseDuringRun::StopThenClose) << QStringList{"letgo@1", "run@10", "close@100"}
            << QStringList{"wait", "finished", "hidden", "exec returned"};
    }

    void closeDuringRun()
    {
        QFETCH(int, policy);
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        QStringList events;
        QPointer<RunWindow> window = new RunWindow(CloseDuringRun(policy), events);
        for (const QString &line : script) {
            const QString what = line.section(QLatin1Char('@'), 0, 0);
            const int at = line.section(QLatin1Char('@'), 1).toInt();
            QTimer::singleShot(at, window, [&, what] {
                if (what == QLatin1String("run"))
                    window->run();
                else if (what == QLatin1String("command"))
                    window->command();
                else if (what == QLatin1String("letgo"))
                    window->letGo();
                else if (what == QLatin1String("escape"))
                    QTest::keyClick(window, Qt::Key_Escape);
                else
                    window->close();
            });
        }
        // Bounded: a window that never lets go is closed by the test after 5 s.
        QTimer::singleShot(5000, window, [&] {
            events << QStringLiteral("still open");
            window->done(QDialog::Rejected);
        });
        window->exec();
        events << QStringLiteral("exec returned");
        QVERIFY(window);
        delete window;
        QCOMPARE(events, expected);
    }
};

QTEST_MAIN(TestExchangeClose)
#include "tst_exchangeclose.moc"
