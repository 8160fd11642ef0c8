/*
 * A modeless top-level window that searches for files matching name patterns below a folder.
 * btnFindClick runs FindFiles synchronously on the GUI thread. The callback pumps events each time
 * it is called, so the window stays responsive. Stop, closing or destroying the window sets
 * FStopRequested, and the callback then returns false to end the search. FSearching blocks a
 * second search while events are pumped. Each result keeps its full path under Qt::UserRole.
 * Activating a row opens that path through Shell.
 */
#include "mainwindow/forms/TFindFilesForm.h"

#include "common/Prompts.h"
#include "common/Shell.h"
#include "common/forms/WindowPlacement.h"
#include "mainwindow/FileSearch.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QShowEvent>
#include <QVBoxLayout>

// Qt::Window makes the form its own top-level window, even though it has an owner.
TFindFilesForm::TFindFilesForm(QWidget *owner, const QString &startFolder) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("FindFilesDialog1"));
    setWindowTitle(QStringLiteral("Find Files"));
    resize(720, 460);

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Alt and the underlined letter go to the edit beside each label.
    auto *named = new QLabel(QStringLiteral("&Named:"));
    grid->addWidget(named, 0, 0);
    edtNamed = new QLineEdit(QStringLiteral("*"));
    edtNamed->setObjectName(QStringLiteral("edtNamed"));
    named->setBuddy(edtNamed);
    grid->addWidget(edtNamed, 0, 1, 1, 2);
    auto *lookIn = new QLabel(QStringLiteral("&Look in:"));
    grid->addWidget(lookIn, 1, 0);
    // An empty start folder falls back to the user's home folder.
    edtLookIn = new QLineEdit(startFolder.isEmpty() ? QDir::homePath() : startFolder);
    edtLookIn->setObjectName(QStringLiteral("edtLookIn"));
    lookIn->setBuddy(edtLookIn);
    grid->addWidget(edtLookIn, 1, 1);
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    grid->addWidget(btnBrowse, 1, 2);
    chkSubfolders = new QCheckBox(QStringLiteral("Include &subfolders"));
    chkSubfolders->setObjectName(QStringLiteral("chkSubfolders"));
    chkSubfolders->setChecked(true);
    grid->addWidget(chkSubfolders, 2, 1);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    btnFind = new QPushButton(QStringLiteral("Find &Now"));
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setDefault(true);
    btnStop = new QPushButton(QStringLiteral("S&top"));
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnFind);
    buttons->addWidget(btnStop);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    lstResults = new QTreeWidget;
    lstResults->setObjectName(QStringLiteral("lstResults"));
    lstResults->setRootIsDecorated(false);
    lstResults->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("In Folder"), QStringLiteral("Size"),
                                 QStringLiteral("Modified")});
    lstResults->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(lstResults, 1);
    lblStatus = new QLabel;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);

    connect(btnFind, &QPushButton::clicked, this, &TFindFilesForm::btnFindClick);
    // Enter in the name field also starts a search. Like Find Now, it is ignored while a search
    // runs.
    connect(edtNamed, &QLineEdit::returnPressed, this, &TFindFilesForm::btnFindClick);
    connect(btnStop, &QPushButton::clicked, this, &TFindFilesForm::btnStopClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFindFilesForm::btnBrowseClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(lstResults, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item, int) { OpenResult(item); });
}

TFindFilesForm::~TFindFilesForm()
{
    // Sets the stop flag, so a search still running from this window ends at the callback's next
    // call.
    FStopRequested = true;
}

void TFindFilesForm::btnBrowseClick()
{
    if (const auto folder = duvo::Prompts::folder(QStringLiteral("Look in"), edtLookIn->text()))
        edtLookIn->setText(*folder);
}

void TFindFilesForm::btnStopClick()
{
    FStopRequested = true;
}

void TFindFilesForm::btnFindClick()
{
    // The callback's processEvents can deliver another Find click or Enter press. This return
    // stops a nested search from starting inside the running one.
    if (FSearching)
        return;
    FSearching = true;
    FStopRequested = false;
    btnFind->setEnabled(false);
    btnStop->setEnabled(true);
    lstResults->clear();
    lblStatus->setText(QStringLiteral("Searching..."));

    duvo::FileSearchRequest request;
    request.folder = edtLookIn->text().trimmed();
    request.patterns = edtNamed->text();
    request.subfolders = chkSubfolders->isChecked();
    // FindFiles calls this callback during the search, and a false return ends the search with
    // result.stopped set.
    const duvo::FileSearchResult result = duvo::FindFiles(request, [this] {
        QCoreApplication::processEvents();
        return !FStopRequested;
    });

    // The C locale formats sizes the same way on every machine, whatever the user's locale
    // settings.
    const QLocale c = QLocale::c();
    for (const QString &path : result.files) {
        const QFileInfo info(path);
        auto *item = new QTreeWidgetItem(lstResults);
        item->setText(0, info.fileName());
        item->setText(1, QDir::toNativeSeparators(info.absolutePath()));
        item->setText(2, c.toString(info.size()));
        item->setText(3, info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        // The full path is stored for OpenResult. The visible columns hold only the name and the
        // folder.
        item->setData(0, Qt::UserRole, path);
    }
    // A missing folder replaces the count entirely. Otherwise "stopped" takes priority over the
    // limit note. For example, 12 files found before Stop gives "12 file(s) found (stopped)". The
    // limit shown is the request's own default, because this method never sets it.
    QString status = QStringLiteral("%1 file(s) found").arg(result.files.size());
    if (result.folderMissing)
        status = QStringLiteral("The folder \"%1\" does not exist").arg(request.folder);
    else if (result.stopped)
        status += QStringLiteral(" (stopped)");
    else if (result.limitReached)
        status += QStringLiteral(" (search ended at %1 files)").arg(request.limit);
    lblStatus->setText(status);
    btnFind->setEnabled(true);
    btnStop->setEnabled(false);
    // The flag is cleared last, only after the buttons and status show the finished state.
    FSearching = false;
}

void TFindFilesForm::OpenResult(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(0, Qt::UserRole).toString();
    // If the desktop handler fails, an error names the path with native separators.
    if (!duvo::Shell::instance().openDocument(path))
        duvo::Prompts::message(QStringLiteral("Error opening ") + QDir::toNativeSeparators(path), QStringLiteral("Error"),
                               duvo::Ok, duvo::PromptIcon::Error);
}

void TFindFilesForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FCentred)
        return;
    // The first time it opens, it stands over the middle of the main window; later it comes
    // back where the user left it.
    FCentred = true;
    duvo::CentreOnOwner(this, parentWidget());
}

void TFindFilesForm::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window as Close does (a search under way stops).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFindFilesForm::closeEvent(QCloseEvent *event)
{
    // Closing only sets the stop flag. A running FindFiles sees it at its next callback and
    // returns to btnFindClick.
    FStopRequested = true;
    QWidget::closeEvent(event);
}
