/*
 * Shows a modal list of downloads described by a name=value string list, lets the user tick rows,
 * and on Download replaces that same list with the ticked file names. The constructor builds the
 * widgets, registers itself in the global pointer, then calls load(). load() reads TotalFiles and
 * the numbered keys through a NameValueIndex and turns each download into a markup row for
 * ItemMarkupDelegate to draw, keeping FFileNames in step with the rows. Mouse checks, the Space
 * key and Select All all end in ListBox1CheckClick, which enables Download while some checkable
 * row is ticked.
 */
#include "mainwindow/forms/TWebSelectForm.h"

#include "common/Prompts.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/LoadGuard.h"
#include "mainwindow/WebDownload.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

// Global pointer to the live dialog; the destructor clears it only if it still points at this
// instance.
TWebSelectForm *WebSelectForm = nullptr;

namespace {

QString esc(const QString &text)
{
    // Every field is escaped before insertion, so index text cannot add tags to the row markup.
    return text.toHtmlEscaped();
}

} // namespace

// One row's markup: the name in large bold type, then indented lines for file name, description,
// author, version and date, for the list's markup delegate to render.
QString TWebSelectForm::DownloadRowHtml(const QString &name, const QString &fileName, const QString &description,
                                        const QString &author, const QString &version, const QString &date)
{
    return QStringLiteral("<IMG SRC=\"document_ico\" align=\"bottom\"> <B><FONT SIZE=\"10\">%1</FONT></B>"
                          "<BR><IND X=\"30\"><FONT SIZE=\"8\"><B>Filename</B>: %2</BR>"
                          "<BR><IND X=\"30\"><FONT SIZE=\"8\"><B>Description</B>: %3</BR>"
                          "<BR><IND X=\"30\"><FONT SIZE=\"8\"><B>Author</B>: %4</BR>"
                          "<BR><IND X=\"30\"><FONT SIZE=\"8\"><B>Version</B>: %5 <B> Date</B>: %6</BR>")
        .arg(esc(name), esc(fileName), esc(description), esc(author), esc(version), esc(date));
}

// FList is both input (the name=value index) and output (the chosen file names); when it is null
// the list stays empty and Download changes nothing.
TWebSelectForm::TWebSelectForm(QWidget *owner, QStringList *list) : QDialog(owner), FList(list)
{
    setObjectName(QStringLiteral("WebSelectForm"));
    setWindowTitle(QStringLiteral("Internet Download"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(520, 440);

    GroupBox1 = new QGroupBox(QStringLiteral("Available Downloads"));
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setToolTip(QStringLiteral("Select Downloads with a checkmark"));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Space is intercepted so one keypress toggles the current check exactly once; see
    // eventFilter.
    ListBox1->installEventFilter(this);
    FDelegate = new duvo::ItemMarkupDelegate(ListBox1);
    ListBox1->setItemDelegate(FDelegate);
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(ListBox1);

    btnOk = new QPushButton(QStringLiteral("Download"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSelectAll = new QPushButton(QStringLiteral("Select All"));
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    // The width fits the longer "Unselect All" caption, so the button keeps its size when its text
    // flips.
    btnSelectAll->setMinimumWidth(btnSelectAll->fontMetrics().horizontalAdvance(QStringLiteral("Unselect All")) + 24);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TWebSelectForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSelectAll, &QPushButton::clicked, this, &TWebSelectForm::btnSelectAllClick);
    // Each check toggle re-evaluates the Download button; load and Select All block this signal
    // while they change many rows.
    connect(ListBox1, &QListWidget::itemChanged, this, &TWebSelectForm::ListBox1CheckClick);

    WebSelectForm = this;
    // Starts disabled because load adds every row unchecked.
    btnOk->setEnabled(false);
    load();
}

TWebSelectForm::~TWebSelectForm()
{
    if (WebSelectForm == this)
        WebSelectForm = nullptr;
}

void TWebSelectForm::load()
{
    // The body runs under LoadGuarded, which is given FLoadFailed; a throw such as the TotalFiles
    // check below ends the body early.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, [&] {
        if (!FList || FList->isEmpty())
            return;
        const duvo::NameValueIndex index(*FList);
        bool ok = false;
        // e.g. " 3 " trims to "3" and parses as 3; "three" or an empty value fails the parse and
        // throws.
        const qlonglong total = index.value(QStringLiteral("TotalFiles")).trimmed().toLongLong(&ok);
        if (!ok)
            throw std::runtime_error("TotalFiles is not a whole number");
        // Blocks itemChanged while rows are added, so each setCheckState does not call
        // ListBox1CheckClick.
        const QSignalBlocker quiet(ListBox1);
        if (total > 0) {
            // The rows end with the last download the index names a file for: a TotalFiles far
            // beyond its entries makes no empty rows. A row needs at least its file-name line,
            // so an entry numbered beyond the index's lines is none.
            const qlonglong rows = index.lastNumberedName(std::min<qlonglong>(total, index.lineCount()));
            // The delegate's row height matches each item's 72-pixel size hint.
            FDelegate->setItemHeight(72);
            for (qlonglong n = 1; n <= rows; ++n) {
                // Row n reads the file name from key "n" and its fields from "Name" + n,
                // "Description" + n and so on, e.g. "Name2" for the second row.
                const QString k = QString::number(n);
                const QString fileName = index.value(k);
                auto *item = new QListWidgetItem(
                    DownloadRowHtml(index.value(QStringLiteral("Name") + k), fileName,
                                    index.value(QStringLiteral("Description") + k), index.value(QStringLiteral("Author") + k),
                                    index.value(QStringLiteral("Version") + k), index.value(QStringLiteral("Date") + k)));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                item->setSizeHint(QSize(0, 72));
                ListBox1->addItem(item);
                // FFileNames grows in step with the list, so row i's file name is FFileNames[i];
                // btnOkClick depends on this.
                FFileNames << fileName;
            }
        } else {
            // A TotalFiles of zero or below gives one placeholder row without a check box, and the
            // list and Select All are disabled.
            auto *item = new QListWidgetItem(QStringLiteral("<IMG SRC=\"document_ico\" align=\"bottom\"> <B><FONT SIZE=\"10\">%1</FONT></B>")
                                                 .arg(QStringLiteral("No downloads available")));
            item->setFlags(Qt::ItemIsEnabled);
            item->setSizeHint(QSize(0, 42));
            FDelegate->setItemHeight(42);
            ListBox1->addItem(item);
            ListBox1->setEnabled(false);
            btnSelectAll->setEnabled(false);
        }
    });
}

void TWebSelectForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Preselects the first row on show, so Space has a current item to toggle.
    if (ListBox1->count() > 0 && !ListBox1->currentItem())
        ListBox1->setCurrentRow(0);
}

