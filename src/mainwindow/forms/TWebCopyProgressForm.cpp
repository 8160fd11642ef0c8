/*
 * Shows a tool window that follows one duvo::WebCopy through three signals. started fills in the
 * file name, source address and target folder, resets the figures, puts the window on top and
 * shows it. progressed updates the rate, elapsed time, bar and time left. finished restores the
 * bar's range, fills it on success, shows the notice (red on failure) and takes the window off the
 * top. The window is centred on its owner the first time it shows.
 */
#include "mainwindow/forms/TWebCopyProgressForm.h"

#include "common/forms/ElidedLabel.h"
#include "common/forms/WindowPlacement.h"

#include <QFormLayout>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

TWebCopyProgressForm::TWebCopyProgressForm(QWidget *owner, duvo::WebCopy &copy)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("WebCopyProgress"));
    setWindowTitle(QStringLiteral("Downloading"));
    setMinimumWidth(460);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    auto value = [](const char *name) {
        auto *l = new QLabel;
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
        return l;
    };
    // Names and addresses come from the download index: plain, on one line, an address or a
    // folder cut in the middle so that its start and its end stay.
    auto outside = [](const char *name, Qt::TextElideMode mode) {
        auto *l = new duvo::ElidedLabel;
        l->setObjectName(QLatin1String(name));
        l->setElideMode(mode);
        return l;
    };
    lblFile = outside("lblFile", Qt::ElideRight);
    lblFrom = outside("lblFrom", Qt::ElideMiddle);
    lblTo = outside("lblTo", Qt::ElideMiddle);
    Progress = new QProgressBar;
    Progress->setObjectName(QStringLiteral("Progress"));
    // The bar counts in thousandths of the file: 250 of 1000 bytes received gives 250.
    Progress->setRange(0, 1000);
    Progress->setValue(0);
    lblRate = value("lblRate");
    lblLeft = value("lblLeft");
    lblElapsed = value("lblElapsed");
    form->addRow(QStringLiteral("File :"), lblFile);
    form->addRow(QStringLiteral("from"), lblFrom);
    form->addRow(QStringLiteral("to"), lblTo);
    form->addRow(QStringLiteral("Progress :"), Progress);
    form->addRow(QStringLiteral("Transfer rate :"), lblRate);
    form->addRow(QStringLiteral("Estimated time left :"), lblLeft);
    form->addRow(QStringLiteral("Elapsed time :"), lblElapsed);
    // The outcome names the address too: up to two lines.
    auto *notice = outside("lblNotice", Qt::ElideRight);
    notice->setWordWrap(true);
    notice->setPreferredLines(2);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblNotice = notice;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblNotice);

    connect(&copy, &duvo::WebCopy::transferStarted, this, &TWebCopyProgressForm::started);
    connect(&copy, &duvo::WebCopy::transferProgress, this, &TWebCopyProgressForm::progressed);
    connect(&copy, &duvo::WebCopy::transferFinished, this, &TWebCopyProgressForm::finished);
}

QString TWebCopyProgressForm::FormatDuration(qint64 ms)
{
    // Negative durations clamp to zero. For example, 3725000 ms is 3725 s, which shows as
    // 01:02:05.
    const qint64 s = std::max<qint64>(0, ms / 1000);
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

QString TWebCopyProgressForm::FormatRate(double bytesPerSecond)
{
    // From 1 MiB/s upward the rate is shown in MB/s, below that in KB/s; 1536 bytes per second
    // gives "1.5 KB/s".
    if (bytesPerSecond >= 1024.0 * 1024.0)
        return QString::number(bytesPerSecond / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB/s");
    return QString::number(bytesPerSecond / 1024.0, 'f', 1) + QStringLiteral(" KB/s");
}

void TWebCopyProgressForm::started(const duvo::WebCopyProgress &p)
{
    lblFile->setText(p.fileName);
    lblFrom->setText(p.address);
    lblTo->setText(p.targetFolder);
    Progress->setValue(0);
    lblRate->setText(FormatRate(0));
    lblLeft->setText(QStringLiteral("--:--:--"));
    lblElapsed->setText(FormatDuration(0));
    lblNotice->setStyleSheet(QString());
    lblNotice->clear();
    keepOnTop(true);
    show();
    raise();
}

void TWebCopyProgressForm::keepOnTop(bool on)
{
    const Qt::WindowFlags flags = on ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint;
    // Nothing to do when the flag is already as wanted.
    if (flags == windowFlags())
        return;
    // Told to the window as it stands: setWindowFlags() would take it off the screen and put
    // it back, on top of everything again.
    overrideWindowFlags(flags);
    if (QWindow *window = windowHandle())
        window->setFlags(flags);
}

void TWebCopyProgressForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FCentred)
        return;
    // Over the middle of the window that runs the downloads, the first time it shows.
    FCentred = true;
    duvo::CentreOnOwner(this, parentWidget());
}

void TWebCopyProgressForm::progressed(const duvo::WebCopyProgress &p)
{
    // Elapsed time is floored at 1 ms to avoid dividing by zero. The rate is an average over the
    // whole transfer: 2000000 bytes in 4000 ms gives 500000 B/s, shown as "488.3 KB/s".
    const double seconds = std::max<qint64>(1, p.elapsedMs) / 1000.0;
    const double rate = p.received / seconds;
    lblRate->setText(FormatRate(rate));
    lblElapsed->setText(FormatDuration(p.elapsedMs));
    if (p.total > 0) {
        // The value is capped at 1000 in case more bytes arrive than the total. Time left is
        // (total - received) / rate: 1000000 bytes to go at 500000 B/s shows 00:00:02.
        Progress->setValue(static_cast<int>(std::min<qint64>(1000, p.received * 1000 / p.total)));
        lblLeft->setText(rate > 0 ? FormatDuration(static_cast<qint64>((p.total - p.received) / rate * 1000.0))
                                  : QStringLiteral("--:--:--"));
    } else {
        // An unknown total switches the bar to its busy display, a range of 0 to 0.
        Progress->setRange(0, 0);
    }
}

void TWebCopyProgressForm::finished(bool ok, const QString &notice)
{
    // The determinate range is restored here, since progressed may have set it to 0 to 0.
    Progress->setRange(0, 1000);
    if (ok)
        Progress->setValue(1000);
    // An empty style sheet returns a success notice to the default colour.
    lblNotice->setStyleSheet(ok ? QString() : QStringLiteral("color: #c00000;"));
    lblNotice->setText(ok ? notice : QStringLiteral("Download failed: ") + notice);
    // What comes next (the list, the answer, a question) opens over it.
    keepOnTop(false);
}
