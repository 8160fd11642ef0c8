/*
 * Paints a QLabel's plain text itself so that it never grows past its box. linesFor() turns the
 * text into the lines that fit a rectangle: one elided line without word wrap, or wrapped lines
 * whose last ends in "…" when text remains. paintEvent() draws those lines, and shownLines() gives
 * the same lines to callers. The size hints come from a preferred count of characters and lines
 * rather than from the text. The context menu copies the whole, uncut text.
 */
#include "common/forms/ElidedLabel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace duvo {
namespace {

const QChar Ellipsis(0x2026);

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The text on one line: breaks and tabs become blanks.
QString oneLine(const QString &text)
{
    QString s = text;
    for (QChar &c : s)
        if (isBreak(c) || c == u'\t')
            c = u' ';
    return s;
}

} // namespace

ElidedLabel::ElidedLabel(QWidget *parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    FElideMode = mode;
    update();
}

void ElidedLabel::setPreferredChars(int chars)
{
    // Kept at 1 or more so that sizeHint() never asks for zero width; setPreferredLines does the
    // same for the line count.
    FPreferredChars = std::max(1, chars);
    updateGeometry();
}

void ElidedLabel::setPreferredLines(int lines)
{
    FPreferredLines = std::max(1, lines);
    updateGeometry();
}

QRect ElidedLabel::textRect() const
{
    const int m = margin();
    QRect r = contentsRect().adjusted(m, m, -m, -m);
    // An indent moves only the edge the text is aligned to; centred text keeps both edges.
    if (indent() > 0) {
        if (alignment() & Qt::AlignLeft)
            r.setLeft(r.left() + indent());
        else if (alignment() & Qt::AlignRight)
            r.setRight(r.right() - indent());
    }
    return r;
}

QStringList ElidedLabel::linesFor(const QRect &rect) const
{
    const QFontMetrics fm = fontMetrics();
    const int width = std::max(0, rect.width());
    if (!wordWrap())
        return {fm.elidedText(oneLine(text()), FElideMode, width)};

    QString wrapped = text();
    // Every kind of break becomes QChar::LineSeparator, which QTextLayout treats as a forced line
    // break; "\r\n" first becomes one "\n" so that it breaks only once.
    wrapped.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar &c : wrapped) {
        if (isBreak(c))
            c = QChar::LineSeparator;
        else if (c == u'\t')
            c = u' ';
    }
    // The number of lines the height holds, at least 1: a 40 px rectangle with 15 px line spacing
    // holds 2.
    const int maxLines = std::max(1, rect.height() / std::max(1, fm.lineSpacing()));
    QTextLayout layout(wrapped, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        // oneLine() turns the separator that ended the line into a blank, and trimmed() drops it
        // along with the blanks at the wrap.
        const QString shown = oneLine(wrapped.mid(start, line.textLength())).trimmed();
        if (int(lines.size()) + 1 == maxLines) {
            // The last line the height holds: "…" says that text is left over.
            if (wrapped.mid(start + line.textLength()).trimmed().isEmpty()) {
                lines << shown;
            } else {
                // The width of "…" is kept free so that an ellipsis appended to a cut that lacks
                // one still fits.
                QString cut = fm.elidedText(shown, Qt::ElideRight, width - fm.horizontalAdvance(Ellipsis));
                if (!cut.endsWith(Ellipsis))
                    cut += Ellipsis;
                lines << cut;
            }
            break;
        }
        lines << shown;
    }
    layout.endLayout();
    // A text that ends in breaks would leave empty lines: they are not drawn.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList ElidedLabel::shownLines() const
{
    return linesFor(textRect());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins cm = contentsMargins();
    const int lines = wordWrap() ? FPreferredLines : 1;
    const int w = FPreferredChars * fm.averageCharWidth();
    const int h = wordWrap() ? lines * fm.lineSpacing() : fm.height();
    return QSize(w + cm.left() + cm.right() + 2 * margin() + std::max(0, indent()),
                 h + cm.top() + cm.bottom() + 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins cm = contentsMargins();
    return QSize(3 * fm.averageCharWidth() + cm.left() + cm.right() + 2 * margin(),
                 fm.height() + cm.top() + cm.bottom() + 2 * margin());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect rect = textRect();
    const QStringList lines = linesFor(rect);
    if (lines.isEmpty())
        return;
    const QFontMetrics fm = fontMetrics();
    // Without wrap the single line takes the whole rectangle height and the label's vertical
    // alignment goes to drawItemText. With wrap the block of lines is placed here, and each line
    // is drawn top-aligned.
    const int lineHeight = wordWrap() ? fm.lineSpacing() : rect.height();
    const int total = wordWrap() ? int(lines.size()) * lineHeight : rect.height();
    int y = rect.top();
    if (wordWrap()) {
        if (alignment() & Qt::AlignVCenter)
            y += (rect.height() - total) / 2;
        else if (alignment() & Qt::AlignBottom)
            y += rect.height() - total;
    }
    // visualAlignment swaps AlignLeft and AlignRight for right-to-left layouts.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
    const Qt::Alignment vertical = wordWrap() ? Qt::AlignTop : (alignment() & Qt::AlignVertical_Mask);
    for (const QString &line : lines) {
        const QRect lineRect(rect.left(), y, rect.width(), lineHeight);
        style()->drawItemText(&painter, lineRect, int(horizontal | vertical), palette(), isEnabled(), line,
                              foregroundRole());
        y += lineHeight;
    }
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (text().isEmpty()) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    const QString whole = text();
    // The action copies the label's full text, not the cut lines it shows.
    menu.addAction(QStringLiteral("Copy"), this, [whole] { QGuiApplication::clipboard()->setText(whole); });
    menu.exec(event->globalPos());
}

} // namespace duvo
