/*
 * Shows one instrument's run in a tool dialog: the device line, a panel of texts and LCD counters,
 * a live temperature chart and the run buttons. Polling and instrument exchanges belong to a
 * duvo::RunMonitor built in construct. The form registers as the monitor's view, and its display
 * methods put status, button states, the plot label and chart points on screen. A zero-interval
 * single shot starts the first pass once events run, and Timer1 repeats passes every second after
 * the form shows. The buttons only queue requests on the monitor, and closing goes through
 * FormClose and then FClose before the dialog may finish.
 */
#include "runs/forms/TDeviceStatusForm.h"

#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/TimeTicks.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LedIndicator.h"
#include "common/forms/LoadGuard.h"
#include "link/Workstation.h"
#include "mainwindow/DeviceLog.h"
#include "mainwindow/forms/AreaWindows.h"
#include "mainwindow/forms/ModelessWindows.h"
#include "mainwindow/forms/ShowDeviceLogReport.h"
#include "runs/RunStatusDisplay.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

// Set by each constructed form and cleared by its destructor only while it still points at that
// form, so an older form closing never unsets a newer one.
TDeviceStatusForm *DeviceStatusForm = nullptr;

namespace {

QString twoDigits(int v)
{
    // Clamped to 0..99 and zero-padded to two digits: 7 gives "07", 120 gives "99", −3 gives "00".
    return QString::asprintf("%02d", qBound(0, v, 99));
}

// Dark panel style; labels made by value() carry the property value=true and so match the green
// bold rule.
const char *const kDisplayStyle =
    "QFrame#VrBlotter1 { background: #1d2430; border: 1px solid #3b4656; border-radius: 4px; }"
    "QFrame#VrBlotter1 QLabel { color: #c8d2e0; }"
    "QFrame#VrBlotter1 QLabel[value=\"true\"] { color: #7df07d; font-weight: bold; }"
    "QFrame#VrBlotter1 QLCDNumber { color: #7df07d; background: #11161e; border: 1px solid #3b4656; }";

} // namespace

TDeviceStatusForm::TDeviceStatusForm(QWidget *owner, int *deviceIndex, const QString &ip, const QString &id,
                                     const QString &type, const duvo::RunDetails &details)
    : QDialog(owner)
{
    // Delegates to construct with the current workstation and no seams, so the monitor is built
    // with its default parts.
    construct(*Workstation::current(), deviceIndex, ip, id, type, details, std::nullopt);
}

TDeviceStatusForm::TDeviceStatusForm(QWidget *owner, Workstation &workstation, int *deviceIndex, const QString &ip,
                                     const QString &id, const QString &type, const duvo::RunDetails &details,
                                     std::optional<duvo::RunMonitorSeams> seams)
    : QDialog(owner)
{
    construct(workstation, deviceIndex, ip, id, type, details, std::move(seams));
}

