/*
 * The protocol editor. On the left is a list of step and loop records, and on the right a paged
 * temperature-over-time graph with clickable marks, with name, source and file buttons below.
 * FStepList owns the records; each rebuild emits stepListRebuilt, which refreshes the items, the
 * footer and the graph, so commands change the list and then call RebuildStepList. A double click
 * swaps the list page for an inspector that edits one record, and its values reach the record only
 * through InspectorCloseClick. A baseline taken by markUnchanged lets close, new and open ask
 * before discarding changes.
 */
#include "protocols/forms/TProtocolEditorForm.h"

#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/TimeTicks.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LoadGuard.h"
#include "common/forms/TypedNumberBox.h"
#include "link/Workstation.h"
#include "protocols/ProtocolDocument.h"
#include "protocols/ProtocolEditing.h"
#include "protocols/ProtocolFile.h"
#include "protocols/forms/TOpenProtocolForm.h"
#include "protocols/forms/TRawProtocolForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDateTime>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>

// Set by each constructor and cleared by the destructor only while it still points at that editor.
TProtocolEditorForm *ProtocolEditorForm = nullptr;

using namespace duvo;

namespace {

// Every list row has this height; the delegate draws a caption line at the top of the row and the
// notes at its bottom.
constexpr int ItemHeight = 40;
constexpr int PictureSize = 24;

// The four pictures of the list: our own artwork, drawn once.
QPixmap drawPicture(ItemPicture picture)
{
    QPixmap pm(PictureSize, PictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case ItemPicture::Step: {
        // A thermometer.
        p.setPen(QPen(QColor(120, 20, 20), 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(9.5, 2.5, 5, 15), 2.5, 2.5);
        p.setBrush(QColor(210, 40, 40));
        p.drawEllipse(QRectF(6.5, 14.5, 11, 8));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(11, 8, 2, 8));
        break;
    }
    case ItemPicture::Loop: {
        // Two arrows chasing each other.
        QPen pen(QColor(20, 130, 40), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt arcs take their angles in sixteenths of a degree. Two 150° arcs starting at 30° and
        // 210° leave two 30° gaps, where the arrowheads are drawn.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
        p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 130, 40));
        p.drawPolygon(QPolygonF({QPointF(18.5, 4), QPointF(22.5, 10), QPointF(15, 10.5)}));
        p.drawPolygon(QPolygonF({QPointF(5.5, 20), QPointF(1.5, 14), QPointF(9, 13.5)}));
        break;
    }
    case ItemPicture::Hold: {
        // A blue pause sign.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 200));
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 7, 3, 10));
        p.drawRect(QRectF(13, 7, 3, 10));
        break;
    }
    case ItemPicture::Warning: {
        p.setPen(QPen(QColor(150, 110, 0), 1.2));
        p.setBrush(QColor(250, 200, 30));
        p.drawPolygon(QPolygonF({QPointF(12, 2.5), QPointF(22, 21), QPointF(2, 21)}));
        p.setPen(QPen(Qt::black, 2.2));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 14.5));
        p.drawPoint(QPointF(12, 18));
        break;
    }
    case ItemPicture::None:
        break;
    }
    return pm;
}

const QPixmap &picture(ItemPicture which)
{
    // The pixmaps are built once, on first use. The array is indexed by the enum's value, so its
    // order (None, Step, Loop, Hold, Warning) must follow the values of ItemPicture.
    static const QPixmap pictures[] = {QPixmap(), drawPicture(ItemPicture::Step), drawPicture(ItemPicture::Loop),
                                       drawPicture(ItemPicture::Hold), drawPicture(ItemPicture::Warning)};
    return pictures[static_cast<int>(which)];
}

// Paints one record: indent, left picture, caption and info on the first line, notes at the
// bottom centre, right picture at the end.
// The texts and pictures come from the record of the row when the row is painted, so a
// rebuild of thousands of items costs no more than the items themselves.
class ProtocolItemDelegate : public QStyledItemDelegate {
public:
    // Holds a reference to the editor's list, not a copy, so every paint reads the records as they
    // are at that moment.
    ProtocolItemDelegate(const CyclerStepList &list, QObject *parent) : QStyledItemDelegate(parent), FList(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Every row is as wide as the view (200 when the width is not known yet) and ItemHeight
        // tall.
        return {option.rect.width() > 0 ? option.rect.width() : 200, ItemHeight};
    }

    // The style draws the row's background and selection with the text and icon removed, then the
    // record's own parts are drawn on top. A row without a record shows only the background.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);

        const CyclerStepRecord *record = FList.at(index.row());
        if (!record)
            return;
        const ProtocolItemView v = ProtocolItem(*record, index.row());
        p->save();
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor text = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
        // r is the row shrunk by 4 pixels on each side and 2 at the top and bottom, with its left
        // edge moved right by the record's indent. For example, an indent of 20 starts the drawing
        // 24 pixels into the row.
        const QRect r = opt.rect.adjusted(4 + v.indent, 2, -4, -2);
        const bool isStep = v.isStep;

        const ItemPicture left = v.left;
        const ItemPicture right = v.right;
        if (left != ItemPicture::None)
            p->drawPixmap(r.left(), r.top() + 1, picture(left));
        if (right != ItemPicture::None)
            p->drawPixmap(r.right() - PictureSize, r.top() + 1, picture(right));

        QFont font = opt.font;
        p->setPen(text);
        p->setFont(font);
        // The caption gets a fixed box 28 wide and 20 high, just after the left picture and a
        // 6-pixel gap.
        const QRect caption(r.left() + PictureSize + 6, r.top(), 28, 20);
        p->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, v.caption);

        QFont infoFont = font;
        // The info and notes of every record that is not a step are bold.
        infoFont.setBold(!isStep);
        p->setFont(infoFont);
        p->drawText(QRect(caption.right() + 4, r.top(), r.width() - 2 * PictureSize - 40, 20),
                    Qt::AlignLeft | Qt::AlignVCenter, v.info);

        QFont notesFont = font;
        // The notes are one point smaller than the row's font, but never smaller than 6 points.
        notesFont.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
        notesFont.setBold(!isStep);
        p->setFont(notesFont);
        // Unselected notes are black for steps and blue for all other records; selected rows use
        // the highlight text colour.
        p->setPen(selected ? text : (isStep ? QColor(Qt::black) : QColor(0, 0, 200)));
        p->drawText(QRect(r.left(), r.top() + 18, r.width(), r.height() - 18), Qt::AlignHCenter | Qt::AlignBottom,
                    v.notes);
        p->restore();
    }

private:
    const CyclerStepList &FList;
};

// The raster engine hands blends that cover many lines to its thread pool; for the faint
// frames and edges of a window's controls, waking those threads costs far more than the blend
// itself. Painted in clipped bands of a few dozen lines the pixels are the same, drawn on this
// thread.
constexpr int PaintBand = 32;

// A group box whose frame is painted in bands: the frame is a picture stretched over the
// whole box.
class BandedGroupBox : public QGroupBox {
public:
    BandedGroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

protected:
    // Draws the frame by itself, clipped into bands of PaintBand lines inside the damaged area. It
    // then removes the frame from the sub-controls, so the normal group-box drawing adds only the
    // title and the check box. For example, a damaged area 100 lines high gets bands at offsets 0,
    // 32, 64 and 96, the last one 4 lines high.
    void paintEvent(QPaintEvent *event) override
    {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        QStylePainter p(this);
        if (option.subControls & QStyle::SC_GroupBoxFrame) {
            QStyleOptionFrame frame;
            // The common option fields are copied from the group-box option first; the
            // frame-specific fields are set after.
            frame.QStyleOption::operator=(option);
            frame.features = option.features;
            frame.lineWidth = option.lineWidth;
            frame.midLineWidth = option.midLineWidth;
            frame.rect = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
            const QRect area = event->rect().intersected(frame.rect);
            for (int y = area.top(); y <= area.bottom(); y += PaintBand) {
                p.save();
                p.setClipRect(QRect(area.left(), y, area.width(), std::min(PaintBand, area.bottom() + 1 - y)));
                p.drawPrimitive(QStyle::PE_FrameGroupBox, frame);
                p.restore();
            }
            option.subControls &= ~QStyle::SC_GroupBoxFrame;
        }
        p.drawComplexControl(QStyle::CC_GroupBox, option);
    }
};

// A scroll bar painted under an explicit clip: the style draws its long edges and gradients
// unclipped otherwise, and those blends go through the raster engine's thread pool. While the
// mouse is on it or a button is down it paints as usual, hovered and pressed parts included.
class ClippedScrollBar : public QScrollBar {
public:
    explicit ClippedScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr)
        : QScrollBar(orientation, parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // A hovered, pressed or dragged bar goes through the normal paint so its highlights show.
        // Otherwise every part is drawn with none active, under a clip set to the damaged
        // rectangle.
        if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
            QScrollBar::paintEvent(event);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        QPainter p(this);
        p.setClipRect(event->rect());
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, this);
    }
};

