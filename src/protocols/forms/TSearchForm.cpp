/*
 * Builds the protocol search dialog and runs its two actions. A search walks the browser's file
 * records with a BrowseSearch, RecordsPerCheck records per step, and returns to the event loop
 * whenever SliceMs has passed, so the window keeps painting. FSearching stops a second search from
 * starting inside those event-loop turns, and FClosing, set by the close callback in FClose, ends
 * the walk early. Viewing a row fetches that protocol through FOps over TCPClient1 and opens it
 * with ShowDeviceProtocol. Both closing paths, closeEvent and reject, go through FClose.request()
 * first.
 */
#include "protocols/forms/TSearchForm.h"
#include "common/forms/InputBlock.h"
#include "protocols/BrowseItems.h"
#include "protocols/forms/BrowseWindows.h"
#include "protocols/forms/TDuvoFileMgrForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

using namespace duvo;

namespace {
// How long the search works between two looks at pending events.
constexpr int SliceMs = 8;
// The elapsed time is read only after each step of this many records, so the timer is consulted
// once per 512 records and not once per record.
constexpr size_t RecordsPerCheck = 512;
} // namespace

TSearchForm::TSearchForm(QWidget *owner) : QDialog(owner)
{
    build();
}

TSearchForm::~TSearchForm()
{
    // The fetched protocol is released when the dialog is destroyed, so a protocol shown from this
    // window is not kept after it.
    FOps.fetchedProtocol().release();
}

