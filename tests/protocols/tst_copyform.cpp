// The copy manager window against simulated instruments (127.0.202.0/24): preselection,
// the picker's commits, the button states, the pane commands with their requests, and the
// close box during a run. The window runs modally, as the program opens it (the ribbon's
// Copy Protocol, or the factory the navigator and the browser call); the tests act on it from
// inside its modal loop.

#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/ProtocolFile.h"
#include "link/Workstation.h"
#include "mainwindow/forms/TDestinationForm.h"
#include "protocols/forms/TFolderNameForm.h"
#include "mainwindow/forms/AreaWindows.h"
#include "protocols/forms/BrowseWindows.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ProtocolTexts.h"
#include "RequestSummary.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace duvo;
using namespace duvo::test;

namespace {

const char *const Base = "127.0.202";

// Summarises every request instrument k has received since the last clearRequests, in arrival
// order, so a test can compare against plain strings such as "DelFile DATA/PCR1". Unlike a filter,
// this includes listings and attribute reads.
QStringList sent(SimulatedLab &sim, int k)
{
    QStringList out;
    for (const auto &e : sim.requests(k))
        out << RequestSummary(e);
    return out;
}

// A workstation whose device list names the lab's instruments (run states as given).
struct Lab {
    SimulatedLab sim;
    Workstation ws;
    QTemporaryDir dir;

    // Builds one device entry per simulated instrument, in index order, so device index k in the
    // workstation's list and instrument k in the lab are the same machine. states.value(k,
    // "Stopped") gives "Stopped" to every index past the end of states, while entries such as "-"
    // or "" are passed on unchanged.
    explicit Lab(int devices, const QStringList &states = {}) : sim(Base, devices)
    {
        for (int k = 0; k < devices; ++k) {
            auto d = std::make_unique<DVDEVICEINFO_T>();
            d->ipAddress = sim.address(k);
            d->typeText = "DUVO 96";
            // For example, k = 2 gives "DU102".
            d->deviceId = "DU" + std::to_string(100 + k);
            d->runState = states.value(k, QStringLiteral("Stopped")).toStdString();
            // The device list takes ownership of the entry.
            ws.FDeviceList.Add(std::move(d));
            // Every instrument gets the secure folder DATA (password AB12) and the open folder
            // OPEN. Only instrument 0 gets protocols below, so the other instruments start with
            // empty folders.
            sim.instrument(k).makeFolder("DATA", "AB12");
            sim.instrument(k).makeFolder("OPEN");
        }
        sim.instrument(0).putProtocol("DATA", "PCR1", CyclerDocument("PCR1", 1));
        sim.instrument(0).putProtocol("DATA", "PCR2", CyclerDocument("PCR2", 2));
        sim.instrument(0).putProtocol("OPEN", "PCR3", CyclerDocument("PCR3", 3));
        // The workstation's default folder is the lab's temporary directory, with a trailing
        // slash; QTemporaryDir removes it when the Lab goes away.
        ws.FDefaultFolder = dir.path() + QLatin1Char('/');
    }
    QString ip(int k) const { return QString::fromStdString(sim.address(k)); }
};

// Runs action on the copy manager for ip, opened as the navigator and the browser open it:
// made by the factory and shown with exec(); see inModal.
bool inManager(const QString &ip, const std::function<void(TCopyProtocolForm &)> &action)
{
    // The form is created inside the opener, so it runs modally just as the navigator and the
    // browser open it. The unique_ptr deletes it once exec() returns, and the result is whatever
    // inModal reports.
    return inModal<TCopyProtocolForm>(
        [&] {
            std::unique_ptr<QDialog> form(CopyProtocolFormFactory()(nullptr, ip));
            form->exec();
        },
        action);
}

// Picks whatever the test says, recording what the picker was given.
struct PickerScript {
    struct Call {
        int excluded;
        QString caption;
    };
    // Each pick is appended in order, so first() is the earliest pick and last() the latest.
    QList<Call> calls;
    int writeIndex = -1;  // what the picker writes into the index
    // ok is the picker's return value. writeIndex is written into *out even when ok is false,
    // which models a picker that selected an item and was then cancelled.
    bool ok = true;
    DevicePicker previous;

