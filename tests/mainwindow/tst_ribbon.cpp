// The ribbon as the main window shows it, ribbon commands that start programs and documents,
// the find-files window, the auto-refresh pause every instrument handler uses, and the files
// shipped in the program folder.

#include "common/IpWatch.h"
#include "common/ProgramFolder.h"
#include "common/Shell.h"
#include "duvosim/SimModuleService.h"
#include "link/DatabaseFiles.h"
#include "link/SettingsRow.h"
#include "link/Workstation.h"
#include "link/forms/TPreferenceForm.h"
#include "mainwindow/AutoRefreshPause.h"
#include "mainwindow/FileSearch.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/RibbonPage.h"
#include "mainwindow/forms/TFindFilesForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "RibbonPlacement.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

using namespace duvo;
using namespace duvo::test;

namespace {

// A shell that records every start and answers as the test says.
class RecorderShell : public Shell {
public:
    // Both overrides return this value, so setting it to false makes every start look failed and
    // drives the form into its error boxes.
    bool result = true;
    // Holds one line per start, in call order. The shape lets whole strings be compared, e.g.
    // startProgram("/p/IPDuvo", {}, "/p/") records "start /p/IPDuvo [] in /p/".
    QStringList calls;

    // Installs itself as the shell and keeps the one it replaced, which the destructor puts back.
    // A recorder must be declared before the form it watches so that it outlives every start the
    // form makes.
    RecorderShell() : FPrevious(Shell::install(this)) {}
    ~RecorderShell() override { Shell::install(FPrevious); }

    bool openDocument(const QString &target) override
    {
        calls << QStringLiteral("open ") + target;
        return result;
    }
    bool startProgram(const QString &program, const QStringList &arguments, const QString &workingFolder) override
    {
        // Arguments are joined with single spaces, so {"-e", script, "--wait"} appears as "[-e
        // <script> --wait]".
        calls << QStringLiteral("start %1 [%2] in %3").arg(program, arguments.join(QLatin1Char(' ')), workingFolder);
        return result;
    }

private:
    Shell *FPrevious;
};

// Builds the path from the DUVO_TEST_BINARY_DIR environment variable plus "/bin/", so these checks
// read the files placed by the build rather than a program folder made for one test.
QString shippedFile(const QString &name)
{
    return qEnvironmentVariable("DUVO_TEST_BINARY_DIR") + QStringLiteral("/bin/") + name;
}

// Creates the parent folders first so nested names such as "sub/deeper/b.PCR" can be written. The
// default content "x" keeps every file non-empty. A failed QVERIFY here returns only from this
// helper.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The main window as the program shows it on a working day: started with the network up, its
// start-up has found a lab of three instruments (a run, an idle unit, a completed run held at
// its end), listed them and switched the device buttons on.
struct LabMainWindow {
    // Declared first so the program folder exists before the lab and the form, and is destroyed
    // after them.
    TempProgramFolder folder;
    SimulatedLab lab{"127.0.233", 3};
    // Held by pointer so the constructor can build the form only after the lab, database and
    // network state are ready, and the destructor can end it before clearing the IP watch
    // override.
    std::unique_ptr<DOzerAvirAded> form;

