/*
 * Builds a settings dialog, fills it from one row of config_tbl in the SQLite file at
 * DatabasePath, and on Save writes the row back and copies most values onto the current
 * Workstation. The row's preferencedata column holds eleven fields in a fixed order.
 * LoadPreferences reads them and btnOkClick writes them in that same order, so a new field must
 * take the same position in both. The constructor calls buildControls first, since loading writes
 * into the widgets and the signal connections made there already fire while it does. After the
 * first Browse, the default-folder edit is held to the folder chosen there.
 */
#include "link/forms/TPreferenceForm.h"

#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/LoadGuard.h"
#include "link/CppSQLite3.h"
#include "link/FieldList.h"
#include "link/SettingsRow.h"
#include "link/SqliteErrorBox.h"
#include "link/Workstation.h"
#include "link/forms/TEmailConfigForm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <optional>

using duvo::PromptIcon;
using duvo::Prompts;

namespace {

// Returns a spin box owned by parent, with its object name, range, start value and tooltip set;
// setRange runs before setValue, so the start value is kept within min and max.
QSpinBox *makeSpin(QWidget *parent, const char *name, int min, int max, int value, const QString &hint)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setToolTip(hint);
    // The value changes only through the arrows, not by typing.
    if (auto *edit = spin->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    return spin;
}

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// stored in a member in one expression.
template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TPreferenceForm::TPreferenceForm(QWidget *owner) : QDialog(owner)
{
    // Must come first: every member widget that the load below writes into is created there.
    buildControls();

    FLoadFailed = false;
    // Set before loading, so the program folder stays as the default folder when the row is empty
    // or has fewer than ten fields.
    edtDefaultFolder1->setText(duvo::ProgramFolder());
    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, duvo::LoadFailureBox::Brief(duvo::PromptIcon::None), [&] {
        // A true result covers both a loaded row and a missing or empty one; false comes only when
        // the database file is not found, while database errors are thrown to the guard.
        if (LoadPreferences(duvo::SettingsRowKey())) {
            AppPathLabel1->setText(duvo::ProgramFolder());
            AppPathLabel1->setToolTip(duvo::ProgramFolder());
            // The dialog still opens, so that Save can write a complete row again.
            if (FRowIncomplete)
                duvo::ShowLoadFailure(duvo::LoadFailureBox::Brief(duvo::PromptIcon::None));
        } else {
            Prompts::message(QStringLiteral("Error during database operation!"), QStringLiteral("Error"), duvo::Ok,
                             PromptIcon::Warning);
            // Set here because this path throws nothing for the guard to catch.
            FLoadFailed = true;
        }
    });
}