// A mark of the graph: the point's label in a callout; a click opens the point's record.
class MarkItem : public QGraphicsRectItem {
public:
    // The callout is the label in 7.5-point text with 3 pixels of padding at the sides and 1 at
    // the top and bottom, a pale fill and a border in the point's colour. Z value 20 puts it above
    // the pins (19) and the dots (18).
    MarkItem(TProtocolEditorForm *editor, int point, const QString &text, const QColor &colour, QGraphicsItem *parent)
        : QGraphicsRectItem(parent), FEditor(editor), FPoint(point), FText(text)
    {
        auto *label = new QGraphicsSimpleTextItem(text, this);
        QFont f = label->font();
        f.setPointSizeF(7.5);
        label->setFont(f);
        const QRectF b = label->boundingRect();
        setRect(b.adjusted(-3, -1, 3, 1));
        setBrush(QColor(255, 255, 225));
        setPen(QPen(colour, 1));
        setZValue(20);
        setCursor(Qt::PointingHandCursor);
        setAcceptedMouseButtons(Qt::LeftButton);
    }

    int point() const { return FPoint; }
    const QString &text() const { return FText; }

protected:
    // The press makes the mark take the release; the click is the release over the mark. The
    // click redraws the marks, this one too, so it comes last: the scene is done with a release
    // when the handler returns, not yet with a press.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override
    {
        if (contains(event->pos()))
            FEditor->markClicked(FPoint);
    }

private:
    TProtocolEditorForm *FEditor;
    int FPoint;
    QString FText;
};

constexpr double PinLength = 8;     // from a point to its label
constexpr double LabelRoom = 2;     // kept free around a label
constexpr double DotRadius = 4;     // a point's dot

// Where the label of a point's mark goes: centred on the point (moved sideways to stay in the
// plot area), in the nearest row above or below it, then the rows further up and down, that
// covers no label placed before and, where a row allows it, no point of the page. Nothing when
// every row is taken: the point then shows its dot only.
std::optional<QRectF> placeLabel(QPointF at, QSizeF size, const QRectF &area, const std::vector<QRectF> &labels,
                                 const std::vector<QPointF> &points)
{
    // The left edge is clamped into the plot area; a label wider than the area sticks to the
    // area's left edge. For example, a label 40 wide for a point at x 15, in an area from 0 to
    // 300, would start at -5, so it starts at 0.
    const double left = std::clamp(at.x() - size.width() / 2, area.left(), std::max(area.left(), area.right() - size.width()));
    const double right = left + size.width();
    // Only what stands beside the label's column can be in its way.
    std::vector<QRectF> labelsInWay, dotsInWay;
    // A neighbouring label is in the way when it comes within LabelRoom of the column; a dot is in
    // the way when its radius reaches the column.
    for (const QRectF &l : labels)
        if (l.right() > left - LabelRoom && l.left() < right + LabelRoom)
            labelsInWay.push_back(l);
    for (const QPointF &p : points)
        if (p.x() + DotRadius > left && p.x() - DotRadius < right)
            dotsInWay.push_back(QRectF(p.x() - DotRadius, p.y() - DotRadius, 2 * DotRadius, 2 * DotRadius));

    // The rows alternate, nearest first: row 0 above, row 0 below, row 1 above, and so on. Each
    // row lies one label height plus LabelRoom further out. For example, with labels 12 high and a
    // point at y 100, row 0 above has its top at 80, row 0 below at 108, and row 1 above at 66.
    std::vector<QRectF> rows;
    const double rowStep = size.height() + LabelRoom;
    for (int row = 0;; ++row) {
        const QRectF above(QPointF(left, at.y() - PinLength - size.height() - row * rowStep), size);
        const QRectF below(QPointF(left, at.y() + PinLength + row * rowStep), size);
        const bool aboveFits = above.top() >= area.top();
        const bool belowFits = below.bottom() <= area.bottom();
        // The loop ends once neither side fits inside the area. One side can go on producing rows
        // after the other side has run out of room.
        if (!aboveFits && !belowFits)
            break;
        if (aboveFits)
            rows.push_back(above);
        if (belowFits)
            rows.push_back(below);
    }
    // A candidate counts as clear when, widened by room on every side, it intersects none of the
    // others.
    auto clear = [](const QRectF &r, const std::vector<QRectF> &others, double room) {
        const QRectF kept = r.adjusted(-room, -room, room, room);
        return std::none_of(others.begin(), others.end(), [&kept](const QRectF &o) { return o.intersects(kept); });
    };
    // Two passes are made. The first accepts only rows clear of both labels and dots, and the
    // second only rows clear of labels. A label may therefore cover a dot, but never another
    // label.
    for (const bool spareDots : {true, false})
        for (const QRectF &r : rows)
            if (clear(r, labelsInWay, LabelRoom) && (!spareDots || clear(r, dotsInWay, 0)))
                return r;
    return std::nullopt;
}

// Red is both its own case and the fallback for any other value.
QColor graphColour(GraphColour c)
{
    switch (c) {
    case GraphColour::Blue: return QColor(0, 0, 255);
    case GraphColour::Green: return QColor(0, 160, 0);
    case GraphColour::Red: break;
    }
    return QColor(220, 0, 0);
}

// Uses the workstation's default folder whenever it is non-empty; otherwise it falls back to the
// program folder.
QString defaultFolder()
{
    const Workstation *ws = Workstation::current();
    const QString folder = ws ? ws->FDefaultFolder : QString();
    return folder.isEmpty() ? ProgramFolder() : folder;
}

// "Steps per Page": any whole number may be typed; when the edit ends, a value outside the
// range becomes the nearest limit, so the graph always uses the value the box shows.
class StepsPerPageBox : public duvo::TypedNumberBox {
public:
    using duvo::TypedNumberBox::TypedNumberBox;

protected:
    // fixup runs when the edit ends on text the box cannot accept. A whole number is clamped, so
    // 5000 typed into the 1–1000 box becomes 1000 and 0 becomes 1. Any other text goes to the spin
    // box's own fixup.
    void fixup(QString &text) const override
    {
        bool ok = false;
        const qlonglong typed = text.trimmed().toLongLong(&ok);
        if (ok)
            text = QString::number(std::clamp<qlonglong>(typed, minimum(), maximum()));
        else
            QSpinBox::fixup(text);
    }
};

// Restores the window, the button and the cursor on every way out of "Save changes to Duvo".
class BusyWindow {
public:
    // Sets the busy flag, disables the button and the window, and sets the wait cursor; the
    // destructor undoes all of these. While the flag is set, btnCloseClick and btnUpdateOrigClick
    // refuse to act. Copying is deleted, so the undo can never run twice.
    BusyWindow(QWidget *window, QWidget *button, bool &busy) : FWindow(window), FButton(button), FBusy(busy)
    {
        FBusy = true;
        FButton->setEnabled(false);
        FWindow->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyWindow()
    {
        QApplication::restoreOverrideCursor();
        FWindow->setEnabled(true);
        FButton->setEnabled(true);
        FBusy = false;
    }
    BusyWindow(const BusyWindow &) = delete;
    BusyWindow &operator=(const BusyWindow &) = delete;

private:
    QWidget *FWindow;
    QWidget *FButton;
    bool &FBusy;
};

} // namespace

// ---- Construction -----------------------------------------------------------------------------

TProtocolEditorForm::TProtocolEditorForm(QWidget *Owner, bool NewProtocol, const QString &ProtocolXml,
                                         bool FromDevice, const QString &SaveFileName, const QString &Name,
                                         const QString &Folder, const QString &IP)
    : QDialog(Owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    // The global pointer is set before building, and the build runs inside LoadGuarded, which
    // records a failure in FLoadFailed.
    ProtocolEditorForm = this;
    duvo::LoadGuarded(&FLoadFailed, [&] {
        setObjectName(QStringLiteral("ProtocolEditorForm"));
        setWindowTitle(QStringLiteral("Protocol Editor"));
        setSizeGripEnabled(true);

        buildEditorGroup();
        buildGraphGroup();
        buildGeneralGroup();

        btnExport = new QPushButton(QStringLiteral("Save"), this);
        btnExport->setObjectName(QStringLiteral("btnExport"));
        btnExport->setToolTip(QStringLiteral("Save to disk"));
        btnImport = new QPushButton(QStringLiteral("Open"), this);
        btnImport->setObjectName(QStringLiteral("btnImport"));
        btnImport->setToolTip(QStringLiteral("Open from disk"));
        btnUpdateOrig = new QPushButton(QStringLiteral("Save changes to Duvo"), this);
        btnUpdateOrig->setObjectName(QStringLiteral("btnUpdateOrig"));
        btnUpdateOrig->setToolTip(QStringLiteral("Saves the changes back to the source Duvo "));
        btnClose = new QPushButton(QStringLiteral("Close"), this);
        btnClose->setObjectName(QStringLiteral("btnClose"));
        btnClose->setDefault(true);
        // Only Close acts on Enter as the default button. The other buttons have autoDefault off,
        // so giving them focus does not take Enter away from Close.
        for (QPushButton *b : {btnExport, btnImport, btnUpdateOrig, btnClose})
            b->setAutoDefault(false);
        btnClose->setAutoDefault(true);

        auto *buttons = new QHBoxLayout;
        buttons->addWidget(btnExport);
        buttons->addWidget(btnImport);
        buttons->addWidget(btnUpdateOrig);
        buttons->addStretch();
        buttons->addWidget(btnClose);

        auto *right = new QVBoxLayout;
        right->addWidget(grpGraph, 1);
        right->addWidget(grpGeneral);
        auto *top = new QHBoxLayout;
        top->addWidget(grpEditor, 0);
        top->addLayout(right, 1);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(top, 1);
        layout->addLayout(buttons);
        resize(1040, 640);

        connect(btnExport, &QPushButton::clicked, this, &TProtocolEditorForm::btnExportClick);
        connect(btnImport, &QPushButton::clicked, this, &TProtocolEditorForm::btnImportClick);
        connect(btnUpdateOrig, &QPushButton::clicked, this, &TProtocolEditorForm::btnUpdateOrigClick);
        connect(btnClose, &QPushButton::clicked, this, &TProtocolEditorForm::btnCloseClick);

        // The editor shows the list it owns: a rebuild redraws items, summary and graph.
        connect(&FStepList, &CyclerStepList::stepListRebuilt, this, [this] {
            rebuildItems();
            UpdateStepSummary();
            DrawProtocolGraph();
        });

        FNewProtocol = NewProtocol;
        btnViewProtocol->setEnabled(false);
        // XML passed in is kept for FormShow to parse and for the raw view. FLoadedSize is its
        // length in characters, as text.
        if (!ProtocolXml.isEmpty()) {
            FHasXml = true;
            FLoadedXml = ProtocolXml;
            FLoadedSize = QString::number(ProtocolXml.size());
            btnViewProtocol->setEnabled(true);
        }
        FFromDevice = FromDevice;
        // A protocol from a device can be sent back but cannot be replaced from disk, and its name
        // is fixed.
        btnUpdateOrig->setEnabled(FromDevice);
        btnImport->setEnabled(!FromDevice);
        edtName1->setReadOnly(FromDevice);
        if (!SaveFileName.isEmpty())
            FSaveFileName = SaveFileName;
        if (!Name.isEmpty()) {
            FProtocolName = Name;
            edtName1->setText(Name);
        }
        if (!Folder.isEmpty())
            FFolder = Folder;
        grpSource->setVisible(false);
        if (!IP.isEmpty()) {
            FIP = IP;
            // The folder text drops everything up to and including the first '/', so "1/DATA"
            // shows "Folder: DATA".
            const int slash = Folder.indexOf(QLatin1Char('/'));
            lblFolder->setText(QStringLiteral("Folder: ") + (slash >= 0 ? Folder.mid(slash + 1) : Folder));
            lblIP->setText(QStringLiteral("IP: ") + IP);
            grpSource->setVisible(true);
        }
        // The source box shows only for a device protocol that came with an address.
        if (!FromDevice)
            grpSource->setVisible(false);
        // Fills the footer for the still empty list; the protocol itself is built or read on the
        // first show.
        UpdateStepSummary();
    });
}

