// The protocol editor as the main window opens it, driven as a user drives it: "New Protocol"
// and "Edit Protocol" open it modally and free it when it closes; the history's "View
// Protocol" opens a run's protocol for viewing; the load-from-disk manager's View opens an
// instrument's protocol (simulated instrument on 127.0.57.0/24). Closing asks before it drops
// changes, values typed into the step panel are the values saved and sent, and "Steps per
// Page" uses the value it shows.

#include "link/DatabaseFiles.h"
#include "link/CommandDocs.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "protocols/ProtocolFile.h"
#include "protocols/forms/ProtocolPaneView.h"
#include "protocols/forms/TLoadProtoDskForm.h"
#include "protocols/forms/TOpenProtocolForm.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "runs/RunRecords.h"
#include "runs/forms/THistoryForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ProtocolTexts.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace duvo;
using namespace duvo::test;

namespace {

const char *const Base = "127.0.57";
const QString DiscardText = QStringLiteral("lose the changes");

// The ways a user closes a window.
enum class CloseKey { Enter, Escape, CloseButton, CloseBox };

void pressClose(TProtocolEditorForm *editor, CloseKey key)
{
    // A key goes where a user's key goes: to the widget with the window's focus.
    QWidget *focus = editor->focusWidget() ? editor->focusWidget() : editor;
    switch (key) {
    case CloseKey::Enter: QTest::keyClick(focus, Qt::Key_Return); break;
    case CloseKey::Escape: QTest::keyClick(focus, Qt::Key_Escape); break;
    case CloseKey::CloseButton: QTest::mouseClick(editor->btnClose, Qt::LeftButton); break;
    case CloseKey::CloseBox: editor->close(); break;
    }
}

// The window system makes a window the user works in the active one; offscreen, the test does.
void activate(QWidget *window)
{
    window->activateWindow();
    QVERIFY(waitFor([window] { return QApplication::activeWindow() == window; }, 2000));
}

// Opens the detail panel of a record as a double-click on its item does.
void openRecord(TProtocolEditorForm *editor, int row)
{
    QListWidget *list = editor->lbProtoList;
    activate(editor);
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The line that shows a field's text: the field itself, or the edit inside a spin box.
QLineEdit *lineOf(QWidget *field)
{
    auto *edit = qobject_cast<QLineEdit *>(field);
    return edit ? edit : field->findChild<QLineEdit *>();
}

// A click into a field right before the character at position.
void clickAt(QWidget *field, int position)
{
    QLineEdit *edit = lineOf(field);
    for (int x = 0; x < edit->width(); ++x)
        if (edit->cursorPositionAt(QPoint(x, edit->height() / 2)) == position) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
            return;
        }
    QFAIL("no place in the field for that position");
}

// Types into a field of the panel as a user does, and ends the edit with Tab. "all": a click
// into the field, Ctrl+A and the text; "minutes" and "seconds": a click right before that part
// of a time and the digits. The keys go to the widget with the focus.
void typeInto(QWidget *field, const QString &how, const QString &text)
{
    clickAt(field, how == QLatin1String("seconds") ? 3 : 0);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    if (how == QLatin1String("all"))
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, text);
    QTest::keyClick(focus, Qt::Key_Tab);
}

// The CyclerStep element at index in a protocol document.
QString stepElement(const std::string &document, int index)
{
    const QRegularExpression step(QStringLiteral("<CyclerStep Index=\"%1\">(.*?)</CyclerStep>").arg(index),
                                  QRegularExpression::DotMatchesEverythingOption);
    return step.match(QString::fromStdString(document)).captured(1);
}

// A workstation with one idle simulated instrument whose DATA folder holds PCR1 (a step of
// 41 C for 00:30 at 4 C/s, a loop of 30 cycles over 95 C, a hold at 4 C), a program folder
// with its database, and a disk folder; the main window over it opens the windows.
struct Desk {
    SimulatedLab sim{Base, 1};
    Workstation ws;
    QTemporaryDir disk;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindowOver> main;

    Desk()
    {
        QVERIFY2(sim.started(), sim.error().c_str());
        ws.FDeviceList.Add(IdleDevice(sim.address(0), "DUVO 96", "DU57"));
        ws.FDefaultFolder = disk.path() + QLatin1Char('/');
        sim.instrument(0).makeFolder("DATA");
        sim.instrument(0).putProtocol("DATA", "PCR1", CyclerDocument("PCR1", 1));
        main = std::make_unique<MainWindowOver>(ws);
        QCOMPARE(CreateMainDatabase(main->program.databasePath()), 1);
    }
    QString path(const QString &name) const { return disk.filePath(name); }

