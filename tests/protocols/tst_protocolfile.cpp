// The protocol file: its one row written and read back, and the boxes of its failures.

#include "protocols/CyclerStepList.h"
#include "protocols/ProtocolFile.h"
#include "link/CppSQLite3.h"
#include "link/DatabaseFiles.h"
#include "HangWatch.h"
#include "HostileFiles.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

using namespace duvo;
using namespace duvo::test;

namespace {

// Builds a step, a loop and a second step, then has the list write its protocol XML under the name
// O'NEIL. The apostrophe and whatever line endings the writer emits then travel through the round
// trip, and the Count() of 3 checked later rests on these three Add calls.
std::string sampleDocument()
{
    CyclerStepList list;
    list.AddStepItem(QStringLiteral("98.0"), QStringLiteral("00:30"), QStringLiteral("7"), QStringLiteral("00:00"),
                     QStringLiteral("0"), false, false, true, 0);
    list.AddLoopItem(QStringLiteral("1"), QStringLiteral("35"), true, 0);
    list.AddStepItem(QStringLiteral("60.0"), QStringLiteral("00:10"), QStringLiteral("7"), QStringLiteral("00:02"),
                     QStringLiteral("-0.5"), false, true, true, 0);
    std::string text;
    list.WriteProtocolXml(QStringLiteral("O'NEIL"), text);
    return text;
}

// Opens its own connection, runs the single SQL text and closes it. Rows or schema are set up
// outside the code under test, and no connection stays open on the file afterwards.
void runSql(const QString &path, const char *sql)
{
    CppSQLite3DB db;
    db.OpenFile(path);
    db.RunCommand(sql);
    db.CloseFile();
}

// While it lives, every connection the process opens refuses inserts into protocol_tbl at
// their compilation (SQLITE_AUTH): the engine's own refusal, inside the writer's insert.
class ProtocolInsertsRefused {
public:
    // An auto-extension runs on each connection opened after registration, so only connections
    // made while this object lives get the authorizer. The destructor cancels the registration so
    // later code opens connections without the refusal.
    ProtocolInsertsRefused() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install)); }
    ~ProtocolInsertsRefused() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install)); }

private:
    // SQLITE_DENY for an insert into protocol_tbl makes that statement fail when it is prepared.
    // Any other action, any other table, or a null table name gets SQLITE_OK.
    static int authorize(void *, int action, const char *table, const char *, const char *, const char *)
    {
        return action == SQLITE_INSERT && table && QByteArray(table) == "protocol_tbl" ? SQLITE_DENY : SQLITE_OK;
    }
    // Called by SQLite for each new connection: it attaches authorize with no user data, and
    // returning SQLITE_OK lets the open go ahead.
    static int install(sqlite3 *db, char **, const void *)
    {
        sqlite3_set_authorizer(db, &authorize, nullptr);
        return SQLITE_OK;
    }
};

} // namespace

