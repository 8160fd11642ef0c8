/*
 * Lists the runs in the run history and, for the selected run, fills the details panel, opens its
 * notes, protocol, plot or stored run log, and deletes the checked runs. The constructor builds
 * the window and reads the list into HistoryModel, which holds the rows and their check marks.
 * Selecting a row leads to OpenEditView1SelectItem, which reads that run's details. A change in
 * how many rows are checked leads to OpenEditView1Check, which switches Delete. The delete loop
 * sets FBusy for its whole pass; while it is set, closing is refused and detail reads are put off
 * through FDetailsStale.
 */
#include "runs/forms/THistoryForm.h"

#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LoadGuard.h"
#include "common/forms/WindowPlacement.h"
#include "link/SessionId.h"
#include "mainwindow/forms/ShowDeviceLogReport.h"
#include "mainwindow/forms/AreaWindows.h"
#include "mainwindow/forms/TEditorForm.h"
#include "runs/RunHistory.h"
#include "runs/forms/HistoryModel.h"
#include "runs/forms/TGraphViewForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

using namespace duvo;

// Set by the constructor; being a QPointer, it reads null once the form is destroyed.
QPointer<THistoryForm> HistoryForm;

namespace {

const QString kDbError = QStringLiteral("Error during database operation!");

// The one prompt for every failed database read: the list, the details, the notes, the protocol
// and the log.
void databaseErrorBox()
{
    Prompts::message(kDbError, QStringLiteral("Error"), Ok, PromptIcon::Warning);
}

// Processes pending window messages at most every 50 ms.
class Pacer {
public:
    // The clock starts at construction, so the first due() comes 50 ms after the loop begins.
    Pacer() { FClock.start(); }
    bool due() const { return FClock.elapsed() >= 50; }
    void tick()
    {
        // Paint and timer events run, but clicks and keys wait for a later event loop pass, so the
        // user cannot start another action in the middle of the delete loop.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        FClock.restart();
    }

private:
    QElapsedTimer FClock;
};

} // namespace

THistoryForm::THistoryForm(QWidget *owner) : QDialog(owner)
{
    HistoryForm = this;
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(QStringLiteral("Device Log"));
    setWindowFlag(Qt::Tool);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Everything inside runs under LoadGuarded with &FLoadFailed; the lambda also sets FLoadFailed
    // itself when the list read reports failure, so loadFailed() covers both ways of failing.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, duvo::LoadFailureBox::Brief(duvo::PromptIcon::None), [&] {
        buildWindow();
        std::vector<HistoryRow> rows;
        // An immediately invoked lambda, so Restore's destructor pops the wait cursor before any
        // error box appears, and also when LoadHistoryList throws.
        const bool loaded = [&] {
            // The screen cursor is kept and the hourglass shown while reading.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct Restore {
                ~Restore() { QApplication::restoreOverrideCursor(); }
            } restore;
            // The callback lets paint events through, so the window keeps repainting during a long
            // read.
            return LoadHistoryList(rows, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        }();
        if (!loaded) {
            databaseErrorBox();
            FLoadFailed = true;
            return;
        }
        FModel->setRows(std::move(rows));
        // Selecting row 0 raises selectionChanged, which fills the details and sets View Graph
        // from that run's plot file.
        if (FModel->rowCount() > 0) {
            selectRow(0);
            setViewButtons(true);
        } else {
            setViewButtons(false);
            // setViewButtons leaves View Graph alone, and no selection will ever set it, so it is
            // switched off here.
            btnViewGraph->setEnabled(false);
        }
    });
}

THistoryForm::~THistoryForm() = default;

