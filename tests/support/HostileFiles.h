#pragma once
// Small database files a careless or hostile user could hand the program, made on the spot
// (the tests make them in their temporary folders, the fuzz build makes its seeds with them).
// Each starts as a file of the program's own kind, made with the program's own statements,
// and is then bent one way. Header only: it needs Qt Core and the SQLite library.

#include "link/DatabaseFiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace duvo::test {

// Runs SQL on a database file with a plain connection (the file is made when missing).
inline bool RunSqlOn(const QString &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

inline bool RunStatementsOn(const QString &path, const QList<const char *> &statements)
{
    std::string sql;
    for (const char *statement : statements)
        sql += std::string(statement) + "\n";
    return RunSqlOn(path, sql);
}

// The bytes of a regular file (nothing for anything else: reading a pipe would wait).
inline QByteArray BytesOf(const QString &path)
{
    QFile f(path);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A protocol document of a few steps, as the editor writes them.
inline std::string SmallProtocolDocument(const std::string &name = "PCR1")
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Root xmlns=\"http://velmor.example/rt-pcr\">\r\n"
                      "<CyclerProtocol>\r\n<DefParameterVersion>1.0.0.0</DefParameterVersion>\r\n<Name>"
                      + name + "</Name>\r\n<Description>" + name
                      + " protocol</Description>\r\n<ReactionVolume>0.000000</ReactionVolume>\r\n"
                        "<RampRate>0.000000</RampRate>\r\n<HeatedLidActive>true</HeatedLidActive>\r\n"
                        "<HeatedLidTemperature>90.000000</HeatedLidTemperature>\r\n<NumberOfSteps>1</NumberOfSteps>\r\n"
                        "<CyclerSteps>\r\n<CyclerStep Index=\"0\">\r\n<StepType>CyclerTemperatureStep</StepType>\r\n"
                        "<PlateRead>false</PlateRead>\r\n<Temperature>95.000000</Temperature>\r\n"
                        "<TemperatureIncrementPerCycle>0.000000</TemperatureIncrementPerCycle>\r\n"
                        "<IncubationTime>30</IncubationTime>\r\n<InfiniteHoldOn>false</InfiniteHoldOn>\r\n"
                        "<IncubationTimeIncrementPerCycle>0</IncubationTimeIncrementPerCycle>\r\n"
                        "<RampRate>3.000000</RampRate>\r\n</CyclerStep>\r\n\r\n</CyclerSteps>\r\n</CyclerProtocol>\r\n"
                        "</Root>\r\n";
    return doc;
}

// A protocol file as the program writes it: its table, one row.
inline bool MakePlainProtocolFile(const QString &path, const std::string &name = "PCR1",
                                  const std::string &protocol = SmallProtocolDocument())
{
    QFile::remove(path);
    if (!RunStatementsOn(path, ProtocolFileStatements()))
        return false;
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_prepare_v2(db, "insert into protocol_tbl (filename,protocol,protocolsize) values (?,?,?);", -1,
                                    &st, nullptr)
                     == SQLITE_OK;
    if (ok) {
        sqlite3_bind_text(st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, protocol.c_str(), int(protocol.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, int(protocol.size()));
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

enum class HostileProtocolFile {
    RecursiveView,   // protocol_tbl is a view over a recursive query that never ends
    Trigger,         // a trigger on protocol_tbl that empties it at the next write
    HugeRow,         // a protocol text of 2 MiB
    WrongTypes,      // the name a number, the protocol a blob with a NUL byte in it
    Truncated,       // cut off after its second page
    NotADatabase,    // a text file with the protocol extension
};

inline const char *HostileProtocolFileName(HostileProtocolFile kind)
{
    switch (kind) {
    case HostileProtocolFile::RecursiveView: return "recursive-view";
    case HostileProtocolFile::Trigger: return "trigger";
    case HostileProtocolFile::HugeRow: return "huge-row";
    case HostileProtocolFile::WrongTypes: return "wrong-types";
    case HostileProtocolFile::Truncated: return "truncated";
    case HostileProtocolFile::NotADatabase: return "not-a-database";
    }
    return "";
}

inline bool MakeHostileProtocolFile(const QString &path, HostileProtocolFile kind)
{
    switch (kind) {
    case HostileProtocolFile::RecursiveView:
        QFile::remove(path);
        return RunSqlOn(path, "create view protocol_tbl as with recursive r(id) as "
                              "(select 1 union all select id + 1 from r) "
                              "select id, 'PCR1' as filename, '<Root/>' as protocol, 7 as protocolsize from r;");
    case HostileProtocolFile::Trigger:
        return MakePlainProtocolFile(path)
               && RunSqlOn(path, "create trigger protocol_trg before insert on protocol_tbl begin "
                                 "delete from protocol_tbl; end;");
    case HostileProtocolFile::HugeRow:
        return MakePlainProtocolFile(path)
               && RunSqlOn(path, "update protocol_tbl set protocol = '<Root>' || "
                                 "replace(hex(zeroblob(1048576)), '0', 'A') || '</Root>';");
    case HostileProtocolFile::WrongTypes:
        // "<Root>" NUL "<Hidden/>": read as a text, the protocol would end at the NUL.
        return MakePlainProtocolFile(path)
               && RunSqlOn(path, "update protocol_tbl set filename = 1234, "
                                 "protocol = x'3C526F6F743E003C48696464656E2F3E';");
    case HostileProtocolFile::Truncated: {
        if (!MakePlainProtocolFile(path, "PCR1", std::string(30000, 'T')))
            return false;
        const QByteArray whole = BytesOf(path);
        return whole.size() > 8192 && WriteBytes(path, whole.left(8192));
    }
    case HostileProtocolFile::NotADatabase:
        return WriteBytes(path, QByteArray("This is no protocol, just a note with the protocol extension.\n").repeated(100));
    }
    return false;
}

// A protocol file caught in a write by a writer that stopped (its journal beside it, part of
// the new content in the file), and the journal's tail made to name victim as the journal of
// a transaction over several files: an engine rolling it back deletes the file so named.
inline bool MakeJournalNamingAnotherFile(const QString &path, const QString &victim)
{
    const QString scratch = path + QStringLiteral(".scratch");
    if (!MakePlainProtocolFile(scratch, "OLD", std::string(20000, 'o')))
        return false;
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(scratch).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db,
                           "pragma cache_size = 1; begin; "
                           "update protocol_tbl set filename = 'NEW', protocol = replace(hex(zeroblob(10000)), '0', 'n'); "
                           "create table filler_tbl(x TEXT);"
                           "with recursive r(n) as (select 1 union all select n + 1 from r where n < 50) "
                           "insert into filler_tbl select replace(hex(zeroblob(1000)), '0', 'f') from r;",
                           nullptr, nullptr, nullptr)
              == SQLITE_OK;
    const QByteArray file = BytesOf(scratch);
    QByteArray journal = BytesOf(scratch + QStringLiteral("-journal"));
    sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile::remove(scratch);
    if (!ok || journal.isEmpty())
        return false;
    // The tail: the lock page number, the name, its length, its checksum, the journal magic.
    const QByteArray name = QFile::encodeName(victim);
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    quint32 sum = 0;
    for (char c : name)
        sum += quint32(qint32(c));
    journal += be32(1) + name + be32(quint32(name.size())) + be32(sum)
               + QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    return WriteBytes(path, file) && WriteBytes(path + QStringLiteral("-journal"), journal);
}

// How a writer that stopped (its process killed, or closed in WAL mode) leaves a database file
// it changed with some SQL.
enum class StoppedWriter {
    WalPages,    // WAL mode, the change committed into the "-wal" beside it, its "-shm" beside too
    WalClosed,   // WAL mode, closed cleanly: the change in the file, no "-wal" or "-shm" beside it
    HotJournal,  // rollback mode, in the middle of the change: part of it in the file, the old
                 // pages in the "-journal" beside it (the change is never committed)
};

inline const char *StoppedWriterName(StoppedWriter how)
{
    switch (how) {
    case StoppedWriter::WalPages: return "WAL mode, pages in the -wal";
    case StoppedWriter::WalClosed: return "WAL mode, closed";
    case StoppedWriter::HotJournal: return "rollback journal, writer stopped";
    }
    return "";
}

// Runs sql on the database file at path and leaves it (and the files beside it) as that
// writer does. The writer works on a copy whose files are copied back while it holds them.
inline bool LeaveStoppedWriter(const QString &path, StoppedWriter how, const std::string &sql)
{
    if (how == StoppedWriter::WalClosed)
        return RunSqlOn(path, "pragma journal_mode = wal; " + sql);
    const QString scratch = path + QStringLiteral(".writer");
    if (!WriteBytes(scratch, BytesOf(path)))
        return false;
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(scratch).constData(), &db) == SQLITE_OK;
    QStringList beside;
    if (how == StoppedWriter::WalPages) {
        ok = ok && sqlite3_exec(db, ("pragma journal_mode = wal; pragma wal_autocheckpoint = 0; " + sql).c_str(),
                                nullptr, nullptr, nullptr) == SQLITE_OK;
        beside = {QStringLiteral("-wal"), QStringLiteral("-shm")};
    } else {
        // A cache of one page makes the writer put changed pages into the file before it ends.
        ok = ok && sqlite3_exec(db,
                                ("pragma cache_size = 1; begin; " + sql
                                 + " create table stopped_filler(x TEXT);"
                                   " with recursive r(n) as (select 1 union all select n + 1 from r where n < 50)"
                                   " insert into stopped_filler select replace(hex(zeroblob(1000)), '0', 'f') from r;")
                                    .c_str(),
                                nullptr, nullptr, nullptr) == SQLITE_OK;
        beside = {QStringLiteral("-journal")};
    }
    ok = ok && WriteBytes(path, BytesOf(scratch));
    for (const QString &suffix : beside)
        ok = ok && QFile::exists(scratch + suffix) && WriteBytes(path + suffix, BytesOf(scratch + suffix));
    if (how == StoppedWriter::WalPages)
        ok = ok && BytesOf(path + QStringLiteral("-wal")).size() > 0;
    else
        ok = ok && BytesOf(path + QStringLiteral("-journal")).startsWith("\xd9\xd5\x05\xf9");
    sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(scratch + suffix);
    return ok;
}

// A named pipe where a file is expected: opening it to read waits for a writer that never
// comes.
inline bool MakeNamedPipe(const QString &path)
{
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A protocol file as the program writes it, with a named pipe as its journal beside it.
inline bool MakePipeAsJournal(const QString &path)
{
    return MakePlainProtocolFile(path) && MakeNamedPipe(path + QStringLiteral("-journal"));
}

} // namespace duvo::test
