/*
 * Tests the database window's Create New, Backup, Restore and tool buttons, together with the
 * database copy and the file built beside its target. A Lab fixture points DatabasePath at the
 * live file in a temporary program folder, and ScriptedPrompts answers each box and file request
 * in the order they are queued. Copy faults are injected through setDatabaseCopyHookForTests, and
 * cleanup clears the hook after every test function. For the killed-copy test this executable runs
 * itself again as a child; initMain turns that child into a single copy through environment
 * variables, so the child never reaches the tests.
 */
#include "common/ProgramFolder.h"
#include "common/Shell.h"
#include "common/forms/QtPrompts.h"
#include "link/BesideFile.h"
#include "link/CppSQLite3.h"
#include "link/DatabaseCopy.h"
#include "link/DatabaseFiles.h"
#include "link/Settings.h"
#include "link/Workstation.h"
#include "link/forms/TDatabaseForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace duvo;
using namespace duvo::test;

namespace {

// Reads a whole file. A file that is missing or cannot be opened gives an empty array, so a byte
// comparison against such a file sees an empty array.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's content. A failed open records the failure and returns from this helper
// only, so the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString scalar(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QString out = QStringLiteral("<none>");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// A main database with some runs, big enough to span several pages.
void makeDatabaseWithRuns(const QString &path, int runs, const QString &tag)
{
    QCOMPARE(CreateMainDatabase(path), 1);
    QVERIFY(WriteDbVersion(path));
    CppSQLite3DB db;
    db.OpenFile(path);
    // All inserts run in one transaction, so they commit together. Each row carries 900 bytes of
    // 'x' as protocol, so 200 runs put about 180,000 bytes of text in the file.
    db.RunCommand("begin transaction;");
    for (int i = 0; i < runs; ++i) {
        CppSQLite3Buffer sql;
        // %Q is SQLite's quoting printf form. Session ids are the tag followed by the index, so
        // three runs tagged "S" get S0, S1 and S2, with files P0, P1 and P2.
        sql.Format("insert into log_tbl (sessionid, file, protocol) values (%Q, 'P%d', %Q);",
                   (tag + QString::number(i)).toUtf8().constData(), i, QByteArray(900, 'x').constData());
        db.RunCommand(sql);
    }
    db.RunCommand("commit transaction;");
}

// Lists files, hidden ones included, sorted by name so whole lists can be compared. Folders are
// left out. Links to files are listed, as the stale-copy test expects its link to be.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A main database of mib MiB (its blobs), copied in many chunks.
void makeLargeDatabase(const QString &path, int mib)
{
    // Only the empty main schema is created. No version is written, and these blobs are the only
    // data.
    QCOMPARE(CreateMainDatabase(path), 1);
    CppSQLite3DB db;
    db.OpenFile(path);
    CppSQLite3Buffer sql;
    // The recursive CTE counts n from 1 to mib and inserts one 1,048,576-byte random blob for each
    // n. With mib = 32 that makes 32 rows, about 32 MiB.
    sql.Format("with recursive r(n) as (select 1 union all select n + 1 from r where n < %d) "
               "insert into blob_tbl (blob1) select randomblob(1048576) from r;",
               mib);
    db.RunCommand(sql);
}

// The child's part of the test of a copy killed half-way: runs a backup or a restore whose
// byte copy says "half" on its output when half of it is written and then waits to be killed
// (it ends by itself after a minute should nobody come).
int runCopyUntilKilled(const QByteArray &role)
{
    // Once the copy has reached half its total, the hook prints "half" and flushes at once, so the
    // parent reading the pipe sees it without waiting for a buffer to fill. It then sleeps so the
    // parent can kill it mid-copy. _Exit skips destructors and atexit handlers, so even this exit
    // after a minute leaves the unfinished copy as a kill would. Until half-way the hook returns
    // true to let the copy go on.
    setDatabaseCopyHookForTests(
        [](qint64 copied, qint64 total) {
            if (copied >= total / 2) {
                std::fputs("half\n", stdout);
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::seconds(60));
                std::_Exit(3);
            }
            return true;
        },
        1 << 20);
    // The parent sets both paths in the child's environment before starting it.
    const QString from = qEnvironmentVariable("DUVO_COPY_FROM"), to = qEnvironmentVariable("DUVO_COPY_TO");
    // The role "restore" selects RestoreDatabase; any other role runs a backup. The exit code is 0
    // when the copy succeeds and 1 when it fails.
    const DatabaseCopyResult r = role == "restore" ? RestoreDatabase(from, to) : BackupDatabase(from, to);
    return r.ok ? 0 : 1;
}

// A Shell that records each program start instead of running anything and answers with result. It
// installs itself when constructed and puts the previous shell back when destroyed, so it must
// live no longer than the test that made it.
class RecorderShell : public Shell {
public:
    bool result = true;
    QStringList programs;
    QList<QStringList> arguments;
    QStringList folders;
    RecorderShell() : FPrevious(Shell::install(this)) {}
    ~RecorderShell() override { Shell::install(FPrevious); }
    // Document openings are not recorded; only result is returned.
    bool openDocument(const QString &) override { return result; }
    bool startProgram(const QString &program, const QStringList &args, const QString &folder) override
    {
        programs << program;
        arguments << args;
        folders << folder;
        return result;
    }

private:
    Shell *FPrevious;
};

