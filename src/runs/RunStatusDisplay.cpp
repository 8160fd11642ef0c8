/*
 * Turns one parsed GetStatus reply into what the run monitor shows. InterpretRunStatus picks the
 * mode line, the buttons and the display kind from Mode, InfiniteHold and State, then formats each
 * value display through the helpers here. FormatPaddedFixed and StrictInteger use std::to_chars
 * and std::from_chars, so the locale never changes their text, while count and splitDuration clamp
 * what the window can show. KnownRunModeLines runs InterpretRunStatus over the known combinations
 * to list every mode line.
 */
#include "runs/RunStatusDisplay.h"

#include "link/DecimalText.h"
#include "runs/RunPlotFile.h"

#include <charconv>
#include <cmath>

namespace duvo {

QString StateSuffix(const std::string &state)
{
    if (state == "0")
        return QStringLiteral(" [Error]");
    if (state == "1")
        return QStringLiteral(" [Warning]");
    if (state == "2" || state == "3")
        return QStringLiteral(" [Ok]");
    // Any other state is shown as sent: "7" gives " [7]", an empty state " []".
    return QStringLiteral(" [") + QString::fromStdString(state) + QStringLiteral("]");
}

QString FormatPaddedFixed(double value, int width, int decimals)
{
    char buffer[400];
    const size_t n = FormatFixed(buffer, sizeof buffer, value, decimals);
    std::string text(buffer, n);
    // FormatFixed returns 0 when the text does not fit the buffer; "0" is then shown instead.
    if (n == 0)
        text = "0";
    const bool negative = !text.empty() && text[0] == '-';
    if (static_cast<int>(text.size()) < width)
        text.insert(negative ? 1 : 0, static_cast<size_t>(width) - text.size(), '0');
    return QString::fromStdString(text);
}

bool StrictInteger(const std::string &text, int &value)
{
    size_t i = 0;
    // Only leading spaces and tabs are skipped; a trailing blank leaves r.ptr short of last and
    // fails.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const char *first = text.data() + i;
    const char *last = text.data() + text.size();
    if (first < last && *first == '+')
        ++first;
    if (first == last)
        return false;
    int v = 0;
    const auto r = std::from_chars(first, last, v, 10);
    // The whole rest must be digits: "12.5" stops at the dot, and a number beyond the int range
    // gives an error code.
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    value = v;
    return true;
}

namespace {

void splitDuration(const std::string &text, int &h, int &m, int &s)
{
    const double v = ParseDecimal(text);
    h = m = s = 0;
    if (!(v > 0.0) || !std::isfinite(v))
        return;
    const double whole = std::floor(v);
    // Converting a double beyond the long long range is undefined, so such huge values count as 0
    // seconds.
    const long long total = whole >= 9.2e18 ? 0 : static_cast<long long>(whole);
    const long long hours = total / 3600;
    // Only the hours are capped at 99; minutes and seconds still come from the full total, so
    // "3725.9" gives 1, 2 and 5.
    h = static_cast<int>(std::min<long long>(hours, 99));
    m = static_cast<int>((total % 3600) / 60);
    s = static_cast<int>(total % 60);
}

int count(const std::string &text, QString &bad)
{
    int v = 0;
    // Whole numbers outside 0..99999 are clamped; only the first bad text of a reply is kept in
    // bad.
    if (StrictInteger(text, v))
        return std::clamp(v, 0, 99999);
    if (bad.isEmpty())
        bad = QString::fromStdString(text);
    return 0;
}

QString duration(const std::string &text)
{
    return QString::fromStdString(duvo::FormatDuration(ParseDecimal(text)));
}

} // namespace

RunStatusDisplay InterpretRunStatus(const InstrumentStatus &st, bool ok)
{
    RunStatusDisplay d;
    if (!ok) {
        d.readable = false;
        d.mode = QLatin1String(kXmlErrorMode);
        // All four buttons are set off explicitly, unlike an empty optional, which would leave
        // them as they are.
        d.buttons = RunButtons{};
        d.kind = RunDisplayKind::Reset;
        return d;
    }
    d.readable = true;
    const std::string &mode = st[StatusMode];
    const std::string &hold = st[StatusInfiniteHold];
    d.runMode = mode;
    const QString suffix = StateSuffix(st[StatusState]);
    const QString modeText = QString::fromStdString(mode);
    if (mode == "Stopped") {
        // Only "false" resets: any other InfiniteHold, "true" included, counts as on hold and
        // keeps the displays.
        if (hold == "false") {
            d.mode = modeText + suffix;
            d.kind = RunDisplayKind::Reset;
            d.buttons = RunButtons{true, false, false, false};
        } else {
            d.mode = QStringLiteral("Stopped [on hold]") + suffix;
            d.kind = RunDisplayKind::Kept;
            d.buttons = RunButtons{true, false, false, true};
        }
        return d;
    }
    d.mode = modeText;
    if (hold == "true")
        d.mode += mode == "Completed" ? QStringLiteral(" [press Stop]") : QStringLiteral(" [on hold]");
    d.mode += suffix;
    // A Mode other than these three sets no buttons, so they stay as they are, yet its values are
    // still shown.
    if (mode == "Running")
        d.buttons = RunButtons{false, true, true, true};
    else if (mode == "Paused")
        d.buttons = RunButtons{true, false, false, true};
    else if (mode == "Completed") {
        d.buttons = RunButtons{false, false, false, true};
        d.completed = true;
    }
    d.kind = RunDisplayKind::Values;
    RunStatusValues &v = d.values;
    v.volume = FormatPaddedFixed(ParseDecimal(st[StatusVolume]), 2, 0);
    v.totalSteps = count(st[StatusSteps], d.badCount);
    v.steps = count(st[StatusStep], d.badCount);
    v.cycles = count(st[StatusCycles], d.badCount);
    v.cycle = count(st[StatusCycle], d.badCount);
    v.folder = QString::fromStdString(st[StatusFolder]);
    v.file = QString::fromStdString(st[StatusFile]);
    v.targetTemp = ParseDecimal(st[StatusTargetTemp]);
    v.tempBlock = FormatPaddedFixed(v.targetTemp, 2, 1);
    v.incCycle = FormatPaddedFixed(ParseDecimal(st[StatusTargetTempInc]), 2, 1);
    v.ramp = FormatPaddedFixed(ParseDecimal(st[StatusRampRate]), 2, 1);
    v.stepHold = duration(st[StatusHoldTime]);
    v.stepRamp = duration(st[StatusRampTime]);
    v.stepLeft = duration(st[StatusHoldTimeLeft]);
    v.holdInc = duration(st[StatusHoldTimeInc]);
    splitDuration(st[StatusTotalTime], v.totalHours, v.totalMin, v.totalSec);
    splitDuration(st[StatusTimeLeft], v.hours, v.min, v.sec);
    return d;
}

QStringList KnownRunModeLines()
{
    QStringList lines{QLatin1String(kXmlErrorMode)};
    InstrumentStatus status{};
    for (const char *mode : {"Stopped", "Running", "Paused", "Completed"}) {
        for (const char *hold : {"false", "true"}) {
            // State "3" would give the same " [Ok]" suffix as "2", so it adds no line.
            for (const char *state : {"0", "1", "2"}) {
                status[StatusMode] = mode;
                status[StatusInfiniteHold] = hold;
                status[StatusState] = state;
                lines << InterpretRunStatus(status, true).mode;
            }
        }
    }
    return lines;
}

} // namespace duvo
