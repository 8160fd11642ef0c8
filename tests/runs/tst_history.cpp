/*
 * Tests the run history window against a main database made fresh in a temporary program folder
 * for each test. Lab points the global DatabasePath at that database, then fills log_tbl with
 * runs, log2_tbl with run logs and the folder with .DAT plot files; a test then builds
 * THistoryForm and checks what it lists and shows. Each message box a step should raise is queued
 * on the scripted prompts with answer() before that step, and pending() or asked() confirm
 * afterwards that exactly those boxes came. Modal windows the form opens are caught with
 * onNextModal callbacks that inspect them and close them.
 */
#include "link/CppSQLite3.h"
#include "link/DatabaseFiles.h"
#include "link/SessionId.h"
#include "link/Workstation.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/TEditorForm.h"
#include "runs/RunHistory.h"
#include "runs/forms/HistoryModel.h"
#include "runs/forms/PlotChart.h"
#include "runs/forms/TGraphViewForm.h"
#include "runs/forms/THistoryForm.h"
#include "mainwindow/forms/AreaWindows.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"
#include "mainwindow/shell/ShellWindows.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace duvo;
using namespace duvo::test;

namespace {

// One log_tbl row with defaults; tests override fields with designated initializers, which must
// follow declaration order, so reordering these fields breaks those initializers.
struct Run {
    QString session;
    QString file = "PCR1";
    QString folder = "0/PCR";
    int volume = 25;
    int consumable = 1;
    QString contact = "Ann";
    QString description = "Melting check";
    QString notes = "Notes of the run";
    QString firmware = "2.10";
    // A day number; tests compare the date label with RunDateText of this value rather than with
    // fixed text.
    double date = 40512.5;
};

// Members are built in order, so the temporary folder exists before the constructor takes its
// database path. The destructor clears the global path so that no later test reads a deleted
// database.
struct Lab {
    TempProgramFolder folder;
    ScriptedPrompts prompts;
    Workstation ws;
    Lab()
    {
        DatabasePath = folder.databasePath();
        CreateMainDatabase(DatabasePath);
    }
    ~Lab() { DatabasePath.clear(); }

