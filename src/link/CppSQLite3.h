#pragma once
// The database access layer: every local file of the workstation is an SQLite database, and
// every window reaches it through these four classes. A failing SQLite result becomes a
// thrown CppSQLite3Exception; a connection waits up to 5000 ms for a locked file; rows are
// read through a forward-only cursor with a caller-given default for NULL values.
//
// Usage: CppSQLite3DB db; db.OpenFile(path); CppSQLite3Buffer sql; sql.Format("...%Q;", key);
// db.RunCommand(sql) / db.RunScalar(sql) / CppSQLite3Query q = db.RunQuery(sql) and a loop of
// q.AtEnd() / q.TextColumnNamed(...) / q.NextRow(); the cursor goes out of scope before the
// connection closes. No connection to a file stays open between operations.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>

class QTemporaryDir;

struct sqlite3;
struct sqlite3_stmt;

// The layer's own result code.
inline constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    // Formats "%s[%d]: %s" from the code's name, the code and the message (empty when null).
    // With freeMessage set, a given message was allocated by the library and is released.
    CppSQLite3Exception(int errorCode, const char *message, bool freeMessage = false);
    CppSQLite3Exception(const CppSQLite3Exception &other);
    CppSQLite3Exception &operator=(const CppSQLite3Exception &) = delete;
    virtual ~CppSQLite3Exception();

    int ErrorCode() const { return FErrorCode; }
    // The formatted text, or null for a copy of an exception without text.
    const char *ErrorMessage() const { return FErrorMessage; }

    static const char *ErrorCodeName(int errorCode);

private:
    int FErrorCode;
    char *FErrorMessage = nullptr;
};

// One SQL text formatted with the library's printf: %q doubles every single quote of a text,
// %Q does the same inside single quotes and writes NULL for a null text.
class CppSQLite3Buffer {
public:
    CppSQLite3Buffer() = default;
    ~CppSQLite3Buffer();
    CppSQLite3Buffer(const CppSQLite3Buffer &) = delete;
    CppSQLite3Buffer &operator=(const CppSQLite3Buffer &) = delete;

    const char *Format(const char *format, ...);
    void Clear();
    const char *Text() const { return FBuffer ? FBuffer : ""; }
    operator const char *() const { return Text(); }

private:
    char *FBuffer = nullptr;
};

// A forward-only cursor over one prepared statement. Texts it returns belong to the library
// and stay valid only until the cursor moves on or is released: copy them at once.
class CppSQLite3Query {
public:
    CppSQLite3Query(sqlite3 *db, sqlite3_stmt *statement, bool atEnd, bool ownsStatement = true);
    CppSQLite3Query(CppSQLite3Query &&other) noexcept;
    CppSQLite3Query(const CppSQLite3Query &) = delete;
    CppSQLite3Query &operator=(const CppSQLite3Query &) = delete;
    CppSQLite3Query &operator=(CppSQLite3Query &&) = delete;
    virtual ~CppSQLite3Query();

    int ColumnCount();
    const char *ColumnText(int index);  // null for a NULL value (and when at end)
    int ColumnType(int index);          // 1 integer, 2 float, 3 text, 4 blob, 5 NULL
    int ColumnIndex(const char *name);  // exact, case-sensitive

    int IntColumn(int index, int defaultValue);
    double FloatColumn(int index, double defaultValue);
    const char *TextColumn(int index, const char *defaultValue);
    int IntColumnNamed(const char *name, int defaultValue);
    double FloatColumnNamed(const char *name, double defaultValue);
    const char *TextColumnNamed(const char *name, const char *defaultValue);
    // The named text column as a QString (UTF-8), the empty text for NULL.
    QString StringColumnNamed(const char *name);

    bool AtEnd();
    void NextRow();
    void Release();

private:
    void CheckStatement();
    void CheckIndex(int index);

    sqlite3 *FDB;
    sqlite3_stmt *FStatement;
    bool FAtEnd;
    int FColumnCount;
    bool FOwnsStatement;
};

