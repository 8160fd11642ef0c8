/*
 * Shows a "Version" dialog with a two-column tree of file paths and their version texts. The
 * constructor builds the tree and a Close button and then calls load() at once, so the rows exist
 * before the dialog is shown. load() adds exactly two rows: the program file with the build's
 * version text, and the SQLite library entry with the library's version. Each version falls back
 * to "-" when its file is not found, and a missing database file also raises a warning prompt.
 */
#include "mainwindow/forms/TMoreForm.h"

#include "Version.h"
#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/forms/LoadGuard.h"
#include "link/CppSQLite3.h"
#include "link/Workstation.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

TMoreForm::TMoreForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("MoreForm"));
    setWindowTitle(QStringLiteral("Version"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *group = new QGroupBox(QStringLiteral("Version Information"));
    VersionView1 = new QTreeWidget;
    VersionView1->setObjectName(QStringLiteral("VersionView1"));
    VersionView1->setRootIsDecorated(false);
    VersionView1->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Version Information")});
    VersionView1->setColumnWidth(0, 300);
    VersionView1->setColumnWidth(1, 125);
    VersionView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Thin right and bottom borders on every item draw a grid between the two columns.
    VersionView1->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"));
    // Long paths are cut at their left end, so the file name at the end of the path stays visible;
    // the full path is in each row's tooltip.
    VersionView1->setTextElideMode(Qt::ElideLeft);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(VersionView1);

    btnOk = new QPushButton(QStringLiteral("Close"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(500, 200);
    load();
}

void TMoreForm::load()
{
    // The whole load runs inside duvo::LoadGuarded. It is given nullptr where TMultiSelForm::fill
    // passes a failure flag, so no outcome is kept here.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(nullptr, duvo::LoadFailureBox::Brief(duvo::PromptIcon::None), [&] {
        const QString folder = duvo::ProgramFolder();
        // The folder is joined without a separator, so this relies on ProgramFolder() ending in
        // one.
        const QString program = folder + QStringLiteral("VelmorDuvoStudio");
        // The version text is the one built into this program; it is shown only when the file at
        // that path exists.
        const QString programVersion = QFileInfo(program).isFile() ? QStringLiteral(DUVO_VERSION_TEXT) : QStringLiteral("-");
        auto *row = new QTreeWidgetItem(VersionView1, {program, programVersion});
        row->setToolTip(0, program);

        QString libraryVersion = QStringLiteral("-");
        if (!DatabasePath.isEmpty() && QFileInfo(DatabasePath).isFile()) {
            CppSQLite3DB db;
            // The database file is opened and closed before the version is read. The version
            // itself comes from a static call on the library, not from the file.
            db.OpenFile(DatabasePath);
            db.CloseFile();
            libraryVersion = QString::fromLatin1(CppSQLite3DB::LibraryVersion());
        } else {
            duvo::Prompts::message(QStringLiteral("Can't find the database file!"), QStringLiteral("Database Error"), duvo::Ok,
                                   duvo::PromptIcon::Warning);
        }
        // This row is added whether or not the database was found; in that case it carries "-".
        row = new QTreeWidgetItem(VersionView1, {folder + QStringLiteral("SQLite3.lib"), libraryVersion});
        row->setToolTip(0, folder + QStringLiteral("SQLite3.lib"));
    });
}
