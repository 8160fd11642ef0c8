/*
 * Shows a run's plot file as a paged line chart with a time axis. The file is read into FPoints
 * only on the first show. FPaging then picks which slice of FPoints each page holds, and showPage
 * is the one path that loads a slice into the series and keeps the scroll bar, the page label and
 * the navigator buttons in step with FPaging. Moving the mouse over the chart marks the page's
 * point nearest in time. The toolbar prints the chart as it stands, copies it to the clipboard or
 * saves it as a PNG file.
 */
#include "runs/forms/TGraphViewForm.h"

#include "common/Prompts.h"
#include "common/forms/PrintPrompt.h"
#include "common/forms/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace duvo;

// Set by each constructor; as a QPointer it reads null once that window is destroyed.
QPointer<TGraphViewForm> GraphViewForm;

namespace {

// The toolbar's "normal" button: the mouse pointer.
QIcon pointerIcon()
{
    // Drawn at 20 by 20 to match the toolbar's icon size, on a transparent background so only the
    // arrow shows.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(5, 16), QPointF(8.5, 12.5), QPointF(11, 18), QPointF(13, 17),
                             QPointF(10.5, 11.5), QPointF(15, 11.5)}));
    return QIcon(pm);
}

} // namespace

TGraphViewForm::TGraphViewForm(QWidget *owner, const QString &path) : QDialog(owner), FPath(path)
{
    GraphViewForm = this;
    setObjectName(QStringLiteral("GraphViewForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QFileInfo(path).fileName());
    buildWindow();
    // FPoints is still empty here, so this first showPage only sets up an empty chart and the page
    // controls; the points arrive in FormShow. The spin box already holds this value, so setting
    // it again emits no change.
    FPaging.setPointsPerPage(PlotPaging::kDefaultPerPage);
    PPPSpinEdit1->setValue(PlotPaging::kDefaultPerPage);
    showPage(0);
}

TGraphViewForm::~TGraphViewForm() = default;

void TGraphViewForm::buildWindow()
{
    setMinimumSize(560, 600);
    resize(760, 600);
    auto *top = new QVBoxLayout(this);
    top->setSpacing(4);

    TeeCommander1 = new QToolBar(this);
    TeeCommander1->setObjectName(QStringLiteral("TeeCommander1"));
    TeeCommander1->setIconSize(QSize(20, 20));
    TeeCommander1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    actNormal = TeeCommander1->addAction(pointerIcon(), QStringLiteral("Normal"));
    actNormal->setObjectName(QStringLiteral("actNormal"));
    actNormal->setCheckable(true);
    actNormal->setChecked(true);
    actNormal->setToolTip(QStringLiteral("Normal"));
    TeeCommander1->addSeparator();
    actPrintPreview = TeeCommander1->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                               QStringLiteral("Print Preview..."), this,
                                               &TGraphViewForm::PrintPreviewClick);
    actPrintPreview->setObjectName(QStringLiteral("actPrintPreview"));
    actCopy = TeeCommander1->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                       QStringLiteral("Copy"), this, &TGraphViewForm::CopyClick);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actSave = TeeCommander1->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save"),
                                       this, &TGraphViewForm::SaveClick);
    actSave->setObjectName(QStringLiteral("actSave"));
    TeeCommander1->addSeparator();
    CommanderLabel = new QLabel(TeeCommander1);
    CommanderLabel->setObjectName(QStringLiteral("CommanderLabel"));
    CommanderLabel->setContentsMargins(6, 0, 6, 0);
    TeeCommander1->addWidget(CommanderLabel);
    // Hovering over any of the four actions puts its text in the toolbar label, which keeps the
    // last text shown.
    for (QAction *a : {actNormal, actPrintPreview, actCopy, actSave})
        connect(a, &QAction::hovered, this, [this, a] { CommanderLabel->setText(a->text()); });
    top->addWidget(TeeCommander1);

    Chart1 = new duvo::PlotChart(this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setMouseTracking(true);
    Chart1->installEventFilter(this);
    Series1 = Chart1->series();
    top->addWidget(Chart1, 1);

    // The page navigator, the scroll bar along the time axis and the page number.
    auto *paging = new QHBoxLayout;
    auto navButton = [this](const char *name, QStyle::StandardPixmap icon, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    btnFirstPage = navButton("btnFirstPage", QStyle::SP_MediaSkipBackward, QStringLiteral("First page"));
    btnPriorPage = navButton("btnPriorPage", QStyle::SP_MediaSeekBackward, QStringLiteral("Previous page"));
    btnNextPage = navButton("btnNextPage", QStyle::SP_MediaSeekForward, QStringLiteral("Next page"));
    btnLastPage = navButton("btnLastPage", QStyle::SP_MediaSkipForward, QStringLiteral("Last page"));
    connect(btnFirstPage, &QToolButton::clicked, this, [this] { showPage(0); });
    // showPage disables the first and prior buttons on page 0 and the next and last buttons on the
    // last page, which keeps these requests within 0 to pageCount() - 1.
    connect(btnPriorPage, &QToolButton::clicked, this, [this] { showPage(FPaging.page() - 1); });
    connect(btnNextPage, &QToolButton::clicked, this, [this] { showPage(FPaging.page() + 1); });
    connect(btnLastPage, &QToolButton::clicked, this, [this] { showPage(FPaging.pageCount() - 1); });
    for (QToolButton *b : {btnFirstPage, btnPriorPage, btnNextPage, btnLastPage})
        paging->addWidget(b);
    ChartScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    ChartScrollBar1->setObjectName(QStringLiteral("ChartScrollBar1"));
    ChartScrollBar1->setToolTip(QStringLiteral("Allows you to scroll along the time axis"));
    // One scroll bar unit is one page, so the bar's value is the page index.
    ChartScrollBar1->setPageStep(1);
    connect(ChartScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
        // showPage moves the bar itself with its signals blocked. This check also skips a redraw
        // when the bar already stands on the shown page.
        if (v != FPaging.page())
            showPage(v);
    });
    paging->addWidget(ChartScrollBar1, 1);
    PageNumLabel = new QLabel(QStringLiteral("Page 1 of 1"), this);
    PageNumLabel->setObjectName(QStringLiteral("PageNumLabel"));
    PageNumLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for five-digit page numbers, so the label does not change width as the numbers
    // grow.
    PageNumLabel->setMinimumWidth(PageNumLabel->fontMetrics().horizontalAdvance(QStringLiteral("Page 00000 of 00000")));
    paging->addWidget(PageNumLabel);
    top->addLayout(paging);

    auto *controls = new QHBoxLayout;
    MarksBox1 = new QCheckBox(QStringLiteral("Show Marks"), this);
    MarksBox1->setObjectName(QStringLiteral("MarksBox1"));
    MarksBox1->setToolTip(QStringLiteral("Shows the values of the data points"));
    connect(MarksBox1, &QCheckBox::clicked, this, &TGraphViewForm::MarksBox1Click);
    PointBox1 = new QCheckBox(QStringLiteral("Show Points"), this);
    PointBox1->setObjectName(QStringLiteral("PointBox1"));
    PointBox1->setToolTip(QStringLiteral("Shows the actual data points"));
    connect(PointBox1, &QCheckBox::clicked, this, &TGraphViewForm::PointBox1Click);
    auto *pppLabel = new QLabel(QStringLiteral("Points per Page"), this);
    PPPSpinEdit1 = new QSpinBox(this);
    PPPSpinEdit1->setObjectName(QStringLiteral("PPPSpinEdit1"));
    PPPSpinEdit1->setToolTip(QStringLiteral("The amount of points visible per page"));
    PPPSpinEdit1->setRange(PlotPaging::kMinPerPage, PlotPaging::kMaxPerPage);
    PPPSpinEdit1->setValue(PlotPaging::kDefaultPerPage);
    pppLabel->setBuddy(PPPSpinEdit1);
    // A new page size repaginates and asks for the same page index again.
    connect(PPPSpinEdit1, &QSpinBox::valueChanged, this, &TGraphViewForm::PPPSpinEdit1Change);
    btnOk = new QPushButton(QStringLiteral("Close"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    controls->addWidget(MarksBox1);
    controls->addSpacing(12);
    controls->addWidget(PointBox1);
    controls->addSpacing(24);
    controls->addWidget(pppLabel);
    controls->addWidget(PPPSpinEdit1);
    controls->addStretch(1);
    controls->addWidget(btnOk);
    top->addLayout(controls);
}

void TGraphViewForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show. The flags make centring on the owner and loading the file
    // happen once each.
    if (!FCentred) {
        FCentred = true;
        duvo::CentreOnOwner(this, parentWidget());
    }
    if (!FShown)
        FormShow();
}

void TGraphViewForm::FormShow()
{
    // Also callable directly, so it guards itself against reading the file a second time.
    if (FShown)
        return;
    FShown = true;
    ReadRunPlotFile(FPath, FPoints);
    FPaging.setPointCount(qsizetype(FPoints.size()));
    showPage(0);
}

void TGraphViewForm::showPage(int page)
{
    FPaging.setPage(page);
    // first and count give the slice of FPoints that belongs to this page.
    const qsizetype first = FPaging.first();
    const qsizetype count = FPaging.count();
    QList<QPointF> shown;
    shown.reserve(count);
    // The series takes the day numbers as they stand: its axis shows the times of day they spell.
    for (qsizetype i = first; i < first + count; ++i)
        shown.append(QPointF(FPoints[size_t(i)].x, FPoints[size_t(i)].y));
    // On an empty page the axis keeps its last time range.
    if (!shown.isEmpty())
        Chart1->setTimeRange(shown.first().x(), shown.last().x());
    Series1->replace(shown);
    // The cursor may mark a point that is not on the new page, so it is hidden until the mouse
    // moves again.
    Chart1->hideCursor();

    const int pages = FPaging.pageCount();
    {
        // Without the blocker, setRange and setValue would emit valueChanged and start another
        // showPage. With one page the range is 0 to 0.
        const QSignalBlocker block(ChartScrollBar1);
        ChartScrollBar1->setRange(0, pages - 1);
        ChartScrollBar1->setValue(FPaging.page());
    }
    PageNumLabel->setText(FPaging.label());
    btnFirstPage->setEnabled(FPaging.page() > 0);
    btnPriorPage->setEnabled(FPaging.page() > 0);
    // For example, with 3 pages, page 2 disables the next and last buttons.
    btnNextPage->setEnabled(FPaging.page() < pages - 1);
    btnLastPage->setEnabled(FPaging.page() < pages - 1);
}

void TGraphViewForm::MarksBox1Click()
{
    Series1->setPointLabelsVisible(MarksBox1->isChecked());
}

void TGraphViewForm::PointBox1Click()
{
    Series1->setPointsVisible(PointBox1->isChecked());
}

void TGraphViewForm::PPPSpinEdit1Change()
{
    FPaging.setPointsPerPage(PPPSpinEdit1->value());
    showPage(FPaging.page());
}

bool TGraphViewForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Chart1) {
        // The filter only watches the chart and never consumes the event; every event still goes
        // on through the base class.
        if (event->type() == QEvent::MouseMove)
            moveCursor(static_cast<QMouseEvent *>(event)->position());
        else if (event->type() == QEvent::Leave)
            Chart1->hideCursor();
    }
    return QDialog::eventFilter(watched, event);
}

