#include "protocols/ProtocolFile.h"

#include "common/Prompts.h"
#include "link/BesideFile.h"
#include "link/CppSQLite3.h"
#include "link/DatabaseFiles.h"
#include "link/SqliteErrorBox.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace duvo {

namespace {

// How a protocol file is opened: it may come from anyone, so it is read as an untrusted file.
// A protocol holds at most 99 steps of a few hundred bytes each: a text over 1 MiB is no
// protocol. A settled file is read in memory, on the connection the reading thread keeps for
// contents (it holds no file between reads).
CppSQLite3DB::UntrustedFileRules protocolFileRules()
{
    CppSQLite3DB::UntrustedFileRules rules;
    rules.statementMs = 2000;
    rules.valueBytes = 1024 * 1024;
    rules.inMemoryBytes = 4 * 1024 * 1024;
    rules.rollBackInCopy = true;
    return rules;
}

// The column's value as a text. The name and the protocol are texts (a number or a blob there
// makes the file unreadable: a blob may hold NUL bytes where the text would end); the size is
// read from whatever it holds but a blob.
std::string columnOf(CppSQLite3Query &q, const char *name, bool textOnly)
{
    const int index = q.ColumnIndex(name);
    const int type = q.ColumnType(index);
    if (type == SQLITE_BLOB || (textOnly && type != SQLITE_TEXT && type != SQLITE_NULL))
        throw CppSQLite3Exception(SQLITE_MISMATCH, "wrong type");
    return q.TextColumn(index, "");
}

} // namespace

bool WriteProtocolFile(const QString &path, const std::string &fileName, const std::string &protocolText,
                       int protocolSize)
{
    // The new file is finished beside the old one and renamed over it only once its row is
    // in: a failed insert leaves the old file as it was.
    const QFileInfo target(path);
    BesideFile building(path);
    if ((target.exists() && (!target.isFile() || !target.isWritable())) || CreateProtocolFile(building.path()) != 1) {
        Prompts::message(QStringLiteral("Error during file creation!"), QStringLiteral("Creation Error"), Ok,
                         PromptIcon::Error);
        return false;
    }
    CppSQLite3DB db;
    try {
        db.OpenFile(building.path());
        CppSQLite3Buffer sql;
        sql.Format("insert into protocol_tbl (filename,protocol,protocolsize) values (%Q,%Q,%d);",
                   fileName.c_str(), protocolText.c_str(), protocolSize);
        db.RunInExclusiveTransaction(sql);
    } catch (const CppSQLite3Exception &e) {
        db.CloseFile();
        ShowSqliteError(e);
        return false;
    }
    db.CloseFile();
    if (!building.commit(true)) {
        Prompts::message(QStringLiteral("Error during file creation!"), QStringLiteral("Creation Error"), Ok,
                         PromptIcon::Error);
        return false;
    }
    return true;
}

bool ReadProtocolFile(const QString &path, std::string &fileName, std::string &protocolText,
                      std::string &protocolSize)
{
    if (!QFileInfo::exists(path)) {
        Prompts::message(QStringLiteral("Can't find the file!"), QStringLiteral("Error"), Ok, PromptIcon::Warning);
        return false;
    }
    thread_local CppSQLite3DB db;
    // A connection on a file where it lies is not kept once the reader is done.
    struct Release {
        CppSQLite3DB &db;
        void now()
        {
            if (db.HoldsFile())
                db.CloseFile();
        }
        ~Release() { now(); }
    } release{db};
    std::string name, protocol, size;
    try {
        // A file that is no SQLite database, or has no protocol_tbl, fails here.
        db.OpenUntrusted(path, protocolFileRules());
        db.RequirePlainTables({"protocol_tbl"});
        if (db.RunScalar("select count(id) from protocol_tbl;") <= 0) {
            release.now();
            Prompts::message(QStringLiteral("Protocol record not found!"), QStringLiteral("Error"), Ok,
                             PromptIcon::Error);
            return false;
        }
        CppSQLite3Query q = db.RunQuery("select * from protocol_tbl where id = 1;");
        if (!q.AtEnd()) {
            name = columnOf(q, "filename", true);
            protocol = columnOf(q, "protocol", true);
            size = columnOf(q, "protocolsize", false);
        }
    } catch (const CppSQLite3Exception &e) {
        release.now();
        ShowSqliteError(e);
        return false;
    }
    release.now();
    fileName = std::move(name);
    protocolText = std::move(protocol);
    protocolSize = std::move(size);
    return true;
}

} // namespace duvo