// Each test case builds its own TempProgramFolder and ScriptedPrompts, so files and scripted
// answers never carry from one case to the next.
class TestProtocolFile : public QObject {
    Q_OBJECT
private slots:
    // Writing over an old protocol file: the row is in the new file before it takes the old
    // one's place, so a failed write leaves the old protocol whole (never an empty file).
    void failedWriteKeepsTheOldProtocol()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("P1.svp"));
        // The first write creates the file and the second replaces it. NEW is then the committed
        // protocol that both failures below must leave untouched.
        QVERIFY(WriteProtocolFile(path, "OLD", "<Old/>", 6));
        QVERIFY(WriteProtocolFile(path, "NEW", "<New/>", 6));  // over it: replaced
        std::string name, protocol, size;
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("NEW"));

        // The content step fails (an engine error, as a failing insert raises).
        prompts.answer(Ok, QStringLiteral("SQLite exception: 1"), QStringLiteral("Error"));
        // The content callback inserts into a table that does not exist. CreateSqliteFile must
        // then return 0 and raise the one box scripted just above.
        QCOMPARE(CreateSqliteFile(path, ProtocolFileStatements(),
                                  [](CppSQLite3DB &db) { db.RunCommand("insert into no_such_tbl values (1);"); }),
                 0);
        // A pending count of 0 means the scripted answer was used up, so the box really appeared.
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("NEW"));
        QCOMPARE(protocol, std::string("<New/>"));
        // Nothing half-built is left beside it.
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*P1*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("P1.svp")});

        // The writer's own insert fails: its box, and the old protocol is still there whole.
        {
            // The refusal lives only for this block, so the failing write opens its connection
            // under it. The retry further down opens its connection after the destructor has
            // cancelled it.
            ProtocolInsertsRefused refused;
            prompts.answer(Ok, QStringLiteral("SQLite exception: 23"), QStringLiteral("Error"));
            // The writer's insert cannot even be prepared, so WriteProtocolFile returns false
            // after its box.
            QVERIFY(!WriteProtocolFile(path, "NEWER", "<Newer/>", 8));
        }
        QCOMPARE(prompts.pending(), 0);
        // This failure shows a Warning icon, unlike the Error icon of the creation failure in
        // writeFailureBoxes.
        QCOMPARE(prompts.asked().constLast().icon, PromptIcon::Warning);
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("NEW"));
        QCOMPARE(protocol, std::string("<New/>"));
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*P1*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("P1.svp")});
        // Once inserts go through again, the same write replaces it.
        QVERIFY(WriteProtocolFile(path, "NEWER", "<Newer/>", 8));
        // The same arguments that failed under the refusal succeed now, showing the failed attempt
        // left nothing in the way.
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("NEWER"));
    }

    void writtenAndReadBack()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("P1.svp"));
        const std::string document = sampleDocument();
        QVERIFY(WriteProtocolFile(path, "O'NEIL", document, int(document.size())));

        // The outputs start as "x", so a read that left them untouched would fail the comparisons
        // below.
        std::string name = "x", protocol = "x", size = "x";
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("O'NEIL"));
        // Compared as raw bytes, so any CR LF in the document must come back unchanged.
        QCOMPARE(QByteArray::fromStdString(protocol), QByteArray::fromStdString(document));   // CR LF kept
        // The size is read back as the decimal text of the int passed to the writer.
        QCOMPARE(size, std::to_string(document.size()));

        // The row as stored: id 1, the size an integer.
        CppSQLite3DB db;
        db.OpenFile(path);
        // Although the size comes back as a string, it is stored as an SQL integer in the row with
        // id 1.
        QCOMPARE(db.RunScalar("select count(*) from protocol_tbl where id = 1 and typeof(protocolsize) = 'integer';"), 1);
        db.CloseFile();

        CyclerStepList list;
        // Parsing the stored XML gives back the three items from sampleDocument, and no box was
        // raised anywhere on the way.
        QVERIFY(list.ReadProtocolXml(protocol));
        QCOMPARE(list.Count(), 3);
        QVERIFY(prompts.asked().isEmpty());
    }

    void writingReplacesTheOldFile()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("P2.svp"));
        QVERIFY(WriteProtocolFile(path, "FIRST", "<a/>", 4));
        // 99 is not the length of "<b/>". The stored size is whatever the caller passes, not a
        // measured length.
        QVERIFY(WriteProtocolFile(path, "SECOND", "<b/>", 99));
        std::string name, protocol, size;
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("SECOND"));
        QCOMPARE(size, std::string("99"));
        CppSQLite3DB db;
        db.OpenFile(path);
        // A second write leaves one row, not two: the file is replaced rather than appended to.
        QCOMPARE(db.RunScalar("select count(id) from protocol_tbl;"), 1);
    }

    void writeFailureBoxes()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        prompts.setLenient(true);   // the creator may report the engine error first
        // The parent folder does not exist, so the file cannot be created at all.
        const QString path = folder.file(QStringLiteral("no such folder/P.svp"));
        QVERIFY(!WriteProtocolFile(path, "P", "<a/>", 4));
        // Other boxes may come first. Only the last one is pinned: the creation error with the
        // Error icon.
        QVERIFY(!prompts.asked().isEmpty());
        const PromptRequest &last = prompts.asked().constLast();
        QCOMPARE(last.text, QStringLiteral("Error during file creation!"));
        QCOMPARE(last.title, QStringLiteral("Creation Error"));
        QCOMPARE(last.icon, PromptIcon::Error);
    }

    void emptyTable()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("E.svp"));
        // CreateProtocolFile returns 1 on success and leaves protocol_tbl empty.
        QCOMPARE(CreateProtocolFile(path), 1);
        prompts.answer(Ok, QStringLiteral("Protocol record not found!"), QStringLiteral("Error"));
        std::string name = "kept", protocol, size;
        // An empty table counts as a failure with an Error box, and name keeps "kept": a failed
        // read does not overwrite its outputs.
        QVERIFY(!ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(prompts.asked().at(0).icon, PromptIcon::Error);
        QCOMPARE(name, std::string("kept"));
    }

    void rowWithAnotherIdReadsEmpty()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("R.svp"));
        QCOMPARE(CreateProtocolFile(path), 1);
        // The only row has id 7, not the id 1 the writer stores.
        runSql(path, "insert into protocol_tbl (id,filename,protocol,protocolsize) values (7,'A','<a/>',4);");
        std::string name = "x", protocol = "x", size = "x";
        // Unlike the empty table, this read succeeds without a box, and all three outputs are
        // cleared to empty strings.
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string());
        QCOMPARE(protocol, std::string());
        QCOMPARE(size, std::string());
        QVERIFY(prompts.asked().isEmpty());
    }

    void nullColumnsReadEmpty()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("N.svp"));
        QCOMPARE(CreateProtocolFile(path), 1);
        // protocol and protocolsize are left NULL in the only row.
        runSql(path, "insert into protocol_tbl (id,filename) values (1,'ONLY');");
        std::string name, protocol = "x", size = "x";
        // NULL columns come back as empty strings, replacing the "x" values, while the filename is
        // read as usual.
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("ONLY"));
        QCOMPARE(protocol, std::string());
        QCOMPARE(size, std::string());
    }

    // A file another program was writing when it stopped (its journal beside it, part of the
    // new content already in the file) reads as it was before that write began.
    void fileCaughtInAWriteReadsItsCommittedRow()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("W.svp"));
        const QString caught = folder.file(QStringLiteral("C.svp"));
        // 20000 characters are several pages at SQLite's default page size, so the update below
        // touches many pages.
        QVERIFY(WriteProtocolFile(path, "OLD", std::string(20000, 'o'), 20000));
        {
            CppSQLite3DB db;
            db.OpenFile(path);
            db.RunCommand("pragma cache_size = 1;");   // changed pages go to the file at once
            db.RunCommand("begin transaction;");
            // hex(zeroblob(20000)) gives 40000 '0' characters. Replacing them with 'n' and taking
            // the first 20000 gives a new protocol as long as the old one.
            db.RunCommand("update protocol_tbl set filename = 'NEW', protocol = substr(replace(hex(zeroblob(20000)), '0', 'n'), 1, 20000);");
            // Fifty rows, each 4000 'f' characters (hex doubles the 2000 zero bytes), push the
            // one-page cache to spill. Uncommitted pages are thus written into the file while the
            // journal holds the originals.
            db.RunCommand("create table filler_tbl(x TEXT);");
            for (int i = 0; i < 50; ++i)
                db.RunCommand("insert into filler_tbl values (replace(hex(zeroblob(2000)), '0', 'f'));");
            QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
            // Copying the file and its journal while the transaction is still open gives a pair
            // that looks like a writer stopped mid-write.
            QVERIFY(QFile::copy(path, caught));
            QVERIFY(QFile::copy(path + QStringLiteral("-journal"), caught + QStringLiteral("-journal")));
            // The rollback only restores the original; every check below reads the copy.
            db.RunCommand("rollback transaction;");
        }
        {
            QFile bytes(caught);
            QVERIFY(bytes.open(QIODevice::ReadOnly));
            QVERIFY(bytes.readAll().contains("NEW"));   // the half-written content is in the file
        }
        std::string name, protocol, size;
        // Although the copy's bytes hold NEW, the read yields the pre-transaction row in full,
        // with no box.
        QVERIFY(ReadProtocolFile(caught, name, protocol, size));
        QCOMPARE(name, std::string("OLD"));
        QCOMPARE(protocol, std::string(20000, 'o'));
        QVERIFY(prompts.asked().isEmpty());
    }

    // A protocol file kept in WAL mode by another program: the row still in its log is read.
    void walModeFileReadsTheRowInItsLog()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("L.svp"));
        QCOMPARE(CreateProtocolFile(path), 1);
        CppSQLite3DB writer;   // stays open: the row is not yet checkpointed into the file
        writer.OpenFile(path);
        writer.RunCommand("pragma journal_mode = wal;");
        // With automatic checkpoints off, the inserted row stays only in the -wal file while this
        // connection is open.
        writer.RunCommand("pragma wal_autocheckpoint = 0;");
        writer.RunCommand("insert into protocol_tbl (filename,protocol,protocolsize) values ('LOGGED','<a/>',4);");
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        std::string name, protocol, size;
        // The read happens while the writer still holds the file open in WAL mode.
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("LOGGED"));
        QCOMPARE(protocol, std::string("<a/>"));
        QCOMPARE(size, std::string("4"));
        QVERIFY(prompts.asked().isEmpty());
        writer.CloseFile();
    }

    // A file another tool left in WAL mode, with nobody holding it: read whole, and nothing
    // is made beside it (a connection on the file would leave its -wal and -shm there).
    void walModeFileNobodyHoldsLeavesNothingBeside()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("L.svp"));
        QCOMPARE(CreateProtocolFile(path), 1);
        // One connection switches the file to WAL, inserts and closes. The listing below shows
        // that closing it left no -wal or -shm file.
        runSql(path, "pragma journal_mode = wal; insert into protocol_tbl (filename,protocol,protocolsize) "
                     "values ('LOGGED','<a/>',4);");
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("L.svp*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("L.svp")});
        const QByteArray before = BytesOf(path);
        // Byte 18 of an SQLite database header is the file-format write version, 2 in WAL mode, so
        // the file is still marked WAL.
        QCOMPARE(before.at(18), char(2));
        std::string name, protocol, size;
        QVERIFY(ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(name, std::string("LOGGED"));
        QCOMPARE(protocol, std::string("<a/>"));
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("L.svp*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("L.svp")});
        // The read changed no byte of the file and created nothing beside it.
        QCOMPARE(BytesOf(path), before);
        QVERIFY(prompts.asked().isEmpty());
    }

    // Files in another text encoding (written by another tool) read among ordinary ones.
    void filesInEitherEncodingReadOneAfterAnother()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString plain = folder.file(QStringLiteral("U8.svp"));
        const QString wide = folder.file(QStringLiteral("U16.svp"));
        QVERIFY(WriteProtocolFile(plain, "EIGHT", "<a/>", 4));
        {
            CppSQLite3DB db;
            db.OpenFile(wide);
            db.RunCommand("pragma encoding = 'UTF-16le';");
            db.RunCommand("create table protocol_tbl(id INTEGER PRIMARY KEY, filename TEXT, protocol TEXT, "
                          "protocolsize INTEGER);");
            db.RunCommand("insert into protocol_tbl (filename,protocol,protocolsize) values ('SIXTEEN','<b/>',4);");
        }
        // The reads alternate between the UTF-8 and UTF-16le files twice, so each encoding is read
        // right after the other.
        for (const auto &[path, expected] : {std::pair{plain, "EIGHT"}, std::pair{wide, "SIXTEEN"},
                                             std::pair{plain, "EIGHT"}, std::pair{wide, "SIXTEEN"}}) {
            std::string name, protocol, size;
            QVERIFY(ReadProtocolFile(path, name, protocol, size));
            QCOMPARE(name, std::string(expected));
            QCOMPARE(size, std::string("4"));
        }
        QVERIFY(prompts.asked().isEmpty());
    }

    void readFailures_data()
    {
        // Besides empty, the marker value "sqlite" means a real database without protocol_tbl,
        // built in readFailures rather than written as bytes.
        QTest::addColumn<QByteArray>("content");   // empty: no file at all
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("missing file") << QByteArray() << "Can't find the file!" << int(PromptIcon::Warning);
        // 44 bytes of text repeated 40 times gives a 1760-byte file that is not a database.
        QTest::newRow("not an SQLite file") << QByteArray("this is no database, just some text to read\n").repeated(40)
                                            << "SQLite exception: 26" << int(PromptIcon::Warning);
        QTest::newRow("no protocol_tbl") << QByteArray("sqlite") << "SQLite exception: 1" << int(PromptIcon::Warning);
    }

    void readFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(int, icon);
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("F.svp"));
        // The marker row: a database holding only other_tbl, so opening succeeds and the query
        // fails.
        if (content == "sqlite") {
            runSql(path, "create table other_tbl(id INTEGER PRIMARY KEY);");
        } else if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        prompts.answer(Ok, text, QStringLiteral("Error"));
        std::string name = "kept", protocol, size;
        // Each failure returns false with exactly one box carrying the expected text and icon, and
        // leaves name as it was.
        QVERIFY(!ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().at(0).text, text);
        QCOMPARE(int(prompts.asked().at(0).icon), icon);
        QCOMPARE(name, std::string("kept"));
    }

    // A hostile file ends in the reader's box within one statement's time bound, whether it is
    // small enough to be read in memory or read where it lies.
    void hostileFileEndsInTheBoxInTime_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("padded");   // beyond the size read in memory
        QTest::addColumn<QString>("text");
        // Four kinds are made twice, small and padded. The truncated and not-a-database files
        // appear only unpadded.
        for (bool padded : {false, true}) {
            const char *where = padded ? "large, " : "small, ";
            // qPrintable builds the row name from a temporary QString, prefixed with the size so
            // padded and unpadded rows differ.
            QTest::newRow(qPrintable(QString::fromLatin1(where) + "recursive view"))
                << int(HostileProtocolFile::RecursiveView) << padded << "SQLite exception: 1";
            QTest::newRow(qPrintable(QString::fromLatin1(where) + "trigger"))
                << int(HostileProtocolFile::Trigger) << padded << "SQLite exception: 1";
            QTest::newRow(qPrintable(QString::fromLatin1(where) + "huge row"))
                << int(HostileProtocolFile::HugeRow) << padded << "SQLite exception: 18";
            QTest::newRow(qPrintable(QString::fromLatin1(where) + "wrong types"))
                << int(HostileProtocolFile::WrongTypes) << padded << "SQLite exception: 20";
        }
        QTest::newRow("truncated") << int(HostileProtocolFile::Truncated) << false << "SQLite exception: 11";
        QTest::newRow("not a database") << int(HostileProtocolFile::NotADatabase) << false << "SQLite exception: 26";
    }
    void hostileFileEndsInTheBoxInTime()
    {
        QFETCH(int, kind);
        QFETCH(bool, padded);
        QFETCH(QString, text);
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("H.svp"));
        QVERIFY(MakeHostileProtocolFile(path, HostileProtocolFile(kind)));
        if (padded) {
            // A 5,000,000-byte blob in an extra table pushes the file past the 4 MiB the next line
            // checks.
            QVERIFY(RunSqlOn(path, "create table pad_tbl(x BLOB); insert into pad_tbl values (zeroblob(5000000));"));
            QVERIFY(QFileInfo(path).size() > 4 * 1024 * 1024);
        }
        // A snapshot taken before the read, so the read can be shown to leave the hostile file
        // byte for byte as it was.
        const QByteArray before = BytesOf(path);
        prompts.answer(Ok, text, QStringLiteral("Error"));
        QElapsedTimer clock;
        clock.start();
        std::string name = "kept", protocol, size;
        {
            // The read runs inside a HangWatch scope. The 3000 ms check after it is a separate,
            // tighter limit on the same span.
            HangWatch hang(20000, "reading a hostile protocol file");
            QVERIFY(!ReadProtocolFile(path, name, protocol, size));
        }
        // The elapsed time is printed in the failure message when the read takes 3000 ms or more.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(name, std::string("kept"));
        // The reader wrote nothing into the hostile file, padded or not.
        QCOMPARE(BytesOf(path), before);
        // The next file reads as ever, on the same thread's connection.
        const QString good = folder.file(QStringLiteral("G.svp"));
        // A plain file read right after the hostile one must give its name and the helper's small
        // document, so the failure left nothing behind that spoils the next read.
        QVERIFY(MakePlainProtocolFile(good, "GOOD"));
        QVERIFY(ReadProtocolFile(good, name, protocol, size));
        QCOMPARE(name, std::string("GOOD"));
        QCOMPARE(protocol, SmallProtocolDocument());
    }

    // A journal beside a protocol file is rolled back only in a private copy, and not at all
    // when it names another file: the engine would delete that file after the roll-back.
    void aJournalNamingAnotherFileLeavesThatFileAlone()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        const QString path = folder.file(QStringLiteral("J.svp"));
        const QString victim = folder.file(QStringLiteral("notes.txt"));
        // An unrelated file in the same folder, whose bytes are checked at the end.
        QVERIFY(WriteBytes(victim, "the user's own notes\n"));
        // The helper writes a protocol file plus a -journal beside it that names the notes file.
        QVERIFY(MakeJournalNamingAnotherFile(path, victim));
        // File and journal are snapshotted so the test can show neither was rolled back or changed
        // on disk.
        const QByteArray file = BytesOf(path), journal = BytesOf(path + QStringLiteral("-journal"));
        prompts.answer(Ok, QStringLiteral("SQLite exception: 8"), QStringLiteral("Error"));
        std::string name, protocol, size;
        // The read fails with the one scripted box instead of rolling that journal back.
        QVERIFY(!ReadProtocolFile(path, name, protocol, size));
        QCOMPARE(prompts.pending(), 0);
        // The notes file, the protocol file and its journal all end byte-identical to how they
        // started.
        QCOMPARE(BytesOf(victim), QByteArray("the user's own notes\n"));
        QCOMPARE(BytesOf(path), file);
        QCOMPARE(BytesOf(path + QStringLiteral("-journal")), journal);
    }
};

// QTEST_GUILESS_MAIN supplies a main that runs these cases under a QCoreApplication, with no GUI
// application.
QTEST_GUILESS_MAIN(TestProtocolFile)
#include "tst_protocolfile.moc"