void TDeviceStatusForm::construct(Workstation &workstation, int *deviceIndex, const QString &ip, const QString &id,
                                  const QString &type, const duvo::RunDetails &details,
                                  std::optional<duvo::RunMonitorSeams> seams)
{
    // build runs before anything is filled in, since the setup below writes into the widgets it
    // creates.
    FWorkstation = &workstation;
    build();
    // A null deviceIndex is passed on as -1.
    const int index = deviceIndex ? *deviceIndex : -1;
    // With seams the monitor is built from them; without, it uses its own defaults.
    FMonitor = seams ? std::make_unique<duvo::RunMonitor>(workstation, index, ip.toStdString(), id.toStdString(),
                                                          type.toStdString(), details, std::move(*seams))
                     : std::make_unique<duvo::RunMonitor>(workstation, index, ip.toStdString(), id.toStdString(),
                                                          type.toStdString(), details);
    // From here the monitor can reach this form; the destructor detaches it again.
    FMonitor->setView(this);
    FFolder = QString::fromStdString(details.folder);
    FFile = QString::fromStdString(details.file);
    FVolume = details.volume;
    DeviceStatusForm = this;
    // The body reads the device record, and when there is none it throws, so nothing after the
    // throw runs and the exception goes to LoadGuarded with FLoadFailed.
    duvo::LoadGuarded(&FLoadFailed, [&] {
        lblName->setText(id);
        lblIP->setText(ip);
        lblPlot->setText(QStringLiteral("No"));
        const DVDEVICEINFO_T *device = FMonitor->record();
        if (!device)
            throw std::out_of_range("no device record at the index");
        lblAlias->setText(device->alias.empty() ? QStringLiteral("-") : QString::fromStdString(device->alias));
        // A monitor reopened on a run of this program resumes its plot.
        setPlotLabel(FMonitor->plotting());
        setupChart();
        setWindowTitle(QStringLiteral("Device Status  ") + type);
        // Only the interval is set here; FormShow starts the timer when the form is shown.
        Timer1.setInterval(1000);
        // The terminal button works only while a terminal form exists, and the protocol button
        // only when ProtocolViewing() yields a true value.
        btnTerminal->setEnabled(!ActiveTerminalForm.isNull());
        btnEdit1->setEnabled(bool(duvo::ProtocolViewing()));
        resetDisplay();
    });
    connect(&Timer1, &QTimer::timeout, this, &TDeviceStatusForm::Timer1Timer);
    // The first pass runs as soon as events are processed (from a timer, so its waits paint).
    FFirstPass.setSingleShot(true);
    FFirstPass.setInterval(0);
    connect(&FFirstPass, &QTimer::timeout, this, &TDeviceStatusForm::PollStatus);
    FFirstPass.start();
}

TDeviceStatusForm::~TDeviceStatusForm()
{
    // Timers stop first so no pass starts while the form is being torn down.
    Timer1.stop();
    FFirstPass.stop();
    if (FMonitor) {
        // Exchanges are aborted and the view cleared so the monitor does not call into a freed
        // form.
        FMonitor->abortExchanges();
        FMonitor->setView(nullptr);
    }
    // Aborting the button client ends a log fetch that btnLogClick may be waiting on, and
    // btnLogClick then returns quietly.
    FButtonClient.abort();
    if (DeviceStatusForm == this)
        DeviceStatusForm = nullptr;
}