    // The order matters: module addresses are set before the simulated service is installed,
    // instrument state before the form's start-up scans, and the database before the form reads
    // its settings. The bind address matches the address the IP watch override reports as up.
    LabMainWindow()
    {
        qputenv("DUVO_MODULE_TARGET", "127.0.233.2");
        qputenv("DUVO_MODULE_BIND", "127.0.233.1");
        duvosim::SimModuleService::install(lab.lab());
        QVERIFY2(lab.started(), lab.error().c_str());
        const char *const aliases[] = {"Bench 1", "Bench 2", "Bench 6"};
        for (int k = 0; k < 3; ++k)
            lab.instrument(k).setParameter("84", aliases[k]);
        lab.instrument(0).setStatusOverride("Mode", "Running");
        lab.instrument(0).setStatusOverride("File", "QPCR30");
        lab.instrument(0).setStatusOverride("TotalTime", "3089");
        lab.instrument(0).setStatusOverride("TimeLeft", "2545");
        lab.instrument(2).setStatusOverride("Mode", "Completed");
        lab.instrument(2).setStatusOverride("InfiniteHold", "true");
        lab.instrument(2).setStatusOverride("File", "HOLD4");
        // The settings row can only be written into a database that already exists, so the
        // database is created first and each step checks its count of one.
        QCOMPARE(CreateMainDatabase(folder.databasePath()), 1);
        QCOMPARE(WriteSettingsColumn(folder.databasePath(), SettingsRowKey(), QStringLiteral("preferencedata"),
                                     QStringLiteral("1:1:62751:5:1:0::::\"%1\":0").arg(folder.path())).changes, 1);
        setIpWatchOverride(IpWatchState{QStringLiteral("127.0.233.1"), true});
        ScriptedPrompts prompts;
        prompts.setLenient(true);
        form = std::make_unique<DOzerAvirAded>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Waits up to 20 s until start-up has listed all three instruments and switched on the
        // device buttons.
        QVERIFY(waitFor([&] { return form->FDeviceList.Count() == 3 && form->button(QStringLiteral("btnStatus"))->isEnabled(); },
                        20000));
        // Stops the timer, then polls and updates the rows once by hand. The window then holds a
        // fixed state that no later tick changes while a test looks at it.
        form->DuvoTimer.stop();
        form->PollDevices();
        form->UpdateDeviceRows();
        QVERIFY(prompts.asked().isEmpty());
    }
    // Stops the timer before the form is destroyed and clears the IP watch override only after the
    // form is gone, so the form never runs without the override while it lives.
    ~LabMainWindow()
    {
        if (form)
            form->DuvoTimer.stop();
        form.reset();
        setIpWatchOverride(std::nullopt);
    }
};

} // namespace

