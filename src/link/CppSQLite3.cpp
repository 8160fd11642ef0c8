#include "link/CppSQLite3.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- CppSQLite3Exception ----

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char *message, bool freeMessage)
    : FErrorCode(errorCode)
{
    FErrorMessage = sqlite3_mprintf("%s[%d]: %s", ErrorCodeName(errorCode), errorCode,
                                    message ? message : "");
    if (freeMessage && message)
        sqlite3_free(const_cast<char *>(message));
}

CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception &other)
    : FErrorCode(other.FErrorCode)
{
    if (other.FErrorMessage)
        FErrorMessage = sqlite3_mprintf("%s", other.FErrorMessage);
}

CppSQLite3Exception::~CppSQLite3Exception()
{
    if (FErrorMessage) {
        sqlite3_free(FErrorMessage);
        FErrorMessage = nullptr;
    }
}

const char *CppSQLite3Exception::ErrorCodeName(int errorCode)
{
    switch (errorCode) {
    case SQLITE_OK: return "SQLITE_OK";
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
    case SQLITE_PERM: return "SQLITE_PERM";
    case SQLITE_ABORT: return "SQLITE_ABORT";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY: return "SQLITE_EMPTY";
    case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_NOLFS: return "SQLITE_NOLFS";
    case SQLITE_AUTH: return "SQLITE_AUTH";
    case SQLITE_FORMAT: return "SQLITE_FORMAT";
    case SQLITE_RANGE: return "SQLITE_RANGE";
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

// ---- CppSQLite3Buffer ----

CppSQLite3Buffer::~CppSQLite3Buffer()
{
    Clear();
}

const char *CppSQLite3Buffer::Format(const char *format, ...)
{
    Clear();
    va_list args;
    va_start(args, format);
    FBuffer = sqlite3_vmprintf(format, args);
    va_end(args);
    return FBuffer;
}

void CppSQLite3Buffer::Clear()
{
    if (FBuffer) {
        sqlite3_free(FBuffer);
        FBuffer = nullptr;
    }
}

// ---- CppSQLite3Query ----

CppSQLite3Query::CppSQLite3Query(sqlite3 *db, sqlite3_stmt *statement, bool atEnd, bool ownsStatement)
    : FDB(db), FStatement(statement), FAtEnd(atEnd),
      FColumnCount(statement ? sqlite3_column_count(statement) : 0), FOwnsStatement(ownsStatement)
{
}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query &&other) noexcept
    : FDB(other.FDB), FStatement(other.FStatement), FAtEnd(other.FAtEnd),
      FColumnCount(other.FColumnCount), FOwnsStatement(other.FOwnsStatement)
{
    other.FStatement = nullptr;
    other.FOwnsStatement = false;
    other.FAtEnd = true;
}

CppSQLite3Query::~CppSQLite3Query()
{
    try {
        Release();
    } catch (...) {
    }
}

void CppSQLite3Query::CheckStatement()
{
    if (!FStatement)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Query::CheckIndex(int index)
{
    if (index < 0 || index > FColumnCount - 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

int CppSQLite3Query::ColumnCount()
{
    CheckStatement();
    return FColumnCount;
}

const char *CppSQLite3Query::ColumnText(int index)
{
    CheckStatement();
    CheckIndex(index);
    // A cursor at end has no current row: every column reads as NULL there.
    if (FAtEnd)
        return nullptr;
    return reinterpret_cast<const char *>(sqlite3_column_text(FStatement, index));
}

int CppSQLite3Query::ColumnType(int index)
{
    CheckStatement();
    CheckIndex(index);
    if (FAtEnd)
        return SQLITE_NULL;
    return sqlite3_column_type(FStatement, index);
}

int CppSQLite3Query::ColumnIndex(const char *name)
{
    CheckStatement();
    if (name) {
        for (int i = 0; i < FColumnCount; ++i) {
            const char *columnName = sqlite3_column_name(FStatement, i);
            if (columnName && std::strcmp(name, columnName) == 0)
                return i;
        }
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

int CppSQLite3Query::IntColumn(int index, int defaultValue)
{
    if (ColumnType(index) == SQLITE_NULL)
        return defaultValue;
    return sqlite3_column_int(FStatement, index);
}

double CppSQLite3Query::FloatColumn(int index, double defaultValue)
{
    if (ColumnType(index) == SQLITE_NULL)
        return defaultValue;
    return sqlite3_column_double(FStatement, index);
}

const char *CppSQLite3Query::TextColumn(int index, const char *defaultValue)
{
    if (ColumnType(index) == SQLITE_NULL)
        return defaultValue;
    return reinterpret_cast<const char *>(sqlite3_column_text(FStatement, index));
}

int CppSQLite3Query::IntColumnNamed(const char *name, int defaultValue)
{
    return IntColumn(ColumnIndex(name), defaultValue);
}

double CppSQLite3Query::FloatColumnNamed(const char *name, double defaultValue)
{
    return FloatColumn(ColumnIndex(name), defaultValue);
}

const char *CppSQLite3Query::TextColumnNamed(const char *name, const char *defaultValue)
{
    return TextColumn(ColumnIndex(name), defaultValue);
}

QString CppSQLite3Query::StringColumnNamed(const char *name)
{
    return QString::fromUtf8(TextColumnNamed(name, ""));
}

bool CppSQLite3Query::AtEnd()
{
    CheckStatement();
    return FAtEnd;
}

void CppSQLite3Query::NextRow()
{
    CheckStatement();
    const int rc = sqlite3_step(FStatement);
    if (rc == SQLITE_DONE) {
        FAtEnd = true;
    } else if (rc == SQLITE_ROW) {
        // still on a row
    } else {
        const int finalized = sqlite3_finalize(FStatement);
        FStatement = nullptr;
        throw CppSQLite3Exception(finalized, sqlite3_errmsg(FDB));
    }
}

void CppSQLite3Query::Release()
{
    if (!FOwnsStatement || !FStatement)
        return;
    sqlite3_stmt *statement = FStatement;
    FStatement = nullptr;
    const int rc = sqlite3_finalize(statement);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(FDB));
}

// ---- CppSQLite3DB ----

CppSQLite3DB::~CppSQLite3DB()
{
    CloseFile();
}

const char *CppSQLite3DB::LibraryVersion()
{
    return sqlite3_libversion();
}

void CppSQLite3DB::OpenFile(const char *path)
{
    const int rc = sqlite3_open(path, &FDB);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, FDB ? sqlite3_errmsg(FDB) : nullptr);
    SetBusyTimeout(FBusyTimeoutMs);
}

void CppSQLite3DB::OpenFile(const QString &path)
{
    OpenFile(QFile::encodeName(path).constData());
}

void CppSQLite3DB::OpenExistingFile(const QString &path)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDB, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const CppSQLite3Exception error(rc, FDB ? sqlite3_errmsg(FDB) : nullptr);
        CloseFile();
        throw error;
    }
    SetBusyTimeout(FBusyTimeoutMs);
}

namespace {
long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

int CppSQLite3DB::ProgressCheck(void *self)
{
    const auto *db = static_cast<const CppSQLite3DB *>(self);
    return db->FStatementMs > 0 && steadyMs() > db->FDeadlineMs ? 1 : 0;
}

void CppSQLite3DB::Harden(const UntrustedFileRules &rules)
{
    sqlite3_db_config(FDB, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(FDB, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(FDB, SQLITE_LIMIT_LENGTH, std::max(rules.valueBytes, 1024));
    sqlite3_limit(FDB, SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024);
    FStatementMs = std::max(rules.statementMs, 1);
    FDeadlineMs = steadyMs() + FStatementMs;
    sqlite3_progress_handler(FDB, 1000, &CppSQLite3DB::ProgressCheck, this);
    SetBusyTimeout(std::min(FBusyTimeoutMs, FStatementMs));
}

void CppSQLite3DB::OpenReadOnly(const QString &path, const UntrustedFileRules &rules, bool immutable)
{
    CloseFile();
    QByteArray name = QFile::encodeName(path);
    int flags = SQLITE_OPEN_READONLY;
    if (immutable) {
        // An immutable file is read as it stands: the engine takes no lock and looks for no
        // journal, WAL or shared-memory file beside it, so it neither makes nor changes one.
        name = "file://" + QUrl::toPercentEncoding(QFile::encodeName(QFileInfo(path).absoluteFilePath()), "/")
               + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    const int rc = sqlite3_open_v2(name.constData(), &FDB, flags, nullptr);
    if (rc != SQLITE_OK) {
        const CppSQLite3Exception e(rc, FDB ? sqlite3_errmsg(FDB) : nullptr);
        CloseFile();
        throw e;
    }
    Harden(rules);
}

void CppSQLite3DB::OpenImage(const QByteArray &content, const UntrustedFileRules &rules)
{
    // Header bytes 56..59 hold the text encoding, 1 for UTF-8. A connection takes the encoding
    // of the first database it reads and keeps it, so only UTF-8 contents share one.
    const bool utf8 = content.isEmpty()
                      || (content.size() >= 60 && content.at(56) == 0 && content.at(57) == 0
                          && content.at(58) == 0 && content.at(59) == 1);
    int rc = SQLITE_OK;
    if (!(FDB && FInMemory && FImageReusable && utf8)) {
        CloseFile();
        rc = sqlite3_open_v2(":memory:", &FDB, SQLITE_OPEN_READWRITE, nullptr);
    }
    if (rc == SQLITE_OK) {
        // The last content's schema goes with it: the hardening is set again all the same.
        Harden(rules);
        // The library takes the copy over and frees it with the connection.
        const auto size = static_cast<sqlite3_int64>(content.size());
        auto *copy = static_cast<unsigned char *>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size > 0 ? size : 1)));
        if (!copy) {
            rc = SQLITE_NOMEM;
        } else {
            if (size > 0)
                std::memcpy(copy, content.constData(), static_cast<size_t>(size));
            rc = sqlite3_deserialize(FDB, "main", copy, size, size,
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
        }
    }
    if (rc != SQLITE_OK) {
        const CppSQLite3Exception e(rc, FDB ? sqlite3_errmsg(FDB) : nullptr);
        CloseFile();
        throw e;
    }
    FInMemory = true;
    FImageReusable = utf8;
}

namespace {

// What a look at a database file from outside, and at the files beside it, found before any
// connection opens it.
struct Look {
    qint64 size = 0;
    bool lockedByOther = false;  // another process holds one of the engine's locks on it
    bool walMode = false;        // its header says write-ahead log
    qint64 walBytes = -1;        // the size of the "-wal" file beside it; -1: there is none
    bool hotJournal = false;     // a "-journal" beside it that a writer left in the middle of a write
};

bool readWhole(int fd, qint64 size, QByteArray &content)
{
    content.resize(static_cast<qsizetype>(size));
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, content.data() + got, static_cast<size_t>(size - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    if (got != size)
        content.clear();
    return got == size;
}

// Opens a file to read it without ever waiting on it: a pipe or device put in a regular
// file's place since it was looked at is opened without blocking and then refused. -1 for
// anything but a regular file (its status in st).
int openRegular(const QByteArray &name, struct stat &st)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads a regular file of at most limit bytes whole; false for anything else.
bool readRegularFile(const QByteArray &name, qint64 limit, QByteArray &content)
{
    struct stat st {};
    const int fd = openRegular(name, st);
    if (fd < 0)
        return false;
    const bool ok = st.st_size <= limit && readWhole(fd, st.st_size, content);
    ::close(fd);
    return ok;
}

// Copies a regular file into a new file of the private folder.
bool copyRegularFile(const QByteArray &from, const QByteArray &to)
{
    struct stat st {};
    const int in = openRegular(from, st);
    if (in < 0)
        return false;
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = out >= 0;
    std::vector<char> buffer(ok ? 1 << 20 : 0);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t written = 0; ok && written < n;) {
            const ssize_t k = ::write(out, buffer.data() + written, size_t(n - written));
            if (k < 0 && errno == EINTR)
                continue;
            ok = k > 0;
            written += k > 0 ? k : 0;
        }
    }
    ::close(in);
    if (out >= 0)
        ::close(out);
    return ok;
}

bool exists(const QByteArray &name)
{
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 || errno != ENOENT;
}

// What tells a file changed: its identity, size and times.
struct Stamp {
    bool there = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0, changedNs = 0;
    bool operator==(const Stamp &o) const
    {
        return there == o.there && device == o.device && inode == o.inode && size == o.size
               && modifiedNs == o.modifiedNs && changedNs == o.changedNs;
    }
};

Stamp stampOf(const QByteArray &name)
{
    Stamp s;
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        s.there = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.modifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        s.changedNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    }
    return s;
}

bool lookAt(const QByteArray &name, Look &look)
{
    struct stat st {};
    const int fd = openRegular(name, st);
    if (fd < 0)
        return false;
    look.size = st.st_size;
    // The engine's lock bytes (pending, reserved, shared) begin at 1 GiB: any lock there
    // held by another process means a connection reads or writes the file right now.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;
    probe.l_len = 512;
    look.lockedByOther = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    // Header bytes 18 and 19 are 1 in rollback-journal mode, 2 in WAL mode.
    unsigned char header[20] = {};
    look.walMode = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) && (header[18] == 2 || header[19] == 2);
    ::close(fd);
    struct stat wal {};
    if (::stat((name + "-wal").constData(), &wal) == 0)
        look.walBytes = wal.st_size;
    // The engine rolls a journal back when its first byte is not 0; an empty one, or one
    // whose header was zeroed at a commit, is what a finished write leaves.
    struct stat js {};
    const int jfd = openRegular(name + "-journal", js);
    if (jfd >= 0) {
        char first = 0;
        look.hotJournal = ::pread(jfd, &first, 1, 0) == 1 && first != 0;
        ::close(jfd);
    }
    return true;
}

// A journal ends with the name of a super-journal when its transaction spanned several
// files: rolling it back would have the engine delete the file of that name (any file the
// user may delete) once none of the journals it lists points to it any more.
bool namesAnotherFile(const QByteArray &journal)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    return journal.size() >= 16 && std::memcmp(journal.constData() + journal.size() - 8, magic, 8) == 0;
}

} // namespace

