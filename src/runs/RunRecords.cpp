/*
 * Reads and writes the main database's run records. Every function opens the existing file and
 * closes it again, and both writers run one statement between begin and commit of an exclusive
 * transaction. firstSessionId formats its lookup into a buffer the caller owns, which lets
 * WriteRunRecord run that same lookup as its statement when the row is already there.
 */
#include "runs/RunRecords.h"

#include "link/CppSQLite3.h"

#include <QFileInfo>

namespace duvo {

// The fifteen placeholders follow the column list in order: protocolsize, volume and consumable
// take %d, date takes %f, and the eleven text columns take %Q.
const char *const RunRecordInsertSql =
    "insert into log_tbl (sessionid,folder,file,protocol,protocolsize,date,volume,\t\t "
    "consumable,originalip,originaltype,originalname,contactname,description,notes,fwversion) values\t\t  "
    "(%Q,%Q,%Q,%Q,%d,%f,%d,%d,%Q,%Q,%Q,%Q,%Q,%Q,%Q);";

namespace {

// Returns the sessionid of the first matching log_tbl row, or an empty string when no row matches;
// a null column also gives the empty string.
std::string firstSessionId(CppSQLite3DB &db, const std::string &sessionId, CppSQLite3Buffer &lookup)
{
    lookup.Format("select logid,sessionid from log_tbl where sessionid = %Q;", sessionId.c_str());
    CppSQLite3Query q = db.RunQuery(lookup);
    if (q.AtEnd())
        return {};
    const char *text = q.TextColumnNamed("sessionid", "");
    return text ? std::string(text) : std::string();
}

} // namespace

RunRecord RunRecordFor(const std::string &sessionId, const RunDetails &details)
{
    RunRecord r;
    r.sessionId = sessionId;
    r.folder = details.folder;
    r.file = details.file;
    r.volume = details.volume;
    r.consumable = details.consumable;
    r.contactName = details.contact;
    r.description = details.description;
    r.notes = details.notes;
    return r;
}

RunRecordWrite WriteRunRecord(const QString &databasePath, const RunRecord &r)
{
    CppSQLite3DB db;
    db.OpenExistingFile(databasePath);
    CppSQLite3Buffer statement;
    // An empty table needs no lookup: a count of 0 sends the insert ahead at once, so statement is
    // formatted only once.
    bool insert = db.RunScalar("select count(logid) from log_tbl;") <= 0;
    if (!insert)
        insert = firstSessionId(db, r.sessionId, statement).empty();
    if (insert) {
        statement.Format(RunRecordInsertSql, r.sessionId.c_str(), r.folder.c_str(), r.file.c_str(),
                         r.protocol.c_str(), r.protocolSize, r.date, r.volume, r.consumable,
                         r.originalIp.c_str(), r.originalType.c_str(), r.originalName.c_str(),
                         r.contactName.c_str(), r.description.c_str(), r.notes.c_str(), r.fwVersion.c_str());
    }
    // With the row already there, the lookup is what runs inside the transaction.
    db.RunCommand("begin exclusive transaction;");
    db.RunCommand(statement);
    db.RunCommand("commit transaction;");
    db.CloseFile();
    return insert ? RunRecordWrite::Inserted : RunRecordWrite::AlreadyThere;
}

void WriteRunLogRecord(const QString &databasePath, const RunLogRecord &r)
{
    CppSQLite3DB db;
    db.OpenExistingFile(databasePath);
    CppSQLite3Buffer statement;
    statement.Format("insert into log2_tbl (sessionid,duvolog) values (%Q,%Q);", r.sessionId.c_str(),
                     r.duvoLog.c_str());
    db.RunCommand("begin exclusive transaction;");
    db.RunCommand(statement);
    db.RunCommand("commit transaction;");
    db.CloseFile();
}

bool RunRecordExists(const QString &databasePath, const std::string &sessionId)
{
    // A missing file answers false before any open is tried, and any CppSQLite3Exception from
    // opening or querying also becomes false instead of leaving this function.
    if (!QFileInfo::exists(databasePath))
        return false;
    try {
        CppSQLite3DB db;
        db.OpenExistingFile(databasePath);
        CppSQLite3Buffer lookup;
        return !firstSessionId(db, sessionId, lookup).empty();
    } catch (const CppSQLite3Exception &) {
        return false;
    }
}

} // namespace duvo
