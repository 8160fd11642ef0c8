// Files a careless or hostile user could hand the program, through the windows the ribbon
// opens: Load from Disk, the editor's Open, the copy manager's save to disk, Database
// Administration's Restore, and the virtual data file loader and browser. Each such file
// ends in the reader's error box within a bounded time, changes nothing on disk, and the
// window goes on working. The instruments are simulated on 127.0.237.0/24.

#include "link/CppSQLite3.h"
#include "link/DatabaseCopy.h"
#include "link/DatabaseFiles.h"
#include "link/Workstation.h"
#include "link/forms/TDatabaseForm.h"
#include "mainwindow/forms/AreaWindows.h"
#include "maintenance/forms/TLoadVDUForm.h"
#include "maintenance/forms/TVDUBrowseForm.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "protocols/ProtocolFile.h"
#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/forms/TLoadProtoDskForm.h"
#include "protocols/forms/TOpenProtocolForm.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "GuiTest.h"
#include "HangWatch.h"
#include "HostileFiles.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace duvo;
using namespace duvo::test;

namespace {

const char *const Base = "127.0.237";

// A reader may take at most one statement's time bound (2 s) on a file; the watch ends the
// program when a call hangs for good.
constexpr int BoundMs = 3000;
// The HangWatch limit for each timed call (20 s). It is far above BoundMs, so a read that is slow
// but finishes still fails the bound check and shows its measured time. The modal waits get HangMs
// + 5000 (25 s), which leaves room for the watched call inside them.
constexpr int HangMs = 20000;

// The main window with two idle simulated instruments, and the user's protocol folder.
struct Desk {
    // Holds the live main database in the restore tests; DatabasePath is pointed at a file here
    // and cleared again before the test ends.
    TempProgramFolder program;
    // The user's protocol folder, where every hostile, backup and package file of a test is
    // written. FDefaultFolder points here.
    QTemporaryDir disk;
    // Each test queues the answers it expects here, in the order the boxes and path prompts come.
    // Afterwards it checks what was asked and that nothing queued is left pending.
    ScriptedPrompts prompts;
    // Two instruments under Base; lab.started() is checked before anything else, with lab.error()
    // as the failure text.
    SimulatedLab lab{Base, 2};
    DOzerAvirAded form;

    // Registers each simulated instrument as a device row of the main window, so the windows the
    // ribbon opens find instruments to work with.
    Desk()
    {
        for (int k = 0; k < lab.count(); ++k) {
            // Each row is marked "Stopped" and gets the id "DU" + (100 + k), so k = 0, 1 give
            // DU100 and DU101.
            auto d = std::make_unique<DVDEVICEINFO_T>();
            d->ipAddress = lab.address(k);
            d->typeText = "DUVO 96";
            d->deviceId = "DU" + std::to_string(100 + k);
            d->runState = "Stopped";
            form.FDeviceList.Add(std::move(d));
        }
        // Instrument 0 gets the folder OPEN holding PCR3. The copy manager test opens that folder,
        // picks PCR3 and later compares the saved file with this same document.
        lab.instrument(0).makeFolder("OPEN");
        lab.instrument(0).putProtocol("OPEN", "PCR3", SmallProtocolDocument("PCR3"));
        // The trailing slash matters because the default folder is used as a prefix: "<disk>/"
        // rather than "<disk>".
        form.FDefaultFolder = disk.path() + QLatin1Char('/');
    }
    QString file(const QString &name) const { return disk.filePath(name); }
};

// The files a row is about: the hostile one, its journal, and the file the journal names.
struct Hostile {
    // path is the hostile file; victim is an ordinary file beside it that a journal may name and
    // that must survive every read.
    QString path, victim;
    QByteArray bytes, journal;
    bool journalThere = false;

