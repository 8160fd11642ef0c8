/*
 * Checks the CppSQLite3 layer over SQLite. It covers the error text its exceptions carry, quoting
 * with CppSQLite3Buffer, commands, scalars and cursors on open and closed connections, and how a
 * connection outlives CloseFile while a cursor lives. It also covers files opened with
 * OpenUntrusted under UntrustedFileRules. Every database file lives in the one temporary folder
 * FDir, so each slot uses its own file name. thrown() turns an expected CppSQLite3Exception into
 * its code and text, with -1 meaning nothing was thrown. HangWatch ends the run when an untrusted
 * file would block for ever.
 */
#include "link/CppSQLite3.h"
#include "HangWatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <sqlite3.h>

namespace {

QString messageOf(const CppSQLite3Exception &e)
{
    // ErrorMessage is the formatted text, such as "SQLITE_BUSY[5]: database is locked", not the
    // bare message passed in.
    return QString::fromUtf8(e.ErrorMessage());
}

// Runs f and returns the exception it throws; fails the test when it throws none.
template <typename F>
std::pair<int, QString> thrown(F &&f)
{
    // Only CppSQLite3Exception is caught; any other exception leaves the test function.
    try {
        f();
    } catch (const CppSQLite3Exception &e) {
        return {e.ErrorCode(), messageOf(e)};
    }
    // -1 is the marker for "nothing thrown", since rows compare the code or the text against real
    // values.
    return {-1, QStringLiteral("<nothing thrown>")};
}

} // namespace

// Drives the CppSQLite3 wrapper against real SQLite files in FDir, one file per slot.
class TestSqliteLayer : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // FDir is shared by all slots of this object, so the name alone keeps the slots' files apart.
    QString path(const char *name) const { return FDir.filePath(QString::fromLatin1(name)); }

    // A new database file of that name made by the statements given; its path.
    QString freshDatabase(const char *name, const char *statements) const
    {
        const QString file = path(name);
        // Any earlier file of that name is removed first, so the statements always run on an empty
        // database.
        QFile::remove(file);
        CppSQLite3DB db;
        db.OpenFile(file);
        db.RunCommand(statements);
        return file;
    }

    void makeTable(CppSQLite3DB &db)
    {
        db.RunCommand("create table config_tbl(configid INTEGER PRIMARY KEY, configname TEXT, maildata TEXT);");
    }

