// The serial console's screen on arbitrary bytes from the port. The first byte picks the size
// of the pieces the port hands over (1 to 256 bytes); the rest is fed once in those pieces and
// once whole. Whatever arrives, the screen keeps at most MaxLines lines of at most MaxColumns
// characters, the cursor stays on a column of the screen, the pieces make no difference, the
// sideways range ends at the widest line, and the screen paints. Seeds are made by the build
// (make_fuzz_seeds): tab floods, long lines, full-width lines, a scroll-back's worth of lines
// and a console's control sequences.
#include "maintenance/forms/TerminalView.h"

#include <QApplication>
#include <QByteArray>
#include <QFontMetricsF>
#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using duvo::TerminalView;

// After every piece: the cursor is on the screen.
void checkCursor(const TerminalView &view)
{
    if (view.cursorColumn() < 0 || view.cursorColumn() >= TerminalView::MaxColumns || view.cursorRow() < 0
        || view.cursorRow() >= TerminalView::MaxLines)
        std::abort();
}

// Once the input is in: the screen and its sideways range. Returns the screen.
QStringList check(const TerminalView &view)
{
    checkCursor(view);
    QStringList lines = view.lines();
    if (lines.isEmpty() || lines.size() > TerminalView::MaxLines)
        std::abort();
    qsizetype widest = 0;
    for (const QString &line : lines) {
        if (line.size() > TerminalView::MaxColumns)
            std::abort();
        widest = std::max(widest, line.size());
    }
    if (view.cursorRow() != lines.size() - 1)
        std::abort();
    // The sideways range: the widest line kept (or the cursor) and the margins, less the page.
    const qreal cw = QFontMetricsF(view.font()).horizontalAdvance(QString(100, QLatin1Char('M'))) / 100;
    const qsizetype columns = std::max<qsizetype>(widest, view.cursorColumn() + 1);
    const QScrollBar *side = view.horizontalScrollBar();
    if (side->maximum() != std::max<qint64>(0, qint64(std::ceil(columns * cw)) + 4 - side->pageStep()))
        std::abort();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_terminal";
    static char *argv[] = {name, nullptr};
    // Lives until the process ends: torn down at exit, the font engine's caches it leaves
    // behind would read as leaks.
    new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TerminalView pieces;
    pieces.resize(240, 120);
    for (qsizetype at = 0; at < input.size(); at += piece) {
        pieces.feed(input.mid(at, piece));
        checkCursor(pieces);
    }
    const QStringList screen = check(pieces);
    TerminalView whole;
    whole.resize(240, 120);
    whole.feed(input);
    if (check(whole) != screen || pieces.cursorColumn() != whole.cursorColumn())
        std::abort();

    // The screen as it stands, at the bottom where it follows the text, once the events the
    // feeding posted (layout, scroll bars) have been handled: no event loop runs here, and
    // events left in the queue would pile up from one input to the next.
    QCoreApplication::sendPostedEvents();
    QImage image(pieces.size(), QImage::Format_RGB32);
    pieces.render(&image);
    return 0;
}
