#include "mainwindow/shell/ShellWindows.h"

#include "protocols/forms/BrowseWindows.h"
#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/forms/TLoadProtoDskForm.h"

namespace duvo {

void InstallShellWindows()
{
    LoadProtoDskFormFactory() = [](QWidget *owner, const QString &ip) -> QDialog * {
        return new TLoadProtoDskForm(owner, ip);
    };
    CopyProtocolFormFactory() = [](QWidget *owner, const QString &ip) -> QDialog * {
        return new TCopyProtocolForm(owner, ip);
    };
}

} // namespace duvo