void CppSQLite3DB::OpenUntrusted(const QString &path, const UntrustedFileRules &rules)
{
    CloseFile();
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        throw CppSQLite3Exception(SQLITE_CANTOPEN, "unable to open database file");
    if (!S_ISREG(st.st_mode))
        throw CppSQLite3Exception(SQLITE_CANTOPEN, "not a regular file");
    // The engine opens the journal, WAL and shared-memory files beside a database as it finds
    // them, and would wait for ever on a pipe put in their place.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        struct stat beside {};
        if (::lstat((name + suffix).constData(), &beside) == 0
            && (::stat((name + suffix).constData(), &beside) != 0 ? errno != ENOENT : !S_ISREG(beside.st_mode)))
            throw CppSQLite3Exception(SQLITE_CANTOPEN, "a file beside it is not a regular file");
    }
    // Nothing of the file or beside it may change by reading it: the engine, left to itself,
    // rebuilds the shared-memory index of a WAL file, makes a WAL and a shared-memory file
    // for a WAL-mode database that has none, rolls a journal back into the file and deletes
    // a WAL beside an empty file. So it opens the file by its name only to share it with
    // another program's connection at work on it in rollback mode (under the engine's locks,
    // where a journal beside it is that writer's own and no WAL is in play); otherwise it
    // reads the file as it stands (immutable, or its content in memory), or what a stopped
    // writer left is finished in a private copy and the copy is read.
    Look look;
    if (!lookAt(name, look))
        throw CppSQLite3Exception(SQLITE_CANTOPEN, "not a regular file");
    if (look.lockedByOther && !look.walMode && look.walBytes < 0) {
        OpenReadOnly(path, rules, false);
        return;
    }
    if (look.hotJournal && !look.lockedByOther) {
        // A writer stopped in the middle of a write. The copy is rolled back only where the
        // rules allow it; the file is refused otherwise, as the engine would refuse it.
        if (!rules.rollBackInCopy || look.size > rules.inMemoryBytes)
            throw CppSQLite3Exception(SQLITE_READONLY, "a journal beside it needs rolling back");
        OpenRecovered(name, true, rules);
        return;
    }
    if (look.walBytes > 0 || look.lockedByOther) {
        // Committed pages in the WAL beside it, or a program at work on it in WAL mode.
        OpenRecovered(name, false, rules);
        return;
    }
    // At rest and whole: the file alone is the database. A small one is read in memory (a
    // WAL-mode one as the rollback-mode database it then is: the engine reads no WAL-mode
    // database from memory), any other as it stands.
    QByteArray content;
    if (look.size <= rules.inMemoryBytes && readRegularFile(name, rules.inMemoryBytes, content)
        && (content.size() < 20 || (content.at(18) == 1 && content.at(19) == 1)
            || (content.at(18) == 2 && content.at(19) == 2))) {
        if (content.size() >= 20) {
            content[18] = 1;
            content[19] = 1;
        }
        OpenImage(content, rules);
        return;
    }
    OpenReadOnly(path, rules, true);
}

