#include "common/forms/BoxFit.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>

#include <algorithm>

namespace duvo {

namespace {

const QChar Ellipsis(0x2026);

// A box wraps its text at no more than this many average characters.
constexpr int LineChars = 70;

} // namespace

int TitledWidth(const QString &title, const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return std::min(QFontMetrics(bold).horizontalAdvance(title) + TitleBarRoom, MaximumTitledWidth);
}

BoxTextRoom BoxTextRoomOn(const QScreen *screen, const QFont &font, double share)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics fm(font);
    BoxTextRoom room;
    room.width = std::max(10 * fm.averageCharWidth(), std::min(LineChars * fm.averageCharWidth(), free.width() / 2));
    room.lines = std::max(3, static_cast<int>(free.height() * share) / std::max(1, fm.lineSpacing()));
    return room;
}

QString FitBoxText(const QString &text, const QFont &font, const BoxTextRoom &room)
{
    const QFontMetrics fm(font);
    const int width = std::max(1, room.width);
    const int maxLines = std::max(1, room.lines);

    // The lines as a label wraps the text at the width: each paragraph word by word, a word
    // wider than a line cut in its middle so that its start and its end stay.
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar &c : flat) {
        if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
        else if (c == u'\t')
            c = u' ';
    }
    bool cut = false;
    QStringList lines;
    for (const QString &paragraph : flat.split(QLatin1Char('\n'))) {
        QString line;
        QString blank;
        qsizetype i = 0;
        while (i < paragraph.size()) {
            qsizetype end = i;
            const bool isBlank = paragraph.at(i).isSpace();
            while (end < paragraph.size() && paragraph.at(end).isSpace() == isBlank)
                ++end;
            QString part = paragraph.mid(i, end - i);
            i = end;
            if (isBlank) {
                blank = part;
                continue;
            }
            if (fm.horizontalAdvance(part) > width) {
                part = fm.elidedText(part, Qt::ElideMiddle, width);
                cut = true;
            }
            const QString longer = line.isEmpty() ? blank + part : line + blank + part;
            if (line.isEmpty() || fm.horizontalAdvance(longer) <= width) {
                line = longer;
            } else {
                lines << line;
                line = part;
            }
            blank.clear();
        }
        lines << line;
    }
    if (lines.size() > maxLines) {
        // The last line that fits says that text is left over.
        lines.resize(maxLines);
        QString last = fm.elidedText(lines.last(), Qt::ElideRight, width - fm.horizontalAdvance(Ellipsis));
        if (!last.endsWith(Ellipsis))
            last += Ellipsis;
        lines.last() = last;
        cut = true;
    }
    // A text that fits comes back as it is; a cut one in the lines it was cut to.
    return cut ? lines.join(QLatin1Char('\n')) : text;
}

static int BoxTextWidth(const QString &text, const QFont &font)
{
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

void SetBoxText(QLabel *label, const QString &text, const BoxTextRoom &room)
{
    label->setTextFormat(Qt::PlainText);
    const QString shown = FitBoxText(text, label->font(), room);
    label->setText(shown);
    // A cut text stands in its own lines: the label keeps them whole rather than wrapping them
    // again at a width of its own (with a character to spare for the label's own measure).
    if (shown != text)
        label->setMinimumWidth(BoxTextWidth(shown, label->font()) + QFontMetrics(label->font()).averageCharWidth());
}

} // namespace duvo
