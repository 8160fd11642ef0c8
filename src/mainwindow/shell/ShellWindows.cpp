/*
 * Fills the cross-area seams with this program's windows: two factories that return a new
 * load-from-disk or copy dialog for an address, a viewer that runs the protocol editor modally on
 * a ProtocolView's fields, and two device pickers. Each picker runs its form through
 * ExecUnlessLoadFailed and reports true only for Accepted; a non-empty caption replaces the form's
 * own title.
 */
#include "mainwindow/shell/ShellWindows.h"

#include "common/forms/LoadGuard.h"
#include "mainwindow/forms/AreaWindows.h"
#include "mainwindow/forms/TDestinationForm.h"
#include "mainwindow/forms/TMultiSelForm.h"
#include "protocols/forms/BrowseWindows.h"
#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/forms/TLoadProtoDskForm.h"
#include "protocols/forms/TProtocolEditorForm.h"

#include <memory>

namespace duvo {

void InstallShellWindows()
{
    // The factories build the dialog and hand it back unshown; the caller runs it.
    LoadProtoDskFormFactory() = [](QWidget *owner, const QString &ip) -> QDialog * {
        return new TLoadProtoDskForm(owner, ip);
    };
    CopyProtocolFormFactory() = [](QWidget *owner, const QString &ip) -> QDialog * {
        return new TCopyProtocolForm(owner, ip);
    };
    ProtocolViewing() = [](QWidget *owner, const ProtocolView &view) {
        TProtocolEditorForm editor(owner, false, view.xml, view.fromDevice, view.saveFileName, view.name, view.folder,
                                   view.ip);
        editor.exec();
    };
    // A picker that failed to fill itself has shown its box: it counts as cancelled.
    DevicePicking() = [](QWidget *owner, int *index, int excludedIndex, const QString &caption) {
        std::unique_ptr<TDestinationForm> picker;
        // A negative excludedIndex means no device is left out, so the constructor without one is
        // used.
        if (excludedIndex >= 0)
            picker = std::make_unique<TDestinationForm>(owner, index, excludedIndex, false);
        else
            picker = std::make_unique<TDestinationForm>(owner, index, false);
        if (!caption.isEmpty())
            picker->setWindowTitle(caption);
        return duvo::ExecUnlessLoadFailed(*picker) == QDialog::Accepted;
    };
    DevicesPicking() = [](QWidget *owner, int *sourceIndex, const QString &caption) {
        TMultiSelForm picker(owner, sourceIndex);
        if (!caption.isEmpty())
            picker.setWindowTitle(caption);
        return duvo::ExecUnlessLoadFailed(picker) == QDialog::Accepted;
    };
}

} // namespace duvo