// Per-test fixture. Members are built in declaration order: the temporary program folder, then the
// scripted prompts, then the workstation. The destructor clears the global DatabasePath before any
// member is destroyed, so the next test does not inherit a path into a deleted folder.
struct Lab {
    TempProgramFolder folder;
    ScriptedPrompts prompts;
    Workstation ws;
    QString live;
    Lab()
    {
        // The live database's path inside the temporary program folder. Create New writes to
        // DatabasePath, while Backup and Restore use the program folder's file (see
        // createNewUsesDatabasePathWhileBackupUsesTheProgramFolder).
        live = folder.databasePath();
        DatabasePath = live;
    }
    ~Lab() { DatabasePath.clear(); }
};

// The two rows shared by the data-driven tests that run once as a backup and once as a restore.
void backupOrRestoreRows()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("backup") << false;
    QTest::newRow("restore") << true;
}

// Backs the database up to backup, or restores it from there, with a click on the button of
// the window run as the main window runs it (exec()).
void backupOrRestore(Lab &lab, bool restore, const QString &backup)
{
    // The answers are queued in the order the window asks: OK to the warning, then backup as the
    // chosen path.
    lab.prompts.answer(Ok, restore ? "restores the database" : "makes a backup", "Warning").answerPath(backup);
    // The action runs on the next TDatabaseForm shown modally. accept() ends exec(), so
    // form.exec() below returns.
    auto watch = onNextModal<TDatabaseForm>([&](TDatabaseForm *form) {
        QTest::mouseClick(restore ? form->btnRestore : form->btnBackup, Qt::LeftButton);
        form->accept();
    });
    TDatabaseForm form;
    form.exec();
    // acted() proves that the window really came up modally and that the click happened.
    QVERIFY(watch->acted());
}

} // namespace

class TestDatabaseAdmin : public QObject {
    Q_OBJECT
public:
    // The child of killedCopyDamagesNothingAndItsLeftoverGoesNext runs this executable again.
    static void initMain()
    {
        // Set only in the child of the killed-copy test. The child exits with the copy's code and
        // never runs a test; in a normal run the variable is empty and nothing happens.
        const QByteArray role = qgetenv("DUVO_COPY_CHILD");
        if (!role.isEmpty())
            std::exit(runCopyUntilKilled(role));
    }

private slots:
    // Runs after every test function and data row, so a failing hook from one test cannot break
    // the copies of the next.
    void cleanup() { setDatabaseCopyHookForTests({}); }

    // The tooltip holds the program folder path plus "VadeZir.sqb". Create New starts disabled.
    // Checking the box enables it and raises the overwrite warning as an alert rather than a box;
    // unchecking disables it again.
    void windowShowsTheProgramFoldersFileAndGuardsCreateNew()
    {
        Lab lab;
        TDatabaseForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Database"));
        QCOMPARE(form.AppPathLabel1->toolTip(), ProgramFolder() + "VadeZir.sqb");
        QVERIFY(!form.EnableDBBox1->isChecked());
        QVERIFY(!form.btnCreateNew->isEnabled());
        QTest::mouseClick(form.EnableDBBox1, Qt::LeftButton);
        QVERIFY(form.btnCreateNew->isEnabled());
        QCOMPARE(lab.ws.lastAlert(),
                 QStringLiteral("Warning: Create New overwrites any previous database files!  Use Backup before continuing"));
        QTest::mouseClick(form.EnableDBBox1, Qt::LeftButton);
        QVERIFY(!form.btnCreateNew->isEnabled());
    }

    void createNewCancelKeepsTheFileAndOkMakesAnEmptyOne()
    {
        Lab lab;
        makeDatabaseWithRuns(lab.live, 3, "S");
        // A snapshot of the three-run file, used to prove that Cancel leaves every byte as it was.
        const QByteArray before = bytesOf(lab.live);
        TDatabaseForm form;
        form.EnableDBBox1->click();
        lab.prompts.answer(Cancel, "creates a blank new database", "Warning");
        form.btnCreateNew->click();
        QCOMPARE(bytesOf(lab.live), before);

        // OK to the question, then the success box. pending() == 0 shows both queued answers were
        // used, and the new file has no runs and carries version 1.0.0.0.
        lab.prompts.answer(Ok, "creates a blank new database").answer(Ok, "Database created!", "Database Administration");
        form.btnCreateNew->click();
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(scalar(lab.live, "select count(*) from log_tbl;"), QStringLiteral("0"));
        QCOMPARE(scalar(lab.live, "select dbversion from config_tbl;"), QStringLiteral("1.0.0.0"));
    }

    void createNewOnAnUnreplaceablePathShowsTheCreationError()
    {
        Lab lab;
        // A folder where the database should be cannot be replaced by a file.
        QVERIFY(QDir().mkpath(lab.live));
        writeBytes(lab.live + "/keep.txt", "keep");
        TDatabaseForm form;
        form.EnableDBBox1->click();
        lab.prompts.answer(Ok).answer(Ok, "Error during database creation! Please try again or contact your Admin.",
                                      "Creation Error");
        form.btnCreateNew->click();
        QCOMPARE(lab.prompts.pending(), 0);
        QVERIFY(QFileInfo(lab.live + "/keep.txt").isFile());
    }