    PickerScript()
    {
        // The current picker must be saved before the replacement is installed, so that the
        // destructor can put it back. The lambda captures this, so the script must outlive any
        // pick made while it is installed.
        previous = DevicePicking();
        DevicePicking() = [this](QWidget *, int *out, int excluded, const QString &caption) {
            calls << Call{excluded, caption};
            *out = writeIndex;
            return ok;
        };
    }
    ~PickerScript() { DevicePicking() = previous; }
};

void select(ProtocolPaneView *view, int row)
{
    // Focus comes first so that the key events later sent with QTest::keyClick reach the view.
    view->setFocus();
    // row must be a listed row; rowOf gives a negative index when the name is missing.
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center() + QPoint(30, 0));
}

void doubleClick(ProtocolPaneView *view, int row)
{
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center() + QPoint(30, 0));
}

int rowOf(ProtocolPaneModel &m, const QString &name)
{
    return FindListItem(m.markups(), name);
}

// For pane suffix "1" this probes btnEdit1, btnDelFile1 and so on. It lists the enabled ones
// without their "btn" prefix, in the fixed order Edit, DelFile, SaveFile, NewDir, DelDir. For
// example, with only btnNewDir1 and btnDelDir1 enabled it returns "NewDir,DelDir", and with none
// enabled an empty string. A button that does not exist counts as disabled.
QString enabledButtons(QWidget *form, const QString &pane)
{
    QStringList on;
    for (const char *b : {"btnEdit", "btnDelFile", "btnSaveFile", "btnNewDir", "btnDelDir"}) {
        auto *w = findChildNamed<QWidget>(form, QLatin1String(b) + pane);
        if (w && w->isEnabled())
            on << QLatin1String(b).mid(3);
    }
    return on.join(QLatin1Char(','));
}

} // namespace