namespace {

QLabel *caption(const QString &text)
{
    auto *l = new QLabel(text);
    // Captions are right-aligned so they sit against the value beside them in the grid.
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A text of the instrument's status reply or of the run, as it came: plain, cut to the display.
QLabel *value(const char *name)
{
    // Starts at "-", the same text resetDisplay puts back.
    auto *l = new duvo::ElidedLabel(QStringLiteral("-"));
    l->setObjectName(QLatin1String(name));
    l->setPreferredChars(10);
    // The property makes the style sheet's [value="true"] rule apply.
    l->setProperty("value", true);
    l->setMinimumWidth(70);
    return l;
}

QLCDNumber *lcd(const char *name, int digits)
{
    auto *n = new QLCDNumber(digits);
    n->setObjectName(QLatin1String(name));
    n->setSegmentStyle(QLCDNumber::Flat);
    // The width grows with the digit count, 16 pixels each plus 8; 5 digits give 88.
    n->setMinimumSize(digits * 16 + 8, 30);
    return n;
}

} // namespace

void TDeviceStatusForm::build()
{
    setObjectName(QStringLiteral("DeviceStatusForm"));
    setWindowTitle(QStringLiteral("Device Status"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    // The device line and the run mode.
    lblIP = new duvo::ElidedLabel;
    lblIP->setObjectName(QStringLiteral("lblIP"));
    lblName = new duvo::ElidedLabel;
    lblName->setObjectName(QStringLiteral("lblName"));
    lblAlias = new duvo::ElidedLabel;
    lblAlias->setObjectName(QStringLiteral("lblAlias"));
    lblMode = new duvo::ElidedLabel;
    lblMode->setObjectName(QStringLiteral("lblMode"));
    QFont modeFont = lblMode->font();
    // The mode line is 1.3 times the default point size and bold.
    modeFont.setPointSizeF(modeFont.pointSizeF() * 1.3);
    modeFont.setBold(true);
    lblMode->setFont(modeFont);
    // Room for the widest line a known reply gives; a wider window gives the label the rest.
    qreal widestMode = 0;
    const QFontMetricsF modeMetrics(lblMode->font());
    for (const QString &line : duvo::KnownRunModeLines())
        widestMode = std::max(widestMode, modeMetrics.horizontalAdvance(line));
    const QMargins modeMargins = lblMode->contentsMargins();
    // Minimum width is the widest known mode line rounded up, plus the contents margins and twice
    // the label margin, so no known mode is cut.
    lblMode->setMinimumWidth(int(std::ceil(widestMode)) + modeMargins.left() + modeMargins.right() + 2 * lblMode->margin());
    VrLed = new duvo::LedIndicator;
    VrLed->setObjectName(QStringLiteral("VrLed"));
    // The LED stays hidden until a status with values arrives.
    VrLed->setVisible(false);
    auto *head = new QHBoxLayout;
    // Each caption is grey and is followed by its label and a 12 pixel gap.
    for (auto [title, label] : {std::pair{QStringLiteral("IP:"), lblIP}, std::pair{QStringLiteral("ID:"), lblName},
                                std::pair{QStringLiteral("Alias:"), lblAlias}}) {
        auto *c = new QLabel(title);
        c->setStyleSheet(QStringLiteral("color: gray;"));
        head->addWidget(c);
        head->addWidget(label);
        head->addSpacing(12);
    }
    head->addWidget(VrLed);
    // The mode label takes any spare width on the line.
    head->addWidget(lblMode, 1);

    // The displays.
    VrBlotter1 = new QFrame;
    VrBlotter1->setObjectName(QStringLiteral("VrBlotter1"));
    VrBlotter1->setStyleSheet(QLatin1String(kDisplayStyle));
    auto *grid = new QGridLayout(VrBlotter1);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    lblFolder = value("lblFolder");
    lblFile = value("lblFile");
    lblVolume = value("lblVolume");
    lblPlot = value("lblPlot");
    lblTempBlock = value("lblTempBlock");
    lblIncCycle = value("lblIncCycle");
    lblRamp = value("lblRamp");
    lblStepHold = value("lblStepHold");
    lblHoldInc = value("lblHoldInc");
    lblStepLeft = value("lblStepLeft");
    lblStepRamp = value("lblStepRamp");
    // Left block: captions in column 0 and values in column 1, rows 0 to 6.
    const std::pair<const char *, QLabel *> left[] = {{"FOLDER:", lblFolder},       {"PROTOCOL:", lblFile},
                                                      {"VOLUME µ:", lblVolume},     {"PLOT TO DISK:", lblPlot},
                                                      {"BLOCK °C:", lblTempBlock},  {"+ -°C/CYCLE:", lblIncCycle},
                                                      {"RAMP °C/S:", lblRamp}};
    int row = 0;
    for (const auto &[text, label] : left) {
        grid->addWidget(caption(QString::fromUtf8(text)), row, 0);
        grid->addWidget(label, row, 1);
        ++row;
    }
    // Middle block in columns 2 and 3, rows 0 to 3.
    const std::pair<const char *, QLabel *> middle[] = {{"HOLD TIME:", lblStepHold}, {"+ -/CYCLE:", lblHoldInc},
                                                        {"HOLD LEFT:", lblStepLeft}, {"RAMP TIME:", lblStepRamp}};
    row = 0;
    for (const auto &[text, label] : middle) {
        grid->addWidget(caption(QString::fromUtf8(text)), row, 2);
        grid->addWidget(label, row, 3);
        ++row;
    }
    numTotalSteps = lcd("numTotalSteps", 5);
    numSteps = lcd("numSteps", 5);
    numCycles = lcd("numCycles", 5);
    numCycle = lcd("numCycle", 5);
    const std::pair<const char *, QLCDNumber *> counts[] = {
        {"TOTAL STEPS:", numTotalSteps}, {"STEP:", numSteps}, {"CYCLES:", numCycles}, {"CYCLE:", numCycle}};
    row = 0;
    for (const auto &[text, number] : counts) {
        grid->addWidget(caption(QString::fromUtf8(text)), row, 4);
        // The counters span columns 5 to 7 so they line up with the three time fields below them.
        grid->addWidget(number, row, 5, 1, 3, Qt::AlignLeft);
        ++row;
    }
    numTotalHours = lcd("numTotalHours", 2);
    numTotalMin = lcd("numTotalMin", 2);
    numTotalSec = lcd("numTotalSec", 2);
    numHours = lcd("numHours", 2);
    numMin = lcd("numMin", 2);
    numSec = lcd("numSec", 2);
    // Rows 4 and 5 of the right block hold hours, minutes and seconds in columns 5, 6 and 7.
    grid->addWidget(caption(QStringLiteral("TOTAL TIME:")), 4, 4);
    grid->addWidget(numTotalHours, 4, 5);
    grid->addWidget(numTotalMin, 4, 6);
    grid->addWidget(numTotalSec, 4, 7);
    grid->addWidget(caption(QStringLiteral("TIME REMAINING:")), 5, 4);
    grid->addWidget(numHours, 5, 5);
    grid->addWidget(numMin, 5, 6);
    grid->addWidget(numSec, 5, 7);
    // Column 1 gets twice the spare width of column 3.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);

    // The live chart.
    FChart = new QChart;
    // No animation, since the axis range is refitted with each added point.
    FChart->setAnimationOptions(QChart::NoAnimation);
    FChart->legend()->hide();
    FChart->setTitle(QString());
    FChart->setMargins(QMargins(4, 4, 4, 4));
    Series1 = new QLineSeries;
    Series1->setObjectName(QStringLiteral("Series1"));
    Series1->setPen(QPen(QColor(255, 0, 0), 1.5));
    FChart->addSeries(Series1);
    FAxisX = new QDateTimeAxis;
    FAxisX->setFormat(QStringLiteral("hh:mm:ss"));
    FAxisX->setTitleText(QStringLiteral("Time"));
    FAxisY = new QValueAxis;
    FAxisY->setTitleText(QString::fromUtf8("Temperature C°"));
    FAxisY->setLabelFormat(QStringLiteral("%d"));
    // Both axes get the same light grey line.
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(FAxisX), static_cast<QAbstractAxis *>(FAxisY)})
        axis->setLinePen(QPen(QColor(192, 192, 192), 1));
    FChart->addAxis(FAxisX, Qt::AlignBottom);
    FChart->addAxis(FAxisY, Qt::AlignLeft);
    // Attached to both axes, the series uses their ranges; x values are milliseconds since the
    // epoch, as QDateTimeAxis reads them.
    Series1->attachAxis(FAxisX);
    Series1->attachAxis(FAxisY);
    Chart1 = new QChartView(FChart);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing, false);
    Chart1->setMinimumHeight(220);

