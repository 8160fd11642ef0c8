#pragma once
// The copy and load managers the browser and the navigator open. They live in this library
// beside their callers; each is made through a factory so that a test can put a window of its
// own in its place. The shell fills the factories at start-up (duvo::InstallShellWindows);
// while one is empty, the button that opens its window stays disabled. The protocol editor,
// which windows of other areas open too, is opened through the one viewer they all use
// (mainwindow/forms/AreaWindows.h).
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