private slots:
    void exceptionText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("nullMessage");
        QTest::addColumn<QString>("text");
        // 1000 is the layer's own code, printed as CPPSQLITE_ERROR rather than an engine name.
        QTest::newRow("layer") << 1000 << "Database not open" << false << "CPPSQLITE_ERROR[1000]: Database not open";
        // A null message leaves nothing after "]: ".
        QTest::newRow("no message") << 1 << "" << true << "SQLITE_ERROR[1]: ";
        QTest::newRow("busy") << 5 << "database is locked" << false << "SQLITE_BUSY[5]: database is locked";
        QTest::newRow("range") << 25 << "x" << false << "SQLITE_RANGE[25]: x";
        // Codes the layer has no name for, 26 and -3 here, print as UNKNOWN_ERROR with the number
        // kept.
        QTest::newRow("26 unnamed") << 26 << "x" << false << "UNKNOWN_ERROR[26]: x";
        QTest::newRow("row") << 100 << "" << false << "SQLITE_ROW[100]: ";
        QTest::newRow("done") << 101 << "" << false << "SQLITE_DONE[101]: ";
        QTest::newRow("negative") << -3 << "y" << false << "UNKNOWN_ERROR[-3]: y";
    }
    void exceptionText()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, nullMessage);
        QFETCH(QString, text);
        const QByteArray m = message.toUtf8();
        // nullMessage picks a real null pointer; otherwise the message's UTF-8 bytes are passed.
        const CppSQLite3Exception e(code, nullMessage ? nullptr : m.constData());
        QCOMPARE(e.ErrorCode(), code);
        QCOMPARE(messageOf(e), text);
        const CppSQLite3Exception copy(e);
        QCOMPARE(copy.ErrorCode(), code);
        QCOMPARE(messageOf(copy), text);
        // The copy keeps its own text buffer rather than pointing into the original's.
        QVERIFY(copy.ErrorMessage() != e.ErrorMessage());
    }

    void exceptionReleasesLibraryMessage()
    {
        // A message the library allocated is owned by the exception (checked by LeakSanitizer).
        char *m = sqlite3_mprintf("%s", "no such table: x");
        // The third argument hands m to the exception, so m is not freed here.
        const CppSQLite3Exception e(1, m, true);
        QCOMPARE(messageOf(e), QStringLiteral("SQLITE_ERROR[1]: no such table: x"));
    }

    void bufferQuoting_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("arg");
        QTest::addColumn<bool>("nullArg");
        QTest::addColumn<QString>("text");
        // %Q wraps the argument in single quotes and doubles each quote inside: it's becomes
        // 'it''s'.
        QTest::newRow("%Q quote") << QByteArray("select * from config_tbl where configname = %Q;")
                                  << QByteArray("it's") << false
                                  << "select * from config_tbl where configname = 'it''s';";
        QTest::newRow("%Q key") << QByteArray("x = %Q;") << QByteArray("\"DEFAULT\"") << false << "x = '\"DEFAULT\"';";
        // %Q turns a null pointer into the bare word NULL, without quotes.
        QTest::newRow("%Q null") << QByteArray("x = %Q;") << QByteArray() << true << "x = NULL;";
        // %q doubles quotes but adds none around the value: a'b''c becomes a''b''''c.
        QTest::newRow("%q") << QByteArray("x = '%q';") << QByteArray("a'b''c") << false << "x = 'a''b''''c';";
        QTest::newRow("%q empty") << QByteArray("x = '%q';") << QByteArray("") << false << "x = '';";
    }
    void bufferQuoting()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, arg);
        QFETCH(bool, nullArg);
        QFETCH(QString, text);
        CppSQLite3Buffer b;
        // Text already in the buffer checks that Format replaces it rather than appending.
        b.Format("%s", "previous text");
        // Both branches of the conditional are const char *, the type %Q and %q read from the
        // variable arguments.
        const char *r = b.Format(format.constData(), nullArg ? static_cast<const char *>(nullptr) : arg.constData());
        QCOMPARE(QString::fromUtf8(r), text);
        QCOMPARE(QString::fromUtf8(b.Text()), text);
        // After Clear the buffer reads as an empty string.
        b.Clear();
        QCOMPARE(QString::fromUtf8(b.Text()), QString());
    }

    void closedConnectionRefuses()
    {
        CppSQLite3DB db;
        // A new, unopened connection already reports a 5000 ms busy timeout.
        QCOMPARE(db.BusyTimeout(), 5000);
        const auto [code, text] = thrown([&] { db.RunCommand("select 1;"); });
        QCOMPARE(code, 1000);
        QCOMPARE(text, QStringLiteral("CPPSQLITE_ERROR[1000]: Database not open"));
        // RunQuery and RunScalar refuse an unopened connection with the same text as RunCommand.
        QCOMPARE(thrown([&] { db.RunQuery("select 1;"); }).second, text);
        QCOMPARE(thrown([&] { db.RunScalar("select 1;"); }).second, text);
        db.CloseFile();  // nothing to close
    }

    void openFailureCarriesEngineCode()
    {
        CppSQLite3DB db;
        // The folder does not exist, so the open fails with the engine's own code and name rather
        // than the layer's 1000.
        const auto [code, text] = thrown([&] { db.OpenFile(path("missing-dir/x.sqb")); });
        QCOMPARE(code, SQLITE_CANTOPEN);
        QVERIFY2(text.startsWith(QStringLiteral("SQLITE_CANTOPEN[14]: ")), qPrintable(text));
    }

    void scalarQueries()
    {
        CppSQLite3DB db;
        db.OpenFile(path("scalar.sqb"));
        makeTable(db);
        QCOMPARE(db.RunScalar("select count(configname) from config_tbl;"), 0);
        // RunCommand returns the number of rows changed: 1 per insert, and 2 for the update that
        // touches both rows.
        QCOMPARE(db.RunCommand("insert into config_tbl (configname) values ('a');"), 1);
        QCOMPARE(db.RunCommand("insert into config_tbl (configname) values ('b');"), 1);
        QCOMPARE(db.RunCommand("update config_tbl set maildata = 'm';"), 2);
        QCOMPARE(db.RunScalar("select count(configname) from config_tbl;"), 2);
        // Text converts by its leading number: blanks are skipped and reading stops at the first
        // non-digit, so "  -42abc" gives -42. 'abc' and NULL give 0.
        QCOMPARE(db.RunScalar("select '  -42abc';"), -42);
        QCOMPARE(db.RunScalar("select 'abc';"), 0);
        QCOMPARE(db.RunScalar("select NULL;"), 0);
        // A scalar query that returns no row is a layer error, not a 0.
        const auto [code, text] = thrown([&] { db.RunScalar("select configname from config_tbl where 0;"); });
        QCOMPARE(code, 1000);
        QCOMPARE(text, QStringLiteral("CPPSQLITE_ERROR[1000]: Invalid scalar query"));
    }

    void columnsAndDefaults()
    {
        CppSQLite3DB db;
        db.OpenFile(path("columns.sqb"));
        db.RunCommand("create table t(i INTEGER, f REAL, s TEXT, n TEXT, maildata TEXT);"
                      "insert into t values (7, 2.5, '17', NULL, 'mail');");
        CppSQLite3Query q = db.RunQuery("select * from t;");
        // RunQuery has already stepped to the first row, so AtEnd is false before any NextRow.
        QVERIFY(!q.AtEnd());
        QCOMPARE(q.ColumnCount(), 5);
        QCOMPARE(q.ColumnType(0), SQLITE_INTEGER);
        QCOMPARE(q.ColumnType(1), SQLITE_FLOAT);
        QCOMPARE(q.ColumnType(2), SQLITE_TEXT);
        QCOMPARE(q.ColumnType(3), SQLITE_NULL);
        QCOMPARE(q.IntColumnNamed("i", 0), 7);
        QCOMPARE(q.FloatColumnNamed("f", 0.0), 2.5);
        QCOMPARE(q.IntColumnNamed("s", 0), 17);  // integer stored as text
        QCOMPARE(q.IntColumnNamed("n", 0), 0);
        // For a NULL column the Named readers return the default the caller passes: 0, 9 or 1.5
        // here.
        QCOMPARE(q.IntColumnNamed("n", 9), 9);
        QCOMPARE(q.FloatColumnNamed("n", 1.5), 1.5);
        // ColumnText gives a null pointer for NULL, while TextColumnNamed gives the caller's
        // default.
        QCOMPARE(q.ColumnText(3), static_cast<const char *>(nullptr));
        static const char empty[] = "";
        QCOMPARE(q.TextColumnNamed("n", empty), empty);
        QCOMPARE(QString::fromUtf8(q.TextColumnNamed("maildata", "")), QStringLiteral("mail"));
        QCOMPARE(q.StringColumnNamed("n"), QString());

        // Column names match case-sensitively: "Maildata" does not find maildata, and a null name
        // is refused the same way.
        QCOMPARE(thrown([&] { q.ColumnIndex("Maildata"); }).second,
                 QStringLiteral("CPPSQLITE_ERROR[1000]: Invalid field name requested"));
        QCOMPARE(thrown([&] { q.ColumnIndex(nullptr); }).second,
                 QStringLiteral("CPPSQLITE_ERROR[1000]: Invalid field name requested"));
        // -1 and 5 lie just outside the valid indexes 0 to 4 of this five-column row.
        for (int bad : {-1, 5}) {
            QCOMPARE(thrown([&] { q.ColumnText(bad); }).second,
                     QStringLiteral("CPPSQLITE_ERROR[1000]: Invalid field index requested"));
            QCOMPARE(thrown([&] { q.IntColumn(bad, 0); }).second,
                     QStringLiteral("CPPSQLITE_ERROR[1000]: Invalid field index requested"));
        }
        q.NextRow();
        QVERIFY(q.AtEnd());
        // Past the last row every column reads as NULL.
        QCOMPARE(QString::fromUtf8(q.TextColumnNamed("maildata", "")), QString());
    }

    void rowLoop()
    {
        CppSQLite3DB db;
        db.OpenFile(path("loop.sqb"));
        db.RunCommand("create table t(v INTEGER); insert into t values (1); insert into t values (2);"
                      "insert into t values (3);");
        int sum = 0, rows = 0;
        // The loop form the cursor supports: read the row, then NextRow until AtEnd.
        for (CppSQLite3Query q = db.RunQuery("select v from t order by v;"); !q.AtEnd(); q.NextRow()) {
            sum += q.IntColumnNamed("v", 0);
            ++rows;
        }
        QCOMPARE(rows, 3);
        QCOMPARE(sum, 6);
        CppSQLite3Query none = db.RunQuery("select v from t where v > 10;");
        // A query with no rows is at its end straight away.
        QVERIFY(none.AtEnd());
    }

    void failingFirstStep()
    {
        CppSQLite3DB db;
        db.OpenFile(path("step.sqb"));
        db.RunCommand("create table t(id INTEGER PRIMARY KEY); insert into t values (1);");
        // RunQuery runs the first step at once, so the constraint error comes out of RunQuery with
        // the engine's message.
        const auto [code, text] = thrown([&] { db.RunQuery("insert into t values (1);"); });
        QCOMPARE(code, SQLITE_CONSTRAINT);
        QCOMPARE(text, QStringLiteral("SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.id"));
        QCOMPARE(db.RunScalar("select count(*) from t;"), 1);  // still usable
    }

    void failingLaterStepKillsCursor()
    {
        CppSQLite3DB db;
        db.OpenFile(path("later.sqb"));
        db.RunCommand("create table t(k INTEGER, v INTEGER);"
                      "insert into t values (1, 5); insert into t values (2, -9223372036854775807 - 1);");
        CppSQLite3Query q = db.RunQuery("select abs(v) as a from t;");
        // The first row steps fine; only stepping to the second row raises the overflow.
        QCOMPARE(q.IntColumnNamed("a", 0), 5);
        const auto [code, text] = thrown([&] { q.NextRow(); });
        QCOMPARE(code, SQLITE_ERROR);
        QCOMPARE(text, QStringLiteral("SQLITE_ERROR[1]: integer overflow"));
        // After a failed step the cursor no longer holds its statement, and every later use
        // reports it this way.
        const QString gone = QStringLiteral("CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
        QCOMPARE(thrown([&] { q.AtEnd(); }).second, gone);
        QCOMPARE(thrown([&] { q.ColumnCount(); }).second, gone);
        QCOMPARE(thrown([&] { q.TextColumnNamed("a", ""); }).second, gone);
        // Releasing a cursor that has already lost its statement, twice, must not fail.
        q.Release();
        q.Release();
    }

    void compileErrorHasNoMessage()
    {
        CppSQLite3DB db;
        db.OpenFile(path("compile.sqb"));
        // The misspelt keyword fails at compile time; the expected text then has no message after
        // the colon.
        const auto [code, text] = thrown([&] { db.RunQuery("selec 1;"); });
        QCOMPARE(code, SQLITE_ERROR);
        QCOMPARE(text, QStringLiteral("SQLITE_ERROR[1]: "));
    }

    void commandOnMissingTable()
    {
        CppSQLite3DB db;
        db.OpenFile(path("command.sqb"));
        const auto [code, text] = thrown([&] { db.RunCommand("delete from nope;"); });
        QCOMPARE(code, SQLITE_ERROR);
        // Unlike a compile failure in RunQuery, a failing RunCommand carries the engine's message.
        QCOMPARE(text, QStringLiteral("SQLITE_ERROR[1]: no such table: nope"));
        db.RunCommand("create table nope(x);");
        // The connection stays usable after the error.
        QCOMPARE(db.RunCommand("insert into nope values (1);"), 1);
    }

    void releaseTwiceAndMovedCursor()
    {
        CppSQLite3DB db;
        db.OpenFile(path("release.sqb"));
        CppSQLite3Query q = db.RunQuery("select 1 as one;");
        // The moved-to cursor takes over the open statement.
        CppSQLite3Query moved(std::move(q));
        QCOMPARE(moved.IntColumnNamed("one", 0), 1);
        moved.Release();
        moved.Release();
        // Once released, the cursor refuses use with the layer's code 1000.
        QCOMPARE(thrown([&] { moved.AtEnd(); }).first, 1000);
    }

    void closeWithLiveCursorFreesConnectionLater()
    {
        const QString file = path("zombie.sqb");
        {
            // The table and rows are made, and their connection closed, before the baseline, so
            // the later comparison covers only the second connection.
            CppSQLite3DB warm;
            warm.OpenFile(file);
            warm.RunCommand("create table t(v); insert into t values (1); insert into t values (2);");
        }
        // sqlite3_memory_used is the memory currently held through SQLite's allocator.
        const sqlite3_int64 before = sqlite3_memory_used();
        {
            CppSQLite3DB db;
            db.OpenFile(file);
            CppSQLite3Query q = db.RunQuery("select v from t;");
            db.CloseFile();  // the cursor still holds its statement
            QVERIFY(!db.IsOpen());
            // After CloseFile the cursor still reads row 1 and steps to row 2.
            QCOMPARE(q.IntColumn(0, 0), 1);
            q.NextRow();
            QCOMPARE(q.IntColumn(0, 0), 2);
        }
        // The connection went with its last statement: nothing of it stays allocated ...
        QCOMPARE(sqlite3_memory_used(), before);
        // ... and no lock is left on the file.
        CppSQLite3DB other;
        other.OpenFile(file);
        // With a timeout of 0, a lock left behind would make the exclusive transaction fail at
        // once instead of waiting.
        other.SetBusyTimeout(0);
        other.RunCommand("begin exclusive transaction;");
        QCOMPARE(other.RunCommand("insert into t values (3);"), 1);
        other.RunCommand("commit transaction;");
    }

    // A file from outside: whichever way it is read (in memory when settled and small, where
    // it lies otherwise), every statement stops at its time bound, no value over the limit
    // is read, and its tables are real tables without triggers.
    void untrustedFileRules_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("query");   // "tables": RequirePlainTables({"t"})
        QTest::addColumn<int>("code");
        // Every row runs twice, once with the file loaded into memory and once read where it lies.
        for (bool memory : {true, false}) {
            const QString where = memory ? QStringLiteral("in memory: ") : QStringLiteral("on disk: ");
            // The recursive query never ends, so code 9 must come from the 300 ms statement bound.
            QTest::newRow(qPrintable(where + "endless query"))
                << memory << "create table t(v);"
                << "with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) from r;" << 9;
            // The 70000-byte blob is over the 65536-byte value limit set in the test, and the row
            // expects 18.
            QTest::newRow(qPrintable(where + "value over the limit"))
                << memory << "create table t(v); insert into t values (zeroblob(70000));" << "select v from t;" << 18;
            // A view, a trigger on t, a virtual table, or no t at all each fails
            // RequirePlainTables with code 1.
            QTest::newRow(qPrintable(where + "view in place of the table"))
                << memory << "create view t as select 1 as v;" << "tables" << 1;
            QTest::newRow(qPrintable(where + "trigger on the table"))
                << memory << "create table t(v); create trigger g after insert on t begin delete from t; end;"
                << "tables" << 1;
            QTest::newRow(qPrintable(where + "virtual table")) << memory << "create virtual table t using rtree(id, a, b);"
                                                               << "tables" << 1;
            QTest::newRow(qPrintable(where + "no such table")) << memory << "create table u(v);" << "tables" << 1;
            // Views and triggers are allowed as long as they are on objects other than t, so
            // nothing is thrown and the code is 0.
            QTest::newRow(qPrintable(where + "plain table, other views and triggers"))
                << memory
                << "create table t(v); create table u(v); create view w as select * from t; "
                   "create trigger g after insert on u begin delete from u; end;"
                << "tables" << 0;
        }
    }
    void untrustedFileRules()
    {
        QFETCH(bool, inMemory);
        QFETCH(QString, setup);
        QFETCH(QString, query);
        QFETCH(int, code);
        const QString file = freshDatabase("untrusted.db", setup.toUtf8().constData());
        CppSQLite3DB::UntrustedFileRules rules;
        rules.statementMs = 300;
        rules.valueBytes = 65536;
        // 1 << 20 is 1,048,576 bytes, far above these tiny files, so the file is read into memory.
        // 0 keeps it on disk.
        rules.inMemoryBytes = inMemory ? 1 << 20 : 0;
        CppSQLite3DB db;
        db.OpenUntrusted(file, rules);
        // HoldsFile is false exactly when the file was read into memory.
        QCOMPARE(db.HoldsFile(), !inMemory);
        QElapsedTimer clock;
        clock.start();
        // A statement without its bound never comes back: the watch ends the run then.
        duvo::test::HangWatch hang(20000, "a statement on an untrusted file");
        const int got = thrown([&] {
                            if (query == QLatin1String("tables")) {
                                db.RequirePlainTables({"t"});
                            } else {
                                CppSQLite3Query q = db.RunQuery(query.toUtf8().constData());
                                while (!q.AtEnd())
                                    q.NextRow();
                            }
                            // Reaching the end throws code 0, so a successful row reads 0 instead
                            // of thrown's -1 marker.
                            throw CppSQLite3Exception(0, nullptr);
                        }).first;
        QCOMPARE(got, code);
        // 2000 ms leaves room above the 300 ms bound but rules out a run that ignored it.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    // Reading never writes: neither the file nor a schema change goes through the connection.
    void untrustedFileIsOnlyRead()
    {
        const QString file = freshDatabase("readonly.db", "create table t(v); insert into t values (1);");
        // The same checks run with the file read into memory and on disk.
        for (qint64 memory : {qint64(1 << 20), qint64(0)}) {
            CppSQLite3DB::UntrustedFileRules rules;
            rules.inMemoryBytes = memory;
            CppSQLite3DB db;
            db.OpenUntrusted(file, rules);
            QCOMPARE(db.RunScalar("select count(*) from t;"), 1);
            QCOMPARE(thrown([&] { db.RunCommand("insert into t values (2);"); }).first, 8);   // read-only
            // Any thrown code is accepted here; only a silent success would fail the row.
            QVERIFY(thrown([&] { db.RunCommand("pragma writable_schema = 1; delete from sqlite_master;"); }).first != -1);
        }
        CppSQLite3DB db;
        db.OpenFile(file);
        // A normal connection still sees one row and the single schema entry for t, so neither
        // attempted write reached the file.
        QCOMPARE(db.RunScalar("select count(*) from t;"), 1);
        QCOMPARE(db.RunScalar("select count(*) from sqlite_master;"), 1);
    }

    // A pipe or a folder in a file's place, or beside it, is refused before anything opens
    // it (opening a pipe to read waits for a writer).
    void untrustedFileThatIsNoFileIsRefusedAtOnce()
    {
        const QString pipe = path("pipe.db");
        QFile::remove(pipe);
        // A FIFO with mode 0600; mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // A database whose journal, WAL or shared-memory file is a pipe: the engine would
        // open that to see whether a writer left something behind.
        const QString database = freshDatabase("besides.db", "create table t(v);");
        for (qint64 memory : {qint64(1 << 20), qint64(0)}) {
            CppSQLite3DB::UntrustedFileRules rules;
            rules.inMemoryBytes = memory;
            // rollBackInCopy is set only in the pass that reads into memory.
            rules.rollBackInCopy = memory > 0;
            // Opening a pipe to read waits for ever: the watch ends the run then.
            duvo::test::HangWatch hang(20000, "opening an untrusted file that is no file");
            CppSQLite3DB db;
            // A pipe, a folder and a missing path are all refused with 14, the same code as
            // SQLITE_CANTOPEN in openFailureCarriesEngineCode.
            QCOMPARE(thrown([&] { db.OpenUntrusted(pipe, rules); }).first, 14);
            QCOMPARE(thrown([&] { db.OpenUntrusted(FDir.path(), rules); }).first, 14);
            QCOMPARE(thrown([&] { db.OpenUntrusted(path("missing.db"), rules); }).first, 14);
            for (const char *suffix : {"-journal", "-wal", "-shm"}) {
                const QString beside = database + QLatin1String(suffix);
                // One companion file at a time is a pipe next to the otherwise valid database, and
                // the open must still be refused with 14.
                QCOMPARE(::mkfifo(QFile::encodeName(beside).constData(), 0600), 0);
                QCOMPARE(thrown([&] { db.OpenUntrusted(database, rules); }).first, 14);
                // Removing each pipe keeps the next suffix's case separate and lets the final open
                // succeed.
                QVERIFY(QFile::remove(beside));
            }
            // No failed attempt left the connection open.
            QVERIFY(!db.IsOpen());
            db.OpenUntrusted(database, rules);
            // The plain database opens under the same rules and its empty table counts 0 rows.
            QCOMPARE(db.RunScalar("select count(*) from t;"), 0);
        }
    }
};

// Supplies main() with a QCoreApplication only, since these checks need no GUI.
QTEST_GUILESS_MAIN(TestSqliteLayer)
#include "tst_sqlitelayer.moc"
