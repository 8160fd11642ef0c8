/*
 * Lists the files below a folder whose names match any wildcard pattern, ignoring case. Subfolders
 * are walked only when requested. The walk ends early at the file limit, or when keepGoing returns
 * false.
 */
#include "mainwindow/FileSearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

namespace duvo {

QStringList FileSearchPatterns(const QString &text)
{
    // A run of ';', ',' and blanks counts as one separator, and SkipEmptyParts drops empty ends.
    // So " ;*.pcr, " gives just "*.pcr".
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    QStringList patterns = text.split(separators, Qt::SkipEmptyParts);
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return patterns;
}

FileSearchResult FindFiles(const FileSearchRequest &request, const std::function<bool()> &keepGoing)
{
    FileSearchResult result;
    const QFileInfo root(request.folder);
    if (request.folder.isEmpty() || !root.isDir()) {
        result.folderMissing = true;
        return result;
    }
    QList<QRegularExpression> matchers;
    for (const QString &p : FileSearchPatterns(request.patterns))
        matchers << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                       QRegularExpression::CaseInsensitiveOption);

    QDirIterator it(root.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    request.subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Every entry counts, matched or not, so keepGoing runs on entries 256, 512 and so on.
        // Files found before a stop are still returned.
        if (keepGoing && ++seen % 256 == 0 && !keepGoing()) {
            result.stopped = true;
            return result;
        }
        const QString name = it.fileName();
        for (const QRegularExpression &m : matchers) {
            // The break adds a file matched by two patterns only once.
            if (m.match(name).hasMatch()) {
                result.files << path;
                break;
            }
        }
        // This is checked after every entry. With limit 5000, the 5000th match sets limitReached
        // and ends the walk even when no further files exist.
        if (result.files.size() >= request.limit) {
            result.limitReached = true;
            break;
        }
    }
    return result;
}

} // namespace duvo
