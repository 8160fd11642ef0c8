/*
 * A modal chooser for one protocol file. The volume combo and the folder tree pick a folder, and
 * the file list shows only the files that match the fixed mask. Choosing a file fills in the name
 * and size details and enables OK and View. showFolder keeps the tree, the file list and the combo
 * on one folder and clears any earlier choice. FileList1Change is the one place that records the
 * chosen path in FFilePath, with NoFile standing for "nothing chosen". OK copies that path to the
 * caller's string, and View reads the file and opens it in the protocol editor.
 */
#include "protocols/forms/TOpenProtocolForm.h"

#include "common/ProgramFolder.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/FolderInView.h"
#include "link/Workstation.h"
#include "protocols/ProtocolFile.h"
#include "protocols/forms/TProtocolEditorForm.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// This one value is the file list's name filter, the text shown in edtMask1 and the sentinel that
// FFilePath holds while no file is chosen. The handlers below compare against it to tell that
// nothing is chosen.
const QString NoFile = QStringLiteral("*.SVP");

// Uses the current workstation's default folder when there is a workstation and the path is an
// existing directory. Otherwise it falls back to the program folder. cleanPath normalises the
// result, so "C:/data/../svp/" becomes "C:/svp".
QString startFolder()
{
    const Workstation *ws = Workstation::current();
    QString folder = ws ? ws->FDefaultFolder : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = duvo::ProgramFolder();
    return QDir::cleanPath(folder);
}

} // namespace

TOpenProtocolForm::TOpenProtocolForm(QWidget *Owner, QString *outPath, bool ShowView)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FOutPath(outPath), FFilePath(NoFile)
{
    setObjectName(QStringLiteral("OpenProtocolForm"));
    setWindowTitle(QStringLiteral("Open Protocol"));

    // The mounted volumes stand where a drive list would.
    cmbDrive1 = new QComboBox(this);
    cmbDrive1->setObjectName(QStringLiteral("cmbDrive1"));
    // Volumes that are not valid or not ready are skipped, so an empty drive never appears. Each
    // item shows the upper-cased display name, or the root path when there is no name, and carries
    // the root path as item data, which showFolder later matches with findData.
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady())
            continue;
        const QString name = v.displayName().isEmpty() ? v.rootPath() : v.displayName();
        cmbDrive1->addItem(name.toUpper(), v.rootPath());
    }

    FDirModel = new QFileSystemModel(this);
    // The tree shows only folders and drive roots, never files, and leaves out the "." and ".."
    // entries.
    FDirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FDirModel->setRootPath(QStringLiteral("/"));
    DirectoryList1 = new QTreeView(this);
    DirectoryList1->setObjectName(QStringLiteral("DirectoryList1"));
    DirectoryList1->setModel(FDirModel);
    // Only the name column stays visible; the model's other columns are hidden.
    for (int c = 1; c < FDirModel->columnCount(); ++c)
        DirectoryList1->hideColumn(c);
    DirectoryList1->setHeaderHidden(true);
    FFolderInView = new duvo::FolderInView(DirectoryList1, FDirModel);

    FFileModel = new QFileSystemModel(this);
    FFileModel->setFilter(QDir::Files);
    // The mask takes the extension in any case: "a.svp" is listed too.
    FFileModel->setNameFilters({NoFile});
    // With disabling turned off, files that fail the mask are hidden rather than greyed out.
    FFileModel->setNameFilterDisables(false);
    FileList1 = new QListView(this);
    FileList1->setObjectName(QStringLiteral("FileList1"));
    FileList1->setModel(FFileModel);

    edtMask1 = new QLineEdit(NoFile, this);
    edtMask1->setObjectName(QStringLiteral("edtMask1"));
    edtMask1->setReadOnly(true);

    // The stored name and size are the file's own texts: plain, cut to the window.
    NameLabel1 = new duvo::ElidedLabel(QStringLiteral("-"), this);
    NameLabel1->setObjectName(QStringLiteral("NameLabel1"));
    SizeLabel1 = new duvo::ElidedLabel(QStringLiteral("-"), this);
    SizeLabel1->setObjectName(QStringLiteral("SizeLabel1"));
    auto *details = new QGroupBox(this);
    auto *form = new QFormLayout(details);
    form->addRow(QStringLiteral("Protocol Name:"), NameLabel1);
    form->addRow(QStringLiteral("Protocol Size:"), SizeLabel1);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // OK and View start disabled; FileList1Change turns them on once a file is chosen.
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnView = new QPushButton(QStringLiteral("View Protocol File"), this);
    btnView->setObjectName(QStringLiteral("btnView"));
    // The caller may hide View entirely, but it still follows the same enable rules.
    btnView->setVisible(ShowView);
    btnView->setEnabled(false);

    auto *grid = new QGridLayout;
    grid->addWidget(cmbDrive1, 0, 0);
    grid->addWidget(edtMask1, 0, 1);
    grid->addWidget(DirectoryList1, 1, 0);
    grid->addWidget(FileList1, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnView);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(details);
    layout->addLayout(buttons);
    resize(620, 420);

    // activated fires only on a choice made by the user, not on the setCurrentIndex call in
    // showFolder, so keeping the combo in step there cannot loop back into showFolder.
    connect(cmbDrive1, &QComboBox::activated, this, [this](int index) {
        showFolder(cmbDrive1->itemData(index).toString());
    });
    connect(DirectoryList1, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { showFolder(FDirModel->filePath(index)); });
    // The list's current index drives the choice. An invalid current index, such as one after the
    // root changes, counts as no file.
    connect(FileList1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                FileList1Change(current.isValid() ? FFileModel->filePath(current) : NoFile);
            });
    connect(btnOk, &QPushButton::clicked, this, &TOpenProtocolForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnView, &QPushButton::clicked, this, &TOpenProtocolForm::btnViewClick);

    // This runs last, once every widget and connection exists, because showFolder touches the
    // combo, both models and the labels.
    showFolder(startFolder());
}

