// The main window keeps painting while a status pass waits on a silent instrument, under a
// real X server: the test starts its own Xvfb on a free display (:190 to :199) and runs on
// the xcb platform; without Xvfb it skips. Offscreen, paint events are delivered whatever the
// wait was started from, so only a real X server shows the fault. Instruments and their
// network modules on 127.0.193.0/24.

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
#include "XvfbDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>
#include <xcb/xcb.h>

using namespace duvo;
using namespace duvo::test;

namespace {

XvfbDisplay *g_display = nullptr;

// Samples what the X server shows in a rectangle of the screen, over a connection of its own
// (so it never flushes the program's output for it), from a thread of its own (so it samples
// however the program's event loop fares): the times at which the pixels changed.
class ScreenWatch {
public:
    ScreenWatch(const QRect &rect) : FRect(rect)
    {
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection))
            return;
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FClock.start();
        FThread = std::thread([this] { run(); });
    }
    ~ScreenWatch()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        xcb_disconnect(FConnection);
    }
    bool ok() const { return FThread.joinable(); }
    qint64 now() const { return FClock.elapsed(); }
    int changesBetween(qint64 from, qint64 to)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        int n = 0;
        for (qint64 t : FChanges)
            n += (t >= from && t <= to) ? 1 : 0;
        return n;
    }

private:
    void run()
    {
        QByteArray last;
        while (!FStop) {
            xcb_get_image_cookie_t cookie = xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, int16_t(FRect.x()),
                                                          int16_t(FRect.y()), uint16_t(FRect.width()),
                                                          uint16_t(FRect.height()), ~0u);
            xcb_get_image_reply_t *reply = xcb_get_image_reply(FConnection, cookie, nullptr);
            if (reply) {
                const QByteArray pixels(reinterpret_cast<const char *>(xcb_get_image_data(reply)),
                                        xcb_get_image_data_length(reply));
                free(reply);
                if (!last.isEmpty() && pixels != last) {
                    std::lock_guard<std::mutex> lock(FMutex);
                    FChanges << FClock.elapsed();
                }
                last = pixels;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    QRect FRect;
    xcb_connection_t *FConnection = nullptr;
    xcb_window_t FRoot = 0;
    QElapsedTimer FClock;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FMutex;
    QList<qint64> FChanges;
};

// Records when a widget is painted.
class PaintLog : public QObject {
public:
    QElapsedTimer clock;
    QList<qint64> times;
    PaintLog() { clock.start(); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            times << clock.elapsed();
        return false;
    }
    int between(qint64 from, qint64 to) const
    {
        int n = 0;
        for (qint64 t : times)
            n += (t >= from && t <= to) ? 1 : 0;
        return n;
    }
};

} // namespace

class TestPaintDuringWait : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    // The program's own road: start-up online with discovery, the settings' 5 s refresh, and
    // an instrument that answers two passes and then stops in the middle of a status reply,
    // silent for two 2.5 s attempts. The status-bar clock, repainted by its 1 s timer, keeps
    // being painted all the while.
    //
    // A pass started from a posted call froze the window when the clock's tick fell due in the
    // same timer run as the refresh tick, just after it: the clock's repaint request then
    // waited behind the posted pass, and every later request was merged into the waiting one.
    // Both timers are coarse, so the program falls into that phase, or half a second away from
    // it, by chance; the clock is restarted on the refresh tick before the silence so that it
    // is in phase.
    void clockRepaintsDuringSilentExchange()
    {
        if (!g_display->running())
            QSKIP(g_display->whyNot().constData());
        TempProgramFolder folder;
        QCOMPARE(CreateMainDatabase(folder.databasePath()), 1);
        // Refresh every 5 s, discovery waiting 1 s.
        QCOMPARE(WriteSettingsColumn(folder.databasePath(), SettingsRowKey(), QStringLiteral("preferencedata"),
                                    QStringLiteral("1:1:62751:5:1:0::::\"%1\":0").arg(folder.path()))
                     .changes,
                 1);
        qputenv("DUVO_MODULE_TARGET", "127.0.193.2");
        qputenv("DUVO_MODULE_BIND", "127.0.193.1");
        SimulatedLab lab("127.0.193", 1);
        duvosim::SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        setIpWatchOverride(IpWatchState{QStringLiteral("127.0.193.1"), true});
        struct Restore {
            ~Restore() { setIpWatchOverride(std::nullopt); }
        } restore;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        form.statusPass().client().setTimeout(2500);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PaintLog paints;
        form.StatusPanel(1)->installEventFilter(&paints);
        QLabel *clockPanel = form.StatusPanel(1);
        ScreenWatch screen(QRect(clockPanel->mapToGlobal(QPoint(0, 0)), clockPanel->size()));
        QVERIFY(screen.ok());

        // The application's own loop runs the start-up, the ticks and the passes, as in the
        // program; the refresh tick's own handler has run when these run.
        int ticks = 0;
        size_t before = 0;
        QObject::connect(&form.DuvoTimer, &QTimer::timeout, [&] {
            ++ticks;
            if (ticks == 2)
                form.Timer1.start();
            if (ticks == 3) {
                before = lab.requests(0).size();
                lab.addFault(0, {duvosim::FaultKind::HalfReplyThenSilence, "GetStatus"});
            }
        });
        qint64 silentFrom = -1;
        qint64 screenFrom = -1;
        QTimer watcher;
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            const auto log = lab.requests(0);
            if (before > 0 && silentFrom < 0 && log.size() > before && log.back().command == "GetStatus") {
                silentFrom = paints.clock.elapsed();
                screenFrom = screen.now();
            }
            if (form.FDeviceList.Count() == 1 && form.FDeviceList.at(0)->unreachable != 0)
                QCoreApplication::exit(0);
        });
        watcher.start();
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(40000);
        QCOMPARE(QCoreApplication::exec(), 0);
        watcher.stop();
        form.DuvoTimer.stop();
        // Discovery found the instrument and the settings set the refresh.
        QCOMPARE(form.FDeviceList.Count(), 1);
        QCOMPARE(form.DuvoTimer.interval(), 5000);
        QCOMPARE(form.FDeviceList.at(0)->unreachable, int16_t(1));
        QCOMPARE(prompts.asked().size(), 0);
        const qint64 silentTo = paints.clock.elapsed();
        const qint64 screenTo = screen.now();
        QVERIFY(silentFrom >= 0);
        QVERIFY2(silentTo - silentFrom >= 4500, QByteArray::number(silentTo - silentFrom));
        // About four clock changes in the wait; a frozen window paints none of them.
        const int painted = paints.between(silentFrom + 300, silentTo - 300);
        QVERIFY2(painted >= 3, QByteArray::number(painted));
        // And the screen shows it: the clock's pixels change about every second.
        const int shown = screen.changesBetween(screenFrom + 300, screenTo - 300);
        QVERIFY2(shown >= 3, QByteArray::number(shown));
    }
};

int main(int argc, char **argv)
{
    XvfbDisplay display(190, 199);
    g_display = &display;
    QApplication app(argc, argv);
    TestPaintDuringWait test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_paintduringwait.moc"