    // Runs raw SQL for rows that add() cannot make, such as missing session IDs, text in numeric
    // columns or dropped tables; each call opens its own connection.
    void exec(const QByteArray &sql)
    {
        CppSQLite3DB db;
        db.OpenFile(DatabasePath);
        db.RunCommand(sql.constData());
    }
    // The run monitor's own insert.
    void add(const Run &r)
    {
        CppSQLite3DB db;
        db.OpenFile(DatabasePath);
        CppSQLite3Buffer sql;
        // %Q quotes each string, so names with quotes stay intact. Protocol text, size, address,
        // type and name are fixed, so every run added here reports original ID DUVO-7 and protocol
        // "<Protocol/>".
        sql.Format("insert into log_tbl (sessionid,folder,file,protocol,protocolsize,date,volume,\t\t "
                   "consumable,originalip,originaltype,originalname,contactname,description,notes,fwversion) "
                   "values\t\t  (%Q,%Q,%Q,%Q,%d,%f,%d,%d,%Q,%Q,%Q,%Q,%Q,%Q,%Q);",
                   r.session.toUtf8().constData(), r.folder.toUtf8().constData(), r.file.toUtf8().constData(),
                   "<Protocol/>", 400, r.date, r.volume, r.consumable, "127.0.170.11", "Duvo 96",
                   "DUVO-7", r.contact.toUtf8().constData(), r.description.toUtf8().constData(),
                   r.notes.toUtf8().constData(), r.firmware.toUtf8().constData());
        db.RunCommand(sql);
    }
    // Run logs live in their own table keyed by session ID; deleting runs leaves these rows, as
    // the delete test counts.
    void addLog(const QString &session, const QByteArray &log)
    {
        CppSQLite3DB db;
        db.OpenFile(DatabasePath);
        CppSQLite3Buffer sql;
        sql.Format("insert into log2_tbl (sessionid,duvolog) values (%Q,%Q);", session.toUtf8().constData(),
                   log.constData());
        db.RunCommand(sql);
    }
    // The plot file a run's session names in the program folder, ".DAT" added; tests check that
    // the form deletes exactly these files.
    QString plot(const QString &session) const { return folder.file(session + ".DAT"); }
    // The default is one plot line. A failing QVERIFY here leaves this helper early, not the
    // calling test, though the failure is still recorded.
    void writePlot(const QString &session, const QByteArray &bytes = "40512.500000 95.0\r\n")
    {
        QFile f(plot(session));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns the first value of the query's result, used for row counts.
    int count(const char *sql)
    {
        CppSQLite3DB db;
        db.OpenFile(DatabasePath);
        return db.RunScalar(sql);
    }
};

// Session IDs of the model's rows in the order the window lists them.
QStringList listed(THistoryForm &form)
{
    QStringList out;
    for (int i = 0; i < form.model()->rowCount(); ++i)
        out << form.model()->row(i).sessionId;
    return out;
}

// Sets the check box of a row through the model, as a click on it would, so the form's reaction to
// check changes runs.
void check(THistoryForm &form, int row, bool on)
{
    form.model()->setData(form.model()->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// Cache key of the row's picture, compared with the keys of HistoryModel::images() entries to tell
// which picture is shown.
qint64 imageKey(THistoryForm &form, int row)
{
    return form.model()->data(form.model()->index(row, 0), Qt::DecorationRole).value<QIcon>().cacheKey();
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test slot; the ribbon test below opens the main window.
    void initTestCase() { duvo::InstallShellWindows(); }

    void listSkipsRunsWithoutSessionAndShowsDetails()
    {
        Lab lab;
        // Of the five inserts, the row with an empty session and the row with no session at all
        // are left out of the list. The first listed row is selected on opening: consumable 0
        // shows Tubes and 1 shows Plate.
        lab.add({.session = "S1", .consumable = 0});
        lab.add({.session = ""});
        lab.exec("insert into log_tbl (file) values ('nosession');");
        lab.add({.session = "S2", .volume = 25, .consumable = 1, .firmware = "3.01"});
        lab.add({.session = "S3", .consumable = 7});
        THistoryForm form;
        QVERIFY(!form.loadFailed());
        QCOMPARE(form.windowTitle(), QStringLiteral("Device Log"));
        QCOMPARE(listed(form), (QStringList{"S1", "S2", "S3"}));
        QCOMPARE(form.selectedSession(), QStringLiteral("S1"));
        QCOMPARE(form.lblConsumable->text(), QStringLiteral("Tubes"));
        QCOMPARE(form.lblCreator->text(), QStringLiteral("Ann"));
        QCOMPARE(form.lblFolder->text(), QStringLiteral("0/PCR"));
        QCOMPARE(form.lblOriginalID->text(), QStringLiteral("DUVO-7"));
        QCOMPARE(form.lblDate->text(), RunDateText(40512.5));
        QVERIFY(form.lblDate->text() != "-");
        form.selectRow(1);
        QCOMPARE(form.lblConsumable->text(), QStringLiteral("Plate"));
        QCOMPARE(form.lblVolume->text(), QStringLiteral("25"));
        QCOMPARE(form.lblFirmware->text(), QStringLiteral("3.01"));
        form.selectRow(2);
        // Consumable 7 matches neither value, so the label keeps the Plate of the previously
        // selected run.
        QCOMPARE(form.lblConsumable->text(), QStringLiteral("Plate"));  // 7 leaves it as it was
        QVERIFY(form.btnViewDuvoLog->isEnabled() && form.btnNotes->isEnabled() && form.btnSelectAll->isEnabled());
        // No plot files were written, so the graph stays off; nothing is checked, so deleting
        // stays off.
        QVERIFY(!form.btnViewGraph->isEnabled());
        QVERIFY(!form.btnDelete->isEnabled());
        QCOMPARE(lab.prompts.asked().size(), 0);
    }

    // The program's own session IDs have 20 to 22 characters: opened from the ribbon, the first
    // column shows each whole beside its check box and picture, checked or not.
    void sessionIdsOfTheProgramShowWhole()
    {
        // Set before the main window is built.
        qputenv("DUVO_NO_SLEEP_INHIBITOR", "1");
        Lab lab;
        // The largest random number gives the longest ID; the lengths asserted next fix the range
        // the column must show whole.
        const QString longest = FormatSessionId(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 59, 999)), 32766);
        const QString shorter = FormatSessionId(QDateTime(QDate(2026, 11, 5), QTime(9, 45, 33, 120)), 20000);
        QCOMPARE(longest.size(), 22);
        QCOMPARE(shorter.size(), 20);
        lab.add({.session = longest, .file = "QPCR30", .contact = "Chris Meyer-Keller"});
        lab.add({.session = shorter, .file = "TOUCHDN"});
        DOzerAvirAded main;
        QStringList cut;
        bool seen = false;
        // Runs when the ribbon button opens the history modally. Row 0 is checked first so a
        // checked row is measured too; a session cell whose size hint is wider than its visible
        // rect would be cut.
        auto history = onNextModal<THistoryForm>([&](THistoryForm *form) {
            seen = true;
            check(*form, 0, true);
            QTableView *view = form->OpenEditView1;
            for (int row = 0; row < form->model()->rowCount(); ++row) {
                const QModelIndex at = form->model()->index(row, duvo::HistoryModel::SessionColumn);
                if (view->sizeHintForIndex(at).width() > view->visualRect(at).width())
                    cut << form->model()->row(row).sessionId;
            }
            saveShot(*form, QStringLiteral("THistoryForm-sessions"));
            form->close();
        });
        main.btnDeviceLogClick();
        QVERIFY(seen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char(' '))));
    }

