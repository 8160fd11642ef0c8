#include "mainwindow/forms/RibbonPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QWheelEvent>

#include <algorithm>

using namespace duvo;

namespace {

// A ribbon button is at least this wide, as a square button with a picture would be.
const int MinimumButtonWidth = 72;
// Above and below the caption's lines, inside the button's frame.
const int TextMargin = 4;
const int ArrowWidth = 16;
// One click on an arrow, or one notch of the wheel, moves the page this far.
const int ScrollStep = 60;

} // namespace

QSize RibbonButton::sizeFor(const QString &shown) const
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QFontMetrics fm = fontMetrics();
    // As a tool button measures its text: a blank's width on either side.
    const int width = fm.size(Qt::TextShowMnemonic, shown).width() + 2 * fm.horizontalAdvance(QLatin1Char(' '));
    const int height = fm.size(Qt::TextShowMnemonic, FLines > 1 ? QStringLiteral("X\nX") : QStringLiteral("X")).height()
                       + TextMargin;
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(width, height), this)
        .expandedTo(QSize(MinimumButtonWidth, 0));
}

void RibbonButton::setLineCount(int lines)
{
    FLines = std::clamp(lines, 1, 2);
    updateGeometry();
    update();
}

QString RibbonButton::shownText() const
{
    const QString caption = text();
    if (FLines < 2 || sizeFor(caption).width() <= MinimumButtonWidth)
        return caption;
    const QFontMetrics fm = fontMetrics();
    QString best = caption;
    int bestWidth = fm.size(Qt::TextShowMnemonic, caption).width();
    for (qsizetype blank = caption.indexOf(QLatin1Char(' ')); blank >= 0;
         blank = caption.indexOf(QLatin1Char(' '), blank + 1)) {
        QString lines = caption;
        lines[blank] = QLatin1Char('\n');
        const int width = fm.size(Qt::TextShowMnemonic, lines).width();
        if (width < bestWidth) {
            best = lines;
            bestWidth = width;
        }
    }
    return best;
}

QSize RibbonButton::sizeHint() const
{
    ensurePolished();
    return sizeFor(shownText());
}

void RibbonButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

RibbonPage::RibbonPage(QWidget *parent) : QWidget(parent)
{
    FArea = new QScrollArea(this);
    FArea->setFrameShape(QFrame::NoFrame);
    FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FArea->setWidgetResizable(true);
    FRow = new QWidget;
    FRowLayout = new QHBoxLayout(FRow);
    FRowLayout->setContentsMargins(2, 2, 2, 2);
    FArea->setWidget(FRow);
    FRow->setAutoFillBackground(false);
    FArea->viewport()->setAutoFillBackground(false);
    FArea->viewport()->installEventFilter(this);

    auto arrow = [this](Qt::ArrowType type, const char *name, int step) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setArrowType(type);
        b->setAutoRepeat(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(ArrowWidth);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, step] { scrollBy(step); });
        return b;
    };
    FLeft = arrow(Qt::LeftArrow, "RibbonScrollLeft", -ScrollStep);
    FRight = arrow(Qt::RightArrow, "RibbonScrollRight", ScrollStep);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FLeft);
    layout->addWidget(FArea, 1);
    layout->addWidget(FRight);
    QScrollBar *bar = FArea->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &RibbonPage::placeArrows);
    connect(bar, &QScrollBar::valueChanged, this, &RibbonPage::placeArrows);
}

QWidget *RibbonPage::addToolbar(const QString &caption)
{
    auto *group = new QGroupBox(caption, FRow);
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(4, 2, 4, 2);
    FRowLayout->addWidget(group);
    return group;
}

void RibbonPage::finish()
{
    FRowLayout->addStretch();
}

QWidget *RibbonPage::visibleArea() const
{
    return FArea->viewport();
}

int RibbonPage::scrollPosition() const
{
    return FArea->horizontalScrollBar()->value();
}

int RibbonPage::scrollRange() const
{
    return FArea->horizontalScrollBar()->maximum();
}

void RibbonPage::scrollBy(int pixels)
{
    QScrollBar *bar = FArea->horizontalScrollBar();
    bar->setValue(bar->value() + pixels);
}

QSize RibbonPage::sizeHint() const
{
    return FRow->sizeHint();
}

QSize RibbonPage::minimumSizeHint() const
{
    // Any width: the page scrolls; the whole height of its toolbars.
    return QSize(4 * ArrowWidth, FRow->minimumSizeHint().height());
}

void RibbonPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeArrows();
}

bool RibbonPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FArea->viewport() && event->type() == QEvent::Wheel && scrollRange() > 0) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        const int eighths = delta.x() != 0 ? delta.x() : delta.y();  // 120 to a notch
        scrollBy(-eighths * ScrollStep / 120);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RibbonPage::placeArrows()
{
    // Both arrows stand beside the toolbars while they are wider than the page (the decision
    // takes the page's width, so showing the arrows does not undo itself); each is enabled
    // while there is more to see on its side.
    const bool scrolls = FRow->minimumSizeHint().width() > width();
    FLeft->setVisible(scrolls);
    FRight->setVisible(scrolls);
    FLeft->setEnabled(scrollPosition() > 0);
    FRight->setEnabled(scrollPosition() < scrollRange());
}
