#pragma once
// A temporary program folder and database path for one test. The program folder override
// points at it for the lifetime of the object.

#include <QString>
#include <QTemporaryDir>

class QTreeView;

namespace duvo::test {

class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    bool isValid() const { return FDir.isValid(); }
    QString path() const;                   // with a trailing '/'
    QString file(const QString &name) const; // path() + name
    QString databasePath() const { return file(QStringLiteral("VadeZir.sqb")); }
    QString readFile(const QString &name) const;

private:
    QTemporaryDir FDir;
};

// A folder a folder tree has to scroll to: made below parent as the last of many folders side
// by side, so a tree left at its top (or at its parent) does not show it. Returns its path.
QString makeCrowdedFolder(const QString &parent, int siblings = 60);

// Whether a folder tree over a file-system model shows folder as its current item, whole
// inside its visible area.
bool folderInView(const QTreeView *view, const QString &folder);

// The name the program gives the unfinished copy of a file it builds beside it (BesideFile):
// "<target>.new.<process id>.<hex>.partial".
QString unfinishedCopyName(const QString &target, qint64 pid, const QString &hex);

// The id of a process that has ended (a short-lived child's, waited for), for names that
// carry one.
qint64 endedProcessId();

} // namespace duvo::test
