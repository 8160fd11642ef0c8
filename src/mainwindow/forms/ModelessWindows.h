#pragma once
// The two modeless windows the main window keeps at most one of each; freed once hidden.
// Windows of any area may look at them (the device status window's terminal button).

#include <QPointer>
#include <QWidget>

extern QPointer<QWidget> ActiveProtoForm;
extern QPointer<QWidget> ActiveTerminalForm;
// The main window while it exists: the owner of a window opened without one.
namespace duvo {
extern QPointer<QWidget> MainWindowWidget;
} // namespace duvo
