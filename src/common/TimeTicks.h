#pragma once
// The ticks of a time axis whose labels show times to the second: the time of day
// ("hh:mm:ss") in the run monitor's live chart and the plot viewer, the time from the start of
// the protocol ("mm:ss") in the protocol editor's graph. Spreading a fixed number of ticks evenly
// over a short range gives labels that cannot be told apart ("14:01:43, 14:01:43, ..."); here
// the ticks lie on whole multiples of a step of 1, 2, 5, 10, 15 or 30 seconds, 1, 2, 5, 10, 15
// or 30 minutes, 1, 2, 3, 6 or 12 hours, or whole days: the smallest step that needs no more
// than the ticks allowed. Two ways to place them:
//  - within: the axis keeps the range it is given and the ticks fall inside it (a chart that
//    puts each tick where its time lies, the plot viewer);
//  - around: the range widens to the tick at or before its start and the one at or after its
//    end (a chart that spreads its ticks evenly from end to end: the live chart, the editor).
//
// Times are milliseconds counted from a local midnight (or from any origin a whole number of
// days before one, or from the start of a protocol), so the multiples of the step are round
// times.

#include <QtGlobal>

namespace duvo {

struct TimeTicks {
    qint64 first = 0;    // the first tick (ms)
    qint64 step = 1000;  // between two ticks (ms)
    int count = 0;       // ticks
    qint64 at(int i) const { return first + step * i; }
    qint64 last() const { return at(count - 1); }
};

// Ticks inside fromMs .. toMs, at most maxTicks (at least 1) of them. A range that holds no
// whole second has none.
TimeTicks TimeTicksWithin(qint64 fromMs, qint64 toMs, int maxTicks);
// The range widened to ticks at both ends: 2 to maxTicks (at least 2) ticks; a single time
// spans the second it lies in.
TimeTicks TimeTicksAround(qint64 fromMs, qint64 toMs, int maxTicks);

} // namespace duvo
