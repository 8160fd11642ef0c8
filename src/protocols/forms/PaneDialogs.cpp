/*
 * Small wrappers around the dialogs the copy manager and the load-from-disk manager open from
 * their panes, returning plain results: false or an empty string on cancel, otherwise the values
 * entered. SaveFetchedProtocol writes the protocol held by the operations object and releases it
 * only after a successful write.
 */
#include "protocols/forms/PaneDialogs.h"

#include "common/Prompts.h"
#include "common/TaskDialog.h"
#include "link/Workstation.h"
#include "mainwindow/forms/AreaWindows.h"
#include "mainwindow/forms/TEditorForm.h"
#include "protocols/forms/TFolderNameForm.h"
#include "protocols/ProtocolFile.h"

#include <QFileInfo>

#include <memory>

namespace duvo {

bool AskCopyMode(TaskDialog &dialog, bool &skip)
{
    if (dialog.Ask(Question::CopyMode) != Ok)
        return false;
    // Radio button 0 is the preselected skip choice; any other index means same-named files are
    // not skipped.
    skip = dialog.RadioButtonResult == 0;
    return true;
}

bool AskNewFolder(QWidget *owner, QString &name, QString &password)
{
    auto dialog = std::make_unique<TFolderNameForm>(owner);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    name = dialog->folderName();
    password = dialog->password();
    // An accepted dialog with an empty name still counts as no folder.
    return !name.isEmpty();
}

QString AskProtocolSavePath(const QString &name)
{
    Workstation *w = Workstation::current();
    // With no current workstation the save dialog opens without a start folder.
    const auto path = Prompts::saveFile(QStringLiteral("Save"), w ? w->FDefaultFolder : QString(),
                                        QStringLiteral("SVP files (*.svp *.SVP)"), name + QStringLiteral(".SVP"));
    // A missing result and an empty path both mean the dialog was cancelled.
    if (!path || path->isEmpty())
        return {};
    QString chosen = *path;
    // Only a missing extension is completed: "A.SVP" stays as it is, and "A" becomes "A.svp".
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".svp");
    return chosen;
}

bool SaveFetchedProtocol(FetchedProtocol &fetched, const QString &path)
{
    // Nothing held: nothing is written, and an existing file stays as it is.
    if (!fetched.held())
        return false;
    if (!WriteProtocolFile(path, fetched.File, *fetched.Protocol, fetched.Size))
        return false;
    // A failed write returns before this point, so the protocol stays held.
    fetched.release();
    return true;
}

void ShowProtocolEditor(QWidget *owner, const QString &xml, bool fromDevice, const QString &saveFileName,
                        const QString &name, const QString &folder, const QString &ip)
{
    ViewProtocol(owner, {xml, fromDevice, saveFileName, name, folder, ip});
}

void ShowReportText(QWidget *owner, const QString &text)
{
    auto viewer = std::make_unique<TEditorForm>(owner, text, true);
    viewer->exec();
}

} // namespace duvo
