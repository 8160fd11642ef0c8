// Windows that the main window runs with exec() and that hide, show again or close themselves
// from inside their modal loop. Each is opened the way the user opens it (ribbon button, run
// road, device command), driven to its end, and then the main window must still take a click
// delivered the way the window system delivers it: a window Qt still counts as blocked by a
// modal window drops it. Instruments and their network modules on 127.0.61.0/24.

#include "common/IpWatch.h"
#include "duvosim/SimModuleService.h"
#include "link/DatabaseFiles.h"
#include "link/SettingsRow.h"
#include "link/forms/TDiscoverForm.h"
#include "maintenance/forms/TCloneForm.h"
#include "maintenance/forms/TCopyFileForm.h"
#include "maintenance/forms/TFWMgrForm.h"
#include "maintenance/forms/TFormatForm.h"
#include "maintenance/forms/TFlashForm.h"
#include "maintenance/forms/TWaitForm.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/TDestinationForm.h"
#include "mainwindow/forms/TMultiSelForm.h"
#include "protocols/DeviceFileOperations.h"
#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/forms/TDuvoFileMgrForm.h"
#include "protocols/forms/TProtNavForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "PickerClicks.h"
#include "ProtocolTexts.h"
#include "SRecordText.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace duvo;
using namespace duvo::test;

namespace {

constexpr const char *kBase = "127.0.61";

// A click on the main window's "Device List" button as the window system delivers it. The
// handler asks its question (answered No, which changes nothing); true when it was asked.
bool mainWindowTakesClick(DOzerAvirAded &main, ScriptedPrompts &prompts)
{
    QToolButton *button = main.button(QStringLiteral("btnRefresh"));
    if (!button || !button->isEnabled() || !main.windowHandle())
        return false;
    const qsizetype before = prompts.asked().size();
    prompts.answer(No, QStringLiteral("Scan network to build new device list?"), QStringLiteral("Device List"));
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, button->mapTo(&main, button->rect().center()));
    const bool taken = prompts.asked().size() == before + 1;
    if (!taken)
        prompts.clear();  // the planned answer would otherwise meet the next box
    return taken;
}

// Holds UDP port 20034 on an address until released, so that a bind there fails.
struct PortHolder {
    int fd = -1;
    explicit PortHolder(const char *address)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(20034);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            release();
    }
    ~PortHolder() { release(); }
    bool holds() const { return fd >= 0; }
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// The program as the user starts it: a program folder with its database (refresh every 5 s,
// discovery waiting 1 s), two idle DUVO 96 with their network modules, and the main window
// shown, which discovers them.
struct Workbench {
    TempProgramFolder folder;
    SimulatedLab lab{kBase, 2, "DUVO 96"};
    duvosim::SimModuleService *modules = nullptr;
    ScriptedPrompts prompts;
    std::unique_ptr<DOzerAvirAded> main;

    bool start()
    {
        if (!lab.started())
            return false;
        lab.lab().setRebootMs(50);
        modules = duvosim::SimModuleService::install(lab.lab());
        if (CreateMainDatabase(folder.databasePath()) != 1)
            return false;
        WriteSettingsColumn(folder.databasePath(), SettingsRowKey(), QStringLiteral("preferencedata"),
                            QStringLiteral("1:1:62751:5:1:0::::\"%1\":0").arg(folder.path()));
        setIpWatchOverride(IpWatchState{QString::fromLatin1(kBase) + QStringLiteral(".1"), true});
        main = std::make_unique<DOzerAvirAded>();
        main->show();
        return QTest::qWaitForWindowExposed(main.get())
               && waitFor([this] { return main->FDeviceList.Count() == 2 && main->DuvoTimer.isActive(); });
    }
    ~Workbench()
    {
        main.reset();
        setIpWatchOverride(std::nullopt);
    }
};

// Fast firmware windows: the flash window starts at once and ticks every 20 ms, the wait
// window closes after 3 ticks of 10 ms.
struct FastFirmware {
    FirmwareTimings saved = FirmwareTimings::current();
    FastFirmware()
    {
        FirmwareTimings &t = FirmwareTimings::current();
        t.startMs = 10;
        t.tickMs = 20;
        t.tickLimit = 600;
        t.waitTickMs = 10;
        t.waitTicks = 3;
        t.uploadWaitMs = 50;
    }
    ~FastFirmware() { FirmwareTimings::current() = saved; }
};