    void badValuesShowDashesAndNothingBreaks()
    {
        Lab lab;
        // ONLYID has nothing but a session ID, FAR has a date far beyond any shown, and TEXTY has
        // text in its date and volume columns.
        lab.exec("insert into log_tbl (sessionid) values ('ONLYID');");
        lab.add({.session = "FAR", .date = 1e12});
        lab.exec("insert into log_tbl (sessionid, date, volume) values ('TEXTY', 'yesterday', 'lots');");
        THistoryForm form;
        QCOMPARE(listed(form), (QStringList{"ONLYID", "FAR", "TEXTY"}));
        QCOMPARE(form.lblVolume->text(), QStringLiteral("-"));
        QCOMPARE(form.lblDate->text(), QStringLiteral("-"));
        // A missing contact gives empty text here, while an emptied list shows "-" (see the delete
        // test).
        QCOMPARE(form.lblCreator->text(), QString());
        QCOMPARE(form.model()->data(form.model()->index(1, duvo::HistoryModel::DateColumn), Qt::DisplayRole).toString(),
                 QStringLiteral("-"));
        form.selectRow(2);
        QCOMPARE(form.lblDate->text(), QStringLiteral("-"));
        QCOMPARE(form.lblVolume->text(), QStringLiteral("-"));
        QCOMPARE(lab.prompts.asked().size(), 0);
    }

