/*
 * Builds the database administration dialog and runs its actions. Create New has two gates: its
 * button stays disabled until the user ticks the enabling box, and a confirmation question still
 * comes before CreateMainDatabase and WriteDbVersion run on DatabasePath. Backup and Restore each
 * confirm, ask for a file and hand the copy to runCopy. runCopy blocks the slot on a nested event
 * loop while a worker thread copies, and the slot then reports the copy's reason if it failed. The
 * two tool buttons launch external programs on DatabasePath through Shell. The global DatabaseForm
 * points at the most recently constructed dialog.
 */
#include "link/forms/TDatabaseForm.h"

#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/Shell.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LoadGuard.h"
#include "link/CppSQLite3.h"
#include "link/DatabaseCopy.h"
#include "link/DatabaseFiles.h"
#include "link/Settings.h"
#include "link/SqliteErrorBox.h"
#include "link/Workstation.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using namespace duvo;

// Points at the newest dialog, and becomes null once that dialog is destroyed.
TDatabaseForm *DatabaseForm = nullptr;

namespace {

const QString kFilter = QStringLiteral("Database Files (*.sqb)");

// The file dialogs add the default extension to a name typed without one.
QString withDefaultExtension(const QString &path)
{
    // Only the file name's last suffix is checked, so "Backup" becomes "Backup.sqb" while
    // "Backup.old" is kept as typed. Restore does not use this, so the chosen source name is taken
    // exactly.
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".sqb") : path;
}

} // namespace

TDatabaseForm::TDatabaseForm(QWidget *owner) : QDialog(owner)
{
    DatabaseForm = this;
    setObjectName(QStringLiteral("DatabaseForm"));
    setWindowTitle(QStringLiteral("Database"));
    setWindowFlag(Qt::Tool);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The controls are built through LoadGuarded with a brief failure box. nullptr stands where
    // the e-mail dialog passes its FLoadFailed flag, so this dialog keeps no flag of its own.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(nullptr, duvo::LoadFailureBox::Brief(duvo::PromptIcon::None), [&] {
        buildControls();
        // setChecked does not emit clicked, so EnableDBBox1Click is not run here and Create New
        // stays disabled as buildControls left it.
        EnableDBBox1->setChecked(false);
        const QString path = ProgramDatabasePath();
        AppPathLabel1->setText(path);
        AppPathLabel1->setToolTip(path);
        EnableDBBox1->setEnabled(true);
    });
}

TDatabaseForm::~TDatabaseForm()
{
    // A dialog constructed later may already own the global; clearing it then would lose that
    // newer dialog.
    if (DatabaseForm == this)
        DatabaseForm = nullptr;
}

QString TDatabaseForm::ProgramDatabasePath()
{
    // Backup and Restore always work on this file, while Create New and the tool buttons use
    // DatabasePath.
    return ProgramFolder() + QStringLiteral("VadeZir.sqb");
}