// Points both views at one folder and selects the volume that holds it, if that volume is listed.
// It then resets the choice directly, without relying on the list's signals, so a file from the
// previous folder can never stay chosen.
void TOpenProtocolForm::showFolder(const QString &folder)
{
    FFolderInView->show(folder);
    // setRootPath returns the folder's index in the file model. That index becomes the list's
    // root, so the list shows only that folder's files.
    FileList1->setRootIndex(FFileModel->setRootPath(folder));
    // The volume that holds the folder.
    const QString root = QStorageInfo(folder).rootPath();
    const int drive = cmbDrive1->findData(root);
    if (drive >= 0)
        cmbDrive1->setCurrentIndex(drive);
    FileList1Change(NoFile);
}

// When the file lies in another folder, the folder is shown first. If the model already lists the
// file, setting the current index goes through currentChanged to FileList1Change. If the model
// does not list it yet, for example while it is still loading the folder, the path is taken
// directly, so OK is enabled either way.
void TOpenProtocolForm::chooseFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.absolutePath() != FFileModel->rootPath())
        showFolder(info.absolutePath());
    const QModelIndex index = FFileModel->index(info.absoluteFilePath());
    if (index.isValid())
        FileList1->setCurrentIndex(index);
    else
        FileList1Change(info.absoluteFilePath());
}

void TOpenProtocolForm::FileList1Change(const QString &path)
{
    // The path is stored and the details are reset before anything else, so a file whose details
    // cannot be read shows "-" rather than the previous file's values.
    FFilePath = path;
    NameLabel1->setText(QStringLiteral("-"));
    SizeLabel1->setText(QStringLiteral("-"));
    if (path == NoFile) {
        btnOk->setEnabled(false);
        btnView->setEnabled(false);
        return;
    }
    // Any path other than NoFile enables OK and View, including a lower-case ".svp" name whose
    // details are skipped below.
    btnOk->setEnabled(true);
    btnView->setEnabled(true);
    // Details only for a name in capitals, as the file list names them.
    if (!path.contains(QStringLiteral(".SVP")))
        return;
    std::string name, protocol, size;
    // The details appear only when the read succeeds; the size is the returned text followed by "
    // bytes".
    if (duvo::ReadProtocolFile(path, name, protocol, size)) {
        NameLabel1->setText(QString::fromStdString(name));
        SizeLabel1->setText(QString::fromStdString(size) + QStringLiteral(" bytes"));
    }
}

void TOpenProtocolForm::btnOkClick()
{
    // This guard keeps a direct call from accepting while nothing is chosen. FOutPath may be null,
    // in which case the caller reads filePath() instead.
    if (FFilePath == NoFile)
        return;
    if (FOutPath)
        *FOutPath = FFilePath;
    accept();
}

// Reads the file again at click time; a failed read does nothing visible. The editor is a local
// modal dialog and is destroyed when exec returns.
void TOpenProtocolForm::btnViewClick()
{
    std::string name, protocol, size;
    if (FFilePath == NoFile || !duvo::ReadProtocolFile(FFilePath, name, protocol, size))
        return;
    TProtocolEditorForm editor(this, false, QString::fromStdString(protocol), false, FFilePath,
                               QString::fromStdString(name), QString(), QString());
    editor.exec();
}