    void createNewUsesDatabasePathWhileBackupUsesTheProgramFolder()
    {
        Lab lab;
        QTemporaryDir elsewhere;
        // DatabasePath is moved away from the program folder after Lab has set it. Create New then
        // writes the new file there, and the program folder's two runs stay.
        DatabasePath = elsewhere.filePath("VadeZir.sqb");
        makeDatabaseWithRuns(lab.live, 2, "P");
        TDatabaseForm form;
        form.EnableDBBox1->click();
        lab.prompts.answer(Ok).answer(Ok, "Database created!");
        form.btnCreateNew->click();
        QVERIFY(QFileInfo(DatabasePath).isFile());
        QCOMPARE(scalar(lab.live, "select count(*) from log_tbl;"), QStringLiteral("2"));

        const QString target = elsewhere.filePath("Backup.sqb");
        lab.prompts.answer(Ok, "makes a backup").answerPath(target);
        form.btnBackup->click();
        // The backup copies the program folder's file, not the new one at DatabasePath.
        QCOMPARE(bytesOf(target), bytesOf(lab.live));
    }

    void backupIsAnExactCopyAndReplacesAnOldOneOnlyWhenComplete()
    {
        Lab lab;
        makeDatabaseWithRuns(lab.live, 200, "B");
        QTemporaryDir out;
        const QString target = out.filePath("Backup.sqb");
        TDatabaseForm form;
        // The path is given without an extension, and the file is expected as Backup.sqb.
        lab.prompts.answer(Ok).answerPath(out.filePath("Backup"));  // the default extension is added
        form.btnBackup->click();
        QCOMPARE(lab.prompts.pending(), 0);
        // The button also raises an alert that explains Backup, before the copy.
        QCOMPARE(lab.ws.lastAlert(), QStringLiteral("Backup allows you to backup your current database file to another location"));
        QCOMPARE(bytesOf(target), bytesOf(lab.live));

        // A copy failing half-way leaves the old backup and no partial file.
        const QByteArray oldBackup = bytesOf(target);
        {
            CppSQLite3DB db;
            db.OpenFile(lab.live);
            db.RunCommand("insert into log_tbl (sessionid) values ('later');");
        }
        // The hook returns true until the copied bytes reach half the total and false from then
        // on, which makes the copy fail. With a total of 200,000, for example, the first call with
        // 100,000 or more copied stops it.
        setDatabaseCopyHookForTests([](qint64 copied, qint64 total) { return copied < total / 2; }, 4096);
        lab.prompts.answer(Ok).answerPath(target).answer(Ok, "Error during backup!", "Backup Error");
        form.btnBackup->click();
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(bytesOf(target), oldBackup);
        // Only the old backup is left: no partial or temporary file remains beside it.
        QCOMPARE(filesIn(out.path()), QStringList{"Backup.sqb"});
    }

    // The live database is the program's own: an index an administrator added to it does not
    // keep the user from backing it up (a restore of that backup is another matter).
    void backupOfALiveDatabaseWithAnAddedIndexIsWritten()
    {
        Lab lab;
        makeDatabaseWithRuns(lab.live, 20, "X");
        {
            CppSQLite3DB db;
            db.OpenFile(lab.live);
            db.RunCommand("create index admin_idx on log_tbl (sessionid);");
        }
        QTemporaryDir out;
        const QString target = out.filePath("Backup.sqb");
        // The full text of the warning. The other tests pass shorter texts that are contained in
        // it.
        lab.prompts.answer(Ok, QStringLiteral("This operation makes a backup of the database file."),
                           QStringLiteral("Warning"))
            .answerPath(target);
        // The main window runs the dialog with exec().
        auto watch = onNextModal<TDatabaseForm>([&](TDatabaseForm *form) {
            QTest::mouseClick(form->btnBackup, Qt::LeftButton);
            form->accept();
        });
        TDatabaseForm form;
        form.exec();
        QVERIFY(watch->acted());
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(bytesOf(target), bytesOf(lab.live));
    }

    void backupHoldsWritersOffUntilTheCopyIsComplete()
    {
        Lab lab;
        makeDatabaseWithRuns(lab.live, 100, "W");
        QTemporaryDir out;
        QStringList writes;
        // Half-way through the copy another program tries to write the database.
        setDatabaseCopyHookForTests(
            [&](qint64 copied, qint64 total) {
                // writes.isEmpty() limits the outside write to one attempt, made at the first hook
                // call past half-way.
                if (copied >= total / 2 && writes.isEmpty()) {
                    sqlite3 *db = nullptr;
                    // A separate raw connection with no busy timeout, so a locked database makes
                    // the insert fail at once rather than wait.
                    sqlite3_open(QFile::encodeName(lab.live).constData(), &db);
                    const int rc = sqlite3_exec(db, "insert into log_tbl (sessionid) values ('torn');", nullptr,
                                                nullptr, nullptr);
                    writes << QString::number(rc);
                    sqlite3_close(db);
                }
                return true;
            },
            4096);
        const DatabaseCopyResult r = BackupDatabase(lab.live, out.filePath("Backup.sqb"));
        QVERIFY2(r.ok, qPrintable(r.reason));
        // The one attempt must fail with SQLITE_BUSY: the backup holds writers off for the whole
        // copy.
        QCOMPARE(writes, QStringList{QString::number(SQLITE_BUSY)});
        QVERIFY(IsMainDatabase(out.filePath("Backup.sqb"), true));
        // Equal bytes show that the "torn" row never reached the live file.
        QCOMPARE(bytesOf(out.filePath("Backup.sqb")), bytesOf(lab.live));
    }