// Runs act on each modal window of class T that comes up (polled every 5 ms), and gone once
// the last one it saw has closed.
template <typename T>
struct EachModal {
    QTimer timer;
    QPointer<T> last;
    int seen = 0;
    std::function<void(T *)> act;
    std::function<void()> gone;
    explicit EachModal(std::function<void(T *)> a = {}, std::function<void()> g = {}) : act(std::move(a)), gone(std::move(g))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
            if (w && w != last.data()) {
                last = w;
                ++seen;
                if (act)
                    act(w);
            } else if (!w && seen > 0 && gone) {
                gone();
                gone = {};
            }
        });
        timer.start(5);
    }
};

// Runs act once cond holds, polling every 10 ms from a timer owned by owner (so it runs inside
// whatever wait the window is in, as a user's input would); gives up after timeoutMs.
void once(QObject *owner, std::function<bool()> cond, std::function<void()> act, int timeoutMs = 10000)
{
    auto *timer = new QTimer(owner);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, owner, [timer, clock, cond, act, timeoutMs] {
        const bool due = cond();
        if (due || clock.elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (due)
                act();
        }
    });
    timer->start(10);
}

// Closes a window the way the row names: its Close or Cancel button, the Escape key as the
// window system delivers it, or the title bar's close box.
void closeAs(const QString &how, QDialog *window, QPushButton *button)
{
    if (how == QLatin1String("button"))
        QTest::mouseClick(button, Qt::LeftButton);
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    else
        window->close();
}

bool requested(SimulatedLab &lab, int k, const std::string &command)
{
    for (const auto &r : lab.requests(k))
        if (r.command == command)
            return true;
    return false;
}

} // namespace

class TestModalRoads : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

    std::unique_ptr<Workbench> FBench;
    QString FImage;