    // The buttons.
    const auto button = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // autoDefault is off so Enter in the dialog does not press a run button.
        b->setAutoDefault(false);
        return b;
    };
    btnStart = button("btnStart", QStringLiteral("Start"), QStringLiteral("Start or Continue Protocol run"));
    btnNext = button("btnNext", QStringLiteral("Next"), QStringLiteral("Goto Next Step"));
    btnPause = button("btnPause", QStringLiteral("Pause"), QStringLiteral("Pause Protocol run"));
    btnStop = button("btnStop", QStringLiteral("Stop"), QStringLiteral("Stop Protocol run"));
    btnEdit1 = button("btnEdit1", QStringLiteral("View Protocol File"), QStringLiteral("View Protocol File"));
    btnLog = button("btnLog", QStringLiteral("View Log File"), QStringLiteral("View Log File"));
    btnTerminal = button("btnTerminal", QStringLiteral("Show RS232 terminal"), QStringLiteral("Show RS232 terminal"));
    btnOk = button("btnOk", QStringLiteral("Close"), QString());
    btnStart->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #106010; font-weight: bold; }"));
    btnStop->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #a01010; font-weight: bold; }"));
    for (QPushButton *b : {btnStart, btnNext, btnPause, btnStop}) {
        b->setMinimumWidth(80);
        // Run buttons start disabled until setRunButtons enables them.
        b->setEnabled(false);
    }
    connect(btnStart, &QPushButton::clicked, this, &TDeviceStatusForm::btnStartClick);
    connect(btnNext, &QPushButton::clicked, this, &TDeviceStatusForm::btnNextClick);
    connect(btnPause, &QPushButton::clicked, this, &TDeviceStatusForm::btnPauseClick);
    connect(btnStop, &QPushButton::clicked, this, &TDeviceStatusForm::btnStopClick);
    connect(btnEdit1, &QPushButton::clicked, this, &TDeviceStatusForm::btnEdit1Click);
    connect(btnLog, &QPushButton::clicked, this, &TDeviceStatusForm::btnLogClick);
    connect(btnTerminal, &QPushButton::clicked, this, &TDeviceStatusForm::btnTerminalClick);
    // Close goes through done, so the closing checks run.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    auto *runButtons = new QHBoxLayout;
    for (QPushButton *b : {btnStart, btnNext, btnPause, btnStop})
        runButtons->addWidget(b);
    runButtons->addSpacing(16);
    runButtons->addWidget(btnEdit1);
    runButtons->addWidget(btnLog);
    runButtons->addWidget(btnTerminal);
    runButtons->addStretch();
    runButtons->addWidget(btnOk);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(VrBlotter1);
    layout->addWidget(Chart1, 1);
    layout->addLayout(runButtons);
    resize(860, 620);
}