class TestCopyForm : public QObject {
    Q_OBJECT
private:
    // Configuration directory for the whole test run. It lives as long as the test object, and
    // initTestCase starts the workstation test environment in it once, before the first test.
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { startWorkstationTest(FConfig); }
    void preselection_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("ipOf");  // -1: an address no device has
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("messages");
        // With two idle devices and device 1's address, device 0 is expected as Source and device
        // 1 as Target.
        QTest::newRow("two idle") << 2 << QStringList{} << 1 << 0 << 1 << QStringList{};
        // An unknown address leaves the Target empty, while device 0 is still expected as Source.
        QTest::newRow("no address matches") << 2 << QStringList{} << -1 << 0 << -1 << QStringList{};
        // A Running Target is not taken, and its message comes exactly once.
        QTest::newRow("busy target") << 2 << QStringList{"Stopped", "Running"} << 1 << 0 << -1
                                     << QStringList{"The selected Target is still active!  Please stop the Device before continuing!"};
        // A Running device 0 leaves the Source empty. Device 1's "-" state does not count as
        // active, so device 1 is still the Target.
        QTest::newRow("busy source") << 2 << QStringList{"Running", "-"} << 1 << -1 << 1
                                     << QStringList{"The selected Source is still active!  Please stop the Device before continuing!"};
        // Given the Paused device 0's own address, both panes stay empty and both messages come,
        // the Target's before the Source's.
        QTest::newRow("busy first, its own address")
            << 2 << QStringList{"Paused", ""} << 0 << -1 << -1
            << QStringList{"The selected Target is still active!  Please stop the Device before continuing!",
                           "The selected Source is still active!  Please stop the Device before continuing!"};
        // With three devices and device 2's address, only the Target is preselected and no Source
        // is set.
        QTest::newRow("three") << 3 << QStringList{} << 2 << -1 << 2 << QStringList{};
    }
    void preselection()
    {
        QFETCH(int, devices);
        QFETCH(QStringList, states);
        QFETCH(int, ipOf);
        QFETCH(int, source);
        QFETCH(int, target);
        QFETCH(QStringList, messages);
        Lab lab(devices, states);
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        ScriptedPrompts prompts;
        // Each expected message is queued as an Ok answer titled Information. prompts.texts() is
        // compared inside the modal loop, so the messages must already have come while the window
        // was opening.
        for (const QString &m : messages)
            prompts.answer(Ok, m, QStringLiteral("Information"));
        QVERIFY(inManager(ipOf < 0 ? QStringLiteral("127.0.202.99") : lab.ip(ipOf), [&](TCopyProtocolForm &form) {
            QCOMPARE(prompts.texts(), messages);
            QCOMPARE(form.FSourceIndex, source);
            QCOMPARE(form.FTargetIndex, target);
            // A pane without an instrument shows "-" in its address label.
            QCOMPARE(findChildNamed<QLabel>(&form, "lblIP")->text(), source < 0 ? QStringLiteral("-") : lab.ip(source));
            QCOMPARE(findChildNamed<QLabel>(&form, "lblTargetIP")->text(), target < 0 ? QStringLiteral("-") : lab.ip(target));
            QCOMPARE(findChildNamed<QLabel>(&form, "lblWorkFolder2")->text(),
                     target < 0 ? QStringLiteral("-") : QStringLiteral("/"));
            // A listed Target shows the root with its four folders. New Folder of the source pane
            // follows whether a Source is set, and Copy starts disabled because nothing is
            // checked.
            QCOMPARE(form.targetPane().count(), target < 0 ? 0 : 4);  // SYSTEM, SHARED, DATA, OPEN
            QCOMPARE(findChildNamed<QWidget>(&form, "btnNewDir1")->isEnabled(), source >= 0);
            QVERIFY(!findChildNamed<QWidget>(&form, "btnCopyToTarget")->isEnabled());
        }));
    }

    // Cancel, a busy pick and a refused pick leave the pane's instrument and index as they
    // were, so the other pane's picker still leaves out only the instrument shown there.
    void pickerCommitsOnlyAnAcceptedInstrument_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancel after the picker selected item 0") << false << 0 << QStringList{};
        QTest::newRow("refused old firmware") << false << -1 << QStringList{};
        QTest::newRow("busy instrument")
            << true << 2 << QStringList{"The selected Source is still active!  Please stop the Device before selection."};
    }
    void pickerCommitsOnlyAnAcceptedInstrument()
    {
        QFETCH(bool, ok);
        QFETCH(int, writes);
        QFETCH(QStringList, messages);
        Lab lab(3, {"Stopped", "Stopped", "Running"});
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        for (const QString &m : messages)
            prompts.answer(Ok, m);
        PickerScript picker;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            // With three devices and device 1's address, the Target is 1 and no Source is set yet,
            // so the first pick's exclusion is 1.
            QCOMPARE(form.FTargetIndex, 1);
            picker.ok = true;
            picker.writeIndex = 0;
            QVERIFY(clickButton(&form, "btnSource"));   // the Source becomes device 0
            QCOMPARE(form.FSourceIndex, 0);
            // The row's outcome: a cancel that still wrote index 0, a refusal writing -1, or an
            // accepted pick of the Running device 2, which brings the message instead of a change.
            picker.ok = ok;
            picker.writeIndex = writes;
            QVERIFY(clickButton(&form, "btnSource"));
            // After any of the three outcomes the Source stays device 0 and keeps its address.
            QCOMPARE(form.FSourceIndex, 0);
            QCOMPARE(form.FSourceIP(), lab.ip(0));
            QCOMPARE(prompts.texts(), messages);
            // The Target's picker leaves out the Source's instrument, not the refused one.
            picker.ok = false;
            // ok is false, so this Target pick changes nothing. It is made only to record what the
            // Target's picker was given.
            QVERIFY(clickButton(&form, "btnTarget"));
        }));
        // The latest pick is the Target's, which leaves out the Source's device 0. The first was
        // the Source's, which left out the Target's device 1.
        QCOMPARE(picker.calls.last().excluded, 0);
        QCOMPARE(picker.calls.last().caption, QStringLiteral("Select Target Device"));
        QCOMPARE(picker.calls.first().excluded, 1);
        QCOMPARE(picker.calls.first().caption, QStringLiteral("Select Source Device"));
    }

    // The real picker selects its item 0 as soon as it is built; a Cancel must not leave
    // that choice in the pane's index.
    void realPickerCancelLeavesNothingExcluded()
    {
        Lab lab(3);
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            QCOMPARE(form.FTargetIndex, 1);
            QString caption;
            {
                // Each watch lives in its own block, so it is gone before the next picker opens.
                // watch->acted() proves the picker really came up as a modal window.
                auto watch = onNextModal<TDestinationForm>([&](TDestinationForm *d) {
                    caption = d->windowTitle();
                    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
                });
                QVERIFY(clickButton(&form, "btnSource"));
                QVERIFY(watch->acted());
            }
            QCOMPARE(caption, QStringLiteral("Select Source Device"));
            // Cancel leaves the Source unset even though the picker had its item 0 selected.
            QCOMPARE(form.FSourceIndex, -1);
            int offered = -1;
            {
                auto watch = onNextModal<TDestinationForm>([&](TDestinationForm *d) {
                    offered = d->ListBox1->count();
                    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
                });
                // With no Source set nothing is left out, so all 3 devices are offered; a leftover
                // index 0 would have dropped one.
                QVERIFY(clickButton(&form, "btnTarget"));
                QVERIFY(watch->acted());
            }
            QCOMPARE(offered, 3);
            // OK takes the picker's current device (device 0: the Target's own is left out).
            {
                auto watch = onNextModal<TDestinationForm>([&](TDestinationForm *d) {
                    offered = d->ListBox1->count();
                    QTest::mouseClick(d->btnOk, Qt::LeftButton);
                });
                QVERIFY(clickButton(&form, "btnSource"));
                QVERIFY(watch->acted());
            }
            // The Target's device 1 is left out, so 2 devices are offered and OK takes the first,
            // device 0. Its root listing then fills the source pane with 4 folders.
            QCOMPARE(offered, 2);
            QCOMPARE(form.FSourceIndex, 0);
            QCOMPARE(form.FSourceIP(), lab.ip(0));
            QCOMPARE(form.sourcePane().count(), 4);
        }));
        // No message box came during any of the three picks.
        QVERIFY(prompts.asked().isEmpty());
    }

    void buttonStates()
    {
        Lab lab(2);
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            // Waits until the window is on screen, so the simulated mouse clicks land on the list.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto *list = findChildNamed<ProtocolPaneView>(&form, "ListBox1");
            ProtocolPaneModel &m = form.sourcePane();
            // root listed: only New Folder; item 0 was selected by the listing, not by the user
            QCOMPARE(enabledButtons(&form, "1"), QStringLiteral("NewDir"));
            // SHARED, like SYSTEM, allows only New Folder, while DATA also allows Delete Folder.
            select(list, rowOf(m, "SHARED"));
            QCOMPARE(enabledButtons(&form, "1"), QStringLiteral("NewDir"));
            select(list, rowOf(m, "DATA"));
            QCOMPARE(enabledButtons(&form, "1"), QStringLiteral("NewDir,DelDir"));
            // a keyboard move runs the click rule too
            select(list, rowOf(m, "SHARED"));
            QTest::keyClick(list, Qt::Key_Up);  // SYSTEM
            QCOMPARE(m.itemText(m.selected()), QStringLiteral("SYSTEM"));
            QCOMPARE(enabledButtons(&form, "1"), QStringLiteral("NewDir"));
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Down);  // DATA
            QCOMPARE(enabledButtons(&form, "1"), QStringLiteral("NewDir,DelDir"));
            // opening a folder: ".." selected, all five off
            doubleClick(list, rowOf(m, "DATA"));
            QCOMPARE(form.FSourceFolder(), QStringLiteral("/DATA"));
            QCOMPARE(m.selected(), 0);
            QCOMPARE(enabledButtons(&form, "1"), QString());
            // On a file, the file buttons come on and the folder buttons go off.
            QTest::keyClick(list, Qt::Key_Down);  // PCR1
            QCOMPARE(enabledButtons(&form, "1"), QStringLiteral("Edit,DelFile,SaveFile"));
            // Space on a file checks it and runs the copy rule; on ".." it does nothing
            QTest::keyClick(list, Qt::Key_Space);
            QVERIFY(m.isChecked(1));
            QVERIFY(findChildNamed<QWidget>(&form, "btnCopyToTarget")->isEnabled());
            QTest::keyClick(list, Qt::Key_Up);  // ".."
            QCOMPARE(enabledButtons(&form, "1"), QString());
            QTest::keyClick(list, Qt::Key_Space);
            // Row 0 is the parent entry, which never takes a check.
            QVERIFY(!m.isChecked(0));
            // Enter on "..": back to the root, Delete Folder as for its first folder (SYSTEM)
            QTest::keyClick(list, Qt::Key_Return);
            QCOMPARE(form.FSourceFolder(), QStringLiteral("/"));
            QCOMPARE(enabledButtons(&form, "1"), QStringLiteral("NewDir"));
            // Moving to another folder does not run the copy rule: Copy stays as it was.
            QVERIFY(findChildNamed<QWidget>(&form, "btnCopyToTarget")->isEnabled());
            QVERIFY(prompts.asked().isEmpty());
            saveShot(form, QStringLiteral("TCopyProtocolForm"));
        }));
    }

    void selectAllSkipsTheParentEntryAndTogglesBack()
    {
        Lab lab(2);
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            // Opens DATA by calling the handlers directly rather than by mouse; the pane then
            // holds "..", PCR1 and PCR2.
            form.sourcePane().setSelected(rowOf(form.sourcePane(), "DATA"));
            form.ListBox1DblClick();
            QVERIFY(clickButton(&form, "btnSelectAllSource"));
            // Select All leaves the parent entry unchecked, checks both files, relabels the button
            // and keeps ".." selected.
            QVERIFY(!form.sourcePane().isChecked(0));
            QVERIFY(form.sourcePane().isChecked(1) && form.sourcePane().isChecked(2));
            QCOMPARE(findChildNamed<QPushButton>(&form, "btnSelectAllSource")->text(), QStringLiteral("Unselect All"));
            QCOMPARE(form.sourcePane().selected(), 0);
            // The second click acts as Unselect All: nothing stays checked and Copy turns off.
            QVERIFY(clickButton(&form, "btnSelectAllSource"));
            QVERIFY(!form.sourcePane().anyChecked());
            QVERIFY(!findChildNamed<QWidget>(&form, "btnCopyToTarget")->isEnabled());
        }));
    }

    // ---- pane commands -------------------------------------------------------------------

    void deleteFileAsksForTheSecureFolderPassword_data()
    {
        QTest::addColumn<bool>("givePassword");
        QTest::addColumn<QStringList>("requests");
        // With the password, the file is deleted and the folder is listed again (DirFiles /DATA).
        // A cancelled prompt stops after reading the folder's password attribute.
        QTest::newRow("password given")
            << true << QStringList{"GetAttrValue DATA password", "DelFile DATA/PCR1", "DirFiles /DATA"};
        QTest::newRow("prompt cancelled") << false << QStringList{"GetAttrValue DATA password"};
    }
    void deleteFileAsksForTheSecureFolderPassword()
    {
        QFETCH(bool, givePassword);
        QFETCH(QStringList, requests);
        Lab lab(2);
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            form.sourcePane().setSelected(rowOf(form.sourcePane(), "DATA"));
            form.ListBox1DblClick();
            // Row 1 is PCR1. ListBox1Click applies the selection rule that enables Delete File.
            form.sourcePane().setSelected(1);
            form.ListBox1Click();
            // Answers are queued in the order the boxes come: the delete confirmation, then the
            // password input, and on cancel an error box.
            prompts.answer(Ok, QStringLiteral("Do you want to delete PCR1?"), QStringLiteral("Delete File"));
            if (givePassword) {
                prompts.answerInput(QStringLiteral("ab12"));
            } else {
                prompts.answerInput(std::nullopt);
                prompts.answer(Ok, QStringLiteral("There was an error deleting file PCR1!"), QStringLiteral("Error"));
            }
            // Clears the requests made while opening DATA, so only the delete's requests are
            // compared.
            lab.sim.clearRequests();
            QVERIFY(clickButton(&form, "btnDelFile1"));
            QCOMPARE(prompts.pending(), 0);
            // The second box asked is the password input, titled with the folder's name.
            QCOMPARE(prompts.asked().at(1).title, QStringLiteral("Secure Folder: DATA"));
            QCOMPARE(sent(lab.sim, 0), requests);
            // PCR1 is gone only when the password was given.
            QCOMPARE(bool(lab.sim.instrument(0).protocol("DATA", "PCR1")), !givePassword);
            // Afterwards Cancel/Close is enabled again and the status line is empty.
            QVERIFY(findChildNamed<QWidget>(&form, "btnCancelOrClose")->isEnabled());
            QVERIFY(form.statusText().isEmpty());
        }));
    }

    void deleteFolderStopsAtTheFirstFailure()
    {
        Lab lab(2);
        QVERIFY(lab.sim.started());
        // A third file is added so that, with the second delete failing, a file is still left
        // after the stop.
        lab.sim.instrument(0).putProtocol("DATA", "PCR5", CyclerDocument("PCR5", 5));
        // An error reply to DelFile with code 9 and the text "Locked".
        duvosim::SimFault fault{duvosim::FaultKind::ErrorReply, "DelFile", 9, "Locked"};
        fault.after = 1;  // the first delete goes through, the second fails
        lab.sim.addFault(0, fault);
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            form.sourcePane().setSelected(rowOf(form.sourcePane(), "DATA"));
            // At the root, a single click that selects DATA is enough for Delete Folder.
            form.ListBox1Click();
            prompts.answer(Ok, QStringLiteral("Do you want to delete DATA and all its contents?"), QStringLiteral("Delete Folder"));
            // Two password answers are queued and both must be used (pending is 0), so the folder
            // delete is expected to ask for the password twice.
            prompts.answerInput(QStringLiteral("AB12"));
            prompts.answerInput(QStringLiteral("AB12"));
            prompts.answer(Ok, QStringLiteral("Locked"));
            // The instrument's "Locked" text comes first, then the command's own error naming
            // PCR2.
            prompts.answer(Ok, QStringLiteral("There was an error deleting file PCR2!"));
            lab.sim.clearRequests();
            QVERIFY(clickButton(&form, "btnDelDir1"));
            QCOMPARE(prompts.pending(), 0);
            const QStringList req = sent(lab.sim, 0);
            // PCR1 is deleted, PCR2 fails and PCR5 is never tried. No Rd goes out, so DATA and
            // PCR5 remain.
            QCOMPARE(req.filter(QStringLiteral("DelFile")), (QStringList{"DelFile DATA/PCR1", "DelFile DATA/PCR2"}));
            QVERIFY(req.filter(QRegularExpression("^Rd")).isEmpty());
            QVERIFY(lab.sim.instrument(0).folder("DATA"));
            QVERIFY(lab.sim.instrument(0).protocol("DATA", "PCR5"));
        }));
    }

    void deleteWithNothingSelectedSendsNothing()
    {
        Lab lab(2);
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            // A selection of -1 means no row is selected.
            form.sourcePane().setSelected(-1);
            lab.sim.clearRequests();
            // Every delete entry point is called directly: the pane routine, the Delete key and
            // both delete buttons' handlers. None of them may send a request or show a box.
            // findChild takes the first DevicePaneControls it finds.
            form.DeletePaneFolder(*form.findChild<DevicePaneControls *>());
            form.ListBox1KeyDown(Qt::Key_Delete);
            form.btnDelFile1Click();
            form.btnDelDir1Click();
            QVERIFY(lab.sim.requests(0).empty());
            QVERIFY(prompts.asked().isEmpty());
            QVERIFY(findChildNamed<QWidget>(&form, "btnCancelOrClose")->isEnabled());
        }));
    }

    void newFolderSetsAnEmptyPasswordAndAnExistingNameSendsNothing()
    {
        Lab lab(2);
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            // Returns the watch so the caller can check that the folder-name window came up. The
            // name is typed key by key, in lower case.
            auto typeName = [](const char *name) {
                return onNextModal<TFolderNameForm>([name](TFolderNameForm *d) {
                    QTest::keyClicks(d->edtFolder1, QLatin1String(name));
                    QTest::mouseClick(d->btnOk, Qt::LeftButton);
                });
            };
            lab.sim.clearRequests();
            {
                auto watch = typeName("newone");
                QVERIFY(clickButton(&form, "btnNewDir1"));
                QVERIFY(watch->acted());
            }
            QStringList req = sent(lab.sim, 0);
            // The name goes out in upper case, and the new folder gets its password attribute set
            // to an empty value, shown by the trailing space in the summary. The regular
            // expression drops the listing requests.
            QCOMPARE(req.filter(QRegularExpression("^(Md|SetAttrValue)")),
                     (QStringList{"Md NEWONE", "SetAttrValue NEWONE password "}));
            // The new folder shows in the source pane without a separate refresh.
            QVERIFY(form.sourcePane().present(QStringLiteral("NEWONE")));
            prompts.answer(Ok, QStringLiteral("Folder OPEN exsits already.  Please select a different folder name!"),
                           QStringLiteral("Information"));
            lab.sim.clearRequests();
            {
                // "open" in upper case matches the existing OPEN, so only the information box
                // comes and nothing is sent.
                auto watch = typeName("open");
                QVERIFY(clickButton(&form, "btnNewDir1"));
                QVERIFY(watch->acted());
            }
            QVERIFY(lab.sim.requests(0).empty());
            QCOMPARE(prompts.pending(), 0);
        }));
    }

    void saveWritesTheReplyFileAndAFailedSaveKeepsTheOldFile()
    {
        Lab lab(2);
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(1), [&](TCopyProtocolForm &form) {
            form.sourcePane().setSelected(rowOf(form.sourcePane(), "OPEN"));
            // Opens OPEN. On instrument 0 it holds only PCR3, which row 1 then selects.
            form.ListBox1DblClick();
            form.sourcePane().setSelected(1);
            form.ListBox1Click();
            const QString path = lab.dir.path() + QStringLiteral("/chosen");
            // The save dialog is answered with a path without an extension. The file is expected
            // at that path plus ".svp", and the dialog is expected to offer "PCR3.SVP" as the
            // default name.
            prompts.answerPath(path);
            QVERIFY(clickButton(&form, "btnSaveFile1"));
            std::string name, doc, size;
            QVERIFY(ReadProtocolFile(path + ".svp", name, doc, size));
            QCOMPARE(name, std::string("PCR3"));
            QCOMPARE(doc, CyclerDocument("PCR3", 3));
            // The stored size is the length of the whole reply, which is larger than the protocol
            // text alone.
            QVERIFY(std::stoi(size) > int(doc.size()));  // the whole reply's length
            // Nothing stays held after a successful save.
            QVERIFY(!form.FetchedProtocol().held());
            QCOMPARE(prompts.asked().at(0).defaultName, QStringLiteral("PCR3.SVP"));
            // A failed retrieval leaves the file as it was.
            lab.sim.addFault(0, {duvosim::FaultKind::ErrorReply, "GetProtocol", 5, "Busy", 0, 1});
            // The second save picks the existing file. After the instrument's Busy text and the
            // retrieval error, the file must still hold PCR3.
            prompts.answerPath(path + ".svp");
            prompts.answer(Ok, QStringLiteral("Busy"));
            prompts.answer(Ok, QStringLiteral("There was an error retrieving /OPEN/PCR3."));
            QVERIFY(clickButton(&form, "btnSaveFile1"));
            QCOMPARE(prompts.pending(), 0);
            QVERIFY(ReadProtocolFile(path + ".svp", name, doc, size));
            QCOMPARE(name, std::string("PCR3"));
            // Saving with nothing held writes nothing.
            QVERIFY(!form.SaveProtocolFile(lab.dir.path() + QStringLiteral("/none.svp")));
            QVERIFY(!QFile::exists(lab.dir.path() + QStringLiteral("/none.svp")));
        }));
    }

    // ---- a run through the window --------------------------------------------------------

    // Opened from the ribbon's Copy Protocol: with two instruments the second is the Target.
    void copyRunThroughTheButtons()
    {
        Lab lab(2);
        QVERIFY(lab.sim.started());
        // MainWindowOver puts up the main window over lab.ws, so the ribbon's button can open the
        // copy manager.
        MainWindowOver ribbon(lab.ws);
        ScriptedPrompts prompts;
        // The opener clicks the ribbon button; the action runs once the copy manager is modal.
        const bool opened = inModal<TCopyProtocolForm>([&] { QVERIFY(clickButton(&ribbon.form, "btnCopyProtocol")); },
                                                       [&](TCopyProtocolForm &form) {
            QCOMPARE(form.FTargetIP(), lab.ip(1));
            // Checks OPEN on the source pane and runs the check rule that enables Copy.
            form.sourcePane().setChecked(rowOf(form.sourcePane(), "OPEN"), true);
            form.ListBox1CheckClick();
            // Answers the copy-mode box with OK and option 1, "Overwrite same named files".
            prompts.answerRadio(Ok, 1, QStringLiteral("Please select the copy mode below:"));
            QVERIFY(clickButton(&form, "btnCopyToTarget"));
            QCOMPARE(prompts.asked().at(0).title, QStringLiteral("Copy Manager"));
            QCOMPARE(prompts.asked().at(0).instruction, QStringLiteral("About to start copying..."));
            QCOMPARE(prompts.asked().at(0).radioButtons,
                     (QStringList{"Skip same named files", "Overwrite same named files"}));
            // Skip is offered as the default.
            QCOMPARE(prompts.asked().at(0).defaultRadio, 0);
            // Instrument 1's OPEN starts empty, so after the run it holds PCR3 with the source's
            // text.
            QCOMPARE(lab.sim.instrument(1).protocol("OPEN", "PCR3").value_or(""), CyclerDocument("PCR3", 3));
            // After the run the cancel button reads Close, the controls group is enabled again,
            // and Copy is off because nothing is checked any more.
            QCOMPARE(findChildNamed<QPushButton>(&form, "btnCancelOrClose")->text(), QStringLiteral("Close"));
            QVERIFY(findChildNamed<QWidget>(&form, "GroupBox1")->isEnabled());
            QVERIFY(!findChildNamed<QWidget>(&form, "btnCopyToTarget")->isEnabled());
        });
        QVERIFY(opened);
    }

    // The close box while a load waits 2 s: the first request only cancels; the second ends
    // the exchange and the window closes after the run's end steps, without a box.
    void closeBoxTwiceDuringARun()
    {
        Lab lab(2);
        QVERIFY(lab.sim.started());
        lab.sim.addFault(1, {duvosim::FaultKind::Delay, "LoadProtocol", 0, {}, 8000, 1});  // held back far longer than a close takes
        ScriptedPrompts prompts;
        // The form is made outside inModal and deleted by hand at the end; the QPointer shows
        // whether it is gone.
        auto *made = CopyProtocolFormFactory()(nullptr, lab.ip(1));
        QPointer<QDialog> alive(made);
        const bool opened = inModal<TCopyProtocolForm>([&] { made->exec(); }, [&](TCopyProtocolForm &form) {
            // Checking DATA makes the run load PCR1 and PCR2 from instrument 0 into instrument 1's
            // DATA.
            form.sourcePane().setChecked(rowOf(form.sourcePane(), "DATA"), true);
            form.ListBox1CheckClick();
            // Copy mode 0 means skip. This is the only box expected in the whole test.
            prompts.answerRadio(Ok, 0);

            // The closes come from a timer, as clicks do while the run waits on the instrument.
            int closes = 0;
            bool visibleAfterFirst = false;
            QString statusAfterFirst, captionAfterFirst;
            QElapsedTimer sinceSecond;
            QTimer poll;
            poll.setInterval(10);
            // The form is the connection's context, so the slot is dropped if the form is
            // destroyed first. The first close waits until the run is going and a LoadProtocol has
            // reached instrument 1, which puts it inside the held-back exchange.
            connect(&poll, &QTimer::timeout, &form, [&] {
                bool loading = false;
                for (const auto &e : lab.sim.requests(1))
                    loading = loading || e.command == "LoadProtocol";
                if (closes == 0 && form.running() && loading) {
                    form.close();
                    closes = 1;
                    // The first close is expected to leave the window visible, show
                    // "Cancelling..." and have the button already read Close.
                    visibleAfterFirst = form.isVisible();
                    statusAfterFirst = form.statusText();
                    captionAfterFirst = findChildNamed<QPushButton>(&form, "btnCancelOrClose")->text();
                } else if (closes == 1) {
                    sinceSecond.start();
                    form.close();
                    closes = 2;
                    poll.stop();
                }
            });
            poll.start();
            QVERIFY(clickButton(&form, "btnCopyToTarget"));  // returns when the run has ended
            QCOMPARE(closes, 2);
            QVERIFY(visibleAfterFirst);
            QCOMPARE(statusAfterFirst, QStringLiteral("Cancelling..."));
            QCOMPARE(captionAfterFirst, QStringLiteral("Close"));
            // 4000 ms is half the 8000 ms hold on the load, so passing shows that the second close
            // did not wait for the reply.
            QVERIFY2(sinceSecond.elapsed() < 4000, "the second close ended the waiting exchange");
            QVERIFY(!form.isVisible());
            QVERIFY(!form.running());
        });
        QVERIFY(opened);
        QCOMPARE(prompts.asked().size(), 1);  // the copy mode only
        // PCR2's load is never sent.
        QVERIFY(!lab.sim.instrument(1).protocol("DATA", "PCR2"));
        // Deleting the form must leave the QPointer null.
        delete made;
        QVERIFY(!alive);
    }
};

QTEST_MAIN(TestCopyForm)
#include "tst_copyform.moc"