class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    virtual ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB &) = delete;
    CppSQLite3DB &operator=(const CppSQLite3DB &) = delete;

    // The version of the SQLite library in use ("3.40.1").
    static const char *LibraryVersion();

    void OpenFile(const char *path);
    void OpenFile(const QString &path);
    // Opens a database file that must exist already (read and write): a missing file throws
    // and is not created.
    void OpenExistingFile(const QString &path);
    // Opens a database file that comes from outside the program (chosen by the user, sent or
    // downloaded) to read it only, under the rules given; see UntrustedFileRules. Reading
    // changes no file: neither the file nor its -journal, -wal or -shm, and nothing is made
    // beside it. A file at rest is read as it stands (in memory, or immutable where it lies);
    // one with committed pages in its -wal, or one that a program holds open in WAL mode, is
    // copied with its -wal into a private folder (a copy taken while either changed is taken
    // again, and refused with SQLITE_BUSY after three tries), the engine merges the WAL into
    // the copy there, and the copy is read. Only a rollback-mode file that another program's
    // connection holds right now is read where it lies, under the engine's locks. A file
    // that is not a regular file (a pipe, a device, a
    // folder), or has anything but a regular file as its -journal, -wal or -shm beside it, is
    // refused before it is opened (SQLITE_CANTOPEN). Every connection opened this
    // way, on the file, on its content in memory or on a rolled-back copy, is hardened the same
    // way: the schema is not trusted (functions and virtual tables that are not innocuous do
    // not run from it), defensive mode is on, no text or blob longer than the rules' value
    // limit is read (SQLITE_TOOBIG), and every statement is interrupted (SQLITE_INTERRUPT)
    // once it has run for the rules' statement time. Readers then check the tables they read
    // with RequirePlainTables.
    struct UntrustedFileRules {
        int statementMs = 2000;
        int valueBytes = 16 * 1024 * 1024;
        // A settled file (regular, no other process holding a lock on it, no journal beside
        // it, no pages in a -wal file beside it), or a private copy of one that was not, up to
        // this size is read whole and queried in memory, so nothing is locked where it lies;
        // 0: never, the file (or the copy) is read where it lies. A connection that holds a content in
        // memory and is opened again takes the next content in place of the last one when
        // both are in UTF-8 (opening a connection costs about as much as a query).
        qint64 inMemoryBytes = 0;
        // A journal left beside the file by a writer that stopped in the middle of a write:
        // true rolls it back in a private copy of both (the file and the journal stay as they
        // are) and reads what was last committed, when both are within inMemoryBytes and the
        // journal names no other file; otherwise, and with false, the file is refused
        // (SQLITE_READONLY) instead of being rolled back. A journal that is empty or whose
        // header is zeroed is what a finished write leaves: it is not looked at.
        bool rollBackInCopy = false;
    };
    void OpenUntrusted(const QString &path, const UntrustedFileRules &rules);
    // True while the connection reads a file where it lies (not a content held in memory):
    // such a connection is closed once its reader is done, so that no file stays open.
    bool HoldsFile() const { return FDB != nullptr && !FInMemory; }
    // Checks what a reader of an untrusted file relies on: every table named is a real table
    // of the file (not a view, not a virtual table) and no trigger is on it (this program
    // makes none, and its code would run inside the program once the table is written).
    // Throws SQLITE_ERROR otherwise.
    void RequirePlainTables(std::initializer_list<const char *> tables);
    // Forgets the connection. A cursor still alive keeps the connection until it is released;
    // then the library frees it with its lock.
    void CloseFile();
    bool IsOpen() const { return FDB != nullptr; }

    int RunCommand(const char *sql);
    // Runs sql between "begin exclusive transaction;" and "commit transaction;" and returns the
    // rows it changed. An engine error is thrown with the transaction still open: closing the
    // connection rolls it back.
    int RunInExclusiveTransaction(const char *sql);
    CppSQLite3Query RunQuery(const char *sql);
    int RunScalar(const char *sql);
    void SetBusyTimeout(int milliseconds);
    int BusyTimeout() const { return FBusyTimeoutMs; }

    void CheckOpen();
    sqlite3_stmt *Compile(const char *sql);
    // Starts the time bound of OpenUntrusted afresh for a compiled statement that is stepped
    // again (RunCommand, RunQuery and Compile start it themselves).
    void RestartStatementClock();

private:
    static int ProgressCheck(void *self);
    // Read-only where the file lies; immutable: without locks and without looking beside it.
    void OpenReadOnly(const QString &path, const UntrustedFileRules &rules, bool immutable);
    // Finishes in a private copy what a writer left beside the file (a journal to roll back
    // when withJournal, the pages of its WAL) and reads the copy.
    void OpenRecovered(const QByteArray &name, bool withJournal, const UntrustedFileRules &rules);
    void OpenImage(const QByteArray &content, const UntrustedFileRules &rules);
    void Harden(const UntrustedFileRules &rules);

    sqlite3 *FDB = nullptr;
    int FBusyTimeoutMs = 5000;
    int FStatementMs = 0;        // 0: statements are not bounded
    bool FImageReusable = false; // a connection on a content in memory that may take the next one
    bool FInMemory = false;      // the connection reads a content held in memory
    long long FDeadlineMs = 0;   // steady-clock time at which the running statement stops
    // The private folder of a recovered copy that the connection reads where it lies; it goes
    // when the connection closes.
    std::shared_ptr<QTemporaryDir> FPrivateCopy;
};