void TDeviceStatusForm::setupChart()
{
    Series1->clear();
    // The temperature axis is fixed at 0 to 100.
    FAxisY->setRange(0, 100);
    const QDateTime now = QDateTime::currentDateTime();
    // Before any point exists, the time axis shows the next 30 seconds.
    setTimeAxis(now, now.addSecs(30));
}

void TDeviceStatusForm::setTimeAxis(const QDateTime &first, const QDateTime &last)
{
    // Ticks on round times of day whose labels differ: the axis reaches from the tick at or
    // before the first point to the one at or after the last, the ticks evenly between.
    const qint64 local = qint64(first.offsetFromUtc()) * 1000;
    // Times are shifted by the first time's UTC offset so ticks fall on round local times; an
    // offset of 3600 s adds 3 600 000 ms, which is taken off again for the axis range.
    const duvo::TimeTicks ticks =
        duvo::TimeTicksAround(first.toMSecsSinceEpoch() + local, last.toMSecsSinceEpoch() + local, TimeTickLimit);
    // The tick count and the range come from the same ticks, so the axis spaces its ticks onto
    // them.
    FAxisX->setTickCount(ticks.count);
    FAxisX->setRange(QDateTime::fromMSecsSinceEpoch(ticks.first - local),
                     QDateTime::fromMSecsSinceEpoch(ticks.last() - local));
}

void TDeviceStatusForm::AddChartPoint(const QDateTime &x, double y)
{
    // X is stored as milliseconds since the epoch.
    Series1->append(static_cast<qreal>(x.toMSecsSinceEpoch()), y);
    // Past 30 points the oldest 20 go: the 31st point leaves 11, so after the first fill the chart
    // holds between 11 and 30 points.
    if (Series1->count() > 30)
        Series1->removePoints(0, 20);
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(Series1->at(0).x()));
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(Series1->at(Series1->count() - 1).x()));
    // The axis is refitted to the points left after each append.
    setTimeAxis(first, last);
}