    void checkingSwitchesImageAndDeleteAndSelectAllToggles()
    {
        Lab lab;
        for (const char *s : {"A", "B", "C"})
            lab.add({.session = s});
        THistoryForm form;
        // Entry 0 is the picture of an unchecked row and entry 3 that of a checked row.
        const qint64 plain = duvo::HistoryModel::images().at(0).cacheKey();
        const qint64 marked = duvo::HistoryModel::images().at(3).cacheKey();
        QCOMPARE(imageKey(form, 1), plain);
        check(form, 1, true);
        QCOMPARE(imageKey(form, 1), marked);
        QVERIFY(form.btnDelete->isEnabled());
        check(form, 1, false);
        QCOMPARE(imageKey(form, 1), plain);
        QVERIFY(!form.btnDelete->isEnabled());

        // Select All checks every row and turns into Undo Select; a second click unchecks them all
        // and turns back.
        QTest::mouseClick(form.btnSelectAll, Qt::LeftButton);
        QCOMPARE(form.btnSelectAll->text(), QStringLiteral("Undo Select"));
        QCOMPARE(form.model()->checkedCount(), 3);
        QCOMPARE(imageKey(form, 2), marked);
        QVERIFY(form.btnDelete->isEnabled());
        QTest::mouseClick(form.btnSelectAll, Qt::LeftButton);
        QCOMPARE(form.btnSelectAll->text(), QStringLiteral("Select All"));
        QCOMPARE(form.model()->checkedCount(), 0);
        QVERIFY(!form.btnDelete->isEnabled());
    }

    void deletingTwoRunsRemovesRowsAndPlotsAndKeepsRunLogs()
    {
        Lab lab;
        for (const char *s : {"A", "B", "C"}) {
            lab.add({.session = s, .firmware = QString("fw-") + s});
            lab.addLog(s, "<log/>");
            lab.writePlot(s);
        }
        THistoryForm form;
        QVERIFY(form.btnViewGraph->isEnabled());
        form.selectRow(2);
        QCOMPARE(form.lblFirmware->text(), QStringLiteral("fw-C"));
        check(form, 0, true);
        check(form, 2, true);
        // Cancel at the confirmation leaves all three rows.
        lab.prompts.answer(Cancel, "Do you want to delete selected Log records?", "Alert");
        QTest::mouseClick(form.btnDelete, Qt::LeftButton);
        QCOMPARE(listed(form).size(), 3);

        lab.prompts.answer(Ok, "Do you want to delete selected Log records?", "Alert");
        QTest::mouseClick(form.btnDelete, Qt::LeftButton);
        QCOMPARE(lab.prompts.pending(), 0);
        // Rows 0 and 2 (A and C) go with their plot files; B and all three run logs stay, so
        // log2_tbl still counts 3.
        QCOMPARE(listed(form), QStringList{"B"});
        QVERIFY(!QFileInfo::exists(lab.plot("A")) && !QFileInfo::exists(lab.plot("C")));
        QVERIFY(QFileInfo::exists(lab.plot("B")));
        QCOMPARE(lab.count("select count(*) from log_tbl;"), 1);
        QCOMPARE(lab.count("select count(*) from log2_tbl;"), 3);
        // Selection moves to the remaining run and its details refresh.
        QCOMPARE(form.selectedSession(), QStringLiteral("B"));
        QCOMPARE(form.lblFirmware->text(), QStringLiteral("fw-B"));
        QCOMPARE(form.btnSelectAll->text(), QStringLiteral("Select All"));
        QVERIFY(!form.btnDelete->isEnabled());

        check(form, 0, true);
        // Queued with no expected text or title; only the answer is scripted.
        lab.prompts.answer(Ok);
        QTest::mouseClick(form.btnDelete, Qt::LeftButton);
        QVERIFY(listed(form).isEmpty());
        // With the list empty the labels reset to "-", but the firmware label keeps the last run's
        // value, which the test pins.
        QCOMPARE(form.lblCreator->text(), QStringLiteral("-"));
        QCOMPARE(form.lblConsumable->text(), QStringLiteral("-"));
        QCOMPARE(form.lblFirmware->text(), QStringLiteral("fw-B"));
        for (QPushButton *b : {form.btnViewProtocol, form.btnNotes, form.btnViewGraph, form.btnViewDuvoLog,
                               form.btnSelectAll})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    }