void TSearchForm::build()
{
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("SearchForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *criteria = new QGroupBox(QStringLiteral("Search Criteria"), this);
    auto *fieldCaption = new QLabel(QStringLiteral("All or part of a file name"), criteria);
    edtSearch = new QLineEdit(criteria);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setMaxLength(20);
    edtSearch->setToolTip(QStringLiteral("Enter search criteria. Wildcards * and ? allowed"));
    fieldCaption->setBuddy(edtSearch);
    btnSearchProtocol = new QPushButton(QStringLiteral("Search"), criteria);
    btnSearchProtocol->setObjectName(QStringLiteral("btnSearchProtocol"));
    // As the default button, Enter pressed in the name field starts a search.
    btnSearchProtocol->setDefault(true);
    btnSearchProtocol->setToolTip(QStringLiteral("Search for protocol files. Wildcard * and ? allowed"));
    auto *resultCaption = new QLabel(QStringLiteral("Result:"), criteria);
    lblResult = new QLabel(QStringLiteral("-"), criteria);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    QFont bold = lblResult->font();
    bold.setBold(true);
    lblResult->setFont(bold);
    auto *grid = new QGridLayout(criteria);
    grid->addWidget(fieldCaption, 0, 0);
    grid->addWidget(edtSearch, 0, 1);
    grid->addWidget(btnSearchProtocol, 0, 2);
    grid->addWidget(resultCaption, 1, 0);
    grid->addWidget(lblResult, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto *results = new QGroupBox(QStringLiteral("Search Result"), this);
    ResultView1 = new QTreeWidget(results);
    ResultView1->setObjectName(QStringLiteral("ResultView1"));
    ResultView1->setColumnCount(3);
    ResultView1->setHeaderLabels({QStringLiteral("IP Address"), QStringLiteral("Folder"), QStringLiteral("Protocol")});
    ResultView1->setRootIsDecorated(false);
    ResultView1->setUniformRowHeights(true);
    ResultView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultView1->header()->resizeSection(0, 130);
    ResultView1->header()->resizeSection(1, 120);
    ResultView1->setMinimumSize(400, 220);
    btnViewProtocol = new QPushButton(QStringLiteral("View Protocol"), results);
    btnViewProtocol->setObjectName(QStringLiteral("btnViewProtocol"));
    btnViewProtocol->setToolTip(QStringLiteral("View Protocol File"));
    // Stays off until a search puts at least one row in the result list.
    btnViewProtocol->setEnabled(false);
    auto *resultLayout = new QVBoxLayout(results);
    resultLayout->addWidget(ResultView1, 1);
    auto *viewRow = new QHBoxLayout;
    viewRow->addStretch(1);
    viewRow->addWidget(btnViewProtocol);
    resultLayout->addLayout(viewRow);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *main = new QVBoxLayout(this);
    main->addWidget(criteria);
    main->addWidget(results, 1);
    main->addLayout(bottom);

    connect(btnSearchProtocol, &QPushButton::clicked, this, &TSearchForm::btnSearchProtocolClick);
    connect(btnViewProtocol, &QPushButton::clicked, this, &TSearchForm::btnViewProtocolClick);
    // A double click acts on the current item, the same way as the View Protocol button.
    connect(ResultView1, &QTreeWidget::itemDoubleClicked, this, [this] { ResultView1DblClick(); });
    // Close goes through the overridden reject, so a close request is consulted before the dialog
    // goes away.
    connect(btnClose, &QPushButton::clicked, this, &TSearchForm::reject);
    resize(520, 420);
}

void TSearchForm::btnSearchProtocolClick()
{
    const QString text = edtSearch->text();
    // An empty pattern, a running search or an active input block ends the click with no change to
    // the window.
    if (text.isEmpty() || FSearching || InputBlock::active(this))
        return;
    // The block lives until the function returns, so it covers both the search and the filling of
    // the list.
    InputBlock block(this);
    FSearching = true;
    ResultView1->clear();
    btnViewProtocol->setEnabled(false);

    // The static empty list gives the reference below something that stays valid when no browser
    // exists; the search then finds nothing and reports "0 matches".
    static const std::vector<VLMGRFILES_T> NoRecords;
    const std::vector<VLMGRFILES_T> &records = DuvoFileMgrForm ? DuvoFileMgrForm->FFileRecords : NoRecords;
    // The browser outlives this modal window, so its records stay put during the search.
    BrowseSearch search(records, text.toStdString());
    QElapsedTimer slice;
    slice.start();
    while (!search.done()) {
        search.step(RecordsPerCheck);
        if (slice.elapsed() >= SliceMs) {
            QCoreApplication::processEvents();
            slice.restart();
            // A close request that arrives during processEvents sets FClosing through the FClose
            // callback, and the walk stops there.
            if (FClosing)
                break;
        }
    }
    // When closing, no rows are added and lblResult keeps its old text.
    if (!FClosing) {
        // The rows go in in batches, with a look at pending events between them once a slice
        // of time is used up, so a large result keeps the window painting.
        QList<QTreeWidgetItem *> rows, batch;
        rows.reserve(qsizetype(search.matches().size()));
        for (size_t at : search.matches()) {
            // Each match is an index into records, and records has not changed since the search
            // began.
            const VLMGRFILES_T &r = records[at];
            auto *row = new QTreeWidgetItem(
                {QString::fromStdString(r.ip), QString::fromStdString(r.folder), QString::fromStdString(r.file)});
            rows.append(row);
            batch.append(row);
            // With 2000 rows per batch, 4500 matches go in as 2000, 2000 and a final 500.
            if (batch.size() >= 2000) {
                ResultView1->addTopLevelItems(batch);
                batch.clear();
                if (slice.elapsed() >= SliceMs) {
                    QCoreApplication::processEvents();
                    slice.restart();
                }
            }
        }
        // This adds the last, possibly empty, partial batch.
        ResultView1->addTopLevelItems(batch);
        if (!rows.isEmpty()) {
            ResultView1->setCurrentItem(rows.first());
            ResultView1->setFocus();
            btnViewProtocol->setEnabled(true);
            lblResult->setText(QString::number(rows.size()) + QStringLiteral(" possible matches"));
        } else {
            lblResult->setText(QStringLiteral("0 matches"));
        }
    }
    // It is cleared on the closing path as well, so the flag never stays set after this function
    // returns.
    FSearching = false;
}

void TSearchForm::btnViewProtocolClick()
{
    QTreeWidgetItem *row = ResultView1->currentItem();
    // The same guards as the search, plus FClosing, keep a view from starting during a search or a
    // close.
    if (!row || FSearching || FClosing || InputBlock::active(this))
        return;
    const std::string ip = row->text(0).toStdString();
    const std::string folder = row->text(1).toStdString();
    const std::string file = row->text(2).toStdString();
    {
        // The block is scoped to the fetch alone, so it is lifted before the protocol window
        // opens.
        InputBlock block(this);
        if (!FOps.FetchProtocol(ip, folder, file))
            return;
    }
    const FetchedProtocol &fetched = FOps.fetchedProtocol();
    // The check is repeated because a close may have been requested by the time the fetch returns;
    // an empty protocol opens nothing.
    if (FClosing || !fetched.held() || fetched.Protocol->empty())
        return;
    ShowDeviceProtocol(this, *fetched.Protocol, file, folder, ip);
}

void TSearchForm::ResultView1DblClick()
{
    btnViewProtocolClick();
}

void TSearchForm::closeEvent(QCloseEvent *event)
{
    // The dialog closes only when FClose.request() returns true; otherwise the close event is
    // ignored.
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TSearchForm::reject()
{
    if (FClose.request())
        QDialog::reject();
}
