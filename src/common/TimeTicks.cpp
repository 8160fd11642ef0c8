/*
 * Picks the step of a time axis. choose() tries each step of Steps from the smallest, then whole
 * days, and keeps the first whose ticks number no more than maxTicks. within() or around() places
 * the ticks for each step tried. floorTo() and ceilTo() round to multiples of a step toward minus
 * and plus infinity, so negative times round the same way as positive ones.
 */
#include "common/TimeTicks.h"

#include <algorithm>

namespace duvo {
namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;

constexpr qint64 Steps[] = {Second,      2 * Second,  5 * Second,  10 * Second, 15 * Second, 30 * Second,
                            Minute,      2 * Minute,  5 * Minute,  10 * Minute, 15 * Minute, 30 * Minute,
                            Hour,        2 * Hour,    3 * Hour,    6 * Hour,    12 * Hour,   Day};

qint64 floorTo(qint64 value, qint64 step)
{
    qint64 q = value / step;
    // Integer division truncates toward zero: -1500 / 1000 is -1, so a negative value with a
    // remainder steps one lower, to -2000.
    if (value % step != 0 && value < 0)
        --q;
    return q * step;
}

qint64 ceilTo(qint64 value, qint64 step)
{
    qint64 q = value / step;
    if (value % step != 0 && value > 0)
        ++q;
    return q * step;
}

TimeTicks within(qint64 from, qint64 to, qint64 step)
{
    TimeTicks t;
    t.step = step;
    t.first = ceilTo(from, step);
    const qint64 last = floorTo(to, step);
    // From 1200 to 4800 with a step of 1000: first 2000, last 4000, count 3. The count is capped
    // at 1,000,000 so that a huge range still fits an int.
    t.count = last < t.first ? 0 : int(std::min<qint64>((last - t.first) / step + 1, 1'000'000));
    return t;
}

TimeTicks around(qint64 from, qint64 to, qint64 step)
{
    TimeTicks t;
    t.step = step;
    t.first = floorTo(from, step);
    qint64 last = ceilTo(to, step);
    if (last == t.first)
        last += step;  // a single time: the axis spans one step from it
    t.count = int(std::min<qint64>((last - t.first) / step + 1, 1'000'000));
    return t;
}

// The first of the steps, then whole days as many as it takes, whose ticks number at most
// maxTicks.
template <typename Place>
TimeTicks choose(qint64 from, qint64 to, int maxTicks, Place place)
{
    if (to < from)
        std::swap(from, to);
    for (qint64 step : Steps) {
        const TimeTicks t = place(from, to, step);
        if (t.count <= maxTicks)
            return t;
    }
    // Starts at the whole days per allowed tick (at least 2), so day steps that cannot meet
    // maxTicks are not tried one by one.
    for (qint64 days = std::max<qint64>(2, (to - from) / Day / maxTicks);; ++days) {
        const TimeTicks t = place(from, to, days * Day);
        if (t.count <= maxTicks)
            return t;
    }
}

} // namespace

TimeTicks TimeTicksWithin(qint64 fromMs, qint64 toMs, int maxTicks)
{
    return choose(fromMs, toMs, std::max(1, maxTicks), within);
}

TimeTicks TimeTicksAround(qint64 fromMs, qint64 toMs, int maxTicks)
{
    return choose(fromMs, toMs, std::max(2, maxTicks), around);
}

} // namespace duvo