    void runDeletedBehindTheWindowsBackStopsTheLoop()
    {
        Lab lab;
        for (const char *s : {"A", "B", "C"})
            lab.add({.session = s});
        THistoryForm form;
        form.btnSelectAllClick();
        // B leaves the database after the form has loaded its list, so the delete loop removes A,
        // fails on B, shows the error and stops before C.
        lab.exec("delete from log_tbl where sessionid = 'B';");
        lab.prompts.answer(Ok).answer(Ok, "Error during deleting!\n\nDeleting stopped!", "Error");
        form.btnDeleteClick();
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(lab.prompts.asked().last().icon, PromptIcon::Error);
        // The form still lists B because it is not reloaded from the database; C stays both in the
        // list and in log_tbl.
        QCOMPARE(listed(form), (QStringList{"B", "C"}));
        QCOMPARE(lab.count("select count(*) from log_tbl where sessionid = 'C';"), 1);
        QVERIFY(form.btnDelete->isEnabled());
    }

    void plotThatCannotBeDeletedIsReportedAndTheRunStillGoes()
    {
        Lab lab;
        lab.add({.session = "A"});
        lab.add({.session = "B"});
        // A folder with content stands where A's plot file belongs, so removing it fails; the
        // error box appears and A's row is still deleted.
        QVERIFY(QDir().mkpath(lab.plot("A") + "/inner"));
        THistoryForm form;
        check(form, 0, true);
        lab.prompts.answer(Ok).answer(Ok, "Could not delete associated plot file.", "Error");
        form.btnDeleteClick();
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(listed(form), QStringList{"B"});
        QCOMPARE(lab.count("select count(*) from log_tbl;"), 1);
    }

    void hostileSessionIdNeverNamesAFileOutsideTheFolder()
    {
        Lab lab;
        // The database one folder down, so that the folder above it is still this test's own
        // (a test running beside this one has its own).
        QVERIFY(QDir(lab.folder.path()).mkdir(QStringLiteral("data")));
        DatabasePath = lab.folder.file(QStringLiteral("data/VadeZir.sqb"));
        QCOMPARE(CreateMainDatabase(DatabasePath), 1);
        const QString outside = lab.folder.file(QStringLiteral("x.DAT"));
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("40512.5 95.0\n");
        f.close();
        lab.add({.session = "../x"});
        lab.add({.session = ".."});
        THistoryForm form;
        QVERIFY(!form.btnViewGraph->isEnabled());
        // RunPlotPath gives empty text for these IDs, so the graph stays off and deleting the runs
        // removes only their rows.
        QCOMPARE(RunPlotPath("../x"), QString());
        QCOMPARE(RunPlotPath(".."), QString());
        form.btnViewGraphClick();  // does nothing
        form.btnSelectAllClick();
        lab.prompts.answer(Ok);
        form.btnDeleteClick();
        QVERIFY(listed(form).isEmpty());
        QCOMPARE(lab.count("select count(*) from log_tbl;"), 0);
        QVERIFY(QFileInfo::exists(outside));
    }