TProtocolEditorForm::~TProtocolEditorForm()
{
    // The marks are chart items held as raw pointers in FMarks. clearMarks deletes them and
    // empties the list before the rest of the teardown.
    clearMarks();
    if (ProtocolEditorForm == this)
        ProtocolEditorForm = nullptr;
}

// Builds the left side: the toolbar; the record list with its delegate and clipped scroll bars;
// the context menu, header row and footer. All of these go into a stacked widget whose page 0 is
// the list; the inspector is added later as page 1.
void TProtocolEditorForm::buildEditorGroup()
{
    grpEditor = new BandedGroupBox(QStringLiteral("Protocol Editor"), this);
    grpEditor->setObjectName(QStringLiteral("grpEditor"));

    auto tool = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(grpEditor);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    btnNewStep = tool("btnNewStep", QStringLiteral("Step"), QStringLiteral("Add/Insert a new Step to the Protocol"));
    btnNewLoop = tool("btnNewLoop", QStringLiteral("Loop"), QStringLiteral("Add/Insert a new Loop Step to the Protocol"));
    btnDelete = tool("btnDelete", QStringLiteral("Delete"), QStringLiteral("Delete Step"));
    btnDeleteAll = tool("btnDeleteAll", QStringLiteral("Delete All"), QStringLiteral("Delete All"));
    btnNew = tool("btnNew", QStringLiteral("New"), QStringLiteral("New Default Protocol"));
    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    for (QToolButton *b : {btnNewStep, btnNewLoop, btnDelete, btnDeleteAll, btnNew})
        toolbar->addWidget(b);
    toolbar->addStretch();

    lbProtoList = new QListWidget(grpEditor);
    lbProtoList->setObjectName(QStringLiteral("lbProtoList"));
    // The delegate reads FStepList directly, so the list items carry only their captions.
    lbProtoList->setItemDelegate(new ProtocolItemDelegate(FStepList, lbProtoList));
    lbProtoList->setUniformItemSizes(true);
    lbProtoList->setHorizontalScrollBar(new ClippedScrollBar(Qt::Horizontal));
    lbProtoList->setVerticalScrollBar(new ClippedScrollBar(Qt::Vertical));
    lbProtoList->setSelectionMode(QAbstractItemView::SingleSelection);
    lbProtoList->setToolTip(QStringLiteral("Double click step to edit - right click for option menu"));
    lbProtoList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The event filter gives the list the Delete key (see eventFilter).
    lbProtoList->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The menu's order is fixed as Step, Loop, separator, Delete, and UpdateEditButtons enables
    // the actions by positions 0, 1 and 3.
    PopupMenu1->addAction(QStringLiteral("Insert Temperature Step"), this, &TProtocolEditorForm::btnNewStepClick);
    PopupMenu1->addAction(QStringLiteral("Insert Loop Step"), this, &TProtocolEditorForm::btnNewLoopClick);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("Delete Step"), this, &TProtocolEditorForm::btnDeleteClick);
    connect(lbProtoList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(lbProtoList->viewport()->mapToGlobal(pos)); });

    auto *header = new QWidget(grpEditor);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 2, 6, 2);
    auto *h1 = new QLabel(QStringLiteral("Step"), header);
    auto *h2 = new QLabel(QStringLiteral("Temp"), header);
    for (QLabel *h : {h1, h2}) {
        QFont bold = h->font();
        bold.setBold(true);
        h->setFont(bold);
    }
    headerLayout->addSpacing(PictureSize + 2);
    headerLayout->addWidget(h1);
    headerLayout->addSpacing(4);
    headerLayout->addWidget(h2);
    headerLayout->addStretch();
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);

    lblFooter = new QLabel(grpEditor);
    lblFooter->setObjectName(QStringLiteral("lblFooter"));
    lblFooter->setFrameShape(QFrame::StyledPanel);
    lblFooter->setMargin(3);

    // The page goes into the stack before it is filled: the stack shows its first page at
    // once, and an empty page has nothing to lay out yet.
    auto *listPage = new QWidget(grpEditor);
    FListPages = new QStackedWidget(grpEditor);
    FListPages->addWidget(listPage);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(header);
    listLayout->addWidget(lbProtoList, 1);
    listLayout->addWidget(lblFooter);
    // The detail panel is built when a record is first opened.

    auto *layout = new QVBoxLayout(grpEditor);
    layout->addLayout(toolbar);
    layout->addWidget(FListPages, 1);
    grpEditor->setMinimumWidth(300);

    connect(btnNew, &QToolButton::clicked, this, &TProtocolEditorForm::btnNewClick);
    connect(btnNewStep, &QToolButton::clicked, this, &TProtocolEditorForm::btnNewStepClick);
    connect(btnNewLoop, &QToolButton::clicked, this, &TProtocolEditorForm::btnNewLoopClick);
    connect(btnDelete, &QToolButton::clicked, this, &TProtocolEditorForm::btnDeleteClick);
    connect(btnDeleteAll, &QToolButton::clicked, this, &TProtocolEditorForm::btnDeleteAllClick);
    connect(lbProtoList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { lbProtoListDblClick(lbProtoList->row(item)); });
    connect(lbProtoList, &QListWidget::itemClicked, this, [this] { UpdateEditButtons(); });
    connect(lbProtoList, &QListWidget::currentRowChanged, this, [this] { UpdateEditButtons(); });
}