void CppSQLite3DB::OpenRecovered(const QByteArray &name, bool withJournal, const UntrustedFileRules &rules)
{
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid())
        throw CppSQLite3Exception(SQLITE_CANTOPEN, "no private folder for a copy");
    const QByteArray copy = QFile::encodeName(folder->filePath(QStringLiteral("copy.db")));
    if (withJournal) {
        QByteArray journal;
        QFile beside(QFile::decodeName(copy + "-journal"));
        if (!readRegularFile(name + "-journal", rules.inMemoryBytes, journal) || namesAnotherFile(journal))
            throw CppSQLite3Exception(SQLITE_READONLY, "a journal beside it cannot be rolled back");
        if (!beside.open(QIODevice::WriteOnly) || beside.write(journal) != journal.size())
            throw CppSQLite3Exception(SQLITE_CANTOPEN, "the journal could not be copied");
    }
    {
        struct stat st {}, wal {};
        const qint64 need = (::stat(name.constData(), &st) == 0 ? st.st_size : 0)
                            + (::stat((name + "-wal").constData(), &wal) == 0 ? wal.st_size : 0);
        if (QStorageInfo(folder->path()).bytesAvailable() < need + (qint64(64) << 20))
            throw CppSQLite3Exception(SQLITE_FULL, "no room for a private copy");
    }
    // A program at work on the file may change it and its WAL while they are copied: a copy
    // counts only when neither changed meanwhile.
    bool steady = false;
    for (int attempt = 0; attempt < 3 && !steady; ++attempt) {
        const Stamp file = stampOf(name), wal = stampOf(name + "-wal");
        ::unlink((copy + "-wal").constData());
        if (!copyRegularFile(name, copy) || (wal.there && !copyRegularFile(name + "-wal", copy + "-wal")))
            throw CppSQLite3Exception(SQLITE_CANTOPEN, "the file could not be copied");
        steady = stampOf(name) == file && stampOf(name + "-wal") == wal;
    }
    if (!steady)
        throw CppSQLite3Exception(SQLITE_BUSY, "the file changes while it is read");
    {
        CppSQLite3DB recovering;
        const int rc = sqlite3_open_v2(copy.constData(), &recovering.FDB, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, recovering.FDB ? sqlite3_errmsg(recovering.FDB) : nullptr);
        recovering.Harden(rules);
        // The first read rolls a journal back and takes the WAL in; leaving WAL mode then
        // writes the WAL's pages into the copy, which becomes one rollback-mode file.
        recovering.RunScalar("pragma schema_version;");
        recovering.RunCommand("pragma journal_mode = delete;");
    }
    if (exists(copy + "-journal") || exists(copy + "-wal"))
        throw CppSQLite3Exception(SQLITE_READONLY, "what a writer left could not be finished");
    QByteArray content;
    if (readRegularFile(copy, rules.inMemoryBytes, content)) {
        OpenImage(content, rules);
        return;
    }
    OpenReadOnly(QFile::decodeName(copy), rules, true);
    FPrivateCopy = std::move(folder);
}