    // Writes the victim first, so a journal that names it has something to point at, then builds
    // the hostile file for kind. The two journal kinds are matched by their row text. Every other
    // kind is matched against each HostileProtocolFileName with '-' turned into ' '. Returns false
    // when the victim cannot be written or no kind matched, which fails the test's QVERIFY.
    bool make(const QString &kind, const QString &at, const QString &victimAt)
    {
        path = at;
        victim = victimAt;
        if (!WriteBytes(victim, "the user's own notes\n"))
            return false;
        bool made = false;
        if (kind == QLatin1String("journal naming another file"))
            made = MakeJournalNamingAnotherFile(path, victim);
        else if (kind == QLatin1String("pipe as its journal"))
            made = MakePipeAsJournal(path);
        else
            for (HostileProtocolFile k : {HostileProtocolFile::RecursiveView, HostileProtocolFile::Trigger,
                                          HostileProtocolFile::HugeRow, HostileProtocolFile::WrongTypes,
                                          HostileProtocolFile::Truncated, HostileProtocolFile::NotADatabase})
                if (kind == QString::fromLatin1(HostileProtocolFileName(k)).replace(QLatin1Char('-'), QLatin1Char(' ')))
                    made = MakeHostileProtocolFile(path, k);
        // The snapshot is taken after the file is built, so untouched() compares against the state
        // as made. That includes whether a journal existed at all: a journal that was absent must
        // stay absent.
        bytes = BytesOf(path);
        journal = BytesOf(path + QStringLiteral("-journal"));
        journalThere = QFile::exists(path + QStringLiteral("-journal"));
        return made;
    }
    // Nothing was changed, rolled back or deleted by reading.
    bool untouched() const
    {
        // Compares the bytes of the file and its journal, whether the journal exists, and that the
        // victim still exists. The victim's contents are not compared.
        return BytesOf(path) == bytes && BytesOf(path + QStringLiteral("-journal")) == journal
               && QFile::exists(path + QStringLiteral("-journal")) == journalThere && QFile::exists(victim);
    }
};

// Shared rows for the three readers of protocol files. kind goes to Hostile::make and need not
// equal the row name: "wrong column types" passes "wrong types". box is the exact text the
// reader's error box must show.
void hostileProtocolFileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");   // the reader's box
    QTest::newRow("recursive view") << "recursive view" << "SQLite exception: 1";
    QTest::newRow("trigger") << "trigger" << "SQLite exception: 1";
    QTest::newRow("huge row") << "huge row" << "SQLite exception: 18";
    QTest::newRow("wrong column types") << "wrong types" << "SQLite exception: 20";
    QTest::newRow("truncated") << "truncated" << "SQLite exception: 11";
    QTest::newRow("not a database") << "not a database" << "SQLite exception: 26";
    QTest::newRow("journal naming another file") << "journal naming another file" << "SQLite exception: 8";
    QTest::newRow("pipe as its journal") << "pipe as its journal" << "SQLite exception: 14";
}

// Runs call under a hang watch of hangMs (named what); the milliseconds it took.
qint64 timed(int hangMs, const char *what, const std::function<void()> &call)
{
    // The HangWatch lives only in the inner braces, so it ends as soon as call returns. The
    // elapsed time covers the whole call and nothing after it.
    QElapsedTimer clock;
    clock.start();
    {
        HangWatch hang(hangMs, what);
        call();
    }
    return clock.elapsed();
}

