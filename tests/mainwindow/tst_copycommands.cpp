// The main window's "Copy Protocol" and "Load Protocol from Disk" against simulated
// instruments (127.0.204.0/24): which device each preselects, and the auto-refresh timer off
// while the window is open and back on afterwards.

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
        if (!w)
            return;
        seen.window = w->objectName();
        seen.timerActive = form.DuvoTimer.isActive();
        if (auto *copy = qobject_cast<TCopyProtocolForm *>(w)) {
            seen.sourceIp = copy->FSourceIP();
            seen.targetIp = copy->FTargetIP();
        } else if (auto *load = qobject_cast<TLoadProtoDskForm *>(w)) {
            seen.targetIp = load->FTargetIP();
        }
        poll.stop();
        w->close();
    });
    poll.start();
    clickButton(&form, QLatin1String(button));
    return seen;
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
