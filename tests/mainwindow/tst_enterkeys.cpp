// Enter in the dialogs the main window's ribbon opens, over a simulated lab (127.0.232.0/24):
// the button Enter presses when each dialog opens, and that no push button which formats,
// deletes, overwrites, sends to an instrument or powers off takes Enter (Qt presses a focused
// auto-default button, and a dialog without a default makes its first auto-default button the
// default when it opens). A picker on the way chooses the first device and goes on; every other
// dialog is closed as soon as it is looked at; every box is answered No or Cancel.

#include "duvosim/SimInstrument.h"
#include "link/DatabaseFiles.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/TMultiSelForm.h"
#include "EnterKey.h"
#include "GuiTest.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

using namespace duvo;
using namespace duvo::test;

namespace {

// Buttons that act on instruments or data with no question on the way, or with one whose
// Enter answers yes: none of them may take Enter.
const std::map<QString, QStringList> &actingButtons()
{
    static const std::map<QString, QStringList> table = {
        {QStringLiteral("CloneForm"), {QStringLiteral("btnClone")}},
        {QStringLiteral("ChangePWForm"), {QStringLiteral("btnSetPW")}},
        {QStringLiteral("CopyProtocolForm"), {QStringLiteral("btnCopyToTarget"), QStringLiteral("btnCopyToSource")}},
        {QStringLiteral("LoadProtoDskForm"), {QStringLiteral("btnCopyToTarget")}},
        {QStringLiteral("FWMgrForm"), {QStringLiteral("btnOk")}},
        {QStringLiteral("DatabaseForm"),
         {QStringLiteral("btnCreateNew"), QStringLiteral("btnBackup"), QStringLiteral("btnRestore")}},
        {QStringLiteral("HistoryForm"), {QStringLiteral("btnDelete")}},
    };
    return table;
}

// Walks the dialogs a command opens (see the head of the file) and notes for each
// "<object name>=<button Enter presses>", and each acting button that takes Enter.
class DialogWalk {
public:
    DialogWalk()
    {
        QObject::connect(&FPoll, &QTimer::timeout, [this] { poll(); });
        FPoll.start(10);
    }
    QStringList opened;
    QStringList unsafe;

private:
    void poll()
    {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || FSeen.contains(d))
            return;
        FSeen << d;
        FPoll.stop();  // a picker's OK returns into the command, which may open the next dialog
        // The focus, and with it the button Enter presses, is settled when the window is active.
        const QString name = d->objectName();
        const QPointer<QDialog> alive(d);
        (void)QTest::qWaitForWindowActive(d, 5000);
        if (!alive) {
            opened << name + QStringLiteral(" (closed itself)");
            FPoll.start(10);
            return;
        }
        opened << d->objectName() + QLatin1Char('=') + enterButtonName(d);
        const auto acting = actingButtons().find(d->objectName());
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (acting != actingButtons().end() && acting->second.contains(b->objectName())
                && (b->autoDefault() || b->isDefault()))
                unsafe << d->objectName() + QLatin1Char('.') + b->objectName();
        saveShot(*d, QStringLiteral("enter-") + d->objectName());
        if (auto *multi = qobject_cast<TMultiSelForm *>(d);
            multi && multi->windowTitle() == QLatin1String("Select Target Devices") && multi->ListBox1->count() > 0) {
            multi->ListBox1->item(0)->setCheckState(Qt::Checked);
            QTest::mouseClick(multi->btnOk, Qt::LeftButton);
        } else if (d->objectName() == QLatin1String("DestinationForm")) {
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        } else {
            d->reject();
        }
        FPoll.start(10);
    }

    QTimer FPoll;
    QList<QPointer<QDialog>> FSeen;  // a freed dialog's entry turns null
};

} // namespace

class TestEnterKeys : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

private slots:
    void initTestCase() { startWorkstationTest(FConfig); }

    void eachDialogsEnterIsSafe_data()
    {
        QTest::addColumn<QString>("command");   // the ribbon button, or the menu item's handler
        QTest::addColumn<QStringList>("walk");  // "<dialog>=<button Enter presses>", in order
        const auto row = [](const char *command, QStringList walk) {
            QTest::newRow(command) << QString::fromLatin1(command) << walk;
        };
        row("btnNameandLocation", {"DestinationForm=btnOk", "PersonalDuvoForm=btnOk"});
        row("btnClone", {"DestinationForm=btnOk", "MultiSelForm=btnOk", "CloneForm=btnCancel"});
        row("btnSetChangePW", {"DestinationForm=btnOk", "ChangePWForm=btnCancel"});
        row("btnFormat", {"DestinationForm=btnOk"});
        row("btnPower", {"MultiSelForm=btnOk"});
        row("btnReboot", {"MultiSelForm=btnOk"});
        row("btnSyncTime", {"MultiSelForm=btnOk"});
        row("btnStatus", {"DestinationForm=btnOk", "ProtNavForm=btnOk"});
        row("btnNavigate", {"DuvoFileMgrForm=btnClose"});
        row("btnCopyProtocol", {"CopyProtocolForm="});
        row("btnLoadFromDisk", {"LoadProtoDskForm="});
        row("btnCreateVDU", {"CreateVDUForm=btnSource"});
        row("btnLoadVDU", {"LoadVDUForm=btnLoadVDU"});
        row("btnFirmwareUpdate", {"FWMgrForm="});
        row("btnDataBase", {"DatabaseForm=btnOk"});
        row("btnPreferences", {"PreferenceForm=btnCancel"});
        row("btnDeviceLog", {"HistoryForm="});
        row("btnDuvoLog", {"DestinationForm=btnOk", "EditorForm=btnOk"});
        row("About1Click", {"AboutForm=btnOk"});
    }
    void eachDialogsEnterIsSafe()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, walk);
        TempProgramFolder folder;
        QCOMPARE(CreateMainDatabase(folder.databasePath()), 1);
        SimulatedLab lab("127.0.232", 2);
        QVERIFY2(lab.started(), lab.error().c_str());
        // The first instrument has a run log for "View Duvo Log" to show.
        lab.instrument(0).addRunLogError({"E12", "3", "Lid open", "Close the lid", "Warning", 1767225600});
        ScriptedPrompts prompts;
        prompts.setLenient(true);
        if (command == QLatin1String("btnFirmwareUpdate"))
            prompts.answer(Ok, QStringLiteral("Power OFF and ON all Duvo devices you want to flash."));
        DOzerAvirAded main;
        main.FDefaultFolder = folder.path();
        listLabDevices(main, lab, "BCBBCC", 20);
        main.BuildDeviceList();
        main.SetDeviceControlsEnabled(true);
        DialogWalk dialogs;
        if (command.startsWith(QLatin1String("btn")))
            QVERIFY(clickButton(&main, command));
        else
            QVERIFY(QMetaObject::invokeMethod(&main, command.toLatin1().constData()));
        QVERIFY(waitFor([] { return !QApplication::activeModalWidget(); }, 10000));
        QCOMPARE(dialogs.opened, walk);
        QVERIFY2(dialogs.unsafe.isEmpty(), qPrintable(dialogs.unsafe.join(QLatin1Char(' '))));
        // Nothing in the lab was changed on the way.
        for (const auto &r : lab.requests())
            for (const char *acting : {"Format", "Md", "Rd", "DelFile", "LoadProtocol", "SetAttrValue", "SetParameter",
                                       "Power", "SetTime", "StartRun"})
                QVERIFY2(r.command != acting, r.command.c_str());
    }
};

QTEST_MAIN(TestEnterKeys)
#include "tst_enterkeys.moc"
