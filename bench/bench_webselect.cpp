// Fills the download list window from an index of 10,000 entries (60,000 name=value lines)
// and prints the time, beside the time of only splitting and mapping the index (the floor);
// then the cost per entry of that list against one of a tenth of the entries (best of three),
// which stays near 1 while the time grows with the entries and not with their square.
//   bench_webselect [--entries 10000]

#include "mainwindow/WebDownload.h"
#include "mainwindow/forms/TWebSelectForm.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int entries = 10000;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--entries"))
            entries = std::atoi(argv[++i]);
    entries = std::max(entries, 10);
    const auto indexOf = [](int count) {
        QByteArray text = "TotalFiles=" + QByteArray::number(count) + "\r\n";
        for (int n = 1; n <= count; ++n) {
            const QByteArray k = QByteArray::number(n);
            text += k + "=protocol" + k + ".svp\r\nName" + k + "=Protocol " + k + "\r\nDescription" + k
                    + "=Two-step cycling\r\nAuthor" + k + "=Velmor Lab\r\nVersion" + k + "=1.0\r\nDate" + k
                    + "=2026-11-30\r\n";
        }
        return text;
    };
    const QByteArray text = indexOf(entries);
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    QStringList lines = duvo::NameValueIndex::splitLines(text);
    const duvo::NameValueIndex index(lines);
    const auto t1 = Clock::now();
    QStringList list = duvo::NameValueIndex::splitLines(text);
    const auto t2 = Clock::now();
    TWebSelectForm form(nullptr, &list);
    const auto t3 = Clock::now();
    const double floor = std::chrono::duration<double>(t1 - t0).count();
    const double fill = std::chrono::duration<double>(t3 - t2).count();
    std::printf("%d entries: index map %.3f s, window filled %.3f s (target < 0.5 s), ours/floor %.1f, rows %d\n", entries,
                floor, fill, fill / floor, form.ListBox1->count());

    // The same window over a tenth of the entries, best of three against best of three.
    const auto fillTime = [&](const QByteArray &index) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            QStringList lines = duvo::NameValueIndex::splitLines(index);
            const auto from = Clock::now();
            TWebSelectForm window(nullptr, &lines);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - from).count());
        }
        return best;
    };
    const double small = fillTime(indexOf(entries / 10));
    const double large = fillTime(text);
    std::printf("cost per entry, %d entries against %d: %.2f (target <= 3), %.3f s against %.3f s\n", entries,
                entries / 10, (large / entries) / (small / (entries / 10)), large, small);
    return index.value(QStringLiteral("TotalFiles")).toInt() == entries ? 0 : 1;
}