void TProtocolEditorForm::buildInspector()
{
    // The inspector is built once, on the first double click; later calls return at once.
    if (InspectorBar1)
        return;
    // A single two-column tree holds both the step rows and the loop rows. Each set goes into
    // FStepItems or FLoopItems, so a panel can show one set and hide the other.
    InspectorBar1 = new QTreeWidget(this);
    InspectorBar1->setObjectName(QStringLiteral("InspectorBar1"));
    InspectorBar1->setColumnCount(2);
    InspectorBar1->setHeaderHidden(true);
    InspectorBar1->setRootIsDecorated(false);
    InspectorBar1->setIndentation(0);
    InspectorBar1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    InspectorBar1->header()->setStretchLastSection(true);

    auto group = [this](const QString &title) {
        auto *g = new QTreeWidgetItem(InspectorBar1, QStringList{title});
        QFont f = g->font(0);
        f.setBold(true);
        g->setFont(0, f);
        g->setFirstColumnSpanned(true);
        g->setBackground(0, QColor(220, 230, 245));
        return g;
    };
    auto row = [this](QList<QTreeWidgetItem *> &rows, const QString &caption, QWidget *editor, const QString &hint) {
        auto *item = new QTreeWidgetItem(InspectorBar1, QStringList{caption});
        item->setToolTip(0, hint);
        editor->setToolTip(hint);
        InspectorBar1->setItemWidget(item, 1, editor);
        rows << item;
        return item;
    };
    // An edit's object name is its caption without spaces, '-' or '/', after "edt", so "Ramp Rate"
    // becomes "edtRampRate". When an edit finishes, the row with the same caption is looked up in
    // the given list and checked by inspectorEditStop.
    auto numberEdit = [this](QList<QTreeWidgetItem *> *rows, const QString &caption) {
        auto *e = new QLineEdit;
        e->setObjectName(QStringLiteral("edt") + QString(caption).remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('/')));
        // The list is captured by pointer and searched when the edit finishes, because the row
        // that holds this edit is created only after the edit itself.
        connect(e, &QLineEdit::editingFinished, this, [this, rows, caption] {
            for (QTreeWidgetItem *item : *rows)
                if (item->text(0) == caption)
                    inspectorEditStop(item);
        });
        // Enter ends the edit here; it must not reach the window's default button.
        e->installEventFilter(this);
        return e;
    };
    // A time "mm:ss": typed over as a whole or part by part (the digits typed replace those
    // under the caret); a part left blank counts 0. When the edit ends the text is read as a
    // whole (PanelTimeText): a minute or second above 59 is refused with a box.
    auto timeEdit = [this, &numberEdit](const QString &caption, const char *name) {
        // Both time edits are step rows, so they search FStepItems. The generated object name is
        // replaced by the explicit one.
        QLineEdit *e = numberEdit(&FStepItems, caption);
        e->setObjectName(QString::fromLatin1(name));
        e->setInputMask(QStringLiteral("00:00"));
        return e;
    };

    FStepItems << group(QStringLiteral("Step Properties"));
    FTemperatureEdit = numberEdit(&FStepItems, QStringLiteral("Temperature"));
    row(FStepItems, QStringLiteral("Temperature"), FTemperatureEdit, QStringLiteral("Incubation temperature"));
    FTimeEdit = timeEdit(QStringLiteral("Incubation Time"), "edtIncubationTime");
    row(FStepItems, QStringLiteral("Incubation Time"), FTimeEdit, QStringLiteral("Length of step max. 59:59"));
    FRampEdit = numberEdit(&FStepItems, QStringLiteral("Ramp Rate"));
    row(FStepItems, QStringLiteral("Ramp Rate"), FRampEdit, QStringLiteral("Ramp rate for this step C°/sec"));
    FTimeChangeEdit = timeEdit(QStringLiteral("Time  Inc-/Decrement"), "edtTimeChange");
    row(FStepItems, QStringLiteral("Time  Inc-/Decrement"), FTimeChangeEdit, QStringLiteral("Time inc-/decrease max. 59:59"));
    FDecrementCheck = new QCheckBox;
    FDecrementCheck->setObjectName(QStringLiteral("chkDecrementTime"));
    row(FStepItems, QStringLiteral("Decrement Time each cycle"), FDecrementCheck, QStringLiteral("Sets time to negative"));
    FTempIncEdit = numberEdit(&FStepItems, QStringLiteral("Temp Increment"));
    row(FStepItems, QStringLiteral("Temp Increment"), FTempIncEdit, QStringLiteral("Temperature inc-/decrease per cycle"));
    FHoldCheck = new QCheckBox;
    FHoldCheck->setObjectName(QStringLiteral("chkInfiniteHold"));
    row(FStepItems, QStringLiteral("Infinite Hold"), FHoldCheck, QStringLiteral("Step will remain on hold"));
    auto *stepClose = new QPushButton(QStringLiteral("Close"));
    stepClose->setObjectName(QStringLiteral("btnStepPanelClose"));
    // The Close row has an empty caption and holds a push button, not a line edit. The checks in
    // InspectorCloseClick and panelRecord skip it for that reason.
    row(FStepItems, QString(), stepClose, QStringLiteral("Close and Apply"));

    FLoopItems << group(QStringLiteral("Loop Properties"));
    FAvailableLabel = new QLabel;
    FAvailableLabel->setObjectName(QStringLiteral("lblAvailableSteps"));
    row(FLoopItems, QStringLiteral("Available Steps"), FAvailableLabel, QStringLiteral("Available range of steps"));
    FStepsCombo = new QComboBox;
    FStepsCombo->setObjectName(QStringLiteral("cmbStepsInLoop"));
    row(FLoopItems, QStringLiteral("Steps in Loop"), FStepsCombo, QStringLiteral("Select the number of steps in the Loop"));
    FCyclesEdit = numberEdit(&FLoopItems, QStringLiteral("Cycles"));
    row(FLoopItems, QStringLiteral("Cycles"), FCyclesEdit, QStringLiteral("Select number of times to loop"));
    auto *loopClose = new QPushButton(QStringLiteral("Close"));
    loopClose->setObjectName(QStringLiteral("btnLoopPanelClose"));
    row(FLoopItems, QString(), loopClose, QStringLiteral("Close and Apply "));

    connect(stepClose, &QPushButton::clicked, this, &TProtocolEditorForm::InspectorCloseClick);
    connect(loopClose, &QPushButton::clicked, this, &TProtocolEditorForm::InspectorCloseClick);
    connect(FHoldCheck, &QCheckBox::toggled, this, &TProtocolEditorForm::holdSwitched);
    // The filter sends Escape on the tree to CloseDetail.
    InspectorBar1->installEventFilter(this);
    FListPages->addWidget(InspectorBar1);
}

