/*
 * Reads and deletes run records in the database file at DatabasePath: the history list, one run's
 * details, its notes, its protocol, and the device log kept in log2_tbl. Each call opens its own
 * CppSQLite3DB. When the file is missing, the call shows a warning prompt and reports failure. A
 * CppSQLite3Exception is shown with ShowSqliteError and turned into false or 0. The single-row
 * readers share readRunRow: a count query first, then a select filtered on the session id, with
 * only the first row read. Small helpers turn stored day numbers, session ids and consumable codes
 * into display text or a plot file path.
 */
#include "runs/RunHistory.h"

#include "common/Prompts.h"
#include "link/CppSQLite3.h"
#include "link/SqliteErrorBox.h"
#include "link/Workstation.h"
#include "runs/DayNumber.h"
#include "runs/RunPlotFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>

namespace duvo {

namespace {

// NaN marks a missing date; RunDateText turns any non-finite value into "-".
constexpr double kNoDate = std::numeric_limits<double>::quiet_NaN();

bool databaseThere()
{
    if (QFileInfo::exists(DatabasePath))
        return true;
    Prompts::message(QStringLiteral("Can't find the database file!"), QStringLiteral("Database Error"), Ok,
                     PromptIcon::Warning);
    return false;
}

QString text(CppSQLite3Query &q, int column)
{
    return QString::fromUtf8(q.TextColumn(column, ""));
}

QString textNamed(CppSQLite3Query &q, const char *name)
{
    return q.StringColumnNamed(name);
}

double dateColumn(CppSQLite3Query &q, int column)
{
    const int type = q.ColumnType(column);
    // Only column types 1 and 2 are read as a number; any other type gives kNoDate.
    return (type == 1 || type == 2) ? q.FloatColumn(column, kNoDate) : kNoDate;
}

std::optional<int> intNamed(CppSQLite3Query &q, const char *name)
{
    const int column = q.ColumnIndex(name);
    // A missing column (index below zero) or a column of any type other than 1 gives nullopt, so a
    // caller can tell an absent value from zero.
    if (column < 0 || q.ColumnType(column) != 1)
        return std::nullopt;
    return q.IntColumn(column, 0);
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

// Reads the first row the session's select gives (selectFormat holds one %Q for the session)
// with read; an empty table, counted by countSql, or no matching row reads nothing and succeeds.
bool readRunRow(const char *countSql, const char *selectFormat, const QString &session,
                const std::function<void(CppSQLite3Query &)> &read)
{
    if (!databaseThere())
        return false;
    try {
        CppSQLite3DB db;
        db.OpenFile(DatabasePath);
        // A zero count returns success without running the select, so read never runs and the
        // outputs keep the defaults the caller set.
        if (db.RunScalar(countSql) <= 0)
            return true;
        CppSQLite3Buffer sql;
        // %Q inserts the session text as a quoted SQL string literal.
        sql.Format(selectFormat, utf8(session).constData());
        CppSQLite3Query q = db.RunQuery(sql);
        // Only the first row is read; any other rows with the same session id are ignored.
        if (!q.AtEnd())
            read(q);
        return true;
    } catch (const CppSQLite3Exception &e) {
        ShowSqliteError(e);
        return false;
    }
}

} // namespace

bool LoadHistoryList(std::vector<HistoryRow> &rows, const std::function<void()> &tick)
{
    // The list is cleared first, so every failure path returns an empty list.
    rows.clear();
    if (!databaseThere())
        return false;
    try {
        CppSQLite3DB db;
        db.OpenFile(DatabasePath);
        if (db.RunScalar("select count(logid) from log_tbl;") <= 0)
            return true;
        // The five listed columns, in the order a full scan of the table gives.
        CppSQLite3Query q = db.RunQuery("select sessionid, file, date, contactname, description from log_tbl;");
        QElapsedTimer clock;
        clock.start();
        unsigned n = 0;
        while (!q.AtEnd()) {
            const char *session = q.TextColumn(0, "");
            // Rows with an empty session id are left out of the list.
            if (*session) {
                HistoryRow row;
                row.sessionId = QString::fromUtf8(session);
                row.file = text(q, 1);
                row.date = dateColumn(q, 2);
                row.contactName = text(q, 3);
                row.description = text(q, 4);
                rows.push_back(std::move(row));
            }
            q.NextRow();
            // tick runs only when the row count is a multiple of 256 and at least 50 ms have
            // passed, so for example it is checked at rows 256, 512 and 768 but called at most
            // once per 50 ms.
            if (tick && (++n & 255) == 0 && clock.elapsed() >= 50) {
                tick();
                clock.restart();
            }
        }
        return true;
    } catch (const CppSQLite3Exception &e) {
        ShowSqliteError(e);
        // Rows read before the exception are dropped, so a failure never leaves a partial list.
        rows.clear();
        return false;
    }
}

bool ShowRunDetails(const QString &session, StoredRunDetails &details)
{
    // found stays false unless a matching row with a non-empty session id is read.
    details = StoredRunDetails();
    return readRunRow("select count(logid) from log_tbl;", "select * from log_tbl where sessionid = %Q;", session,
                      [&](CppSQLite3Query &q) {
                          details.sessionId = textNamed(q, "sessionid");
                          details.folder = textNamed(q, "folder");
                          details.file = textNamed(q, "file");
                          details.date = dateColumn(q, q.ColumnIndex("date"));
                          details.volume = intNamed(q, "volume");
                          details.consumable = intNamed(q, "consumable");
                          details.originalIp = textNamed(q, "originalip");
                          details.originalType = textNamed(q, "originaltype");
                          details.originalName = textNamed(q, "originalname");
                          details.contactName = textNamed(q, "contactname");
                          details.description = textNamed(q, "description");
                          details.fwVersion = textNamed(q, "fwversion");
                          details.found = !details.sessionId.isEmpty();
                      });
}

int DeleteRunRecord(const QString &session)
{
    if (!databaseThere())
        return 0;
    // db is declared outside the try so the catch block can still roll back on it.
    CppSQLite3DB db;
    try {
        db.OpenFile(DatabasePath);
        db.RunCommand("begin exclusive transaction;");
        CppSQLite3Buffer sql;
        sql.Format("delete from log_tbl where sessionid = %Q;", utf8(session).constData());
        // The command's result is returned as the count of deleted rows; 0 means none matched or
        // the delete failed.
        const int deleted = db.RunCommand(sql);
        db.RunCommand("commit transaction;");
        return deleted;
    } catch (const CppSQLite3Exception &e) {
        try {
            // The rollback runs only on an open database, and an error from the rollback itself is
            // swallowed so the original error is the one shown.
            if (db.IsOpen())
                db.RunCommand("rollback transaction;");
        } catch (const CppSQLite3Exception &) {
            // no transaction was open
        }
        ShowSqliteError(e);
        return 0;
    }
}

bool ReadRunNotes(const QString &session, QString &notes)
{
    notes.clear();
    return readRunRow("select count(logid) from log_tbl;", "select notes from log_tbl where sessionid = %Q;", session,
                      [&](CppSQLite3Query &q) { notes = textNamed(q, "notes"); });
}

bool ReadRunProtocol(const QString &session, QString &protocol, int &size, QString &file, QString &folder)
{
    protocol.clear();
    file.clear();
    folder.clear();
    size = 0;
    return readRunRow("select count(logid) from log_tbl;", "select * from log_tbl where sessionid = %Q;", session,
                      [&](CppSQLite3Query &q) {
                          folder = textNamed(q, "folder");
                          file = textNamed(q, "file");
                          protocol = textNamed(q, "protocol");
                          // A missing or non-integer size reads as 0.
                          size = q.IntColumnNamed("protocolsize", 0);
                      });
}

bool ReadRunLog(const QString &session, QString &log)
{
    log.clear();
    // The device log sits in the separate log2_tbl, keyed by the same session id, in the duvolog
    // column.
    return readRunRow("select count(log2id) from log2_tbl;", "select * from log2_tbl where sessionid = %Q;", session,
                      [&](CppSQLite3Query &q) { log = textNamed(q, "duvolog"); });
}

QString RunDateText(double dayNumber)
{
    if (!std::isfinite(dayNumber))
        return QStringLiteral("-");
    const QDateTime when = DateTimeFromDayNumber(dayNumber);
    // A finite day number that gives no valid date also shows as "-".
    if (!when.isValid())
        return QStringLiteral("-");
    return QLocale::system().toString(when, QLocale::ShortFormat);
}

QString RunPlotPath(const QString &session)
{
    // Any session text that is empty, "." or "..", or that holds a slash or a NUL, gets an empty
    // path, so it cannot stand as more than one plain name in the plot path.
    if (session.isEmpty() || session == QLatin1String(".") || session == QLatin1String("..")
        || session.contains(QLatin1Char('/')) || session.contains(QChar(0)))
        return {};
    return RunPlotFilePath(DatabasePath, session);
}

// Codes 0 and 1 map to text; any other code gives nullopt.
std::optional<QString> ConsumableText(int consumable)
{
    if (consumable == 0)
        return QStringLiteral("Tubes");
    if (consumable == 1)
        return QStringLiteral("Plate");
    return std::nullopt;
}

} // namespace duvo
