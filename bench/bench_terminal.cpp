// The serial console's screen under floods, fed in 4 KiB pieces as a port hands them over:
// 268 435 456 tabs and one character (the column once overflowed there), 12.5 MB of tabs, a
// line of 50 MB without a line break, and 50 MB of short lines. For each: the time against a
// raw floor (one look at every byte, in the same pieces), the memory the process holds
// before and after (resident set), and the screen's text against its bound (MaxLines x
// MaxColumns characters).
//   bench_terminal [--mib 50]
// In the sanitizer build, run it with ASAN_OPTIONS=quarantine_size_mb=0 for the memory
// figures: freed memory otherwise waits in the sanitizer's quarantine and reads as held.

#include "maintenance/forms/TerminalView.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
using duvo::TerminalView;

long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

constexpr qsizetype kPiece = 4096;

// The floor: every byte looked at once, in the same pieces.
double floorSeconds(const QByteArray &pattern, qint64 total, qint64 *sink)
{
    const auto t0 = Clock::now();
    qint64 printable = 0;
    for (qint64 done = 0; done < total; done += pattern.size())
        for (const char c : pattern)
            printable += static_cast<unsigned char>(c) >= 0x20;
    *sink += printable;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void run(const char *name, const QByteArray &pattern, qint64 total, const QByteArray &tail)
{
    qint64 sink = 0;
    const double floor = floorSeconds(pattern, total, &sink);
    const long before = rssKiB();
    double seconds = 0;
    qsizetype text = 0, widest = 0, lines = 0;
    int column = 0;
    {
        TerminalView view;
        view.resize(720, 400);
        const auto t0 = Clock::now();
        for (qint64 done = 0; done < total; done += pattern.size())
            view.feed(pattern);
        view.feed(tail);
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const QStringList shown = view.lines();
        lines = shown.size();
        for (const QString &line : shown) {
            text += line.size();
            widest = std::max(widest, line.size());
        }
        column = view.cursorColumn();
        const long after = rssKiB();
        std::printf("%-34s %7.1f MB: %6.2f s, floor %5.2f s, ours/floor %6.1f; memory %ld -> %ld KiB (+%ld); "
                    "%lld lines, widest %lld, text %lld of at most %lld characters, column %d\n",
                    name, double(total) / 1e6, seconds, floor, seconds / std::max(1e-9, floor), before, after,
                    after - before, static_cast<long long>(lines), static_cast<long long>(widest),
                    static_cast<long long>(text),
                    static_cast<long long>(TerminalView::MaxLines) * TerminalView::MaxColumns, column);
    }
    if (sink < 0)
        std::printf("%lld\n", static_cast<long long>(sink));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 mib = 50;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--mib"))
            mib = std::atoll(argv[++i]);
    const QByteArray tabs(kPiece, '\t');
    QByteArray lines;
    while (lines.size() < kPiece)
        lines += "DUVO> status 95.0 C\r\n";
    lines.truncate(kPiece);
    run("268 435 456 tabs and a character", tabs, qint64(1) << 28, "x");
    run("12.5 MB of tabs", tabs, 12500 * 1024, "x");
    run("one line without a line break", QByteArray(kPiece, 'L'), mib << 20, "END");
    run("short lines", lines, mib << 20, "\r\n");
    return 0;
}