// Creates every control in layout order and gives each its start value, then connects the signals;
// every widget is owned through its parent or its layout.
void TPreferenceForm::buildControls()
{
    setObjectName(QStringLiteral("PreferenceForm"));
    setWindowTitle(QStringLiteral("Settings"));
    // Qt::Tool gives the dialog a tool-window frame, and the title bar loses its help button.
    setWindowFlag(Qt::Tool);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *top = new QVBoxLayout(this);

    auto *header = new QLabel(QStringLiteral("Settings"), this);
    QFont bold = header->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    header->setFont(bold);
    top->addWidget(header);
    top->addWidget(new QLabel(QStringLiteral("Configure here some system preferences and options"), this));

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Application Path:"), this));
    // A long path is shortened in the middle; the full text stays its text and its tooltip.
    auto *pathLabel = new duvo::ElidedLabel(this);
    pathLabel->setElideMode(Qt::ElideMiddle);
    pathLabel->setPreferredChars(40);
    AppPathLabel1 = named(pathLabel, "AppPathLabel1");
    // An ignored horizontal size hint lets the label shrink to whatever room the row leaves, so a
    // long path never widens the dialog.
    AppPathLabel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathRow->addWidget(AppPathLabel1, 1);
    top->addLayout(pathRow);

    auto *grid = new QGridLayout;
    top->addLayout(grid);

    auto *logGroup = new QGroupBox(QStringLiteral("Log Control"), this);
    auto *logLayout = new QVBoxLayout(logGroup);
    GeneralLogBox1 = named(new QCheckBox(QStringLiteral("Enable General Log File"), logGroup), "GeneralLogBox1");
    ExceptionLogBox1 = named(new QCheckBox(QStringLiteral("Enable Exception Log File"), logGroup), "ExceptionLogBox1");
    // Both log boxes start checked and disabled, so the user cannot change them; a loaded 0 is
    // turned back to checked by their handlers.
    for (QCheckBox *box : {GeneralLogBox1, ExceptionLogBox1}) {
        box->setChecked(true);
        box->setEnabled(false);
        logLayout->addWidget(box);
    }
    grid->addWidget(logGroup, 0, 0);

    auto *portGroup = new QGroupBox(QStringLiteral("Duvo IP Server Port"), this);
    auto *portLayout = new QHBoxLayout(portGroup);
    // The port can't be edited: it shows the stored value and is saved back as text; the validator
    // accepts only 62751 to 62760, in at most five characters.
    edtPort1 = named(new QLineEdit(QStringLiteral("62751"), portGroup), "edtPort1");
    edtPort1->setEnabled(false);
    edtPort1->setToolTip(QStringLiteral("Default:  62751"));
    edtPort1->setMaxLength(5);
    edtPort1->setValidator(new QIntValidator(62751, 62760, edtPort1));
    portLayout->addWidget(edtPort1);
    portLayout->addWidget(new QLabel(QStringLiteral("Default Port"), portGroup));
    grid->addWidget(portGroup, 0, 1);

    auto *refreshGroup = new QGroupBox(QStringLiteral("Auto Refresh"), this);
    auto *refreshLayout = new QHBoxLayout(refreshGroup);
    // Refresh runs from 5 to 60 seconds and starts at 5; search delay runs from 2 to 60 and starts
    // at 10. QSpinBox clamps loaded values to these ranges, so a stored 90 shows as 60.
    edtRefresh1 = makeSpin(refreshGroup, "edtRefresh1", 5, 60, 5,
                           QStringLiteral("Auto refresh time of main status window in seconds"));
    refreshLayout->addWidget(edtRefresh1);
    grid->addWidget(refreshGroup, 1, 0);

    auto *searchGroup = new QGroupBox(QStringLiteral("Search Delay"), this);
    auto *searchLayout = new QHBoxLayout(searchGroup);
    edtSearch1 = makeSpin(searchGroup, "edtSearch1", 2, 60, 10,
                          QStringLiteral("Delay value used for searching devices on the network in seconds"));
    searchLayout->addWidget(edtSearch1);
    grid->addWidget(searchGroup, 1, 1);

    auto *proxyGroup = new QGroupBox(QStringLiteral("Internet Download"), this);
    auto *proxyLayout = new QGridLayout(proxyGroup);
    cbProxy1 = named(new QCheckBox(QStringLiteral("Use Proxy settings"), proxyGroup), "cbProxy1");
    proxyLayout->addWidget(cbProxy1, 0, 0, 1, 2);
    edtProxyServer = named(new QLineEdit(proxyGroup), "edtProxyServer");
    edtProxyUser = named(new QLineEdit(proxyGroup), "edtProxyUser");
    edtProxyPwd = named(new QLineEdit(proxyGroup), "edtProxyPwd");  // shown in plain text
    proxyLayout->addWidget(new QLabel(QStringLiteral("Proxy Server"), proxyGroup), 1, 0);
    proxyLayout->addWidget(edtProxyServer, 1, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("Proxy User ID"), proxyGroup), 2, 0);
    proxyLayout->addWidget(edtProxyUser, 2, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("Proxy Password"), proxyGroup), 3, 0);
    proxyLayout->addWidget(edtProxyPwd, 3, 1);
    grid->addWidget(proxyGroup, 2, 0);

    auto *mailGroup = new QGroupBox(QStringLiteral("E-mail"), this);
    auto *mailLayout = new QVBoxLayout(mailGroup);
    EmailBox1 = named(new QCheckBox(QStringLiteral("Enable E-mail Notification"), mailGroup), "EmailBox1");
    btnEmailConfig = named(new QPushButton(QStringLiteral("Configure..."), mailGroup), "btnEmailConfig");
    btnEmailConfig->setAutoDefault(false);
    mailLayout->addWidget(EmailBox1);
    mailLayout->addWidget(btnEmailConfig);
    mailLayout->addStretch();
    grid->addWidget(mailGroup, 2, 1);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Default Folder"), this));
    edtDefaultFolder1 = named(new QLineEdit(this), "edtDefaultFolder1");
    edtDefaultFolder1->setReadOnly(true);
    edtDefaultFolder1->setToolTip(QStringLiteral("Select a new folder"));
    folderRow->addWidget(edtDefaultFolder1, 1);
    edtDefaultFolder1Browse = named(new QPushButton(QStringLiteral("Select Folder"), this), "edtDefaultFolder1Browse");
    edtDefaultFolder1Browse->setToolTip(QStringLiteral("Select a new folder"));
    edtDefaultFolder1Browse->setAutoDefault(false);
    folderRow->addWidget(edtDefaultFolder1Browse);
    top->addLayout(folderRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // No other button takes Enter: autoDefault is off on Save, Configure and Select Folder, so
    // only btnCancel is the default.
    btnOk = named(new QPushButton(QStringLiteral("Save"), this), "btnOk");
    btnOk->setAutoDefault(false);
    btnCancel = named(new QPushButton(QStringLiteral("Close"), this), "btnCancel");
    btnCancel->setDefault(true);  // Enter closes without saving, as Esc does
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);

    // A change of a box's state runs its click handler, also while the dialog loads.
    connect(GeneralLogBox1, &QCheckBox::toggled, this, &TPreferenceForm::GeneralLogBox1Click);
    connect(ExceptionLogBox1, &QCheckBox::toggled, this, &TPreferenceForm::ExceptionLogBox1Click);
    connect(EmailBox1, &QCheckBox::toggled, this, &TPreferenceForm::EmailBox1Click);
    connect(btnEmailConfig, &QPushButton::clicked, this, &TPreferenceForm::btnEmailConfigClick);
    connect(edtDefaultFolder1Browse, &QPushButton::clicked, this, &TPreferenceForm::edtDefaultFolder1BrowseClick);
    connect(edtDefaultFolder1, &QLineEdit::textChanged, this, &TPreferenceForm::edtDefaultFolder1Change);
    connect(btnOk, &QPushButton::clicked, this, &TPreferenceForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the preferencedata of the row named key into the controls. FRowIncomplete ends true when
// the row has fewer than eleven fields or a numeric field is not a number.
bool TPreferenceForm::LoadPreferences(const QString &key)
{
    FRowIncomplete = false;
    if (!QFileInfo(DatabasePath).isFile()) {
        Prompts::message(QStringLiteral("Can't find the database file!"), QStringLiteral("Database Error"), duvo::Ok,
                         PromptIcon::Warning);
        return false;
    }
    QString preferenceData;
    {
        CppSQLite3DB db;
        db.OpenFile(DatabasePath);
        // An empty table skips the query and leaves preferenceData empty.
        if (db.RunScalar("select count(configname) from config_tbl;") > 0) {
            const QByteArray k = key.toUtf8();
            CppSQLite3Buffer sql;
            // %Q puts the key in as a quoted SQL string, not as raw text.
            sql.Format("select preferencedata from config_tbl where configname = %Q;", k.constData());
            CppSQLite3Query q = db.RunQuery(sql);
            preferenceData = q.StringColumnNamed("preferencedata");
        }
    }
    if (preferenceData.isEmpty())
        return true;  // the controls keep their form values

    const QStringList fields = duvo::ParseFieldList(preferenceData);
    // Fields past the end keep their form values below; a 9-field row, for example, fills fields 0
    // to 8, keeps the program folder and leaves the e-mail box unchanged.
    if (fields.size() < 11)
        FRowIncomplete = true;
    // Gives the field as an int, or nothing when it is past the end (already counted above) or is
    // not a number; a non-number also marks the row incomplete.
    auto number = [&](int i) -> std::optional<int> {
        if (i >= fields.size())
            return std::nullopt;
        bool ok = false;
        const int v = duvo::FieldToInt(fields.at(i), &ok);
        if (!ok) {
            FRowIncomplete = true;
            return std::nullopt;
        }
        return v;
    };
    // Only the value 1 checks a box; 0 or any other number unchecks it.
    auto setSwitch = [&](QCheckBox *box, int i) {
        if (const std::optional<int> v = number(i))
            box->setChecked(*v == 1);
    };
    auto setText = [&](QLineEdit *edit, int i) {
        if (i < fields.size())
            edit->setText(fields.at(i));
    };
    auto setSpin = [&](QSpinBox *spin, int i) {
        if (const std::optional<int> v = number(i))
            spin->setValue(*v);
    };
    // Each setChecked that changes a state fires the toggled handlers. A 0 in field 0 or 1 is set
    // back to checked and enables the workstation log again, and a 1 in field 10 shows the e-mail
    // reminder while the dialog is still loading.
    setSwitch(GeneralLogBox1, 0);
    setSwitch(ExceptionLogBox1, 1);
    setText(edtPort1, 2);
    setSpin(edtRefresh1, 3);
    setSpin(edtSearch1, 4);
    setSwitch(cbProxy1, 5);
    setText(edtProxyServer, 6);
    setText(edtProxyUser, 7);
    setText(edtProxyPwd, 8);
    // textChanged runs edtDefaultFolder1Change, which changes nothing here because no folder has
    // been chosen through Browse yet.
    setText(edtDefaultFolder1, 9);
    setSwitch(EmailBox1, 10);
    return true;
}

// Joins the controls into the eleven-field text in LoadPreferences' order and writes it to the
// settings row. The values go to the workstation only when the write changed at least one row. The
// dialog is accepted whatever the outcome, also after a database error.
void TPreferenceForm::btnOkClick()
{
    Workstation *ws = Workstation::current();
    const QString text = duvo::JoinFieldList({
        duvo::SwitchField(GeneralLogBox1->isChecked()),
        duvo::SwitchField(ExceptionLogBox1->isChecked()),
        edtPort1->text(),
        edtRefresh1->cleanText(),
        edtSearch1->cleanText(),
        duvo::SwitchField(cbProxy1->isChecked()),
        // Quoted where needed: a blank, ':' or '"' in them must not shift the fields after them.
        duvo::TextField(edtProxyServer->text()),
        duvo::TextField(edtProxyUser->text()),
        duvo::TextField(edtProxyPwd->text()),
        duvo::QuotedField(edtDefaultFolder1->text()),
        duvo::SwitchField(EmailBox1->isChecked()),
    });
    try {
        const duvo::SettingsWriteResult r =
            duvo::WriteSettingsColumn(DatabasePath, duvo::SettingsRowKey(), QStringLiteral("preferencedata"), text);
        if (r.changes > 0) {
            if (ws) {
                ws->FRefreshSeconds = edtRefresh1->value();
                // The timer takes milliseconds: a refresh of 15 seconds sets an interval of 15000.
                ws->DuvoTimer.setInterval(ws->FRefreshSeconds * 1000);
                ws->FSearchDelay = edtSearch1->value();
                ws->FUseProxy = cbProxy1->isChecked();
                ws->FProxyServer = edtProxyServer->text();
                ws->FProxyUser = edtProxyUser->text();
                ws->FProxyPassword = edtProxyPwd->text();
                ws->FDefaultFolder = edtDefaultFolder1->text();
                ws->FMailNotification = EmailBox1->isChecked();
            }
            // r.updated tells an existing row that was overwritten apart from a new row that was
            // added.
            Prompts::message(r.updated ? QStringLiteral("Updated configuration in the database!")
                                       : QStringLiteral("Added configuration to the database!"),
                             QStringLiteral("Preferences"), duvo::Ok, PromptIcon::Information);
        }
    } catch (const CppSQLite3Exception &e) {
        // The exception is logged only when a workstation exists; the error box shows either way.
        if (ws)
            ws->ZavExceptionLog1.LogException(QStringLiteral("TPreferenceForm::btnOkClick"),
                                              QString::fromUtf8(e.ErrorMessage()));
        duvo::ShowSqliteError(e);
    }
    accept();
}

// Unchecking is undone at once. setChecked(true) emits toggled again and this handler runs a
// second time. It finds the box already checked, so its setChecked emits nothing and the recursion
// stops. The workstation's general log is enabled on each run.
void TPreferenceForm::GeneralLogBox1Click()
{
    GeneralLogBox1->setChecked(true);
    if (Workstation *ws = Workstation::current())
        ws->ZavLog1.setEnabled(true);
}

// Same pattern as GeneralLogBox1Click, here for the exception log, which is made active.
void TPreferenceForm::ExceptionLogBox1Click()
{
    ExceptionLogBox1->setChecked(true);
    if (Workstation *ws = Workstation::current())
        ws->ZavExceptionLog1.setActive(true);
}

// Runs on every toggle but warns only when the box becomes checked, also when a loaded row checks
// it.
void TPreferenceForm::EmailBox1Click()
{
    if (EmailBox1->isChecked())
        Prompts::message(
            QStringLiteral("Make sure you have configured the email account in order to receive notifications!"),
            QStringLiteral("E-mail"));
}

void TPreferenceForm::btnEmailConfigClick()
{
    // Shown whatever its load-failed flag says; gone when it closes.
    TEmailConfigForm form(this);
    // exec blocks until that form closes; its result is not used.
    form.exec();
}

// Asks for a folder, starting at the current one. On cancel the current text is used, so
// FChosenFolder is set either way.
void TPreferenceForm::edtDefaultFolder1BrowseClick()
{
    const std::optional<QString> chosen =
        Prompts::folder(QStringLiteral("Select a new folder"), edtDefaultFolder1->text());
    const QString folder = chosen.value_or(edtDefaultFolder1->text());
    // Must run before setText: the textChanged handler compares the text with FChosenFolder, which
    // this call sets.
    edtDefaultFolder1DialogClose(folder, chosen.has_value());
    // Choosing C:/Data, for example: setText shows C:/Data, textChanged then replaces it with
    // FChosenFolder, the same folder with a trailing separator, and the second textChanged finds
    // the two equal.
    edtDefaultFolder1->setText(folder);
    // The direct call applies FChosenFolder even when setText raised no textChanged.
    edtDefaultFolder1Change();
}

void TPreferenceForm::edtDefaultFolder1DialogClose(const QString &newFolder, bool ok)
{
    Q_UNUSED(ok);
    // ok is ignored: a cancelled dialog stores the old folder, with a trailing separator, just as
    // a chosen one would be stored.
    FChosenFolder = duvo::withTrailingSeparator(newFolder);
}

// Keeps the edit equal to FChosenFolder once a folder has been chosen; before that, any text is
// left as it is.
void TPreferenceForm::edtDefaultFolder1Change()
{
    if (!FChosenFolder.isEmpty() && edtDefaultFolder1->text() != FChosenFolder)
        edtDefaultFolder1->setText(FChosenFolder);
}
