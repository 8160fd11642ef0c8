#pragma once
// The windows the navigator and the browser open that live in other parts of the program.
// Each is made through a factory the shell fills at start-up (duvo::InstallShellWindows)
// (while one is empty, the button that opens its window stays disabled); the protocol editor
// is opened through the viewer of mainwindow/forms/AreaWindows.h. Tests may put their own in.
//
//   duvo::LoadProtoDskFormFactory() = [](QWidget *owner, const QString &ip) {
//       return new TLoadProtoDskForm(owner, ip);
//   };

#include <QDialog>
#include <QString>
#include <functional>

namespace duvo {

// A window opened for one instrument address (Owner, IP); the caller shows it modally and
// deletes it.
using IpWindowFactory = std::function<QDialog *(QWidget *owner, const QString &ip)>;

// The load-from-disk manager TLoadProtoDskForm (Owner, IP).
IpWindowFactory &LoadProtoDskFormFactory();
// The copy manager TCopyProtocolForm (Owner, IP).
IpWindowFactory &CopyProtocolFormFactory();

// Opens the editor on a protocol fetched from an instrument (from the device, no save file
// name, its name, folder and address) through the protocol viewer, modally (nothing while
// the viewer is empty).
void ShowDeviceProtocol(QWidget *owner, const std::string &protocolXml, const std::string &name,
                        const std::string &folder, const std::string &ip);

} // namespace duvo
