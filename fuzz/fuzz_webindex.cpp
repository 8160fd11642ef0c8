// The download server's name=value files ("svfilelist.ini", the download index, and
// "info.ini", the update information) as the workstation reads them: the lines split as the
// download reads them, the index built once, and the names looked up that the download list
// and the update check look up. Whatever the server sends: the lines are the text's lines, a
// name gives the value of the first line that carries it (ignoring case), and every file name
// the download would take is a plain file name or refused before a file is touched. Seeds are
// made by the build (make_fuzz_seeds).
#include "mainwindow/WebDownload.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The value of the first line whose name is name, ignoring case, by looking at every line.
QString firstValue(const QStringList &lines, const QString &name)
{
    const QString wanted = name.toLower();
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).toLower() == wanted)
            return line.mid(eq + 1);
    }
    return QString();
}

void checkName(const duvo::NameValueIndex &index, const QStringList &lines, const QString &name)
{
    if (index.value(name) != firstValue(lines, name))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = duvo::NameValueIndex::splitLines(text);
    // As many lines as line feeds, and one more for a text after the last.
    const qsizetype feeds = text.count('\n');
    if (lines.size() != feeds + (text.isEmpty() || text.endsWith('\n') ? 0 : 1))
        std::abort();
    for (const QString &line : lines)
        if (line.contains(QLatin1Char('\n')))
            std::abort();
    const duvo::NameValueIndex index(lines);
    if (index.lineCount() != lines.size())
        std::abort();

    // info.ini
    checkName(index, lines, QStringLiteral("current_version"));
    // svfilelist.ini: the names of the download list, row by row, as far as the index has lines.
    checkName(index, lines, QStringLiteral("TotalFiles"));
    bool ok = false;
    const qlonglong total = index.value(QStringLiteral("TotalFiles")).trimmed().toLongLong(&ok);
    const qlonglong rows = ok ? std::min<qlonglong>({total, index.lineCount(), 64}) : 0;
    for (qlonglong n = 1; n <= rows; ++n) {
        const QString k = QString::number(n);
        for (const QString &name : {k, QStringLiteral("Name") + k, QStringLiteral("Description") + k,
                                    QStringLiteral("Author") + k, QStringLiteral("Version") + k, QStringLiteral("Date") + k})
            checkName(index, lines, name);
        // The download takes the file name only when it is a plain one; its address carries it
        // encoded, so it cannot leave the download folder on the server either.
        const QString fileName = index.value(k);
        if (duvo::IsPlainFileName(fileName)) {
            if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String("..")
                || fileName == QLatin1String(".") || fileName.toUtf8().size() > 255)
                std::abort();
            const QByteArray encoded = QUrl::toPercentEncoding(fileName);
            if (encoded.contains('/') || QUrl::fromPercentEncoding(encoded) != fileName)
                std::abort();
        }
    }
    // Every name of the file, also one that differs only in case.
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 64); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0) {
            checkName(index, lines, lines[i].left(eq));
            checkName(index, lines, lines[i].left(eq).toUpper());
        }
    }
    return 0;
}