// Gives the view focus, then clicks the centre of the row's first-column cell.
void clickRow(QAbstractItemView *view, int row)
{
    view->setFocus();
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

void doubleClickRow(QAbstractItemView *view, int row)
{
    const QRect r = view->visualRect(view->model()->index(row, 0));
    // Sets no focus and clicks 30 px right of the cell's centre. Its only caller clicks the same
    // row first with clickRow.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center() + QPoint(30, 0));
}

// A main database as the program makes it, with rows, then bent by sql (run on a connection
// that may rewrite the schema).
bool makeBackup(const QString &path, const std::string &rows, const std::string &sql)
{
    // CreateMainDatabase must return 1. rows run as plain SQL. A non-empty sql runs between
    // writable_schema on and off, so it can rewrite sqlite_master directly, as the restore rows do
    // to graft a CHECK or a generated column onto an existing table.
    return CreateMainDatabase(path) == 1 && RunSqlOn(path, rows)
           && (sql.empty() || RunSqlOn(path, "pragma writable_schema = 1; " + sql + " pragma writable_schema = 0;"));
}

// A virtual data file with an information row, two folders and two protocols.
bool makePackage(const QString &path, const std::string &sql)
{
    // The information row says 2 folders and 2 files, matching the rows inserted. Each
    // protocolsize is the length of its text: '<Root/>' has 7 characters and '<Root>1</Root>' has
    // 14. username 'lab' is the creator the loader test expects. A non-empty sql runs last, on a
    // normal connection.
    return CreateVirtualDataFile(path) == 1
           && RunSqlOn(path, "insert into vinfo_tbl (username,description,date,originalip,originaltype,originalname,"
                             "totalfolders,totalfiles,version) values "
                             "('lab','weekly set',46000.5,'10.0.0.7','DUVO 96','DU100',2,2,'1.0.0.10');"
                             "insert into vfolder_tbl (foldername,password,secure) values ('SYSTEM','',0),('DATA','',0);"
                             "insert into vfile_tbl (foldername,filename,protocol,protocolsize) values "
                             "('SYSTEM','SERV1','<Root/>',7),('DATA','PCR1','<Root>1</Root>',14);")
           && (sql.empty() || RunSqlOn(path, sql));
}

// Every entry of a folder with the checksum of its bytes (anything but a file: its kind).
QMap<QString, QByteArray> folderState(const QString &folder)
{
    // Hidden and system entries are included, so -wal, -shm and -journal files show up. A
    // directory, a pipe or a symlink is recorded only as "no file" and is never opened, so a named
    // pipe cannot block the read.
    QMap<QString, QByteArray> state;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        state.insert(entry.fileName(), entry.isFile() && !entry.isSymLink()
                                           ? QCryptographicHash::hash(BytesOf(entry.filePath()), QCryptographicHash::Sha256)
                                           : QByteArray("no file"));
    return state;
}

// One "name hash" pair per entry, in the map's key order, with only the first 12 hex digits (6
// bytes) of each value. This keeps a failure message short.
QString describe(const QMap<QString, QByteArray> &state)
{
    QStringList lines;
    for (auto it = state.begin(); it != state.end(); ++it)
        lines << it.key() + QLatin1Char(' ') + QString::fromLatin1(it.value().toHex().left(12));
    return lines.join(QLatin1String(", "));
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT
private:
    // Kept for the whole run and handed to startWorkstationTest once, before the first test.
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    // A click on the file in Load from Disk reads it for its details.
    void loadFromDiskRefusesAHostileFileAtTheClick_data() { hostileProtocolFileRows(); }
    // Expects the click on the hostile row to raise exactly one box, the reader's, within BoundMs.
    // The window must stay usable: the hostile file's details stay "-" and its button stays
    // disabled, while a click on the good file still shows its name.
    void loadFromDiskRefusesAHostileFileAtTheClick()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        Desk desk;
        QVERIFY2(desk.lab.started(), desk.lab.error().c_str());
        // GOOD.SVP sorts before HOSTILE.SVP, so the hostile file is row 1; the lambda asserts this
        // before clicking. notes.txt must not be listed, which the count of 2 confirms.
        QVERIFY(MakePlainProtocolFile(desk.file(QStringLiteral("GOOD.SVP")), "PCR1"));
        Hostile hostile;
        QVERIFY(hostile.make(kind, desk.file(QStringLiteral("HOSTILE.SVP")), desk.file(QStringLiteral("notes.txt"))));
        // The click makes the file current and asks for its details: the file is read once, and
        // the one box is the reader's.
        desk.prompts.setLenient(true);
        // Starts at -1 so a lambda that never ran fails the took >= 0 check instead of passing
        // with 0.
        qint64 took = -1;
        QString detailsAfter, goodName;
        // Starts true so the check at the end only passes if the lambda saw the button disabled.
        bool viewAfter = true;
        // The lambda runs when Load from Disk opens as a modal window. Everything it records is
        // checked after clickButton returns.
        auto watch = onNextModal<TLoadProtoDskForm>(
            [&](TLoadProtoDskForm *w) {
                QCOMPARE(w->diskList().count(), 2);
                QCOMPARE(w->diskList().name(1), QStringLiteral("HOSTILE.SVP"));
                took = timed(HangMs, "a click on a hostile file in Load from Disk", [&] { clickRow(w->ListBox1, 1); });
                detailsAfter = w->NameLabel1->text();
                viewAfter = w->btnEdit1->isEnabled();
                // The window goes on: the good file beside it shows its details.
                clickRow(w->ListBox1, 0);
                goodName = w->NameLabel1->text();
                // The window is shown before saveShot so that the saved image has content.
                w->show();
                saveShot(*w, QStringLiteral("TLoadProtoDskForm-hostile"));
                w->reject();
            },
            HangMs + 5000);
        QVERIFY(clickButton(&desk.form, QStringLiteral("btnLoadFromDisk")));
        QVERIFY(watch->acted());
        // The second click on the good file must raise no box of its own, so one box is the total.
        QCOMPARE(desk.prompts.asked().size(), 1);
        for (const PromptRequest &r : desk.prompts.asked()) {
            QCOMPARE(r.text, box);
            QCOMPARE(r.title, QStringLiteral("Error"));
        }
        QVERIFY2(took >= 0 && took < BoundMs, qPrintable(QString::number(took)));
        QVERIFY(!viewAfter);
        QCOMPARE(detailsAfter, QStringLiteral("-"));  // no details, not even the good file's
        QCOMPARE(goodName, QStringLiteral("PCR1"));
        QVERIFY(hostile.untouched());
    }

    // "Open" in the editor: the open dialog reads the chosen file for its details, the editor
    // reads it again on OK.
    void editorOpenRefusesAHostileFile_data() { hostileProtocolFileRows(); }
    // Choosing the file makes the open dialog read it and show the reader's box. OK then makes the
    // editor read it again, which gives the reader's box a second time and then the editor's own
    // GetProtocol box. All three must come, in that order, and the editor must be left empty.
    void editorOpenRefusesAHostileFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        Desk desk;
        QVERIFY2(desk.lab.started(), desk.lab.error().c_str());
        Hostile hostile;
        QVERIFY(hostile.make(kind, desk.file(QStringLiteral("HOSTILE.SVP")), desk.file(QStringLiteral("notes.txt"))));
        // Answers are queued in the order the boxes appear. pending() == 0 afterwards proves every
        // one of them was used.
        desk.prompts.answer(Ok, box, QStringLiteral("Error"))
            .answer(Ok, box, QStringLiteral("Error"))
            .answer(Ok, QStringLiteral("Error while getting .SVP file!"), QStringLiteral("Error GetProtocol"));
        qint64 chooseTook = -1, openTook = -1;
        int itemsAfter = -1;
        QString nameAfter;
        auto editorWatch = onNextModal<TProtocolEditorForm>(
            [&](TProtocolEditorForm *editor) {
                // Armed inside the editor's lambda, before btnImport is clicked, so it catches the
                // open dialog that the click raises.
                auto openWatch = onNextModal<TOpenProtocolForm>(
                    [&](TOpenProtocolForm *open) {
                        chooseTook = timed(HangMs, "choosing a hostile file in Open Protocol",
                                           [&] { open->chooseFile(hostile.path); });
                        // OK stays enabled after a failed read of the details; the test relies on
                        // this to reach the editor's second read.
                        QVERIFY(open->btnOk->isEnabled());
                        QTest::mouseClick(open->btnOk, Qt::LeftButton);
                    },
                    HangMs + 5000);
                // Two reads happen under this click, hence twice the hang limit here and twice
                // BoundMs (6 s) in the check below.
                openTook = timed(2 * HangMs, "opening a hostile file in the editor",
                                 [&] { QTest::mouseClick(editor->btnImport, Qt::LeftButton); });
                QVERIFY(openWatch->acted());
                itemsAfter = editor->lbProtoList->count();
                nameAfter = editor->edtName1->text();
                saveShot(*editor, QStringLiteral("TProtocolEditorForm-hostile"));
                editor->reject();
            },
            2 * HangMs + 10000);
        QVERIFY(clickButton(&desk.form, QStringLiteral("btnNewProtocol")));
        QVERIFY(editorWatch->acted());
        QCOMPARE(desk.prompts.pending(), 0);
        QCOMPARE(desk.prompts.asked().size(), 3);
        QVERIFY2(chooseTook >= 0 && chooseTook < BoundMs, qPrintable(QString::number(chooseTook)));
        QVERIFY2(openTook >= 0 && openTook < 2 * BoundMs, qPrintable(QString::number(openTook)));
        QCOMPARE(itemsAfter, 0);   // a failed Open leaves an empty list
        QCOMPARE(nameAfter, QString());  // and the new protocol without a name
        QVERIFY(hostile.untouched());
    }

    // The copy manager's save to disk over a hostile file replaces it whole: nothing of the old
    // file is read or rolled back.
    void copyManagerSavesOverAHostileFile_data() { hostileProtocolFileRows(); }
    // A save to disk over a hostile file must raise no message box and leave a plain, readable
    // protocol file with no journal beside it. Only path prompts may be asked.
    void copyManagerSavesOverAHostileFile()
    {
        QFETCH(QString, kind);
        Desk desk;
        QVERIFY2(desk.lab.started(), desk.lab.error().c_str());
        Hostile hostile;
        QVERIFY(hostile.make(kind, desk.file(QStringLiteral("HOSTILE.SVP")), desk.file(QStringLiteral("notes.txt"))));
        // The save prompt is answered with the hostile file's own path, so the copy overwrites it.
        desk.prompts.answerPath(hostile.path);
        qint64 took = -1;
        auto watch = onNextModal<TCopyProtocolForm>(
            [&](TCopyProtocolForm *w) {
                // The source pane's list view. FindListItem looks rows up by name in the pane's
                // markups, so the test does not depend on row order.
                auto *source = findChildNamed<ProtocolPaneView>(w, QStringLiteral("ListBox1"));
                QVERIFY(source);
                const int folder = FindListItem(w->sourcePane().markups(), QStringLiteral("OPEN"));
                QVERIFY(folder >= 0);
                // A click and then a double-click enter the folder OPEN. After that PCR3 is
                // located again in the new listing before it is selected.
                clickRow(source, folder);
                doubleClickRow(source, folder);
                clickRow(source, FindListItem(w->sourcePane().markups(), QStringLiteral("PCR3")));
                bool clicked = false;
                took = timed(HangMs, "saving over a hostile file in the copy manager",
                             [&] { clicked = clickButton(w, QStringLiteral("btnSaveFile1")); });
                QVERIFY(clicked);
                w->reject();
            },
            HangMs + 5000);
        QVERIFY(clickButton(&desk.form, QStringLiteral("btnCopyProtocol")));
        QVERIFY(watch->acted());
        QCOMPARE(desk.prompts.pending(), 0);
        // Path prompts are allowed; any Message box here means something of the old file was read.
        for (const PromptRequest &r : desk.prompts.asked())
            QVERIFY2(r.kind != PromptKind::Message, qPrintable(r.text));
        QVERIFY2(took >= 0 && took < BoundMs, qPrintable(QString::number(took)));
        std::string name, protocol, size;
        // The file now reads back as PCR3 with exactly the document the instrument held, so
        // nothing of the hostile content remains.
        QVERIFY(ReadProtocolFile(hostile.path, name, protocol, size));
        QCOMPARE(name, std::string("PCR3"));
        QCOMPARE(protocol, SmallProtocolDocument("PCR3"));
        // No journal may remain, whether the hostile file came with one or not. The victim a
        // journal named must still exist, so no rollback was played onto it.
        QVERIFY(!QFile::exists(hostile.path + QStringLiteral("-journal")));
        QVERIFY(QFile::exists(hostile.victim));
    }

    // Restore checks the chosen file before anything replaces the live database.
    void restoreRefusesAHostileBackup_data()
    {
        // rows fills the backup; sql rewrites its schema with writable_schema on; added runs
        // afterwards as ordinary SQL. reason is the second part of the restore's error box.
        QTest::addColumn<std::string>("rows");
        QTest::addColumn<std::string>("sql");     // on the schema
        QTest::addColumn<std::string>("added");   // then, as any program adds to a database
        QTest::addColumn<QString>("reason");
        // Rows enough that a check of a few milliseconds per row takes minutes.
        const std::string runs = "with recursive r(n) as (select 1 union all select n + 1 from r where n < 40000) "
                                 "insert into log_tbl (sessionid) select n from r;";
        const std::string reserves = "with recursive r(n) as (select 1 union all select n + 1 from r where n < 40000) "
                                     "insert into reserve1_tbl (res1) select n from r;";
        // The CHECK is grafted onto log_tbl after the 40000 rows are already in, so inserting them
        // was never slowed. A check of every row would build hex(zeroblob(500000 + logid)) each
        // time: for logid 1 that is 1,000,002 hex characters, and 40000 such rows take minutes.
        QTest::newRow("a check on the run records")
            << runs
            << std::string("update sqlite_master set sql = replace(sql, 'logres4 REAL)', "
                           "'logres4 REAL CHECK (length(hex(zeroblob(500000 + logid))) > 0))') where name = 'log_tbl';")
            << std::string() << "The file is no main database of this program.";
        // No schema edit: the trigger is added with ordinary SQL on a backup that has no extra
        // rows.
        QTest::newRow("a trigger that empties the run records")
            << std::string() << std::string()
            << std::string("create trigger log_trg after insert on log_tbl begin delete from log_tbl; end;")
            << "The file is no main database of this program.";
        // A generated column grafted onto reserve1_tbl, over the 40000 reserve rows. It is the one
        // row whose reason is a time-out rather than the file being rejected.
        QTest::newRow("a slow column in a table the program never uses")
            << reserves
            << std::string("update sqlite_master set sql = replace(sql, 'res4 REAL)', "
                           "'res4 REAL, slow AS (length(hex(zeroblob(500000 + reserve1id)))) NOT NULL)') "
                           "where name = 'reserve1_tbl';")
            << std::string() << "The database file could not be checked in time.";
        // config_tbl's schema row is deleted while the schema is writable. A view of the same name
        // is then created whose recursive CTE has no end, and its columns are named as the
        // settings table's.
        QTest::newRow("a view in place of the settings")
            << std::string() << std::string("delete from sqlite_master where name = 'config_tbl';")
            << std::string("create view config_tbl as with recursive r(n) as (select 1 union all select n + 1 "
                           "from r) select n as configid, 'a' as configname, '' as maildata, '' as "
                           "preferencedata, '' as data1, '' as data2, '' as dbversion from r;")
            << "The file is no main database of this program.";
    }
    // The restore must end in the Restore Error box with the row's reason, within 20 s, with the
    // database window still enabled. The live database file must keep its exact bytes.
    void restoreRefusesAHostileBackup()
    {
        QFETCH(std::string, rows);
        QFETCH(std::string, sql);
        QFETCH(std::string, added);
        QFETCH(QString, reason);
        Desk desk;
        QVERIFY2(desk.lab.started(), desk.lab.error().c_str());
        // The live database is created in the program folder, and DatabasePath points at it for as
        // long as the window is open.
        const QString live = desk.program.file(QStringLiteral("VadeZir.sqb"));
        DatabasePath = live;
        QCOMPARE(CreateMainDatabase(live), 1);
        const QByteArray liveBefore = BytesOf(live);
        const QString backup = desk.file(QStringLiteral("Backup.sqb"));
        // An empty rows becomes "select 1;", so RunSqlOn always gets a statement to run.
        QVERIFY(makeBackup(backup, rows.empty() ? std::string("select 1;") : rows, sql));
        if (!added.empty())
            QVERIFY(RunSqlOn(backup, added));
        // Three answers in order: confirm the warning, pick the backup, accept the error box. The
        // box text is the fixed sentence, a blank line, and then the row's reason.
        desk.prompts.answer(Ok, QStringLiteral("This operation restores the database file."), QStringLiteral("Warning"))
            .answerPath(backup)
            .answer(Ok, QStringLiteral("Error during restore! The database was not changed.\n\n") + reason,
                    QStringLiteral("Restore Error"));
        qint64 took = -1;
        auto watch = onNextModal<TDatabaseForm>(
            [&](TDatabaseForm *w) {
                took = timed(2 * HangMs, "a restore from a hostile backup",
                             [&] { QTest::mouseClick(w->btnRestore, Qt::LeftButton); });
                // The window must come back enabled after the failed restore, not stuck in a busy
                // state.
                QVERIFY(w->isEnabled());
                saveShot(*w, QStringLiteral("TDatabaseForm-hostile"));
                w->accept();
            },
            2 * HangMs + 10000);
        QVERIFY(clickButton(&desk.form, QStringLiteral("btnDataBase")));
        QVERIFY(watch->acted());
        // Cleared as soon as the window is closed, so the global path does not outlive this test's
        // folder.
        DatabasePath.clear();
        QCOMPARE(desk.prompts.pending(), 0);
        QCOMPARE(desk.prompts.asked().size(), 3);
        // The time bound of a check grows with the file: 5 s for these, and the copy between the
        // two checks is flushed to the disk (the check of these rows would take minutes).
        QVERIFY2(took >= 0 && took < 20000, qPrintable(QString::number(took)));
        // Byte equality proves that no part of the hostile backup was copied over the live
        // database.
        QCOMPARE(BytesOf(live), liveBefore);
    }

    // Reading a picked file changes nothing on disk, whatever state a writer left it in:
    // neither the file nor its -wal, -shm or -journal, and nothing comes or goes beside it.
    // A protocol file is read at a click in Load from Disk, a virtual data file at Load and
    // at Browse, a backup at Restore; each shows what was last committed.
    void readingAPickedFileChangesNothingBesideIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("seen");  // the name shown, the creator shown, the runs restored; or the box
        // Each writer state is tried on each kind of file. For the two WAL states the last update
        // was committed, so its result must be seen. For HotJournal it was not, so the old value
        // or an error box is expected.
        for (StoppedWriter how : {StoppedWriter::WalPages, StoppedWriter::WalClosed, StoppedWriter::HotJournal}) {
            const bool committed = how != StoppedWriter::HotJournal;
            const QString name = QString::fromLatin1(StoppedWriterName(how));
            // The writer's update renames PCR1 to NEW. The click must show NEW if that was
            // committed and PCR1 if not.
            QTest::newRow(qPrintable(QStringLiteral("protocol file, ") + name))
                << "svp" << int(how) << (committed ? "NEW" : "PCR1");
            QTest::newRow(qPrintable(QStringLiteral("virtual data file, ") + name))
                << "vdu" << int(how) << (committed ? "wal" : "box: SQLite exception: 8");
            // The committed backup holds the two log rows the writer inserted, so "2" is the count
            // found in the live database after the restore.
            QTest::newRow(qPrintable(QStringLiteral("backup to restore, ") + name))
                << "restore" << int(how)
                << (committed ? "2" : "box: Error during restore! The database was not changed.");
        }
    }
    // Snapshots the user's folder after the writer stops and again after each read. Any entry that
    // appears, disappears or changes bytes is collected in changed and reported all at once.
    void readingAPickedFileChangesNothingBesideIt()
    {
        QFETCH(QString, kind);
        QFETCH(int, how);
        QFETCH(QString, seen);
        Desk desk;
        QVERIFY2(desk.lab.started(), desk.lab.error().c_str());
        const QString folder = desk.disk.path();
        // "box: " is 5 characters, so mid(5) turns "box: SQLite exception: 8" into "SQLite
        // exception: 8". Any other seen value gives an empty box, which means a value is expected
        // to be shown instead.
        const QString box = seen.startsWith(QLatin1String("box: ")) ? seen.mid(5) : QString();
        QMap<QString, QByteArray> before;
        QStringList changed;
        // After each read: what differs from before.
        auto check = [&](const char *read) {
            const QMap<QString, QByteArray> after = folderState(folder);
            if (after != before)
                changed << QStringLiteral("%1: %2 -> %3").arg(QLatin1String(read), describe(before), describe(after));
        };
        QString shown;
        if (kind == QLatin1String("svp")) {
            const QString path = desk.file(QStringLiteral("STOPPED.SVP"));
            QVERIFY(MakePlainProtocolFile(path, "PCR1"));
            QVERIFY(LeaveStoppedWriter(path, StoppedWriter(how), "update protocol_tbl set filename = 'NEW';"));
            // Taken after the writer has stopped, so the files it left count as the starting state
            // and only the read's own changes are reported.
            before = folderState(folder);
            auto watch = onNextModal<TLoadProtoDskForm>(
                [&](TLoadProtoDskForm *w) {
                    // STOPPED.SVP is the only file in the folder, so it is row 0.
                    timed(HangMs, "a click on a protocol file a writer left", [&] { clickRow(w->ListBox1, 0); });
                    check("the click in Load from Disk");
                    shown = w->NameLabel1->text();
                    w->show();
                    saveShot(*w, QStringLiteral("TLoadProtoDskForm-stopped-writer"));
                    w->reject();
                },
                HangMs + 5000);
            QVERIFY(clickButton(&desk.form, QStringLiteral("btnLoadFromDisk")));
            QVERIFY(watch->acted());
        } else if (kind == QLatin1String("vdu")) {
            const QString path = desk.file(QStringLiteral("weekly.vdu"));
            QVERIFY(makePackage(path, std::string()));
            QVERIFY(LeaveStoppedWriter(path, StoppedWriter(how), "update vinfo_tbl set username = 'wal';"));
            before = folderState(folder);
            // The path prompt is answered first. The loader's error box is only queued when this
            // row expects one.
            desk.prompts.answerPath(path);
            if (!box.isEmpty())
                desk.prompts.answer(Ok, box, QStringLiteral("vDuvo Error"));
            bool browserShown = false;
            auto watch = onNextModal<TLoadVDUForm>(
                [&](TLoadVDUForm *w) {
                    timed(HangMs, "loading a virtual data file a writer left",
                          [&] { QTest::mouseClick(w->btnLoadVDU, Qt::LeftButton); });
                    check("Load");
                    saveShot(*w, QStringLiteral("TLoadVDUForm-stopped-writer"));
                    // Browse is tried only if Load enabled it. In the hot-journal row Load fails,
                    // so the browser never opens, as the check on browserShown requires.
                    if (w->btnBrowseVDU->isEnabled()) {
                        shown = w->lblCreator->text();
                        auto browser = onNextModal<TVDUBrowseForm>([&](TVDUBrowseForm *b) {
                            browserShown = true;
                            b->reject();
                        });
                        timed(HangMs, "browsing a virtual data file a writer left",
                              [&] { QTest::mouseClick(w->btnBrowseVDU, Qt::LeftButton); });
                        check("Browse");
                    }
                    QTest::mouseClick(w->btnClose, Qt::LeftButton);
                },
                2 * HangMs + 10000);
            QVERIFY(clickButton(&desk.form, QStringLiteral("btnLoadVDU")));
            QVERIFY(watch->acted());
            // The browser must open exactly when no box was expected.
            QCOMPARE(browserShown, box.isEmpty());
        } else {
            const QString live = desk.program.file(QStringLiteral("VadeZir.sqb"));
            DatabasePath = live;
            QCOMPARE(CreateMainDatabase(live), 1);
            const QString backup = desk.file(QStringLiteral("Backup.sqb"));
            QCOMPARE(CreateMainDatabase(backup), 1);
            // The backup is a fresh main database that gets two log rows from the writer, which is
            // what the count of 2 is about.
            QVERIFY(LeaveStoppedWriter(backup, StoppedWriter(how),
                                       "insert into log_tbl (sessionid) values ('w1'); "
                                       "insert into log_tbl (sessionid) values ('w2');"));
            before = folderState(folder);
            desk.prompts.answer(Ok, QStringLiteral("This operation restores the database file."), QStringLiteral("Warning"))
                .answerPath(backup);
            if (!box.isEmpty())
                desk.prompts.answer(Ok, box, QStringLiteral("Restore Error"));
            auto watch = onNextModal<TDatabaseForm>(
                [&](TDatabaseForm *w) {
                    timed(2 * HangMs, "a restore from a backup a writer left",
                          [&] { QTest::mouseClick(w->btnRestore, Qt::LeftButton); });
                    check("Restore");
                    w->accept();
                },
                2 * HangMs + 10000);
            QVERIFY(clickButton(&desk.form, QStringLiteral("btnDataBase")));
            QVERIFY(watch->acted());
            DatabasePath.clear();
            // Counts the log rows in the live database after the window closes. When a box was
            // expected, the count must be 0, so nothing of the backup reached it.
            CppSQLite3DB db;
            db.OpenFile(live);
            shown = QString::number(db.RunScalar("select count(*) from log_tbl;"));
            if (!box.isEmpty())
                QCOMPARE(shown, QStringLiteral("0"));
        }
        QCOMPARE(desk.prompts.pending(), 0);
        // The collected differences are joined one per line, so every unexpected change is listed
        // in the failure.
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
        // shown is only compared when no box was expected; in the box rows the box itself is the
        // result.
        if (box.isEmpty())
            QCOMPARE(shown, seen);
    }

    // The loader reads the information row at Load; Browse lists the file rows.
    void vduLoaderAndBrowserRefuseAHostileFile_data()
    {
        // sql shapes the package after it is made, except for the word "pipe", which is no SQL.
        // atLoad and atBrowse name the one step that must fail; the other is empty.
        QTest::addColumn<std::string>("sql");
        QTest::addColumn<QString>("atLoad");    // the box at Load, or empty when Load reads it
        QTest::addColumn<QString>("atBrowse");  // the box at Browse
        // The trigger makes the information row fail at Load, so Load shows the box and Browse is
        // never reached.
        QTest::newRow("a trigger on the information row")
            << std::string("create trigger info_trg before update on vinfo_tbl begin delete from vfile_tbl; end;")
            << "SQLite exception: 1" << QString();
        QTest::newRow("a trigger on the protocols")
            << std::string("create trigger file_trg before insert on vfile_tbl begin delete from vfolder_tbl; end;")
            << QString() << "SQLite exception: 1";
        // vfile_tbl is dropped and replaced by a view with no end, so Load still works but Browse
        // must stop with the reader's box.
        QTest::newRow("a recursive view as the protocols")
            << std::string("drop table vfile_tbl; create view vfile_tbl as with recursive c(x) as (select 1 union all "
                           "select x + 1 from c) select x as fileid, 'DATA' as foldername, 'P' || x as filename, "
                           "'<Root/>' as protocol, 7 as protocolsize from c;")
            << QString() << "SQLite exception: 1";
        // hex(zeroblob(1048576)) gives 2,097,152 characters as one protocol.
        QTest::newRow("a huge protocol")
            << std::string("update vfile_tbl set protocol = hex(zeroblob(1048576)) where filename = 'PCR1';")
            << QString() << "SQLite exception: 18";
        // The folder name is stored as a blob instead of text; only Browse reads the file rows.
        QTest::newRow("a blob as a folder name")
            << std::string("update vfile_tbl set foldername = x'44415441' where filename = 'PCR1';") << QString()
            << "SQLite exception: 20";
        // The word "pipe" tells the test to build a plain package and make a named pipe its
        // -journal.
        QTest::newRow("a pipe as its journal") << std::string("pipe") << "SQLite exception: 14" << QString();
    }
    // Load must finish within BoundMs. If it fails, Browse stays disabled. If it succeeds, it
    // shows the creator "lab", and Browse must then fail with its box within BoundMs without the
    // browser ever opening. The package's bytes must not change either way.
    void vduLoaderAndBrowserRefuseAHostileFile()
    {
        QFETCH(std::string, sql);
        QFETCH(QString, atLoad);
        QFETCH(QString, atBrowse);
        Desk desk;
        QVERIFY2(desk.lab.started(), desk.lab.error().c_str());
        const QString path = desk.file(QStringLiteral("weekly.vdu"));
        // The "pipe" word is replaced by no SQL, and the pipe is made once the package exists.
        QVERIFY(makePackage(path, sql == "pipe" ? std::string() : sql));
        if (sql == "pipe")
            QVERIFY(MakeNamedPipe(path + QStringLiteral("-journal")));
        const QByteArray before = BytesOf(path);
        desk.prompts.answerPath(path);
        // A failure at Load raises one box. A failure at Browse raises the reader's box followed
        // by a general database error box, in that order.
        if (!atLoad.isEmpty()) {
            desk.prompts.answer(Ok, atLoad, QStringLiteral("vDuvo Error"));
        } else {
            desk.prompts.answer(Ok, atBrowse, QStringLiteral("vDuvo Error"))
                .answer(Ok, QStringLiteral("Error during database operation!"), QStringLiteral("Error"));
        }
        qint64 loadTook = -1, browseTook = -1;
        bool browseEnabled = false, browserShown = false;
        QString creator;
        auto watch = onNextModal<TLoadVDUForm>(
            [&](TLoadVDUForm *w) {
                loadTook = timed(HangMs, "loading a hostile virtual data file",
                                 [&] { QTest::mouseClick(w->btnLoadVDU, Qt::LeftButton); });
                browseEnabled = w->btnBrowseVDU->isEnabled();
                creator = w->lblCreator->text();
                // Browse is clicked only if Load enabled it, so browseTook stays -1 in the rows
                // that fail at Load.
                if (browseEnabled) {
                    auto browser = onNextModal<TVDUBrowseForm>([&](TVDUBrowseForm *b) {
                        browserShown = true;
                        b->reject();
                    });
                    browseTook = timed(HangMs, "browsing a hostile virtual data file",
                                       [&] { QTest::mouseClick(w->btnBrowseVDU, Qt::LeftButton); });
                }
                saveShot(*w, QStringLiteral("TLoadVDUForm-hostile"));
                QTest::mouseClick(w->btnClose, Qt::LeftButton);
            },
            2 * HangMs + 10000);
        QVERIFY(clickButton(&desk.form, QStringLiteral("btnLoadVDU")));
        QVERIFY(watch->acted());
        QCOMPARE(desk.prompts.pending(), 0);
        QVERIFY2(loadTook >= 0 && loadTook < BoundMs, qPrintable(QString::number(loadTook)));
        if (!atLoad.isEmpty()) {
            QVERIFY(!browseEnabled);
            // Two prompts: the path and the loader's box.
            QCOMPARE(desk.prompts.asked().size(), 2);
        } else {
            QVERIFY(browseEnabled);
            QCOMPARE(creator, QStringLiteral("lab"));
            QVERIFY2(browseTook >= 0 && browseTook < BoundMs, qPrintable(QString::number(browseTook)));
            QVERIFY(!browserShown);
            // Three prompts: the path, the reader's box at Browse and the database error box.
            QCOMPARE(desk.prompts.asked().size(), 3);
        }
        QCOMPARE(BytesOf(path), before);
    }
};

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
