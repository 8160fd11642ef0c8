// The main window's "Copy Protocol" and "Load Protocol from Disk" against simulated
// instruments (127.0.204.0/24): which device each preselects, the auto-refresh timer off
// while the window is open and back on afterwards, and the window shown at once while it lists
// its instruments, with a Close that ends a silent instrument's exchange.

#include "common/ProgramFolder.h"
#include "link/Workstation.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "protocols/forms/BrowseWindows.h"
#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/forms/TLoadProtoDskForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace duvo;
using namespace duvo::test;

namespace {

struct Seen {
    QString window, sourceIp, targetIp;
    bool timerActive = true;
};

// Clicks a ribbon button; the modal window it opens is looked at and closed from a timer.
Seen openAndClose(DOzerAvirAded &form, const char *button)
{
    Seen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        auto *copy = qobject_cast<TCopyProtocolForm *>(w);
        auto *load = qobject_cast<TLoadProtoDskForm *>(w);
        if (!w || (copy && !readyForUser(*copy)) || (load && !readyForUser(*load)))
            return;  // looked at once it has listed what it opened with
        seen.window = w->objectName();
        seen.timerActive = form.DuvoTimer.isActive();
        if (copy) {
            seen.sourceIp = copy->FSourceIP();
            seen.targetIp = copy->FTargetIP();
        } else if (load) {
            seen.targetIp = load->FTargetIP();
        }
        poll.stop();
        w->close();
    });
    poll.start();
    clickButton(&form, QLatin1String(button));
    return seen;
}

// How long a silent instrument keeps a listing waiting before it closes the connection
// without a reply (which reads as "Parsing Error").
constexpr int SilentMs = 10000;

const QString WaitText = QStringLiteral("Retrieving folder information...  Please wait");

// The lab's instruments in the device list, all idle but the busy one (-1: none).
void addDevices(DOzerAvirAded &form, SimulatedLab &lab, int busy = -1)
{
    for (int k = 0; k < lab.count(); ++k) {
        auto d = std::make_unique<DVDEVICEINFO_T>();
        d->ipAddress = lab.address(k);
        d->deviceId = "DU" + std::to_string(100 + k);
        d->typeText = "DUVO 96";
        d->runState = k == busy ? "Running" : "Stopped";
        form.FDeviceList.Add(std::move(d));
    }
    form.SetDeviceControlsEnabled(true);
}

// The copy manager or the load manager shown modally, else null.
QDialog *activeManager()
{
    QWidget *w = QApplication::activeModalWidget();
    if (qobject_cast<TCopyProtocolForm *>(w) || qobject_cast<TLoadProtoDskForm *>(w))
        return static_cast<QDialog *>(w);
    return nullptr;
}

QString statusOf(QWidget *w)
{
    if (auto *copy = qobject_cast<TCopyProtocolForm *>(w))
        return copy->statusText();
    if (auto *load = qobject_cast<TLoadProtoDskForm *>(w))
        return load->statusText();
    return {};
}

// "instrument command" for each request the lab took, in the order they came.
QStringList commands(SimulatedLab &lab)
{
    QStringList out;
    for (const auto &e : lab.requests())
        out << QString::number(e.instrument) + QLatin1Char(' ') + QString::fromStdString(e.command);
    return out;
}

// Calls back when a window of the two managers is first shown.
class ShowSpy : public QObject {
public:
    explicit ShowSpy(std::function<void()> shown) : FShown(std::move(shown)) { qApp->installEventFilter(this); }
    ~ShowSpy() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && FShown
            && (qobject_cast<TCopyProtocolForm *>(watched) || qobject_cast<TLoadProtoDskForm *>(watched)))
            std::exchange(FShown, {})();
        return false;
    }

private:
    std::function<void()> FShown;
};

QString folderItem(const char *name, bool secure = false)
{
    return QStringLiteral("<IMG src=\"%1\" align=\"bottom\"><ind x=\"24\">%2")
        .arg(secure ? QStringLiteral("folder_information_ico") : QStringLiteral("folder_ico"), QLatin1String(name));
}

} // namespace