void TDatabaseForm::buildControls()
{
    auto *top = new QVBoxLayout(this);

    auto *header = new QLabel(QStringLiteral("<b>Database Administration</b><br>"
                                             "Manage and administer the database with the tools provided here"),
                              this);
    header->setObjectName(QStringLiteral("HeaderLabel"));
    header->setContentsMargins(4, 4, 4, 8);
    top->addWidget(header);

    auto *selections = new QGroupBox(QStringLiteral("Selections"), this);
    auto *grid = new QVBoxLayout(selections);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Database Path:"), selections));
    // A long path is shortened in the middle; the tooltip holds all of it.
    auto *pathLabel = new duvo::ElidedLabel(selections);
    pathLabel->setElideMode(Qt::ElideMiddle);
    AppPathLabel1 = pathLabel;
    AppPathLabel1->setObjectName(QStringLiteral("AppPathLabel1"));
    AppPathLabel1->setMinimumWidth(300);
    pathRow->addWidget(AppPathLabel1, 1);
    grid->addLayout(pathRow);

    // Each button made here has auto-default off, so Enter keeps going to Close, the only default
    // button. Each is wired straight to the member slot it is given.
    auto makeButton = [this](QWidget *parent, const char *name, const QString &caption, const QString &hint,
                             void (TDatabaseForm::*slot)()) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };

    auto *critical = new QGroupBox(QStringLiteral("Critical Operation"), selections);
    auto *criticalRow = new QHBoxLayout(critical);
    btnCreateNew = makeButton(critical, "btnCreateNew", QStringLiteral("Create New"),
                              QStringLiteral("Creates a new empty database file. Please consult your administrator "
                                             "before using this option!"),
                              &TDatabaseForm::btnCreateNewClick);
    // Only EnableDBBox1Click enables it, and only while the box is ticked.
    btnCreateNew->setEnabled(false);
    EnableDBBox1 = new QCheckBox(QStringLiteral("Enable Database Creation"), critical);
    EnableDBBox1->setObjectName(QStringLiteral("EnableDBBox1"));
    connect(EnableDBBox1, &QCheckBox::clicked, this, &TDatabaseForm::EnableDBBox1Click);
    criticalRow->addWidget(btnCreateNew);
    criticalRow->addWidget(EnableDBBox1, 1);
    grid->addWidget(critical);

    auto *lower = new QHBoxLayout;
    auto *maintenance = new QGroupBox(QStringLiteral("Maintenance"), selections);
    auto *maintenanceRow = new QHBoxLayout(maintenance);
    btnBackup = makeButton(maintenance, "btnBackup", QStringLiteral("Backup"),
                           QStringLiteral("Allows you to make a backup copy of the main database file"),
                           &TDatabaseForm::btnBackupClick);
    btnRestore = makeButton(maintenance, "btnRestore", QStringLiteral("Restore"),
                            QStringLiteral("Allows you to restore the main database file from a backup copy"),
                            &TDatabaseForm::btnRestoreClick);
    maintenanceRow->addWidget(btnBackup);
    maintenanceRow->addWidget(btnRestore);
    lower->addWidget(maintenance);

    auto *tools = new QGroupBox(QStringLiteral("Tools"), selections);
    auto *toolsRow = new QHBoxLayout(tools);
    btnSqlLite3 = makeButton(tools, "btnSqlLite3", QStringLiteral("Command Line"),
                             QStringLiteral("Starts the database command line interface. Please consult your "
                                            "administrator before using this option!"),
                             &TDatabaseForm::btnSqlLite3Click);
    btnDataBrowser = makeButton(tools, "btnDataBrowser", QStringLiteral("Data Browser"),
                                QStringLiteral("Starts the database browser. Please consult your administrator "
                                               "before using this option!"),
                                &TDatabaseForm::btnDataBrowserClick);
    toolsRow->addWidget(btnSqlLite3);
    toolsRow->addWidget(btnDataBrowser);
    lower->addWidget(tools);
    grid->addLayout(lower);
    top->addWidget(selections);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("Close"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(btnOk);
    top->addLayout(bottom);
}

void TDatabaseForm::tip(const QString &text)
{
    // Without a current workstation the tip is skipped and nothing is shown.
    if (Workstation *ws = Workstation::current())
        ws->ShowAlert(text);
}

bool TDatabaseForm::confirm(Question question)
{
    // Any answer other than Ok counts as no.
    return Ask(question) == Ok;
}

void TDatabaseForm::runCopy(const std::function<void()> &job)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The earlier enabled state is restored afterwards instead of forcing the window on.
    const bool wasEnabled = isEnabled();
    setEnabled(false);
    QEventLoop loop;
    // finished is emitted on the worker thread, so the quit reaches this thread's loop queued. A
    // job that ends before exec() starts still stops the loop once the loop runs.
    QThread *worker = QThread::create(job);
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The main thread keeps painting and running timers. Excluding user input, together with
    // setEnabled(false), keeps clicks and keys from starting another action meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished can be emitted before the thread has fully ended; wait() makes sure it has before
    // the QThread is deleted. Because runCopy blocks until then, a job may capture the caller's
    // locals by reference, as Backup and Restore do.
    worker->wait();
    delete worker;
    setEnabled(wasEnabled);
    QApplication::restoreOverrideCursor();
}

void TDatabaseForm::EnableDBBox1Click()
{
    // Ticking the box only enables the button. Creating still asks the CreateNewDatabase question
    // first.
    if (EnableDBBox1->isChecked()) {
        btnCreateNew->setEnabled(true);
        tip(QStringLiteral("Warning: Create New overwrites any previous database files!  Use Backup before continuing"));
    } else {
        btnCreateNew->setEnabled(false);
    }
}

