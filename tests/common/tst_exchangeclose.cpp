// Closing a window while its exchange waits: the exchange is stopped first, the handler that
// waited unwinds, and only then does exec() return so the caller can free the window. A window
// with a run of its own stays open until the run has unwound and then closes itself.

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

// A window whose handler waits in a nested loop, as an instrument exchange does, until it is
// aborted (or 3 s have passed: the test then fails on the order).
class WaitingWindow : public QDialog {
public:
    WaitingWindow(bool hasRun, QStringList &events) : FHasRun(hasRun), FEvents(events) {}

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

protected:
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

private:
    bool FHasRun;
    QStringList &FEvents;
    bool FRunning = false;
    bool FAborted = false;
    ExchangeClose FClose{[this] {
                             if (!FAborted)
                                 FEvents << QStringLiteral("abort");
                             FAborted = true;
                         },
                         [this] { return FRunning; }};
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
};

QTEST_MAIN(TestExchangeClose)
#include "tst_exchangeclose.moc"