    // Opens the editor through the ribbon button and runs act on it from inside its modal loop.
    bool throughRibbon(const char *button, const std::function<void(TProtocolEditorForm &)> &act)
    {
        return inModal<TProtocolEditorForm>([&] { QVERIFY(clickButton(&main->form, QLatin1String(button))); }, act);
    }
    // A run of the history whose protocol is PCR1, with no file name: the history's View
    // Protocol opens it for viewing.
    bool viewingARun(const std::function<void(TProtocolEditorForm &)> &act)
    {
        RunRecord run;
        run.sessionId = "20260301101010DU57";
        run.folder = "DATA";
        run.protocol = CyclerDocument("PCR1", 1);
        run.originalIp = sim.address(0);
        run.originalType = "DUVO 96";
        WriteRunRecord(main->program.databasePath(), run);  // once: a second write finds it there
        bool viewed = false;
        const bool history = inModal<THistoryForm>(
            [&] { QVERIFY(clickButton(&main->form, QStringLiteral("btnDeviceLog"))); },
            [&](THistoryForm &h) {
                viewed = inModal<TProtocolEditorForm>(
                    [&] { QTest::mouseClick(h.btnViewProtocol, Qt::LeftButton); }, act);
            });
        return history && viewed;
    }
    // PCR1 of the instrument's DATA folder, opened by the load-from-disk manager's View.
    bool viewingTheInstrument(const std::function<void(TProtocolEditorForm &)> &act)
    {
        bool viewed = false;
        const bool manager = inModal<TLoadProtoDskForm>(
            [&] { QVERIFY(clickButton(&main->form, QStringLiteral("btnLoadFromDisk"))); },
            [&](TLoadProtoDskForm &f) {
                auto *pane = findChildNamed<ProtocolPaneView>(&f, QStringLiteral("ListBox2"));
                auto rowRect = [&](const QString &name) {
                    return pane->visualRect(pane->model()->index(FindListItem(f.targetPane().markups(), name), 0));
                };
                QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, rowRect(QStringLiteral("DATA")).center());
                QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, rowRect(QStringLiteral("PCR1")).center());
                viewed = inModal<TProtocolEditorForm>([&] { QVERIFY(clickButton(&f, QStringLiteral("btnEdit2"))); },
                                                      act);
            });
        return manager && viewed;
    }
    // The requests that change protocols on the instrument.
    QStringList changes()
    {
        QStringList out;
        for (const auto &e : sim.requests(0))
            if (e.command == "LoadProtocol" || e.command == "DelFile")
                out << QString::fromStdString(e.command);
        return out;
    }
};

} // namespace

Q_DECLARE_METATYPE(CloseKey)