    void storedRunLogNotesAndGraph()
    {
        Lab lab;
        lab.add({.session = "NOLOG"});
        lab.add({.session = "WITHLOG", .notes = "Keep the lid closed"});
        // The stored log is a GetProtocolLog reply; the report built from it shows the reply's
        // path.
        lab.addLog("WITHLOG", "<?xml version=\"1.0\" ?><CycleProtocol><GetProtocolLog CmdType=\"Reply\" ID=\"1\">"
                              "<ErrCode>0</ErrCode><ErrMessage>OK</ErrMessage><ProtocolLog><StartTime>0</StartTime>"
                              "<RunTime>59</RunTime><Path>A/B</Path></ProtocolLog></GetProtocolLog></CycleProtocol>");
        // NOLOG is selected first and its stored log is empty, so viewing it gives the information
        // box.
        lab.addLog("NOLOG", "");
        // The two x values differ by 0.000012 day, about 1.04 s (0.000012 × 86400), the run of a
        // second checked below.
        lab.writePlot("WITHLOG", "40512.500000 95.0\r\n40512.500012 94.5\r\n");
        THistoryForm form;
        lab.prompts.answer(Ok, "No log file for this run available.", "Information");
        form.btnViewDuvoLogClick();
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(lab.prompts.asked().last().icon, PromptIcon::Information);

        form.selectRow(1);
        QString report;
        auto reportViewer = onNextModal<TEditorForm>([&](TEditorForm *editor) {
            report = editor->windowTitle() + "|" + editor->QERichEdit1->toPlainText();
            editor->close();
        });
        form.btnViewDuvoLogClick();
        QVERIFY2(report.startsWith("Duvo Log|Duvo Log Report"), qPrintable(report));
        QVERIFY(report.contains("Path: A/B"));

        QString notes;
        auto notesViewer = onNextModal<TEditorForm>([&](TEditorForm *editor) {
            // The notes viewer must be read-only; "|ro" records that next to the text.
            notes = editor->QERichEdit1->toPlainText() + (editor->QERichEdit1->isReadOnly() ? "|ro" : "|rw");
            editor->close();
        });
        form.btnNotesClick();
        QCOMPARE(notes, QStringLiteral("Keep the lid closed|ro"));

        QVERIFY(form.btnViewGraph->isEnabled());
        int points = -1;
        QStringList times;
        auto graphViewer = onNextModal<TGraphViewForm>([&](TGraphViewForm *graph) {
            points = int(graph->points().size());
            times = graph->Chart1->timeLabels();
            saveShot(*graph, QStringLiteral("TGraphViewForm-short"));
            graph->close();
        });
        form.btnViewGraphClick();
        QCOMPARE(points, 2);
        // A run of a second: its time labels still tell the ticks apart.
        QStringList once = times;
        once.removeDuplicates();
        QVERIFY2(!times.isEmpty() && once == times, qPrintable(times.join(QLatin1Char(' '))));
        QVERIFY(lab.prompts.pending() == 0);
    }

    void viewProtocolGoesToTheInstalledViewer()
    {
        Lab lab;
        lab.add({.session = "A", .file = "PCRX"});
        lab.add({.session = "EMPTY"});
        lab.exec("update log_tbl set protocol = '' where sessionid = 'EMPTY';");
        // ProtocolViewing() is a global hook; the test swaps in a recorder and restores the
        // installed viewer before comparing, so a failed comparison does not leave the recorder
        // for the rest of the test.
        const ProtocolViewer editor = ProtocolViewing();
        QVERIFY(bool(editor));
        QStringList seen;
        ProtocolViewing() = [&](QWidget *, const ProtocolView &view) {
            // A stored run opens as a stored protocol: not from a device, with no save name,
            // folder or address.
            QVERIFY(!view.fromDevice && view.saveFileName.isEmpty() && view.folder.isEmpty() && view.ip.isEmpty());
            seen << view.name + ":" + view.xml;
        };
        {
            THistoryForm form;
            QVERIFY(form.btnViewProtocol->isEnabled());
            QTest::mouseClick(form.btnViewProtocol, Qt::LeftButton);
            form.selectRow(1);
            QTest::mouseClick(form.btnViewProtocol, Qt::LeftButton);  // an empty protocol does nothing
        }
        // With no viewer installed the button starts disabled.
        ProtocolViewing() = nullptr;
        {
            THistoryForm form;
            QVERIFY(!form.btnViewProtocol->isEnabled());
        }
        ProtocolViewing() = editor;
        QCOMPARE(seen, QStringList{"PCRX:<Protocol/>"});

        // The real one: the protocol editor, modal, freed afterwards.
        THistoryForm form;
        QString opened;
        // The installed viewer opens the protocol editor modally; once it closes, no dialog is
        // left as a child of the form.
        auto editorWatch = onNextModal<QDialog>([&](QDialog *w) {
            opened = QString::fromLatin1(w->metaObject()->className());
            w->close();
        });
        // The editor may raise its own boxes about the minimal "<Protocol/>" text; lenient prompts
        // accept them.
        lab.prompts.setLenient(true);  // whatever the editor thinks of "<Protocol/>"
        form.btnViewProtocolClick();
        QCOMPARE(opened, QStringLiteral("TProtocolEditorForm"));
        QVERIFY(form.findChildren<QDialog *>().isEmpty());
    }