void TDatabaseForm::btnCreateNewClick()
{
    if (!confirm(Question::CreateNewDatabase))
        return;
    // CreateMainDatabase reports success as 1. Any other value takes the error branch, and no
    // version is written.
    bool created = CreateMainDatabase(DatabasePath) == 1;
    if (created) {
        // An engine error while writing the version is shown with its code here, and the created
        // message then follows as well.
        try {
            WriteDbVersion(DatabasePath);
        } catch (const CppSQLite3Exception &e) {
            ShowSqliteError(e);
        }
        Prompts::message(QStringLiteral("Database created!"), QStringLiteral("Database Administration"), Ok,
                         PromptIcon::Information);
    } else {
        Prompts::message(QStringLiteral("Error during database creation! Please try again or contact your Admin."),
                         QStringLiteral("Creation Error"), Ok, PromptIcon::Error);
    }
}

void TDatabaseForm::btnBackupClick()
{
    tip(QStringLiteral("Backup allows you to backup your current database file to another location"));
    if (!confirm(Question::BackupDatabase))
        return;
    const auto chosen = Prompts::saveFile(QStringLiteral("Backup Database"), ProgramFolder(), kFilter,
                                          QStringLiteral("Backup.sqb"));
    // An absent or empty answer from the save dialog ends the action before anything is copied.
    if (!chosen || chosen->isEmpty())
        return;
    const QString target = withDefaultExtension(*chosen);
    DatabaseCopyResult result;
    // result keeps its default until the worker assigns it, and runCopy returns only after that.
    runCopy([&] { result = BackupDatabase(ProgramDatabasePath(), target); });
    // The copy's own reason follows the fixed text after a blank line.
    if (!result.ok)
        Prompts::message(QStringLiteral("Error during backup! No backup file was written.\n\n") + result.reason,
                         QStringLiteral("Backup Error"), Ok, PromptIcon::Error);
}

void TDatabaseForm::btnRestoreClick()
{
    tip(QStringLiteral("Restore allows you to restore the main database file from a previously saved copy"));
    if (!confirm(Question::RestoreDatabase))
        return;
    // The OpenFile prompt is built as a full PromptRequest. A refused prompt or an empty path ends
    // the action without touching the database.
    PromptRequest r;
    r.kind = PromptKind::OpenFile;
    r.title = QStringLiteral("Restore Database");
    r.directory = ProgramFolder();
    r.filter = kFilter;
    r.defaultName = QStringLiteral("Backup.sqb");
    const PromptAnswer a = Prompts::instance().ask(r);
    if (!a.accepted() || a.value.isEmpty())
        return;
    const QString source = a.value;
    DatabaseCopyResult result;
    // The worker copies the chosen file over the program folder's database file, not over
    // DatabasePath.
    runCopy([&] { result = RestoreDatabase(source, ProgramDatabasePath()); });
    if (!result.ok)
        Prompts::message(QStringLiteral("Error during restore! The database was not changed.\n\n") + result.reason,
                         QStringLiteral("Restore Error"), Ok, PromptIcon::Error);
}

void TDatabaseForm::btnSqlLite3Click()
{
    tip(QStringLiteral("This starts the interactive database command line tool for manipulating the database"));
    // Runs sqlite3 through the terminal's -e option on DatabasePath. A false return means the
    // terminal did not start; failures of sqlite3 inside the terminal are not seen here.
    if (!Shell::instance().startProgram(QStringLiteral("x-terminal-emulator"),
                                        {QStringLiteral("-e"), QStringLiteral("sqlite3"), DatabasePath},
                                        ProgramFolder()))
        Prompts::error(QStringLiteral("Error starting SQLITE command line!"));
}

void TDatabaseForm::btnDataBrowserClick()
{
    tip(QStringLiteral("This starts the graphical database tool for easy manipulation of your data"));
    // sqlitebrowser gets DatabasePath as its only argument.
    if (!Shell::instance().startProgram(QStringLiteral("sqlitebrowser"), {DatabasePath}, ProgramFolder()))
        Prompts::error(QStringLiteral("Error starting Database viewer!"));
}
