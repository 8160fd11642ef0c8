/*
 * Test helpers for a throwaway program folder and related checks. TempProgramFolder points the
 * program folder override at its own temporary directory for as long as it exists, and its path,
 * file and readFile calls all build on that path. The free functions make a folder a tree must
 * scroll to, check that a tree view shows a folder, build the name of an unfinished copy, and
 * return the id of a process that has already ended.
 */
#include "TestFolders.h"

#include "common/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QProcess>
#include <QTreeView>

namespace duvo::test {

TempProgramFolder::TempProgramFolder()
{
    // The override holds only while this object lives: the destructor resets it to an empty
    // string, so a second TempProgramFolder alive at the same time would take the override over.
    setProgramFolderOverride(FDir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    setProgramFolderOverride(QString());
}

QString TempProgramFolder::path() const
{
    return withTrailingSeparator(FDir.path());
}

QString TempProgramFolder::file(const QString &name) const
{
    return path() + name;
}

QString TempProgramFolder::readFile(const QString &name) const
{
    QFile f(file(name));
    // A missing or unreadable file reads as an empty string, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString makeCrowdedFolder(const QString &parent, int siblings)
{
    QDir dir(parent);
    for (int i = 0; i < siblings; ++i)
        dir.mkpath(QStringLiteral("folder%1").arg(i, 3, 10, QLatin1Char('0')));
    dir.mkpath(QStringLiteral("zz_start"));
    return QDir::cleanPath(dir.filePath(QStringLiteral("zz_start")));
}

bool folderInView(const QTreeView *view, const QString &folder)
{
    const auto *model = qobject_cast<const QFileSystemModel *>(view->model());
    if (!model)
        return false;
    const QModelIndex at = model->index(folder);
    // The folder must be the current item, not just present in the model.
    if (!at.isValid() || view->currentIndex() != at)
        return false;
    const QRect where = view->visualRect(at);
    return where.isValid() && view->viewport()->rect().contains(where);
}

QString unfinishedCopyName(const QString &target, qint64 pid, const QString &hex)
{
    return target + QStringLiteral(".new.") + QString::number(pid) + QLatin1Char('.') + hex + QStringLiteral(".partial");
}

qint64 endedProcessId()
{
    QProcess child;
    child.start(QStringLiteral("true"), {});
    // Returns 0 when "true" cannot be started within 10 s. The pid is read before waiting, so it
    // names a process that has exited once this returns.
    if (!child.waitForStarted(10000))
        return 0;
    const qint64 pid = child.processId();
    child.waitForFinished(10000);
    return pid;
}

} // namespace duvo::test