    void emptyTableOpensWithViewButtonsOff()
    {
        Lab lab;
        THistoryForm form;
        QVERIFY(!form.loadFailed());
        QCOMPARE(form.model()->rowCount(), 0);
        for (QPushButton *b : {form.btnViewProtocol, form.btnNotes, form.btnViewGraph, form.btnViewDuvoLog,
                               form.btnSelectAll, form.btnDelete})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QCOMPARE(lab.prompts.asked().size(), 0);
    }

    // Removing the database file makes loading fail with two boxes, the engine's and the window's,
    // and loadFailed() reports it.
    void missingDatabaseGivesBothBoxesAndNoWindow()
    {
        Lab lab;
        QFile::remove(DatabasePath);
        lab.prompts.answer(Ok, "Can't find the database file!", "Database Error")
            .answer(Ok, "Error during database operation!", "Error");
        THistoryForm form;
        QVERIFY(form.loadFailed());
        QCOMPARE(lab.prompts.pending(), 0);
    }

    // An engine error while a run's notes, log, protocol or details are read shows the engine's
    // box and then the window's own, and opens nothing.
    void readerEngineErrorGivesBothBoxes_data()
    {
        // drop names the table removed after loading; an empty button means the run details, read
        // on selecting another row.
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("button");
        QTest::newRow("notes") << "log_tbl" << "btnNotes";
        QTest::newRow("protocol") << "log_tbl" << "btnViewProtocol";
        QTest::newRow("log") << "log2_tbl" << "btnViewDuvoLog";
        QTest::newRow("details") << "log_tbl" << "";
    }

    void readerEngineErrorGivesBothBoxes()
    {
        QFETCH(QString, drop);
        QFETCH(QString, button);
        Lab lab;
        lab.add({.session = "A", .notes = "Keep the lid closed"});
        lab.add({.session = "B"});
        lab.addLog("A", "<log/>");
        THistoryForm form;
        QVERIFY(!form.loadFailed());
        QStringList opened;
        const ProtocolViewer editor = ProtocolViewing();
        ProtocolViewing() = [&](QWidget *, const ProtocolView &view) { opened << view.name; };
        // Dropped only after the form has loaded, so the load succeeds and only the read behind
        // the click fails.
        lab.exec(QString("drop table %1;").arg(drop).toUtf8().constData());
        lab.prompts.answer(Ok, "SQLite exception: 1", "Error").answer(Ok, "Error during database operation!", "Error");
        if (button.isEmpty()) {
            form.selectRow(1);
        } else {
            // modalWindowsDuring gives the names of modal windows shown during the click; with the
            // recorded viewer names, the list must stay empty.
            opened << modalWindowsDuring([&] { form.findChild<QPushButton *>(button)->click(); });
        }
        ProtocolViewing() = editor;
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(lab.prompts.asked().size(), 2);
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(',')));
    }

    void pictureOfTheWindow()
    {
        Lab lab;
        const char *names[] = {"Ann Keller", "Bo Li", "Chris Meyer"};
        // Fourteen runs with three alternating contacts and dates 0.7 days apart; i = 0 gives
        // session "202612100000A7F", the one plot file written next.
        for (int i = 0; i < 14; ++i)
            lab.add({.session = QString("20261210%1A7F").arg(i, 4, 10, QChar('0')), .file = QString("PCR%1").arg(i),
                     .contact = names[i % 3], .description = "Melting curve check of the new primer set, plate " + QString::number(i),
                     .date = 46000.3 + i * 0.7});
        lab.writePlot("202612100000A7F");
        THistoryForm form;
        // Two rows are checked so that the picture shows marked rows beside plain ones.
        check(form, 2, true);
        check(form, 3, true);
        form.show();
        saveShot(form, QStringLiteral("THistoryForm"));
    }
};

// TestHistory is declared in this .cpp file, so its moc output is included right after.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