int THistoryForm::sessionColumnWidth() const
{
    // Measured as the list draws a cell: check box, picture and text with the style's margins.
    QChar widest = QLatin1Char('0');
    // Digits differ in width in a proportional font, so the widest one, repeated
    // MaxSessionIdLength times, gives the widest possible ID.
    const QFontMetrics fm = OpenEditView1->fontMetrics();
    for (char digit = '1'; digit <= '9'; ++digit)
        if (fm.horizontalAdvance(QLatin1Char(digit)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    QStyleOptionViewItem option;
    option.initFrom(OpenEditView1);
    option.font = OpenEditView1->font();
    option.fontMetrics = fm;
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                      | QStyleOptionViewItem::HasDisplay;
    option.decorationSize = OpenEditView1->iconSize();
    option.text = QString(duvo::MaxSessionIdLength, widest);
    // CT_ItemViewItem makes the style add its check indicator, decoration and margins around the
    // text, exactly as it does when the view paints a cell.
    const int cell = OpenEditView1->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), OpenEditView1).width();
    return cell + 1 + 4;  // the grid line, and a little air
}

void THistoryForm::buildWindow()
{
    setMinimumSize(708, 406);
    resize(860, 520);
    auto *top = new QVBoxLayout(this);

    FModel = new duvo::HistoryModel(this);
    OpenEditView1 = new QTableView(this);
    OpenEditView1->setObjectName(QStringLiteral("OpenEditView1"));
    OpenEditView1->setModel(FModel);
    OpenEditView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    OpenEditView1->setSelectionMode(QAbstractItemView::SingleSelection);
    OpenEditView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OpenEditView1->setShowGrid(true);
    OpenEditView1->setWordWrap(false);
    OpenEditView1->setIconSize(QSize(16, 16));
    OpenEditView1->verticalHeader()->hide();
    OpenEditView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is fixed at the font height plus 6 px and cannot be dragged.
    OpenEditView1->verticalHeader()->setDefaultSectionSize(OpenEditView1->fontMetrics().height() + 6);
    OpenEditView1->horizontalHeader()->setHighlightSections(false);
    OpenEditView1->horizontalHeader()->setStretchLastSection(true);
    // Room for the longest session ID the program makes (22 digits) behind the check box and
    // picture, and for a long date text.
    const QFontMetrics fm = OpenEditView1->fontMetrics();
    OpenEditView1->setColumnWidth(duvo::HistoryModel::SessionColumn, sessionColumnWidth());
    // The remaining widths come from sample texts in the view's font; the date column is measured
    // on RunDateText of a fixed sample value plus two extra digits.
    OpenEditView1->setColumnWidth(duvo::HistoryModel::ProtocolColumn, fm.horizontalAdvance(QStringLiteral("WWWWWWWW")) + 12);
    OpenEditView1->setColumnWidth(duvo::HistoryModel::DateColumn,
                                  fm.horizontalAdvance(RunDateText(46022.99999) + QStringLiteral("00")) + 16);
    OpenEditView1->setColumnWidth(duvo::HistoryModel::ContactColumn, fm.horizontalAdvance(QStringLiteral("Chris Meyer-Keller")));
    // The selection stays visible when the list has no focus.
    QPalette pal = OpenEditView1->palette();
    // Copying the active highlight colours into the inactive group keeps the selected row from
    // fading when a button takes the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    OpenEditView1->setPalette(pal);
    // The selection arguments are dropped; OpenEditView1SelectItem reads the current selection
    // itself.
    connect(OpenEditView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OpenEditView1SelectItem(); });
    connect(FModel, &duvo::HistoryModel::checkedCountChanged, this, &THistoryForm::OpenEditView1Check);
    top->addWidget(OpenEditView1, 1);

    auto *lower = new QHBoxLayout;
    auto *details = new QGroupBox(QStringLiteral("Details"), this);
    auto *grid = new QGridLayout(details);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    // Detail column 0 fills grid columns 0 and 1, and detail column 1 fills grid columns 2 and 3;
    // the stretch on columns 1 and 3 gives the spare width to the value labels.
    auto addDetail = [&](int row, int column, const QString &caption, const char *name) {
        auto *c = new QLabel(caption, details);
        // The run's texts as the database holds them: plain, cut to the column.
        auto *v = new duvo::ElidedLabel(QStringLiteral("-"), details);
        v->setObjectName(QLatin1String(name));
        v->setMinimumWidth(110);
        grid->addWidget(c, row, column * 2);
        grid->addWidget(v, row, column * 2 + 1);
        return v;
    };
    lblCreator = addDetail(0, 0, QStringLiteral("Created by:"), "lblCreator");
    lblDate = addDetail(1, 0, QStringLiteral("Created:"), "lblDate");
    lblFolder = addDetail(2, 0, QStringLiteral("Folder: "), "lblFolder");
    lblFile = addDetail(3, 0, QStringLiteral("Protocol: "), "lblFile");
    lblVolume = addDetail(4, 0, QStringLiteral("Volume µl:"), "lblVolume");
    lblConsumable = addDetail(5, 0, QStringLiteral("Consumable:"), "lblConsumable");
    lblOriginalType = addDetail(0, 1, QStringLiteral("Original Type: "), "lblOriginalType");
    lblOriginalID = addDetail(1, 1, QStringLiteral("Original ID: "), "lblOriginalID");
    lblOriginalIP = addDetail(2, 1, QStringLiteral("Original IP: "), "lblOriginalIP");
    lblFirmware = addDetail(3, 1, QStringLiteral("Firmware: "), "lblFirmware");
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    lower->addWidget(details, 3);

    auto *descriptionBox = new QGroupBox(QStringLiteral("Description"), this);
    auto *descriptionLayout = new QVBoxLayout(descriptionBox);
    lblDescription = new duvo::ElidedLabel(QStringLiteral("-"), descriptionBox);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setMinimumWidth(160);
    // The vertical size hint is ignored, so a long wrapped description does not make the lower
    // panel taller.
    lblDescription->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    descriptionLayout->addWidget(lblDescription);
    lower->addWidget(descriptionBox, 2);
    top->addLayout(lower);

    auto *buttons = new QHBoxLayout;
    auto makeButton = [this, buttons](const char *name, const QString &caption, void (THistoryForm::*slot)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Without auto-default, pressing Enter in the dialog does not press whichever button last
        // had the focus, such as Delete.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    btnDelete = makeButton("btnDelete", QStringLiteral("Delete"), &THistoryForm::btnDeleteClick);
    // Delete stays off until checkedCountChanged reports at least one checked row.
    btnDelete->setEnabled(false);
    btnSelectAll = makeButton("btnSelectAll", QStringLiteral("Select All"), &THistoryForm::btnSelectAllClick);
    buttons->addSpacing(16);
    btnNotes = makeButton("btnNotes", QStringLiteral("View Notes"), &THistoryForm::btnNotesClick);
    btnViewProtocol = makeButton("btnViewProtocol", QStringLiteral("View Protocol"), &THistoryForm::btnViewProtocolClick);
    btnViewGraph = makeButton("btnViewGraph", QStringLiteral("View Graph"), &THistoryForm::btnViewGraphClick);
    btnViewDuvoLog = makeButton("btnViewDuvoLog", QStringLiteral("View Duvo Log"), &THistoryForm::btnViewDuvoLogClick);
    btnViewDuvoLog->setToolTip(QStringLiteral("View the Duvo generated log file"));
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    // This goes through close(), and so through closeEvent and FClose, rather than closing
    // directly.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(btnClose);
    top->addLayout(buttons);
}

void THistoryForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred only the first time the window is shown, so later shows keep the position the user
    // chose.
    if (!FCentred) {
        FCentred = true;
        duvo::CentreOnOwner(this, parentWidget());
    }
}

void THistoryForm::closeEvent(QCloseEvent *event)
{
    // FClose is set up in the header to refuse while FBusy is set; a refused close is ignored, and
    // the window stays open.
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Escape arrives here instead of closeEvent, so it needs the same check.
void THistoryForm::reject()
{
    if (FClose.request())
        QDialog::reject();
}

int THistoryForm::selectedRow() const
{
    const QModelIndexList rows = OpenEditView1->selectionModel()->selectedRows();
    // Single selection means at most one selected row; -1 means nothing is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString THistoryForm::selectedSession() const
{
    const int row = selectedRow();
    return row < 0 ? QString() : FModel->row(row).sessionId;
}

void THistoryForm::selectRow(int row)
{
    // An out-of-range row, including any row at all on an empty list, is ignored.
    if (row < 0 || row >= FModel->rowCount())
        return;
    const QModelIndex index = FModel->index(row, 0);
    // ClearAndSelect with Rows selects the whole row and raises selectionChanged, but only when
    // the selection actually changes.
    OpenEditView1->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    OpenEditView1->scrollTo(index);
}

void THistoryForm::setViewButtons(bool on)
{
    // The protocol viewer must also be available, not just a row selected.
    btnViewProtocol->setEnabled(on && bool(duvo::ProtocolViewing()));
    btnNotes->setEnabled(on);
    btnSelectAll->setEnabled(on);
    btnViewDuvoLog->setEnabled(on);
}

void THistoryForm::clearDetails()
{
    for (QLabel *l : {lblCreator, lblDate, lblDescription, lblOriginalType, lblOriginalID, lblOriginalIP, lblFolder,
                      lblFile, lblVolume, lblConsumable})
        l->setText(QStringLiteral("-"));
}

void THistoryForm::OpenEditView1SelectItem()
{
    // While the delete loop removes rows the selection wanders over rows that may go next;
    // the loop shows the details of the row it selects when it ends.
    if (FBusy) {
        FDetailsStale = true;
        return;
    }
    FDetailsStale = false;
    const QString session = selectedSession();
    if (session.isEmpty())
        return;
    StoredRunDetails d;
    if (!ShowRunDetails(session, d)) {
        databaseErrorBox();
        return;
    }
    if (d.found) {
        lblCreator->setText(d.contactName);
        lblDate->setText(RunDateText(d.date));
        lblDescription->setText(d.description);
        lblOriginalType->setText(d.originalType);
        lblOriginalID->setText(d.originalName);
        lblOriginalIP->setText(d.originalIp);
        lblFirmware->setText(d.fwVersion);
        lblFolder->setText(d.folder);
        lblFile->setText(d.file);
        // The volume is optional, and "-" stands for no volume.
        lblVolume->setText(d.volume ? QString::number(*d.volume) : QStringLiteral("-"));
        // Shown only when the run has a consumable and ConsumableText has a text for it.
        if (d.consumable)
            if (const auto text = ConsumableText(*d.consumable))
                lblConsumable->setText(*text);
    }
    const QString plot = RunPlotPath(session);
    // Enabled only when the run has a plot path and a regular file is found at that path.
    btnViewGraph->setEnabled(!plot.isEmpty() && QFileInfo(plot).isFile());
}

void THistoryForm::OpenEditView1Check(int checkedCount)
{
    // Kept off while the delete loop runs, even if rows are still checked.
    btnDelete->setEnabled(checkedCount > 0 && !FBusy);
}

void THistoryForm::btnSelectAllClick()
{
    // The state is read from the caption; btnDeleteClick sets it back to "Select All".
    if (btnSelectAll->text() == QLatin1String("Select All")) {
        FModel->setAllChecked(true);
        btnSelectAll->setText(QStringLiteral("Undo Select"));
    } else {
        FModel->setAllChecked(false);
        btnSelectAll->setText(QStringLiteral("Select All"));
    }
    OpenEditView1->setFocus();
}

void THistoryForm::btnDeleteClick()
{
    // A second click during the pass would start a nested loop over the same rows.
    if (FBusy)
        return;
    if (Ask(Question::DeleteRunRecords) != Ok)
        return;
    FBusy = true;
    btnDelete->setEnabled(false);
    Pacer pacer;
    // from lets the next search start at the last row handled instead of the top; it goes back to
    // 0 whenever flushRemoved has run.
    int from = 0;
    for (;;) {
        const int row = FModel->firstChecked(from);
        if (row < 0)
            break;
        from = row;
        const QString session = FModel->row(row).sessionId;
        // Zero or fewer deleted records stops the whole pass; the checked rows not yet reached
        // stay in the list.
        if (DeleteRunRecord(session) <= 0) {
            Prompts::message(QStringLiteral("Error during deleting!\n\nDeleting stopped!"), QStringLiteral("Error"), Ok,
                             PromptIcon::Error);
            break;
        }
        // The plot file is removed only after its record is gone; a failed file removal is
        // reported, but the loop goes on.
        FModel->markRemoved(row);
        const QString plot = RunPlotPath(session);
        if (!plot.isEmpty() && QFileInfo::exists(plot) && !QFile::remove(plot))
            Prompts::message(QStringLiteral("Could not delete associated plot file."), QStringLiteral("Error"), Ok,
                             PromptIcon::Warning);
        // The list shows the removals and repaints while long runs of deletes go on.
        if (pacer.due()) {
            FModel->flushRemoved();
            from = 0;
            pacer.tick();
        }
    }
    // Shows the removals marked since the last pacer tick.
    FModel->flushRemoved();
    // FBusy is cleared before selectRow, so the selectionChanged it raises fills the details
    // instead of only marking them stale.
    FBusy = false;

    OpenEditView1->setFocus();
    btnSelectAll->setText(QStringLiteral("Select All"));
    if (FModel->rowCount() > 0) {
        selectRow(0);
        // The first row may have been selected already while the loop ran.
        if (FDetailsStale)
            OpenEditView1SelectItem();
        setViewButtons(true);
    } else {
        setViewButtons(false);
        btnViewGraph->setEnabled(false);
        clearDetails();
    }
    // Recomputed because the loop kept Delete off; rows left checked after a stopped pass enable
    // it again.
    OpenEditView1Check(FModel->checkedCount());
}

void THistoryForm::btnNotesClick()
{
    const QString session = selectedSession();
    if (session.isEmpty())
        return;
    QString notes;
    if (!ReadRunNotes(session, notes)) {
        databaseErrorBox();
        return;
    }
    // Shown modally; unique_ptr deletes the viewer when exec returns.
    std::unique_ptr<TEditorForm> viewer(new TEditorForm(this, notes, true));
    viewer->exec();
}

void THistoryForm::btnViewProtocolClick()
{
    const QString session = selectedSession();
    // ProtocolViewing is checked again at the click, not only when the button was enabled.
    if (session.isEmpty() || !duvo::ProtocolViewing())
        return;
    QString protocol, file, folder;
    int size = 0;
    if (!ReadRunProtocol(session, protocol, size, file, folder)) {
        databaseErrorBox();
        return;
    }
    // Read as a stored protocol: not from an instrument, no save file, the run's file as its
    // name, no folder and no address.
    if (!protocol.isEmpty())
        duvo::ViewProtocol(this, {protocol, false, QString(), file, QString(), QString()});
}

void THistoryForm::btnViewGraphClick()
{
    const QString session = selectedSession();
    if (session.isEmpty())
        return;
    const QString plot = RunPlotPath(session);
    // The file is checked again, since it may have gone after the row was selected.
    if (plot.isEmpty() || !QFileInfo(plot).isFile())
        return;
    std::unique_ptr<TGraphViewForm> graph(new TGraphViewForm(this, plot));
    graph->exec();
}

void THistoryForm::btnViewDuvoLogClick()
{
    const QString session = selectedSession();
    if (session.isEmpty())
        return;
    QString log;
    if (!ReadRunLog(session, log)) {
        databaseErrorBox();
        return;
    }
    // An empty stored log gets an information box instead of an empty report.
    if (log.isEmpty()) {
        Prompts::message(QStringLiteral("No log file for this run available."), QStringLiteral("Information"), Ok,
                         PromptIcon::Information);
        return;
    }
    ShowDeviceLogReport(log.toStdString(), this);
}