void CppSQLite3DB::RequirePlainTables(std::initializer_list<const char *> tables)
{
    for (const char *table : tables) {
        CppSQLite3Buffer sql;
        sql.Format("select count(*) = 1 and sum(type = 'table' and rootpage > 0) = 1 from sqlite_master "
                   "where (name = %Q collate nocase and type in ('table', 'view')) "
                   "or (tbl_name = %Q collate nocase and type = 'trigger');",
                   table, table);
        if (RunScalar(sql) != 1)
            throw CppSQLite3Exception(SQLITE_ERROR, "no such table");
    }
}

void CppSQLite3DB::CloseFile()
{
    FImageReusable = false;
    FInMemory = false;
    if (FDB) {
        // close_v2: with a cursor still alive the connection becomes a zombie that the library
        // frees (and unlocks) once the last statement is finalised, instead of leaking it.
        sqlite3_progress_handler(FDB, 0, nullptr, nullptr);
        sqlite3_close_v2(FDB);
        FDB = nullptr;
    }
    // A zombie connection still reading the private copy keeps it open: the file stays
    // readable after its name is gone.
    FPrivateCopy.reset();
}

void CppSQLite3DB::CheckOpen()
{
    if (!FDB)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

sqlite3_stmt *CppSQLite3DB::Compile(const char *sql)
{
    CheckOpen();
    FDeadlineMs = steadyMs() + FStatementMs;
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(FDB, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        if (statement)
            sqlite3_finalize(statement);
        throw CppSQLite3Exception(rc, nullptr);
    }
    return statement;
}

void CppSQLite3DB::RestartStatementClock()
{
    FDeadlineMs = steadyMs() + FStatementMs;
}

int CppSQLite3DB::RunCommand(const char *sql)
{
    CheckOpen();
    FDeadlineMs = steadyMs() + FStatementMs;
    char *error = nullptr;
    const int rc = sqlite3_exec(FDB, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, error, true);
    if (error)
        sqlite3_free(error);
    return sqlite3_changes(FDB);
}

int CppSQLite3DB::RunInExclusiveTransaction(const char *sql)
{
    RunCommand("begin exclusive transaction;");
    const int changes = RunCommand(sql);
    RunCommand("commit transaction;");
    return changes;
}

CppSQLite3Query CppSQLite3DB::RunQuery(const char *sql)
{
    CheckOpen();
    sqlite3_stmt *statement = Compile(sql);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return CppSQLite3Query(FDB, statement, true, true);
    if (rc == SQLITE_ROW)
        return CppSQLite3Query(FDB, statement, false, true);
    const int finalized = sqlite3_finalize(statement);
    throw CppSQLite3Exception(finalized, sqlite3_errmsg(FDB));
}

int CppSQLite3DB::RunScalar(const char *sql)
{
    CppSQLite3Query query = RunQuery(sql);
    if (query.AtEnd() || query.ColumnCount() < 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
    const char *text = query.ColumnText(0);
    if (!text)
        return 0;  // a NULL first value
    // Leading blanks, an optional sign, then digits up to the first other character.
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void CppSQLite3DB::SetBusyTimeout(int milliseconds)
{
    FBusyTimeoutMs = milliseconds;
    if (FDB)
        sqlite3_busy_timeout(FDB, milliseconds);
}