    void backupOfADatabaseInWalModeHoldsItsNewestRuns()
    {
        Lab lab;
        makeDatabaseWithRuns(lab.live, 50, "A");
        // An outside tool switched the file to WAL mode and keeps it open: its newest runs are
        // in the "-wal" file only.
        sqlite3 *tool = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(lab.live).constData(), &tool), SQLITE_OK);
        // wal_autocheckpoint = 0 keeps the two new rows in the "-wal" file, and the open
        // connection keeps that file from being folded back in.
        QCOMPARE(sqlite3_exec(tool,
                              "pragma journal_mode = wal; pragma wal_autocheckpoint = 0; "
                              "insert into log_tbl (sessionid) values ('new1'); "
                              "insert into log_tbl (sessionid) values ('new2');",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QVERIFY(QFileInfo(lab.live + "-wal").size() > 0);

        QTemporaryDir out;
        const QString target = out.filePath("Backup.sqb");
        // The backup runs while the tool still holds the database open; the tool is closed only
        // afterwards.
        const DatabaseCopyResult r = BackupDatabase(lab.live, target);
        sqlite3_close(tool);
        QVERIFY2(r.ok, qPrintable(r.reason));
        // No "-wal" or "-shm" file is written beside the backup.
        QCOMPARE(filesIn(out.path()), QStringList{"Backup.sqb"});
        // 50 runs plus the two new ones make 52, so the backup must include what is only in the
        // WAL.
        QCOMPARE(scalar(target, "select count(*) from log_tbl;"), QStringLiteral("52"));
        QCOMPARE(scalar(target, "select count(*) from log_tbl where sessionid like 'new%';"), QStringLiteral("2"));
        QVERIFY(IsMainDatabase(target, true));
    }

    void backupOfAMissingDatabaseShowsABoxAndWritesNothing()
    {
        Lab lab;
        QTemporaryDir out;
        TDatabaseForm form;
        // No live file exists. OK to the warning and a path are followed by the error box, and
        // nothing may appear in the target folder.
        lab.prompts.answer(Ok).answerPath(out.filePath("Backup.sqb")).answer(Ok, "Error during backup!");
        form.btnBackup->click();
        QCOMPARE(lab.prompts.pending(), 0);
        QVERIFY(filesIn(out.path()).isEmpty());
    }

    void backupOrRestoreCancelledDoesNothing()
    {
        Lab lab;
        makeDatabaseWithRuns(lab.live, 1, "C");
        const QByteArray before = bytesOf(lab.live);
        TDatabaseForm form;
        // Cancel at the backup warning; the file request never comes.
        lab.prompts.answer(Cancel, "makes a backup");
        form.btnBackup->click();
        // An empty path stands for a cancelled file dialog. No further box is queued, and
        // pending() == 0 shows that every queued answer was used.
        lab.prompts.answer(Ok, "restores the database").answerPath(QString());
        form.btnRestore->click();
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(bytesOf(lab.live), before);
        // The only file left in the program folder is the live one.
        QCOMPARE(filesIn(lab.folder.path()), QStringList{"VadeZir.sqb"});
    }

    // Backup and Restore both propose "Backup.sqb" in the program folder: the request says
    // so, and the real file dialog shows the name in its file name field.
    void backupAndRestoreProposeBackupSqb_data() { backupOrRestoreRows(); }
    void backupAndRestoreProposeBackupSqb()
    {
        QFETCH(bool, restore);
        Lab lab;
        makeDatabaseWithRuns(lab.live, 1, "C");
        const QByteArray before = bytesOf(lab.live);
        // These answers serve the first click, which goes through the scripted prompts. The second
        // click happens inside the PromptsScope, with the real boxes.
        lab.prompts.answer(Ok, restore ? "restores the database" : "makes a backup").answerPath(QString());
        QString nameField, folder;
        bool questionActed = false, dialogActed = false;
        // The window as the main window runs it (exec()): first with the scripted answers, then
        // with the real boxes: OK to the question, then a look at the file dialog, cancelled.
        TDatabaseForm form;
        // inModal runs form.exec() and hands the shown window to the second lambda. The flags are
        // copied out so that the checks run after exec() has returned.
        QVERIFY(inModal<TDatabaseForm>([&] { form.exec(); }, [&](TDatabaseForm &shown) {
            QPushButton *button = restore ? shown.btnRestore : shown.btnBackup;
            QTest::mouseClick(button, Qt::LeftButton);
            QtPrompts real;
            PromptsScope scope(&real);
            auto question = onNextModal<QMessageBox>([](QMessageBox *box) {
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
            auto dialog = onNextModal<QFileDialog>([&](QFileDialog *files) {
                // "fileNameEdit" is the object name of the name field in Qt's own file dialog.
                // When no such field exists, the placeholder text makes the comparison below fail
                // with a readable value.
                auto *edit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                nameField = edit ? edit->text() : QStringLiteral("(no file name field)");
                folder = files->directory().absolutePath();
                saveShot(*files, restore ? QStringLiteral("RestoreFileDialog") : QStringLiteral("BackupFileDialog"));
                // Rejecting the dialog leaves the database untouched, as the final byte comparison
                // checks.
                files->reject();
            });
            QTest::mouseClick(button, Qt::LeftButton);
            questionActed = question->acted();
            dialogActed = dialog->acted();
            shown.accept();
        }));
        QCOMPARE(lab.prompts.pending(), 0);
        // The last request the scripted prompts recorded is the file request of the first click.
        // Restore asks for a file to open, Backup for a file to save, and both propose Backup.sqb
        // in the program folder.
        const PromptRequest request = lab.prompts.asked().last();
        QCOMPARE(request.kind, restore ? PromptKind::OpenFile : PromptKind::SaveFile);
        QCOMPARE(request.defaultName, QStringLiteral("Backup.sqb"));
        QCOMPARE(QDir(request.directory), QDir(ProgramFolder()));
        QVERIFY(questionActed);
        QVERIFY(dialogActed);
        QCOMPARE(nameField, QStringLiteral("Backup.sqb"));
        QCOMPARE(QDir(folder), QDir(ProgramFolder()));
        QCOMPARE(bytesOf(lab.live), before);
    }

    void restoreOfAGoodBackupPutsItInPlace()
    {
        Lab lab;
        makeDatabaseWithRuns(lab.live, 5, "L");
        QTemporaryDir out;
        const QString backup = out.filePath("Backup.sqb");
        // The backup holds 40 runs, the live file 5, so the count at the end tells which one is in
        // place.
        makeDatabaseWithRuns(backup, 40, "K");
        // A stale journal of the live file must not roll into the restored one.
        writeBytes(lab.live + "-journal", QByteArray(512, '\x07'));
        TDatabaseForm form;
        lab.prompts.answer(Ok, "restores the database", "Warning").answerPath(backup);
        form.btnRestore->click();
        QCOMPARE(lab.prompts.pending(), 0);
        // The button raises an alert that explains Restore.
        QCOMPARE(lab.ws.lastAlert(),
                 QStringLiteral("Restore allows you to restore the main database file from a previously saved copy"));
        QCOMPARE(bytesOf(lab.live), bytesOf(backup));
        QCOMPARE(filesIn(lab.folder.path()), QStringList{"VadeZir.sqb"});
        QCOMPARE(scalar(lab.live, "select count(*) from log_tbl;"), QStringLiteral("40"));
    }

    void restoreRefusesWhatIsNoGoodBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("truncated backup") << "truncated";
        QTest::newRow("protocol file") << "svp";
        QTest::newRow("text file") << "text";
        QTest::newRow("copy failing half-way") << "seam";
        QTest::newRow("missing file") << "missing";
    }
    void restoreRefusesWhatIsNoGoodBackup()
    {
        QFETCH(QString, kind);
        Lab lab;
        makeDatabaseWithRuns(lab.live, 30, "L");
        const QByteArray before = bytesOf(lab.live);
        QTemporaryDir out;
        QString backup = out.filePath("Backup.sqb");
        if (kind == "truncated") {
            // 300 runs make more than 40,000 bytes. Keeping the first half gives a file that
            // starts like a database but is cut short.
            makeDatabaseWithRuns(backup, 300, "T");
            const QByteArray whole = bytesOf(backup);
            QVERIFY(whole.size() > 40000);
            writeBytes(backup, whole.left(whole.size() / 2));
        } else if (kind == "svp") {
            // A protocol file from CreateProtocolFile offered in place of a main database.
            backup = out.filePath("P1.svp");
            QCOMPARE(CreateProtocolFile(backup), 1);
        } else if (kind == "text") {
            writeBytes(backup, "Backup of my notes\r\nline 2\r\n");
        } else if (kind == "seam") {
            makeDatabaseWithRuns(backup, 300, "T");
            // A good backup whose copy fails from half-way on (see
            // backupIsAnExactCopyAndReplacesAnOldOneOnlyWhenComplete).
            setDatabaseCopyHookForTests([](qint64 copied, qint64 total) { return copied < total / 2; }, 4096);
        }
        TDatabaseForm form;
        // Each kind must end with the same error box, which states that the database was not
        // changed. The "missing" kind creates no file at the chosen path.
        lab.prompts.answer(Ok).answerPath(backup).answer(Ok, "Error during restore! The database was not changed.",
                                                         "Restore Error");
        form.btnRestore->click();
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(bytesOf(lab.live), before);
        QCOMPARE(filesIn(lab.folder.path()), QStringList{"VadeZir.sqb"});
    }

    void restoreIsRefusedWhileAnotherConnectionHoldsTheDatabase()
    {
        Lab lab;
        makeDatabaseWithRuns(lab.live, 3, "L");
        const QByteArray before = bytesOf(lab.live);
        QTemporaryDir out;
        const QString backup = out.filePath("Backup.sqb");
        makeDatabaseWithRuns(backup, 10, "K");

        CppSQLite3DB reader;
        reader.OpenFile(lab.live);
        reader.RunCommand("begin transaction;");
        // SQLite's begin is deferred and takes no lock by itself; this read is what makes the
        // reader hold the database during its transaction.
        reader.RunScalar("select count(*) from log_tbl;");

        // The restore is called directly, without the window, so its reason can be checked for "in
        // use".
        const DatabaseCopyResult r = RestoreDatabase(backup, lab.live);
        QVERIFY(!r.ok);
        QVERIFY2(r.reason.contains("in use"), qPrintable(r.reason));
        // The live bytes are compared only after the reader has committed and closed.
        reader.RunCommand("commit transaction;");
        reader.CloseFile();
        QCOMPARE(bytesOf(lab.live), before);
        QCOMPARE(filesIn(lab.folder.path()), QStringList{"VadeZir.sqb"});
    }

    // A backup or restore killed half-way leaves its unfinished copy beside the target; the
    // next backup (beside the backup target) or restore (beside the database) removes every
    // such leftover of the program's, and nothing else.
    void staleCopiesGoAtTheNextBackupOrRestore_data() { backupOrRestoreRows(); }
    void staleCopiesGoAtTheNextBackupOrRestore()
    {
        QFETCH(bool, restore);
        Lab lab;
        makeDatabaseWithRuns(lab.live, 20, "S");
        QTemporaryDir out;
        const QString backup = out.filePath("Backup.sqb");
        makeDatabaseWithRuns(backup, 30, "R");
        // A restore cleans beside the live database and a backup beside the backup target, so both
        // the folder and the target name depend on the row.
        const QString folder = restore ? QDir(lab.folder.path()).path() : out.path();
        const QString target = restore ? "VadeZir.sqb" : "Backup.sqb";
        // The id of a process that has ended, so copies named with it count as left behind.
        const qint64 gone = endedProcessId();
        QVERIFY(gone > 0);
        const qint64 own = QCoreApplication::applicationPid();
        // The program's leftovers: the copy a killed process built and its journal, one of
        // another file, the journal of one already gone, and one of an earlier process that
        // had this one's id.
        const QStringList stale = {
            unfinishedCopyName(target, gone, "0123456789abcdef"),
            unfinishedCopyName(target, gone, "0123456789abcdef") + "-journal",
            unfinishedCopyName("Other.sqb", gone, "00000000deadbeef"),
            unfinishedCopyName(target, gone, "1111111111111111") + "-wal",
            unfinishedCopyName(target, own, "00000000000000aa"),
        };
        // What is not such a leftover: names like theirs, a copy that a running process (the
        // one that started this test) builds, and one this process builds (it holds its lock).
        const QString building = unfinishedCopyName(target, own, "3333333333333333");
        // Names that are not such leftovers, each with one difference: no id or token, uppercase
        // hex, a suffix after the token, 15 hex digits, a zero before the id, the parent's id (a
        // running process), and the copy this process holds locked.
        const QStringList kept = {
            target + ".new",
            target + ".new.partial",
            target + ".new." + QString::number(gone) + ".partial",
            unfinishedCopyName(target, gone, "0123456789ABCDEF"),
            unfinishedCopyName(target, gone, "0123456789abcdef") + ".txt",
            unfinishedCopyName(target, gone, "0123456789abcdef") + "-notes",
            unfinishedCopyName(target, gone, "0123456789abcde"),
            target + ".new.0" + QString::number(gone) + ".0123456789abcdef.partial",
            unfinishedCopyName(target, ::getppid(), "2222222222222222"),
            building,
            "notes.txt",
        };
        // Every file gets 4096 bytes, so any that is wrongly removed or overwritten shows up in
        // the listing or the byte checks.
        for (const QString &name : stale + kept)
            writeBytes(QDir(folder).filePath(name), QByteArray(4096, 'p'));
        // A folder and a link with a leftover's name are no copies of the program's.
        const QString inner = QDir(folder).filePath(unfinishedCopyName(target, gone, "4444444444444444"));
        // A folder with a leftover's name and a file inside it. filesIn leaves folders out, and
        // its content is checked separately at the end.
        QVERIFY(QDir().mkpath(inner));
        writeBytes(inner + "/keep.txt", "keep");
        const QString link = unfinishedCopyName(target, gone, "5555555555555555");
        // A link with a leftover's name that points to notes.txt. It must stay, and so must
        // notes.txt's bytes.
        QVERIFY(QFile::link(QDir(folder).filePath("notes.txt"), QDir(folder).filePath(link)));
        // An exclusive flock on building, held while the operation runs, as a copy in progress
        // holds its file. LOCK_NB makes the call fail at once instead of waiting.
        const int lock = ::open(QFile::encodeName(QDir(folder).filePath(building)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);

        backupOrRestore(lab, restore, backup);
        ::close(lock);
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(bytesOf(lab.live), bytesOf(backup));
        // What must remain: every kept name plus the target and the link, sorted as filesIn sorts.
        QStringList expected = kept;
        expected << target << link;
        expected.sort();
        QCOMPARE(filesIn(folder), expected);
        QCOMPARE(bytesOf(inner + "/keep.txt"), QByteArray("keep"));
        QCOMPARE(bytesOf(QDir(folder).filePath("notes.txt")), QByteArray(4096, 'p'));
    }

    // A backup or restore killed (kill -9) half-way through a large copy damages neither the
    // database nor the backup; its unfinished copy, which a second instance at work meanwhile
    // leaves alone, goes at the next backup or restore.
    void killedCopyDamagesNothingAndItsLeftoverGoesNext_data() { backupOrRestoreRows(); }
    void killedCopyDamagesNothingAndItsLeftoverGoesNext()
    {
        QFETCH(bool, restore);
        Lab lab;
        QTemporaryDir out;
        const QString backup = out.filePath("Backup.sqb");
        // The source is 32 MiB, so the copy takes long enough to be caught half-way; the target
        // holds 10 runs, so its bytes differ from the source.
        makeLargeDatabase(restore ? backup : lab.live, 32);
        makeDatabaseWithRuns(restore ? lab.live : backup, 10, "O");
        const QByteArray liveBefore = bytesOf(lab.live), backupBefore = bytesOf(backup);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DUVO_COPY_CHILD", restore ? "restore" : "backup");
        env.insert("DUVO_COPY_FROM", restore ? backup : lab.live);
        env.insert("DUVO_COPY_TO", restore ? lab.live : backup);
        child.setProcessEnvironment(env);
        // The child is this same executable. initMain sees DUVO_COPY_CHILD and runs only the copy.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(10000));
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        // Output is read until "half" appears, the child ends, or 60 seconds pass, the same span
        // the child sleeps. If "half" never comes, its error output becomes the failure message.
        while (!said.contains("half") && child.state() == QProcess::Running && clock.elapsed() < 60000) {
            child.waitForReadyRead(1000);
            said += child.readAllStandardOutput();
        }
        QVERIFY2(said.contains("half"), child.readAllStandardError().constData());

        const QString folder = restore ? QDir(lab.folder.path()).path() : out.path();
        // The child's unfinished copy starts with the target name, ".new.", the child's id and a
        // dot; exactly one such file must exist.
        const QString prefix = (restore ? "VadeZir.sqb" : "Backup.sqb") + QString(".new.%1.").arg(child.processId());
        auto leftovers = [&] {
            QStringList names;
            for (const QString &name : filesIn(folder))
                if (name.startsWith(prefix))
                    names << name;
            return names;
        };
        QCOMPARE(leftovers().size(), 1);
        // At least 16 MiB, half of the 32 MiB source, shows the copy was stopped half-way through.
        QVERIFY(QFileInfo(QDir(folder).filePath(leftovers().value(0))).size() >= (qint64(16) << 20));
        // A second instance meanwhile: its start (beside the database) or its backup (beside
        // the backup target) leaves the copy being built alone.
        if (restore) {
            // A second instance's start cleans beside the database. Its backup writes Backup2.sqb
            // beside the backup, and the run cleans there; either way the leftover of the child,
            // which is still running, must stay.
            RemoveStaleBesideFiles(folder);
        } else {
            const DatabaseCopyResult r = BackupDatabase(lab.live, out.filePath("Backup2.sqb"));
            QVERIFY2(r.ok, qPrintable(r.reason));
        }
        QCOMPARE(leftovers().size(), 1);

        child.kill();
        QVERIFY(child.waitForFinished(10000));
        // kill() sends SIGKILL, so Qt reports a crash exit. The leftover is still there, and
        // neither file has changed.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(bytesOf(lab.live), liveBefore);
        QCOMPARE(bytesOf(backup), backupBefore);
        QVERIFY(IsMainDatabase(lab.live, true));
        QCOMPARE(leftovers().size(), 1);

        // With the child gone, the next operation removes its leftover. For a backup, Backup2.sqb
        // from the second instance stays.
        backupOrRestore(lab, restore, backup);
        const QStringList left = restore ? QStringList{"VadeZir.sqb"} : QStringList{"Backup.sqb", "Backup2.sqb"};
        QCOMPARE(filesIn(folder), left);
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(bytesOf(lab.live), bytesOf(backup));
        QVERIFY(IsMainDatabase(lab.live, true));
    }

    void besideFileLeavesTheTargetUntilCommitted()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("a.txt");
        writeBytes(target, "old");
        {
            // Destroyed without a commit: the built file is removed and the target keeps "old".
            BesideFile f(target);
            writeBytes(f.path(), "new, not finished");
        }
        QCOMPARE(bytesOf(target), QByteArray("old"));
        QCOMPARE(filesIn(dir.path()), QStringList{"a.txt"});
        BesideFile f(target);
        writeBytes(f.path(), "new");
        // The commit replaces the target, and no other file remains beside it.
        QVERIFY(f.commit());
        QCOMPARE(bytesOf(target), QByteArray("new"));
        QCOMPARE(filesIn(dir.path()), QStringList{"a.txt"});
    }

    // A target whose name is as long as a file name can be: the file built beside it, one
    // built beside that (as the protocol file writer does) and their SQLite journals all get
    // names the file system takes, cut after a whole character, and the commits replace the
    // target. A leftover of such a name is still known as one.
    void besideFileOfALongNameFits_data()
    {
        QTest::addColumn<QString>("name");
        // 251 letters plus ".svp" make 255 bytes; 125 two-byte letters plus ".svp" make 254; 62
        // letters plus 47 four-byte characters make 250. Each fits NAME_MAX.
        QTest::newRow("255 letters") << QString(251, QLatin1Char('L')) + QStringLiteral(".svp");
        QTest::newRow("two-byte letters") << QString(125, QChar(0x00e4)) + QStringLiteral(".svp");
        QTest::newRow("four-byte letters") << QString(62, QLatin1Char('x')) + QString::fromUtf8("\xf0\x9f\xa7\xaa").repeated(47);
    }
    void besideFileOfALongNameFits()
    {
        QFETCH(QString, name);
        QVERIFY(QFile::encodeName(name).size() <= NAME_MAX);
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        writeBytes(target, "old");
        QCOMPARE(bytesOf(target), QByteArray("old"));
        {
            BesideFile outer(target);
            const QString built = QFileInfo(outer.path()).fileName();
            // A name cut in the middle of a character would not survive this encode and decode
            // round trip; a name cut after a whole character does.
            QCOMPARE(QFile::decodeName(QFile::encodeName(built)), built);
            {
                BesideFile inner(outer.path());
                writeBytes(inner.path(), "new");
                // The journal SQLite would keep beside it while writing it.
                writeBytes(inner.path() + "-journal", "journal");
                QCOMPARE(bytesOf(inner.path() + "-journal"), QByteArray("journal"));
                // The journal is removed before the commit, because a built file with a journal
                // beside it counts as not finished (see
                // besideFileThatCannotCommitLeavesTheTargetAndCleansUp).
                QVERIFY(QFile::remove(inner.path() + "-journal"));
                QString reason;
                QVERIFY2(inner.commit(true, &reason), qPrintable(reason));
            }
            QVERIFY(outer.commit());
        }
        QCOMPARE(bytesOf(target), QByteArray("new"));
        QCOMPARE(filesIn(dir.path()), QStringList{name});

        // Left behind by a process that is gone: known by its name and removed.
        BesideFile kept(target);
        // kept's name, with the process id between ".new." and the following dot replaced by an
        // ended process's id, so the file looks left behind by a process that is gone.
        const QString leftover = dir.filePath(QFileInfo(kept.path()).fileName().replace(
            QRegularExpression(QStringLiteral("\\.new\\.[0-9]+\\.")), QStringLiteral(".new.%1.").arg(endedProcessId())));
        writeBytes(leftover, "half");
        // RemoveStaleBesideFiles returns the names it removed, and only this one is expected.
        QCOMPARE(RemoveStaleBesideFiles(dir.path()), QStringList{QFileInfo(leftover).fileName()});
    }

    // A commit that fails says why, leaves the target as it was and removes what was built.
    void besideFileThatCannotCommitLeavesTheTargetAndCleansUp()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("a.db");
        writeBytes(target, "old");
        QString reason;
        {
            BesideFile f(target);
            // Committing before anything has been written fails and gives this reason.
            QVERIFY(!f.commit(true, &reason));
            QCOMPARE(reason, QStringLiteral("nothing was built"));
        }
        {
            BesideFile f(target);
            writeBytes(f.path(), "half");
            // A journal beside the built file marks it as unfinished, so the commit must fail and
            // give the reason below. The target's own journal belongs to the target.
            writeBytes(f.path() + "-journal", "rollback");
            writeBytes(target + "-journal", "the target's");
            QVERIFY(!f.commit(true, &reason));
            QCOMPARE(reason, QStringLiteral("the new file was not finished"));
            QVERIFY(!f.committed());
            // While f still exists, the built file and its journal are already gone; only the
            // target and its journal remain.
            QCOMPARE(filesIn(dir.path()), (QStringList{"a.db", "a.db-journal"}));
        }
        QCOMPARE(bytesOf(target), QByteArray("old"));
        QCOMPARE(bytesOf(target + "-journal"), QByteArray("the target's"));

        // The target cannot be replaced: a folder that holds a file.
        const QString folder = dir.filePath("sub");
        QVERIFY(QDir().mkpath(folder + "/inner"));
        {
            // The target is a folder with a subfolder, which a file cannot replace. The commit
            // fails with some reason, and the folder keeps its content.
            BesideFile f(folder);
            writeBytes(f.path(), "new");
            reason.clear();
            QVERIFY(!f.commit(false, &reason));
            QVERIFY(!reason.isEmpty());
            QVERIFY(QFileInfo(folder + "/inner").isDir());
        }
        QCOMPARE(filesIn(dir.path()), (QStringList{"a.db", "a.db-journal"}));
    }

    void toolsStartThroughTheShellWithThePathAsOneArgument()
    {
        Lab lab;
        // A path with spaces must reach the tool as a single argument, not be split into several.
        DatabasePath = lab.folder.path() + "my data/Vade Zir.sqb";
        RecorderShell shell;
        TDatabaseForm form;
        form.btnSqlLite3->click();
        QCOMPARE(lab.ws.lastAlert(),
                 QStringLiteral("This starts the interactive database command line tool for manipulating the database"));
        form.btnDataBrowser->click();
        QCOMPARE(lab.ws.lastAlert(),
                 QStringLiteral("This starts the graphical database tool for easy manipulation of your data"));
        // Each button first raises its explaining alert, then starts its tool through the shell in
        // the program folder: a terminal running sqlite3 on the path, and sqlitebrowser given the
        // path.
        QCOMPARE(shell.programs, (QStringList{"x-terminal-emulator", "sqlitebrowser"}));
        QCOMPARE(shell.arguments.value(0), (QStringList{"-e", "sqlite3", DatabasePath}));
        QCOMPARE(shell.arguments.value(1), QStringList{DatabasePath});
        QCOMPARE(shell.folders, (QStringList{ProgramFolder(), ProgramFolder()}));

        // Every start now fails, and each button must show its own error box.
        shell.result = false;
        lab.prompts.answer(Ok, "Error starting SQLITE command line!", "Error")
            .answer(Ok, "Error starting Database viewer!", "Error");
        form.btnSqlLite3->click();
        form.btnDataBrowser->click();
        QCOMPARE(lab.prompts.pending(), 0);
        // The first request the prompts saw is the command-line tool's error, and it carries the
        // error icon.
        QCOMPARE(lab.prompts.asked().value(0).icon, PromptIcon::Error);
    }

    void pictureOfTheWindow()
    {
        Lab lab;
        TDatabaseForm form;
        // Checking the box enables Create New, so the picture shows that state.
        form.EnableDBBox1->click();
        form.show();
        saveShot(form, QStringLiteral("TDatabaseForm"));
    }
};

// QTEST_MAIN calls TestDatabaseAdmin::initMain before the application object is created, so the
// child of the killed-copy test exits before any test machinery starts.
QTEST_MAIN(TestDatabaseAdmin)
#include "tst_databaseadmin.moc"
