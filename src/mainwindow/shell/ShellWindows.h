#pragma once
// The windows of one area that another area's window opens are reached through seams the
// shell fills here: the program's main() calls this once at start-up, before the main window
// is made, and the tests call it as the program does.

namespace duvo {

// The navigator's "Load from Disk" and the browser's "Copy Files" open the load and copy
// managers through these seams; the protocol editor for viewing and the device pickers are
// the seams of mainwindow/forms/AreaWindows.h.
void InstallShellWindows();

} // namespace duvo
