#include "link/BesideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace duvo {

namespace {

namespace fs = std::filesystem;

fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// The files this process builds right now, by absolute path: a clean-up in this process
// leaves them alone even in the moment between making one and locking it.
std::mutex g_buildingLock;
QSet<QString> g_building;

QString absoluteOf(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isBuildingHere(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_buildingLock);
    return g_building.contains(absoluteOf(path));
}

// A built file's name: the target's, ".new.", this process's id, 16 hex digits, ".partial".
const QRegularExpression &builtName()
{
    static const QRegularExpression re(QStringLiteral(
        "^(.+\\.new\\.([1-9][0-9]{0,9})\\.[0-9a-f]{16}\\.partial)(-journal|-wal|-shm)?$"));
    return re;
}

// Makes the file to be built beside target under a new name and locks it; the name, and in
// lockFd the open, locked file (-1 when it could not be made: the builder then fails to write it).
QString makeSibling(const QString &target, int &lockFd)
{
    lockFd = -1;
    const QString pid = QString::number(qint64(::getpid()));
    // A file name holds at most NAME_MAX bytes: the target's part of the built name is cut
    // (after a whole character) so that the name with its longest SQLite companion fits,
    // also when a builder builds beside a file being built.
    const QFileInfo targetInfo(target);
    const QString tail = QStringLiteral(".new.") + pid + QStringLiteral(".0123456789abcdef.partial-journal");
    QString base = targetInfo.fileName();
    const qsizetype room = qsizetype(NAME_MAX) - QFile::encodeName(tail).size();
    while (!base.isEmpty() && QFile::encodeName(base).size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    if (base.isEmpty())
        base = QStringLiteral("file");
    const QString stem = targetInfo.dir().filePath(base);
    for (;;) {
        const QString candidate = stem + QStringLiteral(".new.") + pid + QLatin1Char('.')
                                  + QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                             QLatin1Char('0'))
                                  + QStringLiteral(".partial");
        {
            std::lock_guard<std::mutex> lock(g_buildingLock);
            g_building.insert(absoluteOf(candidate));
        }
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
        if (fd < 0 && errno == EEXIST) {
            std::lock_guard<std::mutex> lock(g_buildingLock);
            g_building.remove(absoluteOf(candidate));
            continue;
        }
        if (fd >= 0) {
            // A file system without flock() keeps the file unlocked: the process id in its
            // name still keeps a clean-up elsewhere away from it while this process lives.
            ::flock(fd, LOCK_EX | LOCK_NB);
            lockFd = fd;
        }
        return candidate;
    }
}

bool isRegularFile(const QByteArray &name)
{
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the process a built file's name gives may still be building it: it runs, and it is
// another process (this one knows what it builds).
bool builderMayRun(qint64 pid)
{
    if (pid == qint64(::getpid()))
        return false;
    if (pid > qint64(INT32_MAX))
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// Removes a built file left behind: only when it is a regular file and its lock is free, and
// while this holds the lock, so that no other clean-up or builder is at it meanwhile.
bool removeWhenUnlocked(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool removed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                         && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

bool syncPath(const QString &path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file needs its data and what finds it (size, blocks), not its access times: a file
    // that was only read since its last flush costs nothing here.
    const bool ok = ((flags & O_DIRECTORY) ? ::fsync(fd) : ::fdatasync(fd)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

BesideFile::BesideFile(const QString &target) : FTarget(target)
{
    FPath = makeSibling(target, FLock);
}

BesideFile::~BesideFile()
{
    if (!FCommitted)
        discard();
    // Closed only now: a connection that locked the replaced file (POSIX locks belong to the
    // process, and closing any descriptor of the file drops them) has finished with it.
    if (FReplaced >= 0)
        std::thread([fd = FReplaced] { ::close(fd); }).detach();
}

void BesideFile::discard()
{
    // Removed while still locked: no clean-up takes it for a leftover in between.
    RemoveQuietly(FPath);
    RemoveSqliteCompanions(FPath);
    letGoOfLock();
}

void BesideFile::letGoOfLock()
{
    if (FLock >= 0) {
        ::close(FLock);
        FLock = -1;
    }
    std::lock_guard<std::mutex> lock(g_buildingLock);
    g_building.remove(absoluteOf(FPath));
}

bool BesideFile::commit(bool removeSqliteCompanions, QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        discard();
        return false;
    };
    if (FCommitted)
        return true;
    if (!QFileInfo(FPath).isFile() || QFileInfo(FPath).size() == 0)
        return fail(QStringLiteral("nothing was built"));
    if (!SyncFile(FPath))
        return fail(QStringLiteral("the new file could not be written to the disk"));
    // A leftover journal of the built file itself means it was not finished.
    if (QFileInfo::exists(FPath + QStringLiteral("-journal")) || QFileInfo::exists(FPath + QStringLiteral("-wal")))
        return fail(QStringLiteral("the new file was not finished"));
    if (removeSqliteCompanions)
        RemoveSqliteCompanions(FTarget);
    if (FReplaced < 0)
        FReplaced = ::open(QFile::encodeName(FTarget).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    std::error_code ec;
    fs::rename(toPath(FPath), toPath(FTarget), ec);
    if (ec)
        return fail(QString::fromStdString(ec.message()));
    FCommitted = true;
    letGoOfLock();
    SyncFolderOf(FTarget);
    return true;
}

bool SyncFile(const QString &path)
{
    return syncPath(path, O_RDONLY);
}

bool SyncFolderOf(const QString &path)
{
    return syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void RemoveSqliteCompanions(const QString &path)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        RemoveQuietly(path + QLatin1String(suffix));
}

void RemoveQuietly(const QString &path)
{
    std::error_code ec;
    fs::remove(toPath(path), ec);
}

QStringList RemoveStaleBesideFiles(const QString &folder)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    // The built files first, then the companions whose built file is gone.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &name : names) {
            const QRegularExpressionMatch m = builtName().match(name);
            const bool companion = m.hasMatch() && !m.captured(3).isEmpty();
            if (!m.hasMatch() || companion != (pass == 1))
                continue;
            const QString path = dir.filePath(name);
            const QByteArray encoded = QFile::encodeName(path);
            const QString built = dir.filePath(m.captured(1));
            if (isBuildingHere(built) || builderMayRun(m.captured(2).toLongLong()))
                continue;
            if (companion) {
                // A companion of a built file that is still there goes with it, or not at all.
                if (QFileInfo::exists(built) || !isRegularFile(encoded) || ::unlink(encoded.constData()) != 0)
                    continue;
            } else if (!removeWhenUnlocked(encoded)) {
                continue;
            }
            removed << name;
            if (!companion) {
                for (const char *suffix : {"-journal", "-wal", "-shm"}) {
                    const QByteArray beside = encoded + suffix;
                    if (isRegularFile(beside) && ::unlink(beside.constData()) == 0)
                        removed << name + QLatin1String(suffix);
                }
            }
        }
    }
    return removed;
}

} // namespace duvo