void TDeviceStatusForm::resetDisplay()
{
    // Puts back the run details' volume, folder and file, zeros on the counters, "00" on the times
    // and "-" on the status texts.
    lblVolume->setText(QString::number(FVolume));
    for (QLCDNumber *n : {numTotalSteps, numSteps, numCycles, numCycle})
        n->display(0);
    for (QLCDNumber *n : {numTotalHours, numTotalMin, numTotalSec, numHours, numMin, numSec})
        n->display(QStringLiteral("00"));
    lblFolder->setText(FFolder);
    lblFile->setText(FFile);
    VrLed->setActive(false);
    VrLed->setVisible(false);
    for (QLabel *l : {lblTempBlock, lblStepHold, lblStepRamp, lblStepLeft, lblIncCycle, lblRamp, lblHoldInc})
        l->setText(QStringLiteral("-"));
}

void TDeviceStatusForm::showRunStatus(const duvo::RunStatusDisplay &d)
{
    // The mode line is updated for every kind of display.
    lblMode->setText(d.mode);
    // Button states are applied only when the status carries them.
    if (d.buttons)
        setRunButtons(*d.buttons);
    switch (d.kind) {
    case duvo::RunDisplayKind::Reset:
        resetDisplay();
        break;
    // Kept leaves the panel as it is.
    case duvo::RunDisplayKind::Kept:
        break;
    case duvo::RunDisplayKind::Values: {
        const duvo::RunStatusValues &v = d.values;
        lblVolume->setText(v.volume);
        numTotalSteps->display(v.totalSteps);
        numSteps->display(v.steps);
        numCycles->display(v.cycles);
        numCycle->display(v.cycle);
        lblFolder->setText(v.folder);
        lblFile->setText(v.file);
        VrLed->setActive(true);
        // The LED shows only while values are on display.
        VrLed->setVisible(true);
        lblTempBlock->setText(v.tempBlock);
        lblIncCycle->setText(v.incCycle);
        lblRamp->setText(v.ramp);
        lblStepHold->setText(v.stepHold);
        lblStepRamp->setText(v.stepRamp);
        lblStepLeft->setText(v.stepLeft);
        lblHoldInc->setText(v.holdInc);
        numTotalHours->display(twoDigits(v.totalHours));
        numTotalMin->display(twoDigits(v.totalMin));
        numTotalSec->display(twoDigits(v.totalSec));
        numHours->display(twoDigits(v.hours));
        numMin->display(twoDigits(v.min));
        numSec->display(twoDigits(v.sec));
        VrBlotter1->update();
        break;
    }
    }
}

void TDeviceStatusForm::setRunButtons(const duvo::RunButtons &b)
{
    btnStart->setEnabled(b.start);
    btnNext->setEnabled(b.next);
    btnPause->setEnabled(b.pause);
    btnStop->setEnabled(b.stop);
}

