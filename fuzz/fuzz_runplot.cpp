// Run plot files ("<SessionId>.DAT") from anywhere, as the plot viewer reads and pages them.
// The input is the file; its first byte also picks the points per page and its second how much
// of the file a bounded read takes. Whatever the file holds: every point is a finite day
// number and temperature in range, the points are in time order, no more than the file has
// lines; the points written back as the plot writer writes them read back as the same points
// (to the writer's decimals); a bounded read gives the points of the part it read; and every
// page of the paging lies inside the points. Seeds are made by the build (make_fuzz_seeds).
#include "runs/RunPlotFile.h"
#include "runs/RunPlotReader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using duvo::PlotPoint;

QString scratchPath()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_runplot_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return QString::fromLocal8Bit(name);
    }();
    return path;
}

void checkPoints(const std::vector<PlotPoint> &points, std::string_view text)
{
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    if (points.size() > lines)
        std::abort();
    for (size_t i = 0; i < points.size(); ++i) {
        const PlotPoint &p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < duvo::kPlotMinDay || p.x > duvo::kPlotMaxDay
            || p.y < duvo::kPlotMinTemperature || p.y > duvo::kPlotMaxTemperature)
            std::abort();
        if (i > 0 && p.x < points[i - 1].x)
            std::abort();
    }
}

bool samePoints(const std::vector<PlotPoint> &a, const std::vector<PlotPoint> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

void checkPaging(qsizetype count, int perPage)
{
    duvo::PlotPaging paging;
    paging.setPointCount(count);
    paging.setPointsPerPage(perPage);
    const int pages = paging.pageCount();
    if (pages < 1 || paging.pointsPerPage() < duvo::PlotPaging::kMinPerPage
        || paging.pointsPerPage() > duvo::PlotPaging::kMaxPerPage)
        std::abort();
    qsizetype shown = 0;
    for (int page : {0, 1, pages / 2, pages - 2, pages - 1, pages, -1}) {
        paging.setPage(page);
        if (paging.page() < 0 || paging.page() >= pages || paging.first() < 0 || paging.count() < 0
            || paging.first() + paging.count() > count || paging.count() > paging.pointsPerPage())
            std::abort();
        if (paging.page() == pages - 1)
            shown = paging.first() + paging.count();
    }
    if (shown != count)
        std::abort();
    // Another page size keeps the first point shown on the page.
    paging.setPage(pages / 2);
    const qsizetype firstShown = paging.first();
    paging.setPointsPerPage(perPage / 3 + 1);
    if (count > 0 && (firstShown < paging.first() || firstShown >= paging.first() + std::max<qsizetype>(1, paging.count())))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<PlotPoint> points = duvo::ParseRunPlotText(text);
    checkPoints(points, text);

    // Written back line by line as the plot writer writes them (the times already in order).
    std::string written;
    for (const PlotPoint &p : points)
        written += duvo::RunPlotLine(p.x, p.y);
    const std::vector<PlotPoint> reread = duvo::ParseRunPlotText(written);
    if (reread.size() != points.size())
        std::abort();
    for (size_t i = 0; i < points.size(); ++i)
        if (std::fabs(reread[i].x - points[i].x) > 5e-7 + 1e-8 || std::fabs(reread[i].y - points[i].y) > 0.05 + 1e-8)
            std::abort();

    // The file, read whole and read only in part.
    const QString path = scratchPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(text.data(), qint64(text.size()));
    }
    std::vector<PlotPoint> fromFile;
    if (!duvo::ReadRunPlotFile(path, fromFile) || !samePoints(fromFile, points))
        std::abort();
    const qint64 part = size > 1 ? qint64(size) * data[1] / 255 : 0;
    if (!duvo::ReadRunPlotFile(path, fromFile, part)
        || !samePoints(fromFile, duvo::ParseRunPlotText(text.substr(0, size_t(part)))))
        std::abort();

    checkPaging(qsizetype(points.size()), size > 0 ? data[0] * 4 - 20 : 300);
    return 0;
}
