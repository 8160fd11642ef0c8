/*
 * Keeps a scroll-back of text lines built from received bytes and paints it as a fixed-pitch
 * screen with a blinking block cursor, while typed keys leave as bytes through bytesTyped. feed
 * reads each byte and edits the last line through putChar and newLine. Those two keep a count of
 * lines per width, so the widest line is known without a scan. updateScrollBar derives both scroll
 * ranges from the line count, that width and the cursor column, and paintEvent reads only the
 * scroll values, the lines and the cursor state. FFollow is shared by the vertical bar's
 * valueChanged handler and updateScrollBar, and keeps the view at the bottom.
 */
#include "maintenance/forms/TerminalView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace duvo {
TerminalView::TerminalView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("VaTerminal1"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    measureColumns();
    setFocusPolicy(Qt::StrongFocus);
    // A line wider than the window scrolls sideways; the screen never wraps it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Text, QColor(0xd0, 0xd0, 0xd0));
    viewport()->setPalette(p);
    // The screen always has at least one line: putChar and paintEvent use FLines.back() as the
    // cursor's line without checking.
    FLines.emplace_back();
    // Must come after the emplace_back: resetWidths counts FLines.size() lines, here one, as width
    // 0.
    resetWidths();
    FBlink.setInterval(BlinkMs);
    connect(&FBlink, &QTimer::timeout, this, [this] {
        FCursorOn = !FCursorOn;
        viewport()->update();
    });
    FBlink.start();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Scrolling to the bottom turns following on and scrolling up turns it off.
        // updateScrollBar's own range and value changes also fire this handler, which is why it
        // saves FFollow first.
        FFollow = value >= verticalScrollBar()->maximum();
    });
}

int TerminalView::lineHeight() const
{
    return fontMetrics().lineSpacing();
}

void TerminalView::measureColumns()
{
    // Measured over many characters: a glyph's advance may have a fraction, which adds up
    // along a long line.
    const qreal width = QFontMetricsF(font()).horizontalAdvance(QString(100, QLatin1Char('M'))) / 100;
    // A zero advance would make paintEvent divide by zero in shift / cw; 1 keeps the division
    // defined.
    FColumnWidth = width > 0 ? width : 1;
}

void TerminalView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        measureColumns();
        updateScrollBar();
    }
    QAbstractScrollArea::changeEvent(event);
}

void TerminalView::resetWidths()
{
    FWidthCount.fill(0);
    // Putting every line at index 0 is only right when FLines has just been set to blank lines, as
    // in the constructor and clearScreen.
    FWidthCount[0] = static_cast<int>(FLines.size());  // the lines are all empty
    FWidest = 0;
}

void TerminalView::countWidth(qsizetype from, qsizetype to)
{
    // A from of -1 means a line was added and a to of -1 means one was removed. For example, a
    // line that grows from 3 to 5 moves one count from index 3 to index 5 and raises FWidest to 5.
    if (from >= 0)
        --FWidthCount[size_t(from)];
    if (to >= 0) {
        ++FWidthCount[size_t(to)];
        FWidest = std::max(FWidest, to);
    }
    // When the widest line shrinks or goes, the loop walks down to the next width still in use; it
    // never takes more than MaxColumns steps.
    while (FWidest > 0 && FWidthCount[size_t(FWidest)] == 0)
        --FWidest;
}

void TerminalView::newLine()
{
    FLines.emplace_back();
    countWidth(-1, 0);
    FColumn = 0;
    FWrapPending = false;
    // Trimming drops the oldest lines and takes their widths out of the counts, so FWidest can
    // fall.
    while (FLines.size() > static_cast<size_t>(MaxLines)) {
        countWidth(FLines.front().size(), -1);
        FLines.pop_front();
    }
}

void TerminalView::putChar(QChar c)
{
    if (FWrapPending)
        newLine();
    QString &line = FLines.back();
    const qsizetype before = line.size();
    // Overwriting inside the line keeps its width, so the counts stay as they are.
    if (FColumn < before) {
        line[FColumn] = c;
    } else {
        // A cursor beyond the text is padded with spaces: line "ab" with the cursor at column 5
        // becomes "ab   " plus c, and its width goes from 2 to 6.
        line.resize(FColumn, QLatin1Char(' '));
        line.append(c);
        countWidth(before, line.size());
    }
    // The cursor stops at MaxColumns - 1, so no line gets longer than MaxColumns and FWidthCount's
    // index stays in range.
    if (FColumn + 1 < MaxColumns)
        ++FColumn;
    else
        FWrapPending = true;
}

void TerminalView::feed(const QByteArray &bytes)
{
    for (const char ch : bytes) {
        // Unsigned, so bytes 0x80 to 0xFF compare as 128 to 255 and show as the Latin-1 character
        // of that number.
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '\r':
            FColumn = 0;
            FWrapPending = false;
            break;
        case '\n':
            newLine();
            break;
        case '\b':
            // After the last column the cursor is still on it: a backspace takes back the wrap.
            if (FWrapPending)
                FWrapPending = false;
            else if (FColumn > 0)
                --FColumn;
            break;
        case '\t':
            // A tab writes nothing and only moves the column: 5 becomes 8, 8 becomes 16, and 1020
            // is capped at 1023.
            FColumn = std::min((FColumn / 8 + 1) * 8, MaxColumns - 1);
            break;
        default:
            if (b >= 0x20 && b != 0x7f)
                putChar(QChar(b));
            break;
        }
    }
    // Input shows the cursor at once rather than leaving it in an off blink phase.
    FCursorOn = true;
    updateScrollBar();
    viewport()->update();
}