class TestEditorCommands : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    void newAndEditOpenTheEditor_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("items");
        QTest::newRow("New Protocol: the default protocol") << "btnNewProtocol" << 7;
        QTest::newRow("Edit Protocol: one default step") << "btnEditProtocol" << 1;
    }
    void newAndEditOpenTheEditor()
    {
        QFETCH(QString, button);
        QFETCH(int, items);
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        QVERIFY(form.button(button) && form.button(button)->isEnabled());
        int shown = -1;
        bool fromDevice = true, sourceShown = true, canOpen = false;
        auto watch = onNextModal<TProtocolEditorForm>([&](TProtocolEditorForm *editor) {
            shown = editor->lbProtoList->count();
            fromDevice = editor->btnUpdateOrig->isEnabled();
            sourceShown = editor->grpSource->isVisible();
            canOpen = editor->btnImport->isEnabled();
            editor->reject();
        });
        QVERIFY(clickButton(&form, button));
        QVERIFY(watch->acted());
        QCOMPARE(shown, items);
        QVERIFY(!fromDevice);
        QVERIFY(!sourceShown);
        QVERIFY(canOpen);
        QVERIFY(form.findChildren<TProtocolEditorForm *>().isEmpty());
        QVERIFY(prompts.asked().isEmpty());
    }

    // Enter (Close is the default button), Escape, Close and the close box: an editor whose
    // protocol is as it was opened goes at once, also one without a name, whose Close is
    // never disabled; after an edit each of them asks first, Cancel (the default) keeps the
    // editor and the edit, OK closes it.
    void closingAsksBeforeItDropsChanges_data()
    {
        QTest::addColumn<bool>("viewing");
        QTest::addColumn<CloseKey>("key");
        const std::pair<const char *, CloseKey> keys[] = {{"Enter", CloseKey::Enter},
                                                          {"Escape", CloseKey::Escape},
                                                          {"Close", CloseKey::CloseButton},
                                                          {"close box", CloseKey::CloseBox}};
        for (const auto &[name, key] : keys) {
            QTest::addRow("new protocol, %s", name) << false << key;
            QTest::addRow("a run's protocol viewed, %s", name) << true << key;
        }
    }
    void closingAsksBeforeItDropsChanges()
    {
        QFETCH(bool, viewing);
        QFETCH(CloseKey, key);
        Desk desk;
        auto open = [&](const std::function<void(TProtocolEditorForm &)> &act) {
            return viewing ? desk.viewingARun(act) : desk.throughRibbon("btnNewProtocol", act);
        };
        bool closedAtOnce = false;
        QVERIFY(open([&](TProtocolEditorForm &e) {
            QVERIFY(e.edtName1->text().isEmpty());
            QVERIFY(e.btnClose->isEnabled());
            QVERIFY(e.btnClose->isDefault());
            pressClose(&e, key);
            closedAtOnce = !e.isVisible();
        }));
        QVERIFY(closedAtOnce);
        QVERIFY(desk.prompts.asked().isEmpty());

        int kept = -1;
        bool closedAfterOk = false;
        QVERIFY(open([&](TProtocolEditorForm &e) {
            const int records = e.stepList().Count();
            QTest::mouseClick(e.btnNewStep, Qt::LeftButton);
            desk.prompts.answer(Cancel, DiscardText, QStringLiteral("Protocol Editor"));
            pressClose(&e, key);
            QVERIFY2(e.isVisible(), "Cancel keeps the editor");
            kept = e.stepList().Count() - records;
            saveShot(e, QStringLiteral("TProtocolEditorForm-changed"));
            desk.prompts.answer(Ok, DiscardText, QStringLiteral("Protocol Editor"));
            pressClose(&e, key);
            closedAfterOk = !e.isVisible();
        }));
        QCOMPARE(kept, 1);
        QVERIFY(closedAfterOk);
        QCOMPARE(desk.prompts.pending(), 0);
        QCOMPARE(desk.prompts.asked().size(), 2);
        QCOMPARE(desk.prompts.asked().first().defaultButton, int(Cancel));
    }

    // The editor's New and Open replace the protocol: one as it was opened goes without a
    // question (Open shows its dialog at once); after an edit each asks first, Cancel (the
    // default) keeps the editor as it is, and Open's dialog does not come; OK replaces the
    // protocol, which then closes without a question. Open takes PCR9 (a step, a loop over a
    // step, a hold).
    void openAndNewAskBeforeTheyDropChanges_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("step");   // the words of the question
        QTest::addColumn<int>("records");    // after the protocol is replaced
        QTest::newRow("New") << "btnNew" << "start a new protocol" << 7;
        QTest::newRow("Open") << "btnImport" << "open another protocol" << 4;
    }
    void openAndNewAskBeforeTheyDropChanges()
    {
        QFETCH(QString, button);
        QFETCH(QString, step);
        QFETCH(int, records);
        Desk desk;
        const QString file = desk.path(QStringLiteral("PCR9.SVP"));
        const std::string document = CyclerDocument("PCR9", 9);
        QVERIFY(WriteProtocolFile(file, "PCR9", document, int(document.size())));
        // The Open dialog, whenever it comes: the file picked, OK.
        int dialogs = 0;
        QTimer hand;
        hand.setInterval(10);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *open = qobject_cast<TOpenProtocolForm *>(w); open && open->isVisible()) {
                    ++dialogs;
                    open->chooseFile(file);
                    QTest::mouseClick(open->btnOk, Qt::LeftButton);
                }
        });
        hand.start();

        int first = -1, edited = -1, kept = -1, replaced = -1, dialogsBefore = -1, dialogsAfterCancel = -1;
        bool stayed = false, closedAtOnce = false;
        QString name;
        QVERIFY(desk.throughRibbon("btnNewProtocol", [&](TProtocolEditorForm &e) {
            QAbstractButton *command = findChildNamed<QAbstractButton>(&e, button);
            QVERIFY(command);
            auto press = [&] { QTest::mouseClick(command, Qt::LeftButton); };
            press();   // the default protocol as it was opened
            first = e.stepList().Count();
            QTest::mouseClick(e.btnNewStep, Qt::LeftButton);
            edited = e.stepList().Count();
            dialogsBefore = dialogs;
            desk.prompts.answer(Cancel, step + QStringLiteral(" and lose the changes"),
                                QStringLiteral("Protocol Editor"));
            press();
            kept = e.stepList().Count();
            dialogsAfterCancel = dialogs;
            stayed = e.isVisible();
            desk.prompts.answer(Ok, step + QStringLiteral(" and lose the changes"), QStringLiteral("Protocol Editor"));
            press();
            replaced = e.stepList().Count();
            name = e.edtName1->text();
            QTest::mouseClick(e.btnClose, Qt::LeftButton);
            closedAtOnce = !e.isVisible();
        }));
        hand.stop();
        QCOMPARE(first, records);
        QCOMPARE(edited, records + 1);
        QCOMPARE(kept, records + 1);
        QVERIFY(stayed);
        QCOMPARE(dialogsAfterCancel, dialogsBefore);
        QCOMPARE(replaced, records);
        QCOMPARE(dialogs, button == QLatin1String("btnImport") ? 2 : 0);
        QCOMPARE(name, button == QLatin1String("btnImport") ? QStringLiteral("PCR9") : QString());
        QVERIFY(closedAtOnce);
        QCOMPARE(desk.prompts.pending(), 0);
        QCOMPARE(desk.prompts.asked().size(), 2);
        for (const PromptRequest &asked : desk.prompts.asked())
            QCOMPARE(asked.defaultButton, int(Cancel));
    }

    // A step whose ramp rate and temperature change per cycle the file holds with two decimals
    // (as another tool writes them): its panel shows them with one, and opened and left as it
    // is, it is no change, so Close goes without a question. A value typed there is one.
    void untouchedPanelIsNoChange_data()
    {
        QTest::addColumn<QString>("typed");   // into the temperature; empty: nothing typed
        QTest::newRow("nothing typed") << QString();
        QTest::newRow("temperature typed") << QStringLiteral("55");
    }
    void untouchedPanelIsNoChange()
    {
        QFETCH(QString, typed);
        Desk desk;
        CyclerStepList list;
        list.AddStepItem(QStringLiteral("41.0"), QStringLiteral("00:30"), QStringLiteral("2.57"),
                         QStringLiteral("00:00"), QStringLiteral("1.24"), false, false, true, 0);
        list.RebuildStepList();
        std::string document;
        QVERIFY(list.WriteProtocolXml(QStringLiteral("PCR1"), document));
        desk.sim.instrument(0).putProtocol("DATA", "PCR1", document);
        QString ramp, increment;
        bool closedAtOnce = false;
        QVERIFY(desk.viewingTheInstrument([&](TProtocolEditorForm &e) {
            openRecord(&e, 0);
            QVERIFY(e.detailOpen());
            ramp = findChildNamed<QLineEdit>(&e, QStringLiteral("edtRampRate"))->text();
            increment = findChildNamed<QLineEdit>(&e, QStringLiteral("edtTempIncrement"))->text();
            if (!typed.isEmpty()) {
                typeInto(findChildNamed<QWidget>(&e, QStringLiteral("edtTemperature")), QStringLiteral("all"), typed);
                desk.prompts.answer(Cancel, DiscardText, QStringLiteral("Protocol Editor"));
            }
            QTest::mouseClick(e.btnClose, Qt::LeftButton);
            closedAtOnce = !e.isVisible();
            if (!closedAtOnce) {
                desk.prompts.answer(Ok, DiscardText, QStringLiteral("Protocol Editor"));
                QTest::mouseClick(e.btnClose, Qt::LeftButton);
            }
        }));
        QCOMPARE(ramp, QStringLiteral("02.6"));
        QCOMPARE(increment, QStringLiteral("01.2"));
        QCOMPARE(closedAtOnce, typed.isEmpty());
        QCOMPARE(desk.prompts.pending(), 0);
        QCOMPARE(desk.prompts.asked().size(), typed.isEmpty() ? 0 : 2);
    }

    // Enter on the instrument's protocol, with "Save changes to Duvo" focused, sends nothing:
    // it presses Close, which asks about the edit. The protocol sent by a click is the one
    // the editor holds, which then closes at once.
    void enterNeverSendsTheProtocol()
    {
        Desk desk;
        bool asked = false, stayed = false, closedAtOnce = false;
        QStringList beforeClick;
        QVERIFY(desk.viewingTheInstrument([&](TProtocolEditorForm &e) {
            QTest::mouseClick(e.btnNewStep, Qt::LeftButton);
            e.btnUpdateOrig->setFocus();
            desk.prompts.answer(Cancel, DiscardText);
            QTest::keyClick(e.focusWidget(), Qt::Key_Return);
            asked = desk.prompts.pending() == 0;
            stayed = e.isVisible();
            beforeClick = desk.changes();
            desk.prompts.answer(Ok, QStringLiteral("Update completed."), QStringLiteral("Information"));
            QTest::mouseClick(e.btnUpdateOrig, Qt::LeftButton);
            QTest::mouseClick(e.btnClose, Qt::LeftButton);
            closedAtOnce = !e.isVisible();
        }));
        QVERIFY(asked);
        QVERIFY(stayed);
        QVERIFY2(beforeClick.isEmpty(), qPrintable(beforeClick.join(QLatin1Char(' '))));
        QCOMPARE(desk.changes(), (QStringList{QStringLiteral("DelFile"), QStringLiteral("LoadProtocol")}));
        QVERIFY(closedAtOnce);
        QCOMPARE(desk.prompts.pending(), 0);
    }

    // A value typed into the first step's panel (41 C, 00:30, 4 C/s, no changes per cycle) is
    // shown as it is kept, or refused with a box and the last good value back; the panel's
    // Close applies it, "Save" writes it to the file and "Save changes to Duvo" sends that same
    // document. Saved and sent, the editor closes without a question.
    void typedValuesAreTheValuesSavedAndSent_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("how");      // all / minutes / seconds
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("refusal");  // the box that refuses the text (empty: none)
        QTest::addColumn<QString>("element");  // the step's element as written
        const QString time = QStringLiteral("is not a valid time for Incubation Time!");
        QTest::newRow("time, whole") << "edtIncubationTime" << "all" << "12:30" << "12:30" << ""
                                     << "<IncubationTime>750</IncubationTime>";
        QTest::newRow("time, minutes alone") << "edtIncubationTime" << "all" << "5" << "05:00" << ""
                                                << "<IncubationTime>300</IncubationTime>";
        QTest::newRow("time, minutes typed") << "edtIncubationTime" << "minutes" << "12" << "12:30" << ""
                                             << "<IncubationTime>750</IncubationTime>";
        QTest::newRow("time, seconds typed") << "edtIncubationTime" << "seconds" << "45" << "00:45" << ""
                                             << "<IncubationTime>45</IncubationTime>";
        QTest::newRow("time, digits only") << "edtIncubationTime" << "all" << "0107" << "01:07" << ""
                                           << "<IncubationTime>67</IncubationTime>";
        QTest::newRow("time, minutes above 59") << "edtIncubationTime" << "all" << "75:30" << "00:30" << time
                                                << "<IncubationTime>30</IncubationTime>";
        QTest::newRow("time, seconds above 59") << "edtIncubationTime" << "seconds" << "60" << "00:30" << time
                                                << "<IncubationTime>30</IncubationTime>";
        QTest::newRow("time change, whole") << "edtTimeChange" << "all" << "01:05" << "01:05" << ""
                                            << "<IncubationTimeIncrementPerCycle>65</IncubationTimeIncrementPerCycle>";
        QTest::newRow("time change, seconds typed")
            << "edtTimeChange" << "seconds" << "07" << "00:07" << ""
            << "<IncubationTimeIncrementPerCycle>7</IncubationTimeIncrementPerCycle>";
        QTest::newRow("time change, above 59")
            << "edtTimeChange" << "all" << "00:99" << "00:00"
            << "is not a valid time for Time Inc-/Decrement!"
            << "<IncubationTimeIncrementPerCycle>0</IncubationTimeIncrementPerCycle>";
        QTest::newRow("ramp rate, two decimals") << "edtRampRate" << "all" << "2.35" << "02.4" << ""
                                                 << "<RampRate>2.400000</RampRate>";
        QTest::newRow("temp increment, two decimals") << "edtTempIncrement" << "all" << "1.25" << "01.3" << ""
                                                      << "<TemperatureIncrementPerCycle>1.300000</TemperatureIncrementPerCycle>";
        QTest::newRow("temperature, two decimals") << "edtTemperature" << "all" << "65.55" << "65.6" << ""
                                                   << "<Temperature>65.600000</Temperature>";
        QTest::newRow("temperature, above the range") << "edtTemperature" << "all" << "120" << "99.9" << ""
                                                      << "<Temperature>99.900000</Temperature>";
        QTest::newRow("temperature, no number") << "edtTemperature" << "all" << "6x" << "41.0"
                                                << "is not a valid number for Temperature!"
                                                << "<Temperature>41.000000</Temperature>";
    }
    void typedValuesAreTheValuesSavedAndSent()
    {
        QFETCH(QString, field);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        QFETCH(QString, element);
        Desk desk;
        const QString saved = desk.path(QStringLiteral("PCR1.SVP"));
        QString showing;
        bool closedAtOnce = false;
        QVERIFY(desk.viewingTheInstrument([&](TProtocolEditorForm &e) {
            openRecord(&e, 0);
            QVERIFY(e.detailOpen());
            QWidget *edit = findChildNamed<QWidget>(&e, field);
            QVERIFY(edit);
            if (!refusal.isEmpty())
                desk.prompts.answer(Ok, refusal, QStringLiteral("Error"));
            typeInto(edit, how, typed);
            QCOMPARE(desk.prompts.pending(), 0);
            showing = lineOf(edit)->text();
            if (QTest::currentDataTag() == QLatin1String("time, whole"))
                saveShot(e, QStringLiteral("TProtocolEditorForm-stepPanel"));
            QVERIFY(clickButton(&e, QStringLiteral("btnStepPanelClose")));
            QVERIFY(!e.detailOpen());
            desk.prompts.answerPath(saved);
            QVERIFY(clickButton(&e, QStringLiteral("btnExport")));
            desk.prompts.answer(Ok, QStringLiteral("Update completed."), QStringLiteral("Information"));
            QVERIFY(clickButton(&e, QStringLiteral("btnUpdateOrig")));
            QTest::mouseClick(e.btnClose, Qt::LeftButton);
            closedAtOnce = !e.isVisible();
        }));
        QCOMPARE(showing, shown);
        QVERIFY(closedAtOnce);
        QCOMPARE(desk.prompts.pending(), 0);

        std::string name, document, size;
        QVERIFY(ReadProtocolFile(saved, name, document, size));
        QVERIFY2(stepElement(document, 0).contains(element), qPrintable(stepElement(document, 0)));
        std::string sent;
        for (const auto &request : desk.sim.requests(0))
            if (request.command == "LoadProtocol")
                sent = request.bytes;
        QCOMPARE(sent, LoadProtocol_doc("DATA", "PCR1", document));
    }

    // "Steps per Page" typed over: the graph pages by the value the box shows; a value out of
    // 1..1000 becomes the nearest limit when the edit ends. Enter ends it without closing the
    // editor. The default protocol has 8 points.
    void stepsPerPageUsesTheValueShown_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("pages");
        QTest::newRow("0, Tab") << "0" << int(Qt::Key_Tab) << "1" << "Page 1 of 8";
        QTest::newRow("0, Enter") << "0" << int(Qt::Key_Return) << "1" << "Page 1 of 8";
        QTest::newRow("5000, Tab") << "5000" << int(Qt::Key_Tab) << "1000" << "Page 1 of 1";
        QTest::newRow("3, Enter") << "3" << int(Qt::Key_Return) << "3" << "Page 1 of 3";
        QTest::newRow("25, Tab") << "25" << int(Qt::Key_Tab) << "25" << "Page 1 of 1";
    }
    void stepsPerPageUsesTheValueShown()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, shown);
        QFETCH(QString, pages);
        Desk desk;
        QString showing, paging;
        int used = 0;
        bool open = false;
        QVERIFY(desk.throughRibbon("btnNewProtocol", [&](TProtocolEditorForm &e) {
            activate(&e);
            QSpinBox *box = e.PPPSpinEdit1;
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key(key));
            showing = box->text();
            used = e.pointsPerPage();
            paging = e.lblPage->text();
            open = e.isVisible();
        }));
        QCOMPARE(showing, shown);
        QCOMPARE(used, shown.toInt());
        QCOMPARE(paging, pages);
        QVERIFY2(open, "the editor stays open");
        QVERIFY(desk.prompts.asked().isEmpty());
    }
};

QTEST_MAIN(TestEditorCommands)
#include "tst_editorcommands.moc"