void TGraphViewForm::moveCursor(const QPointF &position)
{
    const QList<QPointF> &shown = Series1->points();
    // The cursor is hidden when the page is empty or the mouse is outside the plot area.
    if (shown.isEmpty() || !Chart1->plotArea().contains(position)) {
        Chart1->hideCursor();
        return;
    }
    // The point of the page nearest in time to the mouse.
    const qreal t = Chart1->mapToValue(position).x();
    // lower_bound needs the page's x values in ascending order. Take points at 1.0 and 2.0 and a
    // mouse at t = 1.4: lower_bound finds 2.0, and the earlier point lies 0.4 away against 0.6, so
    // 1.0 is chosen. A tie goes to the earlier point. A mouse past the last point takes the last
    // one, and one before the first takes the first.
    auto it = std::lower_bound(shown.begin(), shown.end(), t, [](const QPointF &p, qreal x) { return p.x() < x; });
    if (it == shown.end())
        --it;
    else if (it != shown.begin() && std::abs((it - 1)->x() - t) <= std::abs(it->x() - t))
        --it;
    // The label is the point's time and its value with one decimal, separated by two spaces.
    Chart1->showCursor(*it, duvo::PlotChart::timeText(it->x()) + QStringLiteral("  ") + QString::number(it->y(), 'f', 1));
}