private slots:
    void initTestCase()
    {
        duvo::test::startWorkstationTest(FConfig);
        qputenv("DUVO_MODULE_TARGET", QByteArray(kBase) + ".2");
        qputenv("DUVO_MODULE_BIND", QByteArray(kBase) + ".1");
        FBench = std::make_unique<Workbench>();
        QVERIFY2(FBench->start(), FBench->lab.error().c_str());
        QCOMPARE(FBench->prompts.pending(), 0);
        for (int k = 0; k < 2; ++k)
            FBench->lab.instrument(k).makeFolder("OPEN");
        FBench->lab.instrument(0).putProtocol("OPEN", "PCR3", CyclerDocument("PCR3", 3));
        FBench->lab.instrument(0).putProtocol("OPEN", "PCR4", CyclerDocument("PCR4", 4));
        // A firmware image of the instruments' family, in the program folder.
        QByteArray data = "DUVOFW=2.5.0;TYPE=DUVO 96;";
        while (data.size() < 6000)
            data.append(char((data.size() * 37 + 11) & 0xFF));
        FImage = FBench->folder.file(QStringLiteral("Duvo_FW_2.5.0_96_demo.s19"));
        QFile f(FImage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(srecordText(0x100000, data));
    }

    void cleanupTestCase() { FBench.reset(); }

    void init()
    {
        if (FBench) {
            FBench->prompts.clear();
            for (int k = 0; k < 2; ++k)
                FBench->modules->network().setUpload(k, {});
        }
    }

    // Firmware Update from the ribbon: after the update, its wait and the rescan, the manager
    // is still open and modal (hidden only while the rescan ran); Close ends it, and the main
    // window takes clicks again.
    void firmwareUpdateLeavesTheMainWindowUsable_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QStringList>("boxes");  // after the question, each answered Ok but "Continue..."
        QTest::newRow("update completes") << QStringLiteral("complete") << false << QStringList{};
        QTest::newRow("batch: -204, then Cancel")
            << QStringLiteral("credentials") << true
            << QStringList{QStringLiteral("Error invalid password. Code: -204 while updating: 127.0.61.10"),
                           QStringLiteral("Continue with Batch Update?")};
        QTest::newRow("Cancel Batch") << QStringLiteral("cancel batch") << true << QStringList{};
        QTest::newRow("-201") << QStringLiteral("bad image") << false
                              << QStringList{QStringLiteral("Error invalid file. Code: -201 while updating: 127.0.61.10")};
        QTest::newRow("-101") << QStringLiteral("port held") << false
                              << QStringList{QStringLiteral("Error IP Bind. Code: -101 while updating: 127.0.61.10")};
        QTest::newRow("-202") << QStringLiteral("no answer") << false
                              << QStringList{QStringLiteral("Error file timeout. Code: -202 while updating: 127.0.61.10")};
    }

    void firmwareUpdateLeavesTheMainWindowUsable()
    {
        QFETCH(QString, road);
        QFETCH(bool, batch);
        QFETCH(QStringList, boxes);
        QVERIFY(FBench);
        FastFirmware fast;
        Workbench &b = *FBench;
        DOzerAvirAded &main = *b.main;

        QString image = FImage;
        std::unique_ptr<PortHolder> holder;
        duvosim::SimUploadSettings module;
        if (road == QLatin1String("credentials")) {
            module.fault = duvosim::UploadFault::RefuseCredentials;
        } else if (road == QLatin1String("cancel batch")) {
            module.replyDelayMs = 20;  // slow enough for the click
        } else if (road == QLatin1String("bad image")) {
            image = b.folder.file(QStringLiteral("Broken_FW_2.5.0_96_x.s19"));
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is no S-record image\n");
        } else if (road == QLatin1String("port held")) {
            holder = std::make_unique<PortHolder>("127.0.61.1");
            QVERIFY(holder->holds());
        } else if (road == QLatin1String("no answer")) {
            module.fault = duvosim::UploadFault::NoAnswer;
        }
        b.modules->network().setUpload(0, module);

        b.prompts.answer(Ok, QStringLiteral("Power OFF and ON all Duvo devices"), QStringLiteral("Information"));
        b.prompts.answerPath(image);
        b.prompts.answer(Yes, batch ? QStringLiteral("All available devices of the same type will be updated")
                                    : QStringLiteral("Updating Device:  127.0.61.10"));
        for (const QString &box : boxes)
            b.prompts.answer(box.startsWith(QLatin1String("Continue")) ? Cancel : Ok, box);

        // Each flash window: Cancel Batch on the first when asked; the port is free again once
        // the upload has failed to bind it (the rescan binds it too).
        EachModal<TFlashForm> flashes(
            [&](TFlashForm *f) {
                if (road == QLatin1String("cancel batch") && f->btnCancelBatch->isEnabled())
                    QTest::mouseClick(f->btnCancelBatch, Qt::LeftButton);
            },
            [&] {
                if (holder)
                    holder->release();
            });
        // While discovery runs, the manager is out of sight.
        QPointer<TFWMgrForm> manager;
        int discoveries = 0;
        bool managerShownDuringDiscovery = false;
        EachModal<TDiscoverForm> discovery([&](TDiscoverForm *) {
            ++discoveries;
            managerShownDuringDiscovery = managerShownDuringDiscovery || (manager && manager->isVisible());
        });

        bool openAfterUpdate = false;
        bool modalAfterUpdate = false;
        auto watch = onNextModal<TFWMgrForm>(
            [&](TFWMgrForm *f) {
                manager = f;
                QTest::mouseClick(f->FWEdit1Browse, Qt::LeftButton);
                QVERIFY(f->btnOk->isEnabled());
                f->BulkBox1->setChecked(batch);
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
                // Back from the update, the wait and the rescan, a moment later in its own
                // loop: still the user's window, until the user closes it.
                QTimer::singleShot(100, f, [&, f] {
                    openAfterUpdate = f->isVisible();
                    modalAfterUpdate = QApplication::activeModalWidget() == f;
                    QTest::mouseClick(f->btnCancel, Qt::LeftButton);
                });
            },
            30000);
        QVERIFY(clickButton(&main, QStringLiteral("btnFirmwareUpdate")));
        QVERIFY(mainWindowTakesClick(main, b.prompts));
        QVERIFY(watch->acted());
        QVERIFY(!watch->timedOut());
        QCOMPARE(b.prompts.pending(), 0);
        QCOMPARE(flashes.seen, 1);
        QCOMPARE(discoveries, 1);
        QVERIFY(!managerShownDuringDiscovery);
        QVERIFY(openAfterUpdate);
        QVERIFY(modalAfterUpdate);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(main.FDeviceList.Count(), 2);
        QVERIFY(main.DuvoTimer.isActive());
        if (road == QLatin1String("complete"))
            QCOMPARE(b.lab.instrument(0).firmware(), std::string("2.5.0"));
    }

    // The network protocol browser from the ribbon and the navigator on the run road, each
    // listing an instrument that went silent: Close or Cancel, Escape and the close box end the
    // window at once, the exchange in flight stops, nothing more is sent and no box comes.
    void closingWhileTheWindowLists_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("how");
        for (const char *window : {"browser", "navigator"})
            for (const char *how : {"button", "Escape", "close box"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(window), QLatin1String(how))))
                    << QString::fromLatin1(window) << QString::fromLatin1(how);
    }

    void closingWhileTheWindowLists()
    {
        QFETCH(QString, window);
        QFETCH(QString, how);
        QVERIFY(FBench);
        Workbench &b = *FBench;
        DOzerAvirAded &main = *b.main;
        // The second instrument takes the folder listing and then says nothing more.
        b.lab.addFault(1, {duvosim::FaultKind::HalfReplyThenSilence, "DirFolders"});
        struct Clear {
            SimulatedLab &lab;
            ~Clear() { lab.clearFaults(1); }
        } clear{b.lab};
        b.lab.clearRequests();

        QElapsedTimer clock;
        qint64 closedAt = -1, returnedAt = -1;
        bool stuck = false;
        QPointer<QDialog> shown;
        TcpClient *client = nullptr;
        auto closeWhenSilent = [&](QDialog *w, QPushButton *button, TcpClient &c) {
            shown = w;
            client = &c;
            once(w, [&] { return requested(b.lab, 1, "DirFolders"); },
                 [&, w, button] {
                     closedAt = clock.elapsed();
                     closeAs(how, w, button);
                 });
        };
        // Follows the window once it was told to close; a window that hides but still waits
        // for the silent instrument has its exchange aborted after 10 s, so the test ends.
        QTimer follow;
        connect(&follow, &QTimer::timeout, [&] {
            if (closedAt < 0)
                return;
            if (returnedAt < 0 && !stuck && clock.elapsed() - closedAt > 10000 && shown && client) {
                stuck = true;
                client->abort();
            }
        });
        follow.start(10);
        std::unique_ptr<ModalWatch> watch;
        std::unique_ptr<ModalWatch> picker;
        clock.start();
        if (window == QLatin1String("browser")) {
            watch = onNextModal<TDuvoFileMgrForm>(
                [&](TDuvoFileMgrForm *f) { closeWhenSilent(f, f->btnClose, f->TCPClient1); });
            QVERIFY(clickButton(&main, QStringLiteral("btnNavigate")));
        } else {
            picker = pickDevice(1);
            watch = onNextModal<TProtNavForm>([&](TProtNavForm *f) { closeWhenSilent(f, f->btnCancel, f->TCPClient1); });
            QVERIFY(clickButton(&main, QStringLiteral("btnStatus")));
            QVERIFY(picker->acted());
        }
        returnedAt = clock.elapsed();
        follow.stop();
        QVERIFY(watch->acted());
        QVERIFY(!watch->timedOut());
        QVERIFY(closedAt >= 0);
        QVERIFY(!stuck);
        // The window went and its loop ended at once, long before the exchange would have been
        // aborted for it.
        QVERIFY2(returnedAt - closedAt < 5000, qPrintable(QString::number(returnedAt - closedAt)));
        QVERIFY(!QApplication::activeModalWidget());
        // Nothing after the silent listing: no retry, no file listing; and no box.
        QTest::qWait(100);
        const auto log = b.lab.requests(1);
        QVERIFY(!log.empty());
        QCOMPARE(log.back().command, std::string("DirFolders"));
        QCOMPARE(std::count_if(log.begin(), log.end(), [](const auto &r) { return r.command == "DirFolders"; }), 1);
        QCOMPARE(b.prompts.asked().size(), 0);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(main.isEnabled());
        QVERIFY(main.DuvoTimer.isActive());
        QVERIFY(mainWindowTakesClick(main, b.prompts));
    }

    // Windows that close themselves inside their modal loop, each opened by its main window
    // command: discovery on "Device List" (when its scan ends), the copy manager asked to close
    // during a run (when the run ends), the format and copy windows of a clone, and the drive
    // format (when the format ends).
    void windowsThatCloseThemselves_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("Device List: discovery") << QStringLiteral("rescan");
        QTest::newRow("Copy Protocol: closed during a run") << QStringLiteral("copy");
        QTest::newRow("Clone: the format and copy windows") << QStringLiteral("clone");
        QTest::newRow("Format: the format window") << QStringLiteral("format");
    }

    void windowsThatCloseThemselves()
    {
        QFETCH(QString, road);
        QVERIFY(FBench);
        Workbench &b = *FBench;
        DOzerAvirAded &main = *b.main;
        std::unique_ptr<ModalWatch> watch;
        if (road == QLatin1String("rescan")) {
            b.prompts.answer(Yes, QStringLiteral("Scan network to build new device list?"), QStringLiteral("Device List"));
            watch = onNextModal<TDiscoverForm>([](TDiscoverForm *) {}, 10000);
            QVERIFY(clickButton(&main, QStringLiteral("btnRefresh")));
            QCOMPARE(main.FDeviceList.Count(), 2);
        } else if (road == QLatin1String("copy")) {
            // The target takes 2 s over the first load: the first close only cancels, the
            // second ends the exchange, and the window closes once the run has ended.
            b.lab.addFault(1, {duvosim::FaultKind::Delay, "LoadProtocol", 0, {}, 2000, 1});
            b.prompts.answerRadio(Ok, 0, QStringLiteral("Please select the copy mode below:"));
            int closes = 0;
            watch = onNextModal<TCopyProtocolForm>(
                [&](TCopyProtocolForm *f) {
                    f->sourcePane().setChecked(FindListItem(f->sourcePane().markups(), QStringLiteral("OPEN")), true);
                    f->ListBox1CheckClick();
                    once(f, [&, f] { return f->running() && requested(b.lab, 1, "LoadProtocol"); },
                         [&, f] {
                             f->close();
                             closes = 1;
                             once(f, [] { return true; }, [&, f] {
                                 f->close();
                                 closes = 2;
                             });
                         });
                    QVERIFY(clickButton(f, QStringLiteral("btnCopyToTarget")));
                },
                10000);
            QVERIFY(clickButton(&main, QStringLiteral("btnCopyProtocol")));
            QCOMPARE(closes, 2);
            b.lab.clearFaults(1);
        } else if (road == QLatin1String("clone")) {
            // Source 0, target 1: the silent format window and the copy window close
            // themselves; the user closes the clone window.
            auto source = pickDevice(0);
            auto targets = pickDevices({1});
            b.prompts.answer(Ok, QStringLiteral("Are you sure you want to start cloning?"), QStringLiteral("vDuvo"));
            b.prompts.answer(Ok, QStringLiteral("Cloning Completed!"), QStringLiteral("Clone Duvo"));
            int formats = 0, copies = 0;
            EachModal<TFormatForm> formatWindows([&](TFormatForm *) { ++formats; });
            EachModal<TCopyFileForm> copyWindows([&](TCopyFileForm *) { ++copies; });
            watch = onNextModal<TCloneForm>(
                [&](TCloneForm *f) {
                    once(f, [f] { return f->listed(); }, [&, f] {
                        QVERIFY(clickButton(f, QStringLiteral("btnClone")));
                        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
                    });
                },
                20000);
            QVERIFY(clickButton(&main, QStringLiteral("btnClone")));
            QVERIFY(source->acted());
            QVERIFY(targets->acted());
            QCOMPARE(formats, 1);
            QCOMPARE(copies, 1);
            QVERIFY(b.lab.instrument(1).protocol("OPEN", "PCR4").has_value());
        } else {
            auto picker = pickDevice(1);
            b.prompts.answer(Yes, QStringLiteral("Warning! This will format the Duvo flash drive."));
            b.prompts.answer(Ok, QStringLiteral("Are you sure you want to Proceed and Format the Duvo Flash Drive?"));
            b.prompts.answer(Ok, QStringLiteral("Formatting completed."), QStringLiteral("Format Duvo"));
            watch = onNextModal<TFormatForm>([](TFormatForm *) {}, 20000);
            QVERIFY(clickButton(&main, QStringLiteral("btnFormat")));
            QVERIFY(picker->acted());
            QVERIFY(requested(b.lab, 1, "Format"));
        }
        QVERIFY(watch->acted());
        QVERIFY(!watch->timedOut());
        QCOMPARE(b.prompts.pending(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(main.DuvoTimer.isActive());
        QVERIFY(mainWindowTakesClick(main, b.prompts));
    }
};

QTEST_MAIN(TestModalRoads)
#include "tst_modalroads.moc"