void TDeviceStatusForm::setPlotLabel(bool yes)
{
    lblPlot->setText(yes ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void TDeviceStatusForm::stopPolling()
{
    Timer1.stop();
}

void TDeviceStatusForm::bringToFront()
{
    raise();
    activateWindow();
}

// ---- the passes ----------------------------------------------------------------------------

void TDeviceStatusForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TDeviceStatusForm::FormShow()
{
    // A form shown again after polling ended does not restart the timer.
    if (!FMonitor->pollingEnded())
        Timer1.start();
    // Queued requests are cleared each time the form shows.
    FMonitor->clearRequests();
}

void TDeviceStatusForm::PollStatus()
{
    // No new pass starts once closing has begun.
    if (FClosing)
        return;
    FMonitor->PollStatus();
}

void TDeviceStatusForm::Timer1Timer()
{
    if (FMonitor->passRunning())
        return;  // a pass still running is never doubled
    // The timer stops while the pass runs so its waits cannot fire another tick; it restarts only
    // if it was running, the form is not closing and polling has not ended.
    const bool wasOn = Timer1.isActive();
    Timer1.stop();
    PollStatus();
    if (wasOn && !FClosing && !FMonitor->pollingEnded())
        Timer1.start();
    update();
}

// ---- closing -------------------------------------------------------------------------------

bool TDeviceStatusForm::FormClose()
{
    // Without a session the form closes with no question.
    if (FMonitor->sessionId().empty()) {
        Timer1.stop();
        return true;
    }
    if (FMonitor->plotting()) {
        // A plotting run needs a Yes to close; any other answer keeps the form open.
        if (duvo::Ask(duvo::Question::CloseWhilePlotting) != duvo::Yes)
            return false;
        Timer1.stop();
        return true;
    }
    // A session that is not plotting closes as is, and Timer1 is left for the destructor to stop.
    return true;
}

void TDeviceStatusForm::done(int result)
{
    // Once closing, calls go straight to QDialog so the close questions are not asked again.
    if (FClosing) {
        QDialog::done(result);
        return;
    }
    if (!FormClose())
        return;
    // A pass waiting on the instrument ends now and sends nothing more; exec() returns once
    // it has unwound, and only then is the window freed.
    if (FClose.request())
        QDialog::done(result);
}

// ---- the buttons ---------------------------------------------------------------------------

void TDeviceStatusForm::alert(const QString &text)
{
    // Without a workstation no alert is shown.
    if (FWorkstation)
        FWorkstation->ShowAlert(text);
}

void TDeviceStatusForm::btnStartClick()
{
    // Start is disabled at once, so a second click cannot queue twice before setRunButtons enables
    // it again.
    btnStart->setEnabled(false);
    if (!FMonitor->plotting()) {
        // The plot-to-disk question comes only when not already plotting; the answer is shown and
        // handed to the monitor.
        const bool yes = duvo::Ask(duvo::Question::PlotToDisk) == duvo::Yes;
        setPlotLabel(yes);
        FMonitor->setPlotting(yes);
    }
    FMonitor->queueStart();
    alert(QStringLiteral("Duvo START/CONTINUE button pressed"));
}

void TDeviceStatusForm::btnNextClick()
{
    FMonitor->queueNext();
    btnNext->setEnabled(false);
    alert(QStringLiteral("Duvo NEXT button pressed"));
}

void TDeviceStatusForm::btnPauseClick()
{
    FMonitor->queuePause();
    btnPause->setEnabled(false);
    alert(QStringLiteral("Duvo PAUSE button pressed"));
}

void TDeviceStatusForm::btnStopClick()
{
    FMonitor->queueStop();
    btnStop->setEnabled(false);
    alert(QStringLiteral("Duvo STOP button pressed"));
}

void TDeviceStatusForm::btnEdit1Click()
{
    // There is nothing to view until the monitor holds a protocol buffer or protocol text.
    if (!FMonitor->protocolBuffer() && FMonitor->protocolText().empty()) {
        duvo::Prompts::message(QStringLiteral("Protocol available after pressing Start!"),
                               QStringLiteral("Information"), duvo::Ok, duvo::PromptIcon::Information);
        return;
    }
    // "View Protocol File": read-only for the instrument (not from the device, so it cannot be
    // saved back).
    duvo::ViewProtocol(this, {QString::fromStdString(FMonitor->protocolDocument()), false, QString(), FFile, FFolder,
                              QString::fromStdString(FMonitor->FDeviceIP())});
}

void TDeviceStatusForm::btnLogClick()
{
    std::string reply;
    const std::string ip = FMonitor->FDeviceIP();
    bool ok = FetchDeviceLog(FButtonClient, FWorkstation->ZavLog1, ip, reply);
    // One retry, made only when the first try failed without being aborted.
    if (!ok && !FButtonClient.aborted())
        ok = FetchDeviceLog(FButtonClient, FWorkstation->ZavLog1, ip, reply);
    // An aborted fetch returns with no report and no message.
    if (FButtonClient.aborted())
        return;
    if (ok) {
        ShowDeviceLogReport(reply, this);
        return;
    }
    duvo::Prompts::message(
        QStringLiteral("Problem retrieving log file or no log file available!  Please try again later."),
        QStringLiteral("Log"), duvo::Ok, duvo::PromptIcon::Information);
}

void TDeviceStatusForm::btnTerminalClick()
{
    // ActiveTerminalForm may be null, and then the click does nothing.
    if (QWidget *terminal = ActiveTerminalForm) {
        if (terminal->isHidden())
            terminal->show();
        terminal->raise();
        terminal->activateWindow();
        terminal->setFocus();
    }
}