class TestRibbon : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, and so does the configuration folder that initTestCase
    // hands to the workstation set-up.
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    // ---- the ribbon as it is placed

    // Every page at the main window's default and minimum size: every button lies wholly in
    // the ribbon's visible area without any scrolling, shows its whole caption and is pressed
    // by a click anywhere on it, near its edges too.
    void everyButtonWholeAndPressable_data()
    {
        QTest::addColumn<QSize>("size");
        // Runs the checks at the two sizes the window is expected to use; the row name becomes
        // part of each screenshot name.
        QTest::newRow("default") << QSize(1010, 637);
        QTest::newRow("minimum") << QSize(915, 630);
    }
    void everyButtonWholeAndPressable()
    {
        QFETCH(QSize, size);
        LabMainWindow run;
        QVERIFY(run.form);
        DOzerAvirAded &form = *run.form;
        // A size below the window's minimum would be clamped by resize, and the wait below would
        // then never see the requested size.
        QVERIFY(form.minimumSize().width() <= size.width() && form.minimumSize().height() <= size.height());
        form.resize(size);
        // Waits for the resize to be applied before measuring any button.
        QVERIFY(waitFor([&] { return form.size() == size; }, 3000));
        QTabWidget *pager = form.AdvToolBarPager1;
        QStringList faults;
        for (int p = 0; p < pager->count(); ++p) {
            QVERIFY2(showRibbonPage(*pager, p), qPrintable(pager->tabText(p)));
            auto *page = qobject_cast<RibbonPage *>(pager->widget(p));
            QVERIFY(page);
            // Scroll position 0 before and after the buttons are checked shows that every button
            // fits without scrolling and that checking them scrolls nothing.
            QCOMPARE(page->scrollPosition(), 0);
            const QList<RibbonButton *> buttons = page->findChildren<RibbonButton *>();
            QVERIFY(!buttons.isEmpty());
            for (RibbonButton *b : buttons) {
                QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
                // Faults are gathered over all pages instead of failing at the first one, so a
                // single run lists every badly placed button.
                faults << ribbonButtonFaults(form, *page, *b);
            }
            QCOMPARE(page->scrollPosition(), 0);
            // Screenshot names combine the data row and the tab text, e.g.
            // "DuvoMainForm-minimum-<tab>".
            saveShot(form, QStringLiteral("DuvoMainForm-%1-%2").arg(QTest::currentDataTag(), pager->tabText(p)));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(form.size(), size);  // the pages keep the window at its size
    }

    // ---- the auto-refresh pause

    void pauseRestoresOnlyWhatItSwitchedOff_data()
    {
        QTest::addColumn<bool>("runningBefore");
        QTest::addColumn<bool>("throwInside");
        // The four rows cover a running or stopped timer, each with a normal exit and an exception
        // leaving the scope.
        QTest::newRow("running") << true << false;
        QTest::newRow("running, exception") << true << true;
        QTest::newRow("off") << false << false;
        QTest::newRow("off, exception") << false << true;
    }
    void pauseRestoresOnlyWhatItSwitchedOff()
    {
        QFETCH(bool, runningBefore);
        QFETCH(bool, throwInside);
        Workstation ws;
        // A distinct interval checks that pausing and restoring leaves the interval untouched.
        ws.DuvoTimer.setInterval(5000);
        if (runningBefore)
            ws.DuvoTimer.start();
        try {
            // The pause lives inside the try, so its destructor runs during unwinding when the
            // handler throws.
            AutoRefreshPause pause(ws);
            QVERIFY(!ws.DuvoTimer.isActive());
            // switchedOff() is true only when this pause stopped a running timer, and it is what
            // decides whether the destructor restarts the timer.
            QCOMPARE(pause.switchedOff(), runningBefore);
            if (throwInside)
                throw std::runtime_error("handler failed");
        } catch (const std::runtime_error &) {
        }
        // After any way out, the timer is back in exactly the state it had before the pause.
        QCOMPARE(ws.DuvoTimer.isActive(), runningBefore);
        QCOMPARE(ws.DuvoTimer.interval(), 5000);
    }

    // The inner pause finds the timer already stopped, so it claims nothing and leaves it off.
    // Only the outer pause restarts it when its own scope ends.
    void nestedPauseLeavesTheTimerToTheOuterOne()
    {
        Workstation ws;
        ws.DuvoTimer.start(5000);
        {
            AutoRefreshPause outer(ws);
            {
                AutoRefreshPause inner(ws);
                QVERIFY(!inner.switchedOff());
            }
            QVERIFY(!ws.DuvoTimer.isActive());
        }
        QVERIFY(ws.DuvoTimer.isActive());
    }

    // Setting FApplicationEnding while paused makes the pause's destructor leave the timer
    // stopped, even though it had switched the timer off itself.
    void pauseDoesNotRestartWhileTheApplicationEnds()
    {
        Workstation ws;
        ws.DuvoTimer.start(5000);
        {
            AutoRefreshPause pause(ws);
            ws.FApplicationEnding = true;
        }
        QVERIFY(!ws.DuvoTimer.isActive());
    }

    void pauseSurvivesItsTimer()
    {
        auto timer = std::make_unique<QTimer>();
        timer->start(1000);
        // A pause can also be built on a bare QTimer. Passing here means destroying the timer
        // before the pause ends does not crash.
        AutoRefreshPause pause(*timer);
        timer.reset();  // the window that owned it is gone; the scope ends without touching it
    }

    // ---- shell starts

    void shellStarts_data()
    {
        QTest::addColumn<QString>("control");  // button or action name
        QTest::addColumn<bool>("shellResult");
        QTest::addColumn<QString>("call");     // <prog>: program folder, <default>: default folder
        QTest::addColumn<QStringList>("boxes"); // "title|text" in order

        // The information box the IP tool button shows before starting anything; it is expected
        // whether or not the start succeeds.
        const QString info = QStringLiteral("Information|If you assign new IP addresses you need to rebuild the device "
                                            "list by clicking on Device List!");
        // "<prog>" is replaced by the program folder path, which ends in a separator, so the
        // program is that folder plus "IPDuvo" and it starts in that folder.
        const QString ipCall = QStringLiteral("start <prog>IPDuvo [] in <prog>");
        QTest::newRow("IP tool") << "btnIPDuvo" << true << ipCall << QStringList{info};
        QTest::newRow("IP tool fails") << "btnIPDuvo" << false << ipCall
                                       << QStringList{info, QStringLiteral("Error|Error starting IPDuvo tool!")};
        const QString guideCall = QStringLiteral("open <default>Duvo_Quick_Guide.pdf");
        QTest::newRow("quick guide") << "Contents1" << true << guideCall << QStringList{};
        // A failed open of the guide shows only the PDF viewer error; no information box comes
        // before it.
        QTest::newRow("quick guide missing") << "Contents1" << false << guideCall
                                             << QStringList{QStringLiteral("Error|Error starting PDF viewer!")};
        // The ribbon help button must make the same call as the Contents1 action.
        QTest::newRow("ribbon help button") << "btnRibbonHelp" << true << guideCall << QStringList{};
    }
    void shellStarts()
    {
        QFETCH(QString, control);
        QFETCH(bool, shellResult);
        QFETCH(QString, call);
        QFETCH(QStringList, boxes);

        TempProgramFolder folder;
        QTemporaryDir defaultFolder;
        ScriptedPrompts prompts;
        for (const QString &box : boxes)
            prompts.answer(Ok, box.section(QLatin1Char('|'), 1), box.section(QLatin1Char('|'), 0, 0));
        RecorderShell shell;
        shell.result = shellResult;
        DOzerAvirAded form;
        // The trailing separator lets the guide path be the default folder followed directly by
        // the file name.
        form.FDefaultFolder = withTrailingSeparator(defaultFolder.path());

        // The control is tried first as a button and then as an action, so a row can name either
        // kind.
        QVERIFY(clickButton(&form, control) || triggerAction(&form, control));
        // Fills in the placeholders, e.g. "open <default>Duvo_Quick_Guide.pdf" becomes the default
        // folder path plus the file name.
        call.replace(QStringLiteral("<prog>"), folder.path()).replace(QStringLiteral("<default>"), form.FDefaultFolder);
        QCOMPARE(shell.calls, QStringList{call});
        // No scripted answer is left over and no unscripted box appeared. Each box's icon follows
        // its title: Error for errors, Information otherwise.
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), boxes.size());
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(prompts.asked()[i].icon,
                     boxes[i].startsWith(QStringLiteral("Error")) ? PromptIcon::Error : PromptIcon::Information);
    }

    // The Firewall button shows the script's report in a terminal window of its own, which
    // waits for Enter; the box when the script is missing or no terminal starts.
    void firewallReportOpensInATerminal_data()
    {
        QTest::addColumn<bool>("scriptThere");
        QTest::addColumn<bool>("shellResult");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("box");
        QTest::newRow("terminal opens") << true << true << true << false;
        QTest::newRow("no terminal") << true << false << true << true;
        // With the script missing nothing is started at all, and the error box appears straight
        // away.
        QTest::newRow("script missing") << false << true << false << true;
    }
    void firewallReportOpensInATerminal()
    {
        QFETCH(bool, scriptThere);
        QFETCH(bool, shellResult);
        QFETCH(bool, started);
        QFETCH(bool, box);
        TempProgramFolder folder;
        // The script is looked up directly in the program folder, whose path already ends in a
        // separator.
        const QString script = folder.path() + QStringLiteral("firewall_settings");
        if (scriptThere)
            writeFile(script, "#!/bin/sh\n");
        ScriptedPrompts prompts;
        if (box)
            prompts.answer(Ok, QStringLiteral("Error starting firewall settings script!"), QStringLiteral("Error"));
        RecorderShell shell;
        shell.result = shellResult;
        DOzerAvirAded form;
        QVERIFY(clickButton(&form, QStringLiteral("btnFirewall")));
        // The terminal runs the script with --wait in the program folder, so the report stays open
        // until Enter, as firewallScriptPrintsThePorts checks on the shipped script.
        QCOMPARE(shell.calls, started ? QStringList{QStringLiteral("start x-terminal-emulator [-e %1 --wait] in %2").arg(script, folder.path())}
                                      : QStringList{});
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), box ? 1 : 0);
        if (box)
            QCOMPARE(prompts.asked().first().icon, PromptIcon::Error);
    }

    void missingIPToolWithTheRealShell()
    {
        // No recorder: the program folder really has no IPDuvo.
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        // The first answer gives only part of the information text; the second expects the error
        // raised when the real shell finds no IPDuvo.
        prompts.answer(Ok, QStringLiteral("rebuild the device list"), QStringLiteral("Information"))
            .answer(Ok, QStringLiteral("Error starting IPDuvo tool!"), QStringLiteral("Error"));
        DOzerAvirAded form;
        QVERIFY(clickButton(&form, QStringLiteral("btnIPDuvo")));
        QCOMPARE(prompts.pending(), 0);
    }

    void quickGuideWithoutSeparatorInTheDefaultFolder()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        RecorderShell shell;
        DOzerAvirAded form;
        // The default folder is given without a trailing separator; the recorded path still has
        // exactly one "/" between folder and file name.
        form.FDefaultFolder = QStringLiteral("/srv/duvo");
        QVERIFY(triggerAction(&form, QStringLiteral("Contents1")));
        QCOMPARE(shell.calls, QStringList{QStringLiteral("open /srv/duvo/Duvo_Quick_Guide.pdf")});
    }

    // The application menu's Exit is the window's close: it asks the exit question, and No
    // keeps the program.
    void applicationMenuExitAsksFirst()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        // Stopped so no device poll runs while the exit question is pending.
        form.DuvoTimer.stop();
        prompts.answer(No, QStringLiteral("Exit Duvo Studio?"), QStringLiteral("Exit"));
        QVERIFY(triggerAction(&form, QStringLiteral("actExit")));
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), 1);
        // Answering No must leave FApplicationEnding false, so the window keeps running.
        QVERIFY(!form.FApplicationEnding);
    }

    void preferencesWithoutDatabase()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        // With no database file in the program folder, the button shows these two errors in order
        // and opens no preferences window.
        prompts.answer(Ok, QStringLiteral("Can't find the database file!"))
            .answer(Ok, QStringLiteral("Error during database operation!"));
        // modalWindowsDuring collects the names of the modal windows shown while the click runs.
        const QStringList shown = modalWindowsDuring([&] { QVERIFY(clickButton(&form, QStringLiteral("btnPreferences"))); });
        QVERIFY(shown.isEmpty());
        QCOMPARE(prompts.pending(), 0);
    }

    void preferencesOpenModallyAndAreFreed()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        QCOMPARE(CreateMainDatabase(DatabasePath), 1);
        const QStringList shown = modalWindowsDuring([&] { QVERIFY(clickButton(&form, QStringLiteral("btnPreferences"))); });
        // Exactly one modal window, the preference form, is shown. Afterwards no TPreferenceForm
        // remains among the form's children.
        QCOMPARE(shown, QStringList{QStringLiteral("PreferenceForm")});
        QVERIFY(form.findChildren<TPreferenceForm *>().isEmpty());
        QVERIFY(prompts.asked().isEmpty());
    }

    void externalToolsNeedNoDevice()
    {
        TempProgramFolder folder;
        DOzerAvirAded form;
        // An empty device list proves these four buttons do not depend on any instrument being
        // found.
        QVERIFY(form.FDeviceList.isEmpty());
        for (const char *name : {"btnIPDuvo", "btnFirewall", "btnWinSearch", "btnPreferences"})
            QVERIFY2(form.button(QLatin1String(name)) && form.button(QLatin1String(name))->isEnabled(), name);
    }

    // ---- the find-files window

    void fileSearchPatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("patterns");
        QTest::newRow("empty") << QString() << QStringList{"*"};
        // Text that is empty or only blanks searches for everything with "*".
        QTest::newRow("blanks only") << "   " << QStringList{"*"};
        QTest::newRow("semicolons") << "*.pcr;*.txt" << QStringList{"*.pcr", "*.txt"};
        // Commas, semicolons and blanks all separate patterns, and blanks around a pattern are
        // dropped.
        QTest::newRow("mixed") << " *.pcr , a?.log  b*" << QStringList{"*.pcr", "a?.log", "b*"};
    }
    void fileSearchPatterns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, patterns);
        QCOMPARE(FileSearchPatterns(text), patterns);
    }

    void fileSearchStopsAndLimits()
    {
        QTemporaryDir dir;
        // Puts 600 files across the subfolders d0 to d6 (i % 7) and none at the top, which is why
        // the non-recursive search further down finds nothing.
        for (int i = 0; i < 600; ++i)
            writeFile(dir.filePath(QStringLiteral("d%1/f%2.pcr").arg(i % 7).arg(i)));
        FileSearchRequest r;
        r.folder = dir.path();
        // The upper-case pattern still finds all 600 lower-case ".pcr" files, so the search
        // ignores case.
        r.patterns = QStringLiteral("*.PCR");
        QCOMPARE(FindFiles(r).files.size(), 600);
        r.limit = 10;
        FileSearchResult limited = FindFiles(r);
        QCOMPARE(limited.files.size(), 10);
        QVERIFY(limited.limitReached);
        r.limit = 5000;
        int asked = 0;
        // The callback returns whether to go on: the first call makes asked 1 (continue), the
        // second makes it 2 (stop), so the search stops after exactly two calls.
        const FileSearchResult stopped = FindFiles(r, [&asked] { return ++asked < 2; });
        QVERIFY(stopped.stopped);
        QCOMPARE(asked, 2);
        r.subfolders = false;
        QCOMPARE(FindFiles(r).files.size(), 0);
        // A folder that does not exist is reported through folderMissing rather than as an empty
        // result.
        r.folder = dir.filePath(QStringLiteral("nowhere"));
        QVERIFY(FindFiles(r).folderMissing);
    }

    void findFilesWindow()
    {
        TempProgramFolder folder;
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("A.pcr")));
        writeFile(dir.filePath(QStringLiteral("notes.txt")));
        // Two matching files differ in case and depth, while notes.txt must not match.
        writeFile(dir.filePath(QStringLiteral("sub/deeper/b.PCR")));
        ScriptedPrompts prompts;
        RecorderShell shell;
        DOzerAvirAded form;
        form.FDefaultFolder = withTrailingSeparator(dir.path());
        // Moves the window away from the screen corner, so the centring check below can tell
        // centred from corner placement.
        form.move(240, 160);

        QVERIFY(clickButton(&form, QStringLiteral("btnWinSearch")));
        auto *find = form.findChild<TFindFilesForm *>(QStringLiteral("FindFilesDialog1"));
        QVERIFY(find);
        QVERIFY(find->isVisible());
        // It opens over the middle of the main window, not in a corner of the screen.
        const QPoint off = find->geometry().center() - form.geometry().center();
        // Allows up to 4 pixels between the two centres, measured as |dx| + |dy|.
        QVERIFY2(off.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        // A label with an underlined letter leads to its edit; without one the "&" shows as text.
        for (const QLabel *label : find->findChildren<QLabel *>())
            if (label->text().contains(QLatin1Char('&')))
                QVERIFY2(label->buddy(), qPrintable(label->text()));
        saveShot(*find, QStringLiteral("TFindFilesForm"));
        // The look-in field starts at the default folder; comparing QDir objects ignores the
        // trailing separator.
        QCOMPARE(QDir(find->edtLookIn->text()), QDir(dir.path()));
        find->edtNamed->setText(QStringLiteral("*.pcr"));
        QVERIFY(clickButton(find, QStringLiteral("btnFind")));
        QCOMPARE(find->lstResults->topLevelItemCount(), 2);
        QStringList names;
        for (int i = 0; i < 2; ++i)
            names << find->lstResults->topLevelItem(i)->text(0);
        // Sorted because the test does not rely on the order of the results.
        names.sort();
        QCOMPARE(names, (QStringList{"A.pcr", "b.PCR"}));
        QVERIFY(find->lblStatus->text().startsWith(QStringLiteral("2 file(s) found")));
        saveShot(*find, QStringLiteral("TFindFilesForm-found"));

        // A double click opens the file with the desktop's handler.
        find->OpenResult(find->lstResults->topLevelItem(0));
        // One open call carrying a full path under the searched folder.
        QCOMPARE(shell.calls.size(), 1);
        QVERIFY(shell.calls[0].startsWith(QStringLiteral("open ") + dir.path()));

        // Hidden and clicked again: the same window comes back.
        find->hide();
        QVERIFY(clickButton(&form, QStringLiteral("btnWinSearch")));
        // Clicking again shows the existing window, so the form still has exactly one
        // TFindFilesForm child.
        QCOMPARE(form.findChildren<TFindFilesForm *>().size(), 1);
        QVERIFY(find->isVisible());
    }

    // ---- the files shipped in the program folder

    void firewallScriptPrintsThePorts()
    {
        // The shipped script must be executable, because the Firewall button starts it directly
        // inside a terminal.
        const QString script = shippedFile(QStringLiteral("firewall_settings"));
        QVERIFY2(QFileInfo(script).isExecutable(), qPrintable(script));
        QProcess p;
        p.start(script, {});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("UDP 20034")) && out.contains(QStringLiteral("TCP 62751")), qPrintable(out));
        // Without --wait the script ends on its own and shows no Enter prompt.
        QVERIFY(!out.contains(QStringLiteral("Press Enter")));

        // In its terminal window it keeps the report up until Enter.
        QProcess waiting;
        waiting.start(script, {QStringLiteral("--wait")});
        QVERIFY(waiting.waitForStarted(5000));
        // Still running after 500 ms shows the script waits for input when given --wait.
        QVERIFY(!waiting.waitForFinished(500));
        QVERIFY(waiting.readAllStandardOutput().contains("Press Enter to close this window."));
        // One newline is the Enter that lets it finish with exit code 0.
        waiting.write("\n");
        QVERIFY(waiting.waitForFinished(5000));
        QCOMPARE(waiting.exitCode(), 0);
    }

    void quickGuideIsAPdf()
    {
        QFile f(shippedFile(QStringLiteral("Duvo_Quick_Guide.pdf")));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray pdf = f.readAll();
        // Checks the PDF header, at least one page object, and the end-of-file marker as the last
        // text once trailing whitespace is trimmed.
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.contains("/Type /Page"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    }
};

// QTEST_MAIN creates the application and runs each private slot in order. The moc include is
// needed because TestRibbon, a Q_OBJECT, is declared in this .cpp file.
QTEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