class TestCopyCommands : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    // The navigator's "Load from Disk" and the browser's "Copy Files" open these windows.
    void factoriesOfTheNavigatorAndTheBrowser()
    {
        ScriptedPrompts prompts;
        Workstation ws;
        QVERIFY(LoadProtoDskFormFactory());
        QVERIFY(CopyProtocolFormFactory());
        std::unique_ptr<QDialog> load(LoadProtoDskFormFactory()(nullptr, QString()));
        std::unique_ptr<QDialog> copy(CopyProtocolFormFactory()(nullptr, QString()));
        QVERIFY(qobject_cast<TLoadProtoDskForm *>(load.get()));
        QVERIFY(qobject_cast<TCopyProtocolForm *>(copy.get()));
        QVERIFY(prompts.asked().isEmpty());
    }

    void preselection_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        QTest::newRow("copy, two") << 2 << "btnCopyProtocol" << "CopyProtocolForm" << 0 << 1;
        QTest::newRow("copy, three") << 3 << "btnCopyProtocol" << "CopyProtocolForm" << -1 << -1;
        QTest::newRow("load, one") << 1 << "btnLoadFromDisk" << "LoadProtoDskForm" << -1 << 0;
        QTest::newRow("load, two") << 2 << "btnLoadFromDisk" << "LoadProtoDskForm" << -1 << -1;
    }
    void preselection()
    {
        QFETCH(int, devices);
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(int, source);
        QFETCH(int, target);
        TempProgramFolder folder;
        SimulatedLab lab("127.0.204", devices);
        QVERIFY2(lab.started(), lab.error().c_str());
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        for (int k = 0; k < devices; ++k) {
            auto d = std::make_unique<DVDEVICEINFO_T>();
            d->ipAddress = lab.address(k);
            d->typeText = "DUVO 96";
            d->runState = "Stopped";
            form.FDeviceList.Add(std::move(d));
        }
        form.SetDeviceControlsEnabled(true);
        form.DuvoTimer.start();
        const Seen seen = openAndClose(form, button.toLatin1().constData());
        QCOMPARE(seen.window, window);
        QVERIFY(!seen.timerActive);
        QVERIFY(form.DuvoTimer.isActive());
        QCOMPARE(seen.sourceIp, source < 0 ? QString() : QString::fromStdString(lab.address(source)));
        QCOMPARE(seen.targetIp, target < 0 ? QString() : QString::fromStdString(lab.address(target)));
        QVERIFY(prompts.asked().isEmpty());
        form.DuvoTimer.stop();
    }

    // The ribbon's manager with one instrument that takes the request and stays silent: the
    // window is up, with its wait text, while that exchange waits; Close, Escape or the close
    // box ends the exchange, and the window goes at once, without a box ("Parsing Error" when
    // the instrument closes at last, or the message about a busy Source the listing would
    // come to next) and without a further request.
    void closeWhileASilentInstrumentIsListed_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("silent");
        QTest::addColumn<int>("busy");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("requests");
        const QStringList targetOnly{"1 DirFolders"};
        const QStringList both{"1 DirFolders", "0 DirFolders"};
        QTest::newRow("copy, silent target, Close") << "btnCopyProtocol" << 2 << 1 << -1 << "Close" << targetOnly;
        QTest::newRow("copy, silent target, Escape") << "btnCopyProtocol" << 2 << 1 << -1 << "Escape" << targetOnly;
        QTest::newRow("copy, silent target, close box") << "btnCopyProtocol" << 2 << 1 << -1 << "close box" << targetOnly;
        QTest::newRow("copy, silent target, busy source") << "btnCopyProtocol" << 2 << 1 << 0 << "Close" << targetOnly;
        QTest::newRow("copy, silent source, Close") << "btnCopyProtocol" << 2 << 0 << -1 << "Close" << both;
        QTest::newRow("load, silent target, Close") << "btnLoadFromDisk" << 1 << 0 << -1 << "Close" << QStringList{"0 DirFolders"};
        QTest::newRow("load, silent target, Escape") << "btnLoadFromDisk" << 1 << 0 << -1 << "Escape" << QStringList{"0 DirFolders"};
    }
    void closeWhileASilentInstrumentIsListed()
    {
        QFETCH(QString, button);
        QFETCH(int, devices);
        QFETCH(int, silent);
        QFETCH(int, busy);
        QFETCH(QString, how);
        QFETCH(QStringList, requests);
        TempProgramFolder folder;
        SimulatedLab lab("127.0.204", devices);
        QVERIFY2(lab.started(), lab.error().c_str());
        duvosim::SimFault quiet{duvosim::FaultKind::CloseWithoutReply, "DirFolders"};
        quiet.delayMs = SilentMs;
        lab.addFault(silent, quiet);
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        addDevices(form, lab, busy);

        // Looked at from a timer, as the user sees it while the exchange waits.
        bool visible = false;
        QString status;
        int requestsAtClose = -1;
        QElapsedTimer sinceClose;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, &form, [&] {
            QDialog *w = activeManager();
            bool waiting = false;
            for (const auto &e : lab.requests(silent))
                waiting = waiting || e.command == "DirFolders";
            if (!w || !waiting)
                return;
            poll.stop();
            visible = w->isVisible();
            status = statusOf(w);
            saveShot(*w, QLatin1String(w->metaObject()->className()) + QStringLiteral("-listing-")
                             + QLatin1String(QTest::currentDataTag()));
            requestsAtClose = int(lab.requests().size());
            sinceClose.start();
            if (how == QLatin1String("Close"))
                QTest::mouseClick(findChildNamed<QPushButton>(w, QStringLiteral("btnCancelOrClose")), Qt::LeftButton);
            else if (how == QLatin1String("Escape"))
                QTest::keyClick(w, Qt::Key_Escape);
            else
                w->close();
        });
        poll.start();
        QVERIFY(clickButton(&form, button));  // returns once the window has gone
        const qint64 closing = sinceClose.isValid() ? sinceClose.elapsed() : -1;
        poll.stop();
        QVERIFY2(visible, "the window is up while the instrument is silent");
        QCOMPARE(status, WaitText);
        QVERIFY2(closing >= 0 && closing < SilentMs / 10, "the close ended the waiting exchange");
        QVERIFY(!activeManager());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QTest::qWait(200);
        QCOMPARE(int(lab.requests().size()), requestsAtClose);
        QCOMPARE(commands(lab), requests);
        QCOMPARE(prompts.titles(), QStringList{});
    }

    // With every instrument answering, the window shows before any request goes out and then
    // lists as it always has: the Target first, then the Source, each root with its folders
    // (RECENT left out, a secure one under its own picture), the wait text gone, no box.
    void listsInsideTheShownWindow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("devices");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("copy") << "btnCopyProtocol" << 2 << QStringList{"1 DirFolders", "0 DirFolders"};
        QTest::newRow("load") << "btnLoadFromDisk" << 1 << QStringList{"0 DirFolders"};
    }
    void listsInsideTheShownWindow()
    {
        QFETCH(QString, button);
        QFETCH(int, devices);
        QFETCH(QStringList, requests);
        TempProgramFolder folder;
        SimulatedLab lab("127.0.204", devices);
        QVERIFY2(lab.started(), lab.error().c_str());
        for (int k = 0; k < devices; ++k) {
            lab.instrument(k).makeFolder("DATA", "AB12");
            lab.instrument(k).makeFolder("OPEN");
        }
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        addDevices(form, lab);
        const QStringList root{folderItem("SYSTEM"), folderItem("SHARED"), folderItem("DATA", true), folderItem("OPEN")};

        int requestsAtShow = -1;
        ShowSpy spy([&] { requestsAtShow = int(lab.requests().size()); });
        QStringList source, target, labels;
        QString status;
        auto look = [&](QDialog *w, ProtocolPaneModel *sourcePane, ProtocolPaneModel &targetPane) {
            status = statusOf(w);
            if (sourcePane)
                source = sourcePane->markups();
            target = targetPane.markups();
            for (const char *name : {"lblIP", "lblWorkFolder", "lblTargetIP", "lblWorkFolder2"})
                if (auto *label = findChildNamed<QLabel>(w, QLatin1String(name)))
                    labels << label->text();
            saveShot(*w, QLatin1String(w->metaObject()->className()) + QStringLiteral("-listed"));
        };
        std::unique_ptr<ModalWatch> watch;
        if (devices == 2)
            watch = onNextModal<TCopyProtocolForm>([&](TCopyProtocolForm *w) {
                look(w, &w->sourcePane(), w->targetPane());
                w->close();
            });
        else
            watch = onNextModal<TLoadProtoDskForm>([&](TLoadProtoDskForm *w) {
                look(w, nullptr, w->targetPane());
                w->close();
            });
        QVERIFY(clickButton(&form, button));
        QVERIFY(watch->acted());
        QCOMPARE(requestsAtShow, 0);
        QCOMPARE(commands(lab), requests);
        QCOMPARE(target, root);
        const QString second = QString::fromStdString(lab.address(devices - 1));
        if (devices == 2) {
            QCOMPARE(source, root);
            QCOMPARE(labels, (QStringList{QString::fromStdString(lab.address(0)), "/", second, "/"}));
        } else {
            QCOMPARE(labels, (QStringList{second, "/"}));
        }
        QCOMPARE(status, QString());
        QCOMPARE(prompts.titles(), QStringList{});
    }

    // "Load Protocol from Disk" opens with its folder tree showing the default folder. With
    // more than one instrument the window talks to none while it opens, so the tree reads its
    // folders only once the window is up: each batch of folders that arrives pushes the
    // default folder further down.
    void loadFromDiskShowsTheDefaultFolderInItsTree()
    {
        TempProgramFolder folder;
        QTemporaryDir disk;
        const QString start = makeCrowdedFolder(disk.path());
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        form.FDefaultFolder = withTrailingSeparator(start);
        for (int k = 0; k < 2; ++k) {
            auto d = std::make_unique<DVDEVICEINFO_T>();
            d->ipAddress = "127.0.204." + std::to_string(10 + k);
            d->typeText = "DUVO 96";
            d->runState = "Stopped";
            form.FDeviceList.Add(std::move(d));
        }
        form.SetDeviceControlsEnabled(true);
        bool shown = false;
        auto watch = onNextModal<TLoadProtoDskForm>([&](TLoadProtoDskForm *w) {
            auto *tree = w->findChild<QTreeView *>(QStringLiteral("DirectoryListBoxEx1"));
            shown = waitFor([&] { return folderInView(tree, start); });
            QTest::qWait(300);  // and it stays there while the last folders come in
            shown = shown && folderInView(tree, start);
            saveShot(*w, QStringLiteral("TLoadProtoDskForm-tree"));
            w->close();
        });
        QVERIFY(clickButton(&form, QStringLiteral("btnLoadFromDisk")));
        QVERIFY(watch->acted());
        QVERIFY(shown);
        QVERIFY(prompts.asked().isEmpty());
    }
};

QTEST_MAIN(TestCopyCommands)
#include "tst_copycommands.moc"