void TWebSelectForm::ListBox1CheckClick()
{
    // Stops at the first checked row that is checkable; the placeholder row lacks
    // ItemIsUserCheckable and never counts.
    bool any = false;
    for (int i = 0; i < ListBox1->count() && !any; ++i)
        any = (ListBox1->item(i)->flags() & Qt::ItemIsUserCheckable) && ListBox1->item(i)->checkState() == Qt::Checked;
    btnOk->setEnabled(any);
}

// Returning true for both press and release suppresses the list's own Space handling; only a press
// that is not an auto-repeat toggles, so holding Space does not flicker the check.
bool TWebSelectForm::eventFilter(QObject *watched, QEvent *event)
{
    // Space toggles the current row once (the list's own handling would toggle it as well).
    if (watched == ListBox1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space) {
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && ListBox1->count() > 0) {
                QListWidgetItem *item = ListBox1->currentItem();
                if (item && (item->flags() & Qt::ItemIsUserCheckable))
                    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                ListBox1CheckClick();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TWebSelectForm::btnSelectAllClick()
{
    if (ListBox1->count() == 0)
        return;
    const int current = ListBox1->currentRow();
    // The caption holds the toggle state: "Select All" checks every checkable row and turns into
    // "Unselect All", and the other way round.
    const bool select = btnSelectAll->text() == QLatin1String("Select All");
    {
        // Signals stay blocked during the bulk change; the repaint and the Download check run once
        // afterwards.
        const QSignalBlocker quiet(ListBox1);
        for (int i = 0; i < ListBox1->count(); ++i) {
            QListWidgetItem *item = ListBox1->item(i);
            if (item->flags() & Qt::ItemIsUserCheckable)
                item->setCheckState(select ? Qt::Checked : Qt::Unchecked);
        }
    }
    ListBox1->viewport()->update();
    btnSelectAll->setText(select ? QStringLiteral("Unselect All") : QStringLiteral("Select All"));
    ListBox1CheckClick();
    if (current >= 0)
        ListBox1->setCurrentRow(current);
}

void TWebSelectForm::btnOkClick()
{
    // The index in FList is replaced by the checked rows' file names in list order; the bound on
    // FFileNames keeps the placeholder row, which has no file name, out.
    if (FList) {
        FList->clear();
        for (int i = 0; i < ListBox1->count() && i < FFileNames.size(); ++i)
            if (ListBox1->item(i)->checkState() == Qt::Checked)
                *FList << FFileNames.at(i);
    }
    accept();
}