void TGraphViewForm::PrintTo(QPrinter &printer)
{
    QPainter painter(&printer);
    // The painter is inactive when painting on the printer could not begin; nothing is drawn then.
    if (!painter.isActive())
        return;
    const QRect page = painter.viewport();
    // The chart as it stands on the screen, scaled to the page and drawn anew there.
    QSizeF fitted = QSizeF(Chart1->size());
    fitted.scale(QSizeF(page.size()), Qt::KeepAspectRatio);
    painter.scale(fitted.width() / Chart1->width(), fitted.height() / Chart1->height());
    Chart1->paintChart(painter, Chart1->size());
}

void TGraphViewForm::PrintPreviewClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    // PrintTo is handed over as the drawing step for the printer that the preview passes back.
    askPrintPreview(printer, [this](QPrinter &target) { PrintTo(target); });
}

void TGraphViewForm::CopyClick()
{
    QApplication::clipboard()->setPixmap(Chart1->grab());
}

void TGraphViewForm::SaveClick()
{
    // The suggested name is the plot file's base name with .png, placed in the plot file's folder.
    const QString base = QFileInfo(FPath).completeBaseName();
    const auto chosen = Prompts::saveFile(QStringLiteral("Save Chart"), QFileInfo(FPath).absolutePath(),
                                          QStringLiteral("PNG Images (*.png)"), base + QStringLiteral(".png"));
    // No value or an empty path means the dialog was cancelled.
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".png");
    // The image is the chart widget as currently rendered. A failed write is reported with the
    // target path.
    if (!Chart1->grab().save(target, "PNG"))
        Prompts::error(QStringLiteral("Could not save the chart to ") + target);
}