// Builds the right side: a chart with one red line series, a date-time X axis shown as mm:ss and a
// 0–100 Y axis. It adds the page scroll bar and buttons, the steps-per-page box and the marks
// switch.
void TProtocolEditorForm::buildGraphGroup()
{
    grpGraph = new BandedGroupBox(QStringLiteral("Graph View"), this);
    grpGraph->setObjectName(QStringLiteral("grpGraph"));

    Chart1 = new QChart;
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setTitle(QStringLiteral("Protocol"));
    Chart1->legend()->hide();
    Chart1->setAnimationOptions(QChart::NoAnimation);
    Chart1->setMargins(QMargins(4, 4, 4, 4));
    Series1 = new QLineSeries;
    Series1->setObjectName(QStringLiteral("Series1"));
    QPen pen(QColor(220, 0, 0));
    pen.setWidth(3);
    Series1->setPen(pen);
    Series1->setPointsVisible(false);
    Chart1->addSeries(Series1);
    AxisX = new QDateTimeAxis;
    AxisX->setFormat(QStringLiteral("mm:ss"));
    AxisX->setTitleText(QStringLiteral("Time"));
    AxisX->setTickCount(6);
    AxisY = new QValueAxis;
    AxisY->setRange(0, 100);
    AxisY->setTitleText(QStringLiteral("Temperature C°"));
    AxisY->setLabelFormat(QStringLiteral("%d"));
    Chart1->addAxis(AxisX, Qt::AlignBottom);
    Chart1->addAxis(AxisY, Qt::AlignLeft);
    Series1->attachAxis(AxisX);
    Series1->attachAxis(AxisY);
    // The axis shows the local time of its values: from a local midnight they read as the time
    // since the start of the protocol.
    FStartMs = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();

    Chart1View = new QChartView(Chart1, grpGraph);
    Chart1View->setObjectName(QStringLiteral("Chart1View"));
    Chart1View->setRenderHint(QPainter::Antialiasing);
    Chart1View->setMinimumSize(420, 260);
    Chart1View->setRubberBand(QChartView::NoRubberBand);

    ChartScrollBar1 = new ClippedScrollBar(Qt::Horizontal, grpGraph);
    ChartScrollBar1->setObjectName(QStringLiteral("ChartScrollBar1"));
    ChartScrollBar1->setToolTip(QStringLiteral("Allows you to scroll along the time axis"));
    // The scroll bar's value is the page number; updatePaging sets its real range.
    ChartScrollBar1->setRange(0, 0);

    auto nav = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(grpGraph);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    btnFirstPage = nav("btnFirstPage", QStringLiteral("|<"), QStringLiteral("First page"));
    btnPriorPage = nav("btnPriorPage", QStringLiteral("<"), QStringLiteral("Prior page"));
    btnNextPage = nav("btnNextPage", QStringLiteral(">"), QStringLiteral("Next page"));
    btnLastPage = nav("btnLastPage", QStringLiteral(">|"), QStringLiteral("Last page"));
    lblPage = new QLabel(grpGraph);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *ppLabel = new QLabel(QStringLiteral("Steps per Page"), grpGraph);
    PPPSpinEdit1 = new StepsPerPageBox(grpGraph);
    PPPSpinEdit1->setObjectName(QStringLiteral("PPPSpinEdit1"));
    // Enter sets the value typed; it does not close the window.
    PPPSpinEdit1->installEventFilter(this);
    // The range is 1–1000 and the start value is 10, which afterLoad restores for every loaded
    // protocol.
    PPPSpinEdit1->setRange(1, 1000);
    PPPSpinEdit1->setValue(10);
    PPPSpinEdit1->setToolTip(QStringLiteral("The amount of steps visible per page"));
    MarksBox1 = new QCheckBox(QStringLiteral("Show Marks"), grpGraph);
    MarksBox1->setObjectName(QStringLiteral("MarksBox1"));
    MarksBox1->setChecked(true);
    MarksBox1->setToolTip(QStringLiteral("Shows step marks"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(btnFirstPage);
    controls->addWidget(btnPriorPage);
    controls->addWidget(btnNextPage);
    controls->addWidget(btnLastPage);
    controls->addSpacing(10);
    controls->addWidget(ppLabel);
    controls->addWidget(PPPSpinEdit1);
    controls->addSpacing(10);
    controls->addWidget(MarksBox1);
    controls->addStretch();
    controls->addWidget(lblPage);

    auto *layout = new QVBoxLayout(grpGraph);
    layout->addWidget(Chart1View, 1);
    layout->addWidget(ChartScrollBar1);
    layout->addLayout(controls);

    connect(PPPSpinEdit1, &QSpinBox::valueChanged, this, &TProtocolEditorForm::PPPSpinEdit1Change);
    connect(MarksBox1, &QCheckBox::toggled, this, &TProtocolEditorForm::MarksBox1Click);
    connect(ChartScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
        // Only a value that differs from FPage turns the page; updatePaging sets the value with
        // signals blocked.
        if (v != FPage)
            setPage(v);
    });
    connect(btnFirstPage, &QToolButton::clicked, this, [this] { setPage(0); });
    connect(btnPriorPage, &QToolButton::clicked, this, [this] { setPage(FPage - 1); });
    connect(btnNextPage, &QToolButton::clicked, this, [this] { setPage(FPage + 1); });
    connect(btnLastPage, &QToolButton::clicked, this, [this] { setPage(pageCount() - 1); });
    // A click on the line picks the point nearest in time, over all points rather than only the
    // page's, whatever its temperature. For example, with points at 0 s, 30 s and 60 s, a click at
    // 40 s chooses the 30 s point.
    connect(Series1, &QLineSeries::clicked, this, [this](const QPointF &p) {
        // The point nearest to the click in time.
        int best = -1;
        double bestDistance = 0;
        for (size_t k = 0; k < FPoints.size(); ++k) {
            const double d = std::fabs(double(FStartMs + FPoints[k].ms) - p.x());
            if (best < 0 || d < bestDistance) {
                best = int(k);
                bestDistance = d;
            }
        }
        if (best >= 0)
            markClicked(best);
    });
    // Marks are placed in scene pixels, so they are placed again whenever the plot area moves or
    // changes size.
    connect(Chart1, &QChart::plotAreaChanged, this, [this] { drawMarks(); });
    // Until a protocol is drawn, and when none can be read, the graph stands empty: one
    // page, its page buttons off, a minute along the time axis.
    updatePaging();
}

void TProtocolEditorForm::buildGeneralGroup()
{
    grpGeneral = new QGroupBox(QStringLiteral("Protocol General Information"), this);
    grpGeneral->setObjectName(QStringLiteral("grpGeneral"));
    auto *nameLabel = new QLabel(QStringLiteral("Protocol Name:"), grpGeneral);
    edtName1 = new QLineEdit(grpGeneral);
    edtName1->setObjectName(QStringLiteral("edtName1"));
    // The name takes at most 8 characters; btnImportClick cuts a loaded name to this limit.
    edtName1->setMaxLength(8);
    edtName1->setFixedWidth(120);
    btnViewProtocol = new QPushButton(QStringLiteral("View Raw Protocol"), grpGeneral);
    btnViewProtocol->setObjectName(QStringLiteral("btnViewProtocol"));
    btnViewProtocol->setToolTip(QStringLiteral("View raw protocol file"));
    btnViewProtocol->setAutoDefault(false);

    grpSource = new QGroupBox(QStringLiteral("Source"), grpGeneral);
    grpSource->setObjectName(QStringLiteral("grpSource"));
    // "Folder: " and "IP: " with the instrument's texts: room for a whole folder name and address.
    auto *folderLabel = new duvo::ElidedLabel(QStringLiteral("Folder: "), grpSource);
    folderLabel->setPreferredChars(24);
    lblFolder = folderLabel;
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    auto *ipLabel = new duvo::ElidedLabel(QStringLiteral("IP: "), grpSource);
    ipLabel->setPreferredChars(24);
    // An address is never cut: the label keeps room for the longest one.
    ipLabel->setMinimumWidth(ipLabel->fontMetrics().horizontalAdvance(QStringLiteral("IP: 255.255.255.255")) + 4);
    lblIP = ipLabel;
    lblIP->setObjectName(QStringLiteral("lblIP"));
    auto *sourceLayout = new QHBoxLayout(grpSource);
    sourceLayout->addWidget(lblFolder);
    sourceLayout->addSpacing(16);
    sourceLayout->addWidget(lblIP);
    sourceLayout->addStretch();

    nameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    btnViewProtocol->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(grpGeneral);
    layout->addWidget(nameLabel);
    layout->addWidget(edtName1);
    layout->addSpacing(12);
    layout->addWidget(btnViewProtocol);
    layout->addSpacing(12);
    layout->addWidget(grpSource, 1);

    // Uses textEdited, not textChanged, so a setText from code (loading, or the name rule itself)
    // does not run edtName1Change.
    connect(edtName1, &QLineEdit::textEdited, this, &TProtocolEditorForm::edtName1Change);
    connect(btnViewProtocol, &QPushButton::clicked, this, &TProtocolEditorForm::btnViewProtocolClick);
}

// ---- Showing -----------------------------------------------------------------------------------

void TProtocolEditorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FShown makes FormShow run only on the first show, not each time the window is shown again.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Chooses the first content. A new protocol gets the default one. Passed XML is parsed, and a
// parse error leaves an empty list with an error box. With neither, one new step is inserted.
// Whatever results becomes the baseline, so the editor starts unchanged.
void TProtocolEditorForm::FormShow()
{
    if (FNewProtocol) {
        buildDefaultProtocol();
    } else if (FHasXml) {
        if (FStepList.ReadProtocolXml(FLoadedXml.toStdString())) {
            afterLoad();
        } else {
            Prompts::error(QStringLiteral("Error parsing passed XML file!"));
            UpdateEditButtons();
        }
    } else {
        btnNewStepClick();
    }
    markUnchanged();
}

void TProtocolEditorForm::afterLoad()
{
    // A loaded protocol shows its first page of ten points. The graph was drawn with the list;
    // it is drawn again only when it showed other paging.
    const bool drawn = FPointsPerPage == 10 && FPage == 0;
    FPointsPerPage = 10;
    // Signals are blocked so that setting 10 does not run PPPSpinEdit1Change; the page is set
    // directly below instead.
    PPPSpinEdit1->blockSignals(true);
    PPPSpinEdit1->setValue(10);
    PPPSpinEdit1->blockSignals(false);
    if (!drawn)
        setPage(0);
    lbProtoList->setFocus();
    // On an empty list selectIndex does nothing, and the buttons are then enabled for an empty
    // list.
    selectIndex(0);
    UpdateEditButtons();
}

// ---- The list ----------------------------------------------------------------------------------

void TProtocolEditorForm::rebuildItems()
{
    // Updates and signals are off while the items are replaced, so clearing and filling do not
    // emit currentRowChanged for each row. The current row is lost, and callers select a row again
    // afterwards.
    lbProtoList->setUpdatesEnabled(false);
    const QSignalBlocker block(lbProtoList);
    lbProtoList->clear();
    for (int i = 0; i < FStepList.Count(); ++i) {
        // The item's text is its caption; the delegate paints the rest from the record.
        auto *item = new QListWidgetItem(QString::number(i + 1));
        lbProtoList->addItem(item);
    }
    lbProtoList->setUpdatesEnabled(true);
}

int TProtocolEditorForm::selectedIndex() const
{
    return lbProtoList->currentRow();
}

void TProtocolEditorForm::selectIndex(int index)
{
    // Rows out of range, including -1, are ignored, so callers can pass a command's result without
    // checking it.
    if (index < 0 || index >= lbProtoList->count())
        return;
    lbProtoList->setCurrentRow(index);
    lbProtoList->scrollToItem(lbProtoList->item(index));
}

bool TProtocolEditorForm::detailOpen() const
{
    // Page 1 is the inspector, added to FListPages after the list page.
    return FListPages->currentIndex() == 1;
}

QString TProtocolEditorForm::footerText() const
{
    return lblFooter->text();
}

void TProtocolEditorForm::UpdateStepSummary()
{
    lblFooter->setText(ProtocolFooter(FStepList));
    // The warning comes with every redraw while the sum stays too high.
    if (FStepList.CycleSum() > MaxCycleSum)
        Prompts::message(CycleLimitText(), QStringLiteral("Information"), Ok, PromptIcon::Warning);
}

void TProtocolEditorForm::UpdateEditButtons()
{
    // ProtocolEditButtons decides from the row count and the selected row, and the same result
    // drives both the toolbar and the menu. The size check guards the access by position.
    const EditButtons b = ProtocolEditButtons(lbProtoList->count(), selectedIndex());
    btnNewStep->setEnabled(b.newStep);
    btnNewLoop->setEnabled(b.newLoop);
    btnDelete->setEnabled(b.deleteStep);
    const QList<QAction *> actions = PopupMenu1->actions();
    if (actions.size() >= 4) {
        actions[0]->setEnabled(b.newStep);
        actions[1]->setEnabled(b.newLoop);
        actions[3]->setEnabled(b.deleteStep);
    }
}

void TProtocolEditorForm::afterCommand(int select)
{
    // Every list command returns the row to select afterwards. Rebuilding first recreates the
    // items, so that row exists. A list with one record always selects row 0.
    FStepList.RebuildStepList();
    lbProtoList->setFocus();
    selectIndex(lbProtoList->count() == 1 ? 0 : select);
    UpdateEditButtons();
}

void TProtocolEditorForm::btnNewClick()
{
    // Refused while a record is open in the inspector, and when unsaved changes are not allowed to
    // be discarded.
    if (detailOpen() || !discardAllowed(QStringLiteral("start a new protocol")))
        return;
    buildDefaultProtocol();
    // A new protocol has nothing to lose yet.
    markUnchanged();
}

void TProtocolEditorForm::buildDefaultProtocol()
{
    ProtocolNew(FStepList);
    FStepList.RebuildStepList();
    afterLoad();
}

void TProtocolEditorForm::btnNewStepClick()
{
    // The isEnabled check also covers the direct calls from the menu and from FormShow.
    if (detailOpen() || !btnNewStep->isEnabled())
        return;
    afterCommand(ProtocolNewStep(FStepList, selectedIndex()));
}

void TProtocolEditorForm::btnNewLoopClick()
{
    if (detailOpen() || !btnNewLoop->isEnabled())
        return;
    const NewLoopResult r = ProtocolNewLoop(FStepList, selectedIndex());
    // A non-empty message or a negative row ends the command without a rebuild.
    if (!r.message.isEmpty() || r.select < 0)
        return;
    afterCommand(r.select);
}

void TProtocolEditorForm::btnDeleteClick()
{
    if (detailOpen())
        return;
    const int select = ProtocolDelete(FStepList, selectedIndex());
    // A negative row from ProtocolDelete ends the command without a rebuild.
    if (select < 0)
        return;
    afterCommand(select);
}

void TProtocolEditorForm::btnDeleteAllClick()
{
    // Unlike the other commands, this also works while the inspector is open. The panel is closed
    // first, so no record is being edited once the list is cleared. The list never stays empty,
    // because one new step is added at once.
    if (Ask(Question::DeleteAllSteps) != Ok)
        return;
    CloseDetail();
    FStepList.Clear();
    FStepList.RebuildStepList();
    afterCommand(ProtocolNewStep(FStepList, -1));
}

bool TProtocolEditorForm::eventFilter(QObject *watched, QEvent *event)
{
    // Handles four keys. Delete on the list deletes the selected record when allowed. Enter in the
    // steps-per-page box applies and selects the typed value instead of closing the window. Enter
    // in an inspector edit checks that edit's row. Escape on the inspector closes it without
    // applying. Every other event goes to the default handling.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == lbProtoList && key->key() == Qt::Key_Delete && btnDelete->isEnabled()) {
            btnDeleteClick();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched == PPPSpinEdit1) {
            PPPSpinEdit1->interpretText();
            PPPSpinEdit1->selectAll();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched != lbProtoList) {
            if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && edit != edtName1) {
                // The row is found through its widget, because the edit does not know which row
                // holds it. Enter is consumed even when no row matches.
                for (QTreeWidgetItem *item : FStepItems + FLoopItems)
                    if (InspectorBar1->itemWidget(item, 1) == edit)
                        inspectorEditStop(item);
                return true;
            }
        }
        if (watched == InspectorBar1 && key->key() == Qt::Key_Escape) {
            CloseDetail();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Detail panels -----------------------------------------------------------------------------

void TProtocolEditorForm::lbProtoListDblClick(int index)
{
    // Opens the inspector for one record: it builds the panel on first use, remembers the record's
    // index and fills the step or loop rows. FLastGood is cleared and then refilled by the panel
    // functions. FPanelOpened takes the panel's values as first shown, which protocolChanged
    // compares against.
    const CyclerStepRecord *r = FStepList.at(index);
    if (!r || detailOpen())
        return;
    buildInspector();
    FDetailIndex = index;
    FLastGood.clear();
    if (r->isStep())
        showStepPanel(*r);
    else
        showLoopPanel(index, *r);
    panelRecord(FPanelOpened);
    FListPages->setCurrentIndex(1);
    InspectorBar1->setFocus();
}

// Shows the step rows, fills them from StepPanelValues and records each text as its last good
// value.
void TProtocolEditorForm::showStepPanel(const CyclerStepRecord &r)
{
    for (QTreeWidgetItem *i : FStepItems)
        i->setHidden(false);
    for (QTreeWidgetItem *i : FLoopItems)
        i->setHidden(true);
    const StepValues v = StepPanelValues(r);
    FTemperatureEdit->setText(v.temperature);
    FTimeEdit->setText(v.time);
    FRampEdit->setText(v.rampRate);
    FTimeChangeEdit->setText(v.timeChange);
    FDecrementCheck->setChecked(v.decrement);
    FTempIncEdit->setText(v.temperatureChange);
    // The hold box is filled with signals blocked, so a record already on hold does not run
    // holdSwitched or show its message again.
    const QSignalBlocker block(FHoldCheck);
    FHoldCheck->setChecked(v.hold);
    for (QLineEdit *e : {FTemperatureEdit, FTimeEdit, FRampEdit, FTimeChangeEdit, FTempIncEdit})
        FLastGood[e] = e->text();
}

// Offers 1 up to the available number of steps. A record's current count outside that range is
// added as an extra choice, so it still shows. For example, 3 available steps and a record with 5
// give the choices 1, 2, 3 and 5. Cycles are shown clamped to 1..MaxCycleSum.
void TProtocolEditorForm::showLoopPanel(int index, const CyclerStepRecord &r)
{
    for (QTreeWidgetItem *i : FStepItems)
        i->setHidden(true);
    for (QTreeWidgetItem *i : FLoopItems)
        i->setHidden(false);
    const int available = AvailableLoopSteps(FStepList, index);
    FAvailableLabel->setText(QString::number(available));
    FStepsCombo->clear();
    for (int n = 1; n <= available; ++n)
        FStepsCombo->addItem(QString::number(n));
    const QString current = QString::number(r.NumberOfStepsInsideLoop);
    if (FStepsCombo->findText(current) < 0)
        FStepsCombo->addItem(current);
    FStepsCombo->setCurrentText(current);
    FCyclesEdit->setText(QString::number(std::clamp<int>(r.NumberOfCyclesToLoop, 1, MaxCycleSum)));
    FLastGood[FCyclesEdit] = FCyclesEdit->text();
}

// Checks one row's edit with ClampInspectorValue. Refused text is replaced by the last good value
// and an error box appears. Accepted text is replaced by its clamped form, which becomes the new
// last good value.
void TProtocolEditorForm::inspectorEditStop(QTreeWidgetItem *item)
{
    auto *edit = qobject_cast<QLineEdit *>(InspectorBar1->itemWidget(item, 1));
    if (!edit)
        return;
    const std::optional<QString> value = ClampInspectorValue(item->text(0), edit->text());
    if (!value) {
        // Not a number or no time: the record never sees it; the last good value comes back.
        const QString bad = BoxQuote(edit->text());
        edit->setText(FLastGood.value(edit));
        if (edit == FTimeEdit || edit == FTimeChangeEdit)
            Prompts::error(QStringLiteral("'%1' is not a valid time for %2!  Minutes and seconds go from 00 to 59.")
                               .arg(bad, item->text(0).simplified()));
        else
            Prompts::error(QStringLiteral("'%1' is not a valid number for %2!").arg(bad, item->text(0)));
        return;
    }
    if (*value != edit->text())
        edit->setText(*value);
    FLastGood[edit] = *value;
}

void TProtocolEditorForm::holdSwitched(bool on)
{
    // Only switching hold on has an effect: both time edits become 00:00, which also becomes their
    // last good value. Switching hold off leaves the times at zero.
    if (!on)
        return;
    for (QLineEdit *e : {FTimeEdit, FTimeChangeEdit}) {
        e->setText(QStringLiteral("00:00"));
        FLastGood[e] = e->text();
    }
    Prompts::information(QStringLiteral("Setting 'Incubation Time' and 'Time Inc-/Decrement' to 00:00!"));
}

void TProtocolEditorForm::InspectorCloseClick()
{
    // A record that no longer exists just closes the panel.
    CyclerStepRecord *r = FStepList.at(FDetailIndex);
    if (!r) {
        CloseDetail();
        return;
    }
    // Values typed but not yet ended go through their clamps first.
    const QList<QTreeWidgetItem *> &rows = r->isStep() ? FStepItems : FLoopItems;
    for (QTreeWidgetItem *item : rows) {
        auto *edit = qobject_cast<QLineEdit *>(InspectorBar1->itemWidget(item, 1));
        if (!edit)
            continue;
        // This is checked before inspectorEditStop so the close can stop at the first refused
        // value; inspectorEditStop itself shows the box and restores the value.
        if (!ClampInspectorValue(item->text(0), edit->text())) {
            inspectorEditStop(item);
            return;
        }
        inspectorEditStop(item);
    }
    // The panel is read into a copy, and the record is overwritten only after every check below
    // passes, so a refused panel leaves the list untouched.
    CyclerStepRecord applied;
    if (!panelRecord(applied)) {
        Prompts::error(r->isStep() ? QStringLiteral("The step's values are not valid numbers!")
                                   : QStringLiteral("The loop's values are not valid numbers!"));
        return;
    }
    // A loop may not end inside a nested loop: the protocol could not be read back.
    if (r->isLoop() && !LoopStepsFit(FStepList, FDetailIndex, applied.NumberOfStepsInsideLoop)) {
        Prompts::message(LoopStepsRefusedText(), QStringLiteral("Information"), Ok, PromptIcon::Warning);
        return;
    }
    *r = applied;
    // The index is kept before FDetailIndex is reset, so the same record is selected after the
    // rebuild.
    const int index = FDetailIndex;
    FListPages->setCurrentIndex(0);
    FDetailIndex = -1;
    // The rebuild refreshes the items, the footer and the graph through stepListRebuilt.
    FStepList.RebuildStepList();
    lbProtoList->setFocus();
    selectIndex(index);
    UpdateEditButtons();
}

// Reads the open panel into a copy of its record without touching the list. Returns false when
// there is no record or inspector, or when any edit's text is refused. Captions are the lookup
// keys, so they must match the rows' captions exactly, including the double space in "Time
// Inc-/Decrement".
bool TProtocolEditorForm::panelRecord(CyclerStepRecord &record) const
{
    const CyclerStepRecord *r = FStepList.at(FDetailIndex);
    if (!r || !InspectorBar1)
        return false;
    // The texts as their edits end: clamped, numbers with one decimal, times "mm:ss".
    QHash<QString, QString> texts;
    for (QTreeWidgetItem *item : r->isStep() ? FStepItems : FLoopItems) {
        if (auto *edit = qobject_cast<QLineEdit *>(InspectorBar1->itemWidget(item, 1))) {
            const std::optional<QString> text = ClampInspectorValue(item->text(0), edit->text());
            if (!text)
                return false;
            texts.insert(item->text(0), *text);
        }
    }
    record = *r;
    if (r->isStep()) {
        StepValues v;
        v.temperature = texts.value(QStringLiteral("Temperature"));
        v.time = texts.value(QStringLiteral("Incubation Time"));
        v.rampRate = texts.value(QStringLiteral("Ramp Rate"));
        v.timeChange = texts.value(QStringLiteral("Time  Inc-/Decrement"));
        v.temperatureChange = texts.value(QStringLiteral("Temp Increment"));
        v.decrement = FDecrementCheck->isChecked();
        v.hold = FHoldCheck->isChecked();
        return ApplyStepValues(record, v);
    }
    const auto steps = ParseInteger(FStepsCombo->currentText().toStdString());
    const auto cycles = ParseInteger(texts.value(QStringLiteral("Cycles")).toStdString());
    // Steps must fit the record's uint16_t field, 0 to 65535. Cycles are clamped to
    // 1..MaxCycleSum, so 0 becomes 1.
    if (!steps || !cycles || *steps < 0 || *steps > 65535)
        return false;
    record.NumberOfStepsInsideLoop = uint16_t(*steps);
    record.NumberOfCyclesToLoop = uint16_t(std::clamp<long long>(*cycles, 1, MaxCycleSum));
    return true;
}

void TProtocolEditorForm::CloseDetail()
{
    // Leaves the inspector without applying anything, then redraws the footer and the graph and
    // returns focus to the list.
    if (!detailOpen())
        return;
    FListPages->setCurrentIndex(0);
    FDetailIndex = -1;
    UpdateStepSummary();
    DrawProtocolGraph();
    lbProtoList->setFocus();
}

// ---- Name ------------------------------------------------------------------------------------

void TProtocolEditorForm::edtName1Change(const QString &text)
{
    // Upper-cases what was typed and passes it through NameEditChange. Only when the result
    // differs is the edit rewritten, with the caret moved to its end.
    const QString checked = NameEditChange(text.toUpper());
    if (checked != text) {
        edtName1->setText(checked);
        edtName1->setCursorPosition(int(checked.size()));
    }
}

// ---- Closing ---------------------------------------------------------------------------------

void TProtocolEditorForm::markUnchanged()
{
    // Copies every record and the name as the baseline for protocolChanged. It runs after a load,
    // a new protocol, a successful save, an import and a successful update.
    FBaseline.clear();
    FBaseline.reserve(size_t(FStepList.Count()));
    for (int i = 0; i < FStepList.Count(); ++i)
        FBaseline.push_back(*FStepList.at(i));
    FBaselineName = edtName1->text();
}

bool TProtocolEditorForm::protocolChanged() const
{
    // A change in the name or the record count counts as a change. Records are then compared in
    // order, so a record that moved also counts.
    if (edtName1->text() != FBaselineName || FStepList.Count() != int(FBaseline.size()))
        return true;
    for (int i = 0; i < FStepList.Count(); ++i)
        if (!(*FStepList.at(i) == FBaseline[size_t(i)]))
            return true;
    // Values typed into the open panel are not in the record yet; its Close would put them there.
    // The panel as it opened is no change, also where it shows a record's number rounded.
    if (detailOpen()) {
        CyclerStepRecord panel;
        if (!panelRecord(panel) || !(panel == FPanelOpened))
            return true;
    }
    return false;
}

bool TProtocolEditorForm::discardAllowed(const QString &step)
{
    // No question is asked when nothing changed; step names the action in the question.
    return !protocolChanged() || Ask(Question::DiscardProtocolChanges, step) == Ok;
}

void TProtocolEditorForm::btnCloseClick()
{
    // Refused while a device update runs. accept() closes the window without going through
    // reject()'s checks.
    if (FBusy || !discardAllowed(QStringLiteral("close the editor")))
        return;
    accept();
}

// ---- The graph -------------------------------------------------------------------------------

void TProtocolEditorForm::DrawProtocolGraph()
{
    // Converts the list's graph points to milliseconds, builds the stair line, reads the page size
    // from the box and updates the paging before the series is replaced. For example, points (0 s,
    // 25°), (30 s, 95°) and (60 s, 60°) give the line (0, 25), (0, 95), (30, 95), (30, 60), (60,
    // 60), with the times offset by FStartMs.
    const std::vector<GraphPoint> points = ProtocolGraphPoints(FStepList);
    FPoints.clear();
    FPoints.reserve(points.size());
    for (const GraphPoint &p : points)
        FPoints.push_back({p.seconds * 1000, p.temperature, p.label, graphColour(p.colour)});

    // Stairs: a record's point stands at its end, and its temperature holds from the end of the
    // record before it (the start, for the first) up to that point; there the line goes up or
    // down to the next record's temperature.
    QList<QPointF> line;
    line.reserve(qsizetype(FPoints.size()) * 2);
    for (size_t k = 0; k < FPoints.size(); ++k) {
        if (k > 0)
            line.append(QPointF(double(FStartMs + FPoints[k - 1].ms), FPoints[k].temperature));
        line.append(QPointF(double(FStartMs + FPoints[k].ms), FPoints[k].temperature));
    }
    // The page size is read from the box, so the graph follows the box even when the box's signal
    // was blocked, as in afterLoad.
    FPointsPerPage = PPPSpinEdit1->value();
    // The page's range first: the series then lays out its line once, in that range.
    updatePaging();
    Series1->replace(line);
}

int TProtocolEditorForm::pageCount() const
{
    // Uses ceiling division: 25 points at 10 per page give 3 pages. An empty graph still has one
    // page.
    if (FPoints.empty())
        return 1;
    return int((FPoints.size() + size_t(FPointsPerPage) - 1) / size_t(FPointsPerPage));
}

void TProtocolEditorForm::setPage(int page)
{
    // The page is clamped, so the buttons and the scroll bar can pass pages out of range.
    FPage = std::clamp(page, 0, pageCount() - 1);
    updatePaging();
}

void TProtocolEditorForm::updatePaging()
{
    // FPage is clamped again because the point count or the page size may have reduced the page
    // count.
    FPage = std::clamp(FPage, 0, pageCount() - 1);
    {
        // The scroll bar is set with signals blocked, so it does not call setPage back.
        const QSignalBlocker block(ChartScrollBar1);
        ChartScrollBar1->setRange(0, pageCount() - 1);
        ChartScrollBar1->setPageStep(1);
        ChartScrollBar1->setValue(FPage);
    }
    lblPage->setText(QStringLiteral("Page %1 of %2").arg(FPage + 1).arg(pageCount()));
    btnFirstPage->setEnabled(FPage > 0);
    btnPriorPage->setEnabled(FPage > 0);
    btnNextPage->setEnabled(FPage + 1 < pageCount());
    btnLastPage->setEnabled(FPage + 1 < pageCount());
    // The page's times: from its first point to its last, at least ten seconds (a minute for
    // an empty graph).
    qint64 from = 0;
    qint64 to = 60000;
    if (!FPoints.empty()) {
        // Page p covers points p×size up to the page's end. For example, 25 points at 10 per page
        // on page 2 cover points 20 to 24.
        const size_t first = size_t(FPage) * size_t(FPointsPerPage);
        const size_t last = std::min(FPoints.size(), first + size_t(FPointsPerPage)) - 1;
        from = FPoints[first].ms;
        // A page whose last point comes less than 10 s after its first is widened to 10 s. For
        // example, a single point at 30 s spans 30 s to 40 s before the ticks round the range.
        to = std::max(FPoints[last].ms, from + 10000);
    }
    // Ticks on round times: the axis reaches from the tick at or before the page's first point
    // to the one at or after its last, the ticks evenly between.
    const TimeTicks ticks = TimeTicksAround(from, to, TimeTickLimit);
    AxisX->setTickCount(ticks.count);
    AxisX->setRange(QDateTime::fromMSecsSinceEpoch(FStartMs + ticks.first),
                    QDateTime::fromMSecsSinceEpoch(FStartMs + ticks.last()));
    // The marks are redrawn on every paging change, because their positions depend on the axis
    // range.
    drawMarks();
}

void TProtocolEditorForm::clearMarks()
{
    // Deleting an item also removes it from the chart's scene. FMarks is emptied so that no
    // pointer is deleted twice.
    for (QGraphicsItem *m : FMarks)
        delete m;
    FMarks.clear();
}

void TProtocolEditorForm::drawMarks()
{
    // Rebuilds every mark from scratch. Each point of the page gets a dot, and each point after
    // the start gets a callout and a pin if its label finds room. A pending click is then carried
    // out.
    clearMarks();
    if (!MarksBox1 || !MarksBox1->isChecked() || FPoints.empty())
        return;
    const size_t first = size_t(FPage) * size_t(FPointsPerPage);
    const size_t end = std::min(FPoints.size(), first + size_t(FPointsPerPage));
    const QRectF area = Chart1->plotArea();
    // Every dot position on the page is collected, so the labels can avoid all of them, including
    // the dots of later points.
    std::vector<QPointF> at;
    at.reserve(end - first);
    for (size_t k = first; k < end; ++k) {
        const Point &p = FPoints[k];
        at.push_back(Chart1->mapToPosition(QPointF(double(FStartMs + p.ms), p.temperature), Series1));
        // Each point of the page is a dot in its colour: red steps, blue holds, green loops.
        auto *dot = new QGraphicsEllipseItem(
            QRectF(at.back().x() - DotRadius, at.back().y() - DotRadius, 2 * DotRadius, 2 * DotRadius), Chart1);
        dot->setBrush(p.colour);
        dot->setPen(QPen(p.colour.darker(130), 1));
        dot->setZValue(18);
        FMarks.push_back(dot);
    }
    std::vector<QRectF> placed;
    for (size_t k = std::max<size_t>(first, 1); k < end; ++k) {   // the start point's mark has no text
        const Point &p = FPoints[k];
        const QPointF point = at[k - first];
        auto *mark = new MarkItem(this, int(k), p.label, p.colour, Chart1);
        const QRectF r = mark->rect();
        // placed holds the labels already put on this page, so earlier points get the nearer rows
        // and later points place around them.
        if (const std::optional<QRectF> label = placeLabel(point, r.size(), area, placed, at)) {
            placed.push_back(*label);
            // The rectangle is in item coordinates, offset by the text's origin, so the item is
            // moved by the difference to put the rectangle in the chosen place.
            mark->setPos(label->topLeft() - r.topLeft());
            // The pin runs from the point to the label's nearer edge: the label's top when the
            // label is below the point, otherwise its bottom.
            const double pinEnd = label->top() > point.y() ? label->top() : label->bottom();
            auto *pin = new QGraphicsLineItem(QLineF(point, QPointF(point.x(), pinEnd)), Chart1);
            pin->setPen(QPen(p.colour, 1));
            pin->setZValue(19);
            FMarks.push_back(pin);
            FMarks.push_back(mark);
        } else {
            // With no room the callout is dropped, and the point keeps only its dot.
            delete mark;
        }
        // A pending click on this point's mark opens its record.
        if (FMarkPending && int(k) == FClickedMark && !detailOpen()) {
            FMarkPending = false;
            // GraphPointRecord maps a point index to a record index; a negative value opens
            // nothing.
            const int record = GraphPointRecord(int(k), FStepList.Count());
            if (record >= 0) {
                selectIndex(record);
                lbProtoList->setFocus();
                lbProtoListDblClick(record);
            }
        }
    }
}

std::vector<TProtocolEditorForm::MarkLabel> TProtocolEditorForm::markLabels() const
{
    std::vector<MarkLabel> labels;
    // The cast skips the pins and dots, so only the callouts are listed, with their scene
    // rectangles.
    for (const QGraphicsItem *item : FMarks)
        if (const auto *mark = dynamic_cast<const MarkItem *>(item))
            labels.push_back({mark->point(), mark->text(), mark->sceneBoundingRect()});
    return labels;
}

void TProtocolEditorForm::markClicked(int point)
{
    FClickedMark = point;
    FMarkPending = true;
    // The record opens while the marks are redrawn.
    const int page = FPointsPerPage > 0 ? point / FPointsPerPage : 0;
    if (page != FPage)
        setPage(page);
    else
        drawMarks();
}

void TProtocolEditorForm::PPPSpinEdit1Change(int value)
{
    // The value is at least 1, so the page arithmetic never divides by zero.
    FPointsPerPage = std::max(1, value);
    updatePaging();
}

void TProtocolEditorForm::MarksBox1Click(bool)
{
    // drawMarks clears first, so switching the marks off removes them all.
    drawMarks();
}

// ---- Files -----------------------------------------------------------------------------------

void TProtocolEditorForm::btnExportClick()
{
    // The save is refused when the cycle sum is over the limit or the protocol has no name. It
    // then asks for a path proposed from the opened path, the earlier save name, the protocol name
    // and the default folder.
    if (FStepList.CycleSum() > MaxCycleSum) {
        Prompts::message(CycleLimitText(), QStringLiteral("Information"), Ok, PromptIcon::Warning);
        return;
    }
    const QString name = edtName1->text();
    if (name.isEmpty()) {
        Prompts::message(QStringLiteral("You need to give the protocol a name before saving!"), QStringLiteral("Save"),
                         Ok, PromptIcon::Information);
        return;
    }
    const SaveProposal proposal = ProposedSaveName(FOpenedPath, FSaveFileName, name, defaultFolder());
    const std::optional<QString> path = Prompts::saveFile(
        QStringLiteral("Save"), proposal.directory, QStringLiteral("SVP files (*.svp *.SVP)"), proposal.fileName,
        QStringLiteral("svp"));
    if (!path)
        return;
    std::string document;
    if (!FStepList.WriteProtocolXml(name, document)) {
        Prompts::error(QStringLiteral("There was an error creating the protocol file!"));
        return;
    }
    // The XML is built first, then written with its size capped at INT_MAX. Only a successful
    // write becomes the new baseline.
    if (!WriteProtocolFile(*path, name.toStdString(), document, int(std::min<size_t>(document.size(), INT_MAX))))
        Prompts::error(QStringLiteral("There was an error saving the protocol file!"));
    else
        markUnchanged();
}

void TProtocolEditorForm::btnImportClick()
{
    // Not available for a device protocol, and unsaved changes need consent first. The chooser
    // writes the chosen path into FOpenedPath only when OK is pressed.
    if (FFromDevice || !discardAllowed(QStringLiteral("open another protocol")))
        return;
    {
        TOpenProtocolForm open(this, &FOpenedPath, false);
        if (open.exec() != QDialog::Accepted)
            return;
    }
    // The inspector is closed and the list emptied before the file is read, so a failed read
    // leaves an empty list.
    CloseDetail();
    FStepList.Clear();
    FStepList.RebuildStepList();
    std::string fileName, protocol, size;
    if (!ReadProtocolFile(FOpenedPath, fileName, protocol, size)) {
        Prompts::message(QStringLiteral("Error while getting .SVP file!"), QStringLiteral("Error GetProtocol"), Ok,
                         PromptIcon::Error);
        UpdateEditButtons();
        markUnchanged();
        return;
    }
    FProtocolName = QString::fromStdString(fileName);
    // The name is cut to the edit's limit.
    edtName1->setText(FProtocolName.left(edtName1->maxLength()));
    // The raw XML and its size are kept for the raw view even when the XML cannot be parsed.
    FLoadedXml = QString::fromStdString(protocol);
    FLoadedSize = QString::fromStdString(size);
    FHasXml = true;
    btnViewProtocol->setEnabled(true);
    if (FStepList.ReadProtocolXml(protocol))
        afterLoad();
    else
        UpdateEditButtons();
    // What was opened is what the file holds (also when it could not be read).
    markUnchanged();
}

void TProtocolEditorForm::btnViewProtocolClick()
{
    // A copy of the loaded XML is compacted and shown in a modal window. A parse failure shows a
    // box and opens nothing.
    if (FLoadedXml.isEmpty())
        return;
    try {
        std::string text = FLoadedXml.toStdString();
        if (!CompactXml(text)) {
            Prompts::message(QStringLiteral("Error parsing document!"), QStringLiteral("Error"), Ok, PromptIcon::None);
            return;
        }
        TRawProtocolForm raw(this, QString::fromStdString(text));
        raw.exec();
    } catch (const std::exception &) {
        // The raw view is a convenience: its errors end it quietly.
    }
}

// ---- Save changes to Duvo --------------------------------------------------------------------

void TProtocolEditorForm::btnUpdateOrigClick()
{
    // Only for a device protocol, and not while an update is already running.
    if (!FFromDevice || FBusy)
        return;
    const QString name = edtName1->text();
    // The checks come first; the window is disabled only for the exchanges.
    if (FStepList.CycleSum() > MaxCycleSum || IsProtectedProtocolName(name) || !IsUpdatableName(FFolder, name)) {
        // A protocol that fails any of these checks still goes to UpdateDeviceProtocol, but
        // without the busy window and without the event pump, and its outcome is not used.
        UpdateDeviceProtocol(FOperations, FStepList, FIP, FFolder, name);
        return;
    }
    UpdateOutcome outcome;
    {
        // The busy state lasts only for the exchange: the window comes back on when the block
        // ends, even on an exception.
        BusyWindow busy(this, btnUpdateOrig, FBusy);
        // The callback pumps events during the exchange, so the close box and Escape can still ask
        // to close meanwhile.
        outcome = UpdateDeviceProtocol(FOperations, FStepList, FIP, FFolder, name,
                                       [] { QCoreApplication::processEvents(); });
    }
    // A close asked for meanwhile is carried out only after a good update: after a failure the
    // editor keeps the protocol open, to be saved to disk or sent again.
    if (outcome == UpdateOutcome::Updated)
        markUnchanged();
    const bool closeAsked = FClose.takeCloseAsked();
    if (closeAsked && outcome == UpdateOutcome::Updated)
        reject();
}

void TProtocolEditorForm::closeEvent(QCloseEvent *event)
{
    // The close box asks FClose first; a refusal keeps the window open.
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TProtocolEditorForm::reject()
{
    // Escape and a close after an update come here. With the inspector open, only the panel
    // closes; otherwise unsaved changes need consent before the window closes.
    if (!FClose.request())
        return;
    if (detailOpen()) {
        CloseDetail();
        return;
    }
    if (!discardAllowed(QStringLiteral("close the editor")))
        return;
    QDialog::reject();
}