void TerminalView::clearScreen()
{
    FLines.clear();
    FLines.emplace_back();
    resetWidths();
    FColumn = 0;
    FWrapPending = false;
    updateScrollBar();
    viewport()->update();
}

QStringList TerminalView::lines() const
{
    QStringList out;
    out.reserve(qsizetype(FLines.size()));
    for (const QString &l : FLines)
        out << l;
    return out;
}

void TerminalView::updateScrollBar()
{
    const int visible = std::max(1, viewport()->height() / std::max(1, lineHeight()));
    const int maximum = std::max(0, static_cast<int>(FLines.size()) - visible);
    // setRange can clamp the value and fire valueChanged, which rewrites FFollow; the saved copy
    // decides and is put back.
    const bool follow = FFollow;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, maximum);
    bar->setPageStep(visible);
    if (follow)
        bar->setValue(maximum);
    FFollow = follow;

    // Sideways: as wide as the widest line (or the cursor, when it stands beyond it).
    const qsizetype widest = std::max<qsizetype>(FColumn + 1, FWidest);
    const qreal cw = columnWidth();
    // With widest 100 and cw 7.5, the width is 750 + 4 = 754; a 600-wide viewport gets a range of
    // 154.
    const qint64 width = qint64(std::ceil(widest * cw)) + 2 * Margin;
    QScrollBar *side = horizontalScrollBar();
    const int page = std::max(1, viewport()->width());
    // The upper bound keeps value + page within int.
    side->setRange(0, int(std::clamp<qint64>(width - page, 0, INT_MAX - page)));
    side->setPageStep(page);
    side->setSingleStep(int(std::ceil(cw)));
    if (follow) {
        // While the view follows the text, the cursor stays in sight.
        const qint64 x = qint64(std::floor(FColumn * cw));
        const qint64 end = qint64(std::ceil((FColumn + 1) * cw)) + 2 * Margin;
        // A cursor left of the view brings it to about half a page from the left edge; a cursor
        // past the right edge aligns it to the right edge.
        if (x < side->value())
            side->setValue(int(std::max<qint64>(0, x - page / 2)));
        else if (end > side->value() + page)
            side->setValue(int(std::min<qint64>(side->maximum(), end - page)));
    }
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void TerminalView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QPalette pal = viewport()->palette();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    p.setFont(font());
    p.setPen(pal.color(QPalette::Text));
    const QFontMetrics fm = fontMetrics();
    const int h = lineHeight();
    const int first = verticalScrollBar()->value();
    // One extra row draws the partly visible line at the bottom.
    const int rows = viewport()->height() / std::max(1, h) + 1;
    const int margin = Margin;
    // Only the columns in sight are drawn: a line of a megabyte costs what its visible part does.
    const qreal cw = columnWidth();
    const int shift = horizontalScrollBar()->value();
    const int firstColumn = int(shift / cw);
    const int columns = int(viewport()->width() / cw) + 2;
    // With shift 100 and cw 7.5, firstColumn is 13 and left is 2 + 97.5 - 100 = -0.5, so the
    // partly hidden column is drawn at its true place; the 2 extra columns in columns cover both
    // edges.
    const qreal left = margin + firstColumn * cw - shift;
    for (int r = 0; r < rows; ++r) {
        const size_t index = static_cast<size_t>(first + r);
        if (index >= FLines.size())
            break;
        const QString &line = FLines[index];
        if (firstColumn < line.size())
            p.drawText(QPointF(left, margin + r * h + fm.ascent()), line.mid(firstColumn, columns));
    }
    // The cursor is always on the last line; its row counts from the first visible line and can be
    // negative or below the viewport.
    const int cursorRow = static_cast<int>(FLines.size()) - 1 - first;
    if (FCursorOn && hasFocus() && cursorRow >= 0 && cursorRow < rows) {
        const QRectF block(margin + FColumn * cw - shift, margin + cursorRow * h, cw, h);
        p.fillRect(block, pal.color(QPalette::Text));
        const QString &line = FLines.back();
        // The character under the block is drawn again in the background colour, so it shows
        // inverted.
        if (FColumn < line.size()) {
            p.setPen(pal.color(QPalette::Base));
            p.drawText(QPointF(block.left(), block.top() + fm.ascent()), QString(line[FColumn]));
        }
    }
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    QByteArray out;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        out = "\r";
        break;
    case Qt::Key_Backspace:
        out = "\b";
        break;
    case Qt::Key_Tab:
        out = "\t";
        break;
    case Qt::Key_Escape:
        out = "\x1b";
        break;
    default:
        // Keys without text, such as the arrows or Page Down, give an empty array and go to the
        // base class, which scrolls.
        out = event->text().toLatin1();
        break;
    }
    if (out.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    emit bytesTyped(out);
}

bool TerminalView::focusNextPrevChild(bool)
{
    // Returning false keeps Tab from moving focus, so it reaches keyPressEvent and goes out as HT.
    return false;  // Tab belongs to the console
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    FCursorOn = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    // paintEvent draws the cursor only while the view has focus, so a repaint removes it.
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}
} // namespace duvo
