#pragma once
// The windows of one area that another area's window opens, each reached through one seam.
// The shell fills them at start-up (duvo::InstallShellWindows); while one is empty, its
// helper does nothing (a picker answers as cancelled) and the button that needs it may stay
// disabled. Tests put their own in and put the shell's back afterwards.

#include <QString>
#include <functional>

class QWidget;

namespace duvo {

// A protocol document opened in the protocol editor (never new): its XML, whether it came
// from an instrument (so it may be saved back there), the protocol file it may be saved to,
// its name, folder and the instrument's address.
struct ProtocolView {
    QString xml;
    bool fromDevice = false;
    QString saveFileName;
    QString name;
    QString folder;
    QString ip;
};
// Shows the protocol editor on a document, modally, owned by owner, freed when it closes.
using ProtocolViewer = std::function<void(QWidget *owner, const ProtocolView &view)>;
ProtocolViewer &ProtocolViewing();
// Runs the viewer (nothing when it is empty).
void ViewProtocol(QWidget *owner, const ProtocolView &view);

// The single-device picker TDestinationForm: one record of the workstation's list, never
// excludedIndex (-1: none); caption is its window title when not empty. Fills *index and
// answers true only when the picker loaded and ended with OK.
using DevicePicker = std::function<bool(QWidget *owner, int *index, int excludedIndex, const QString &caption)>;
DevicePicker &DevicePicking();
bool PickOneDevice(QWidget *owner, int *index, int excludedIndex = -1, const QString &caption = {});

// The several-device picker TMultiSelForm: marks the chosen records (selected = 1), never the
// one at *sourceIndex (-1: none); caption as above. True only when the picker loaded and ended
// with OK.
using DevicesPicker = std::function<bool(QWidget *owner, int *sourceIndex, const QString &caption)>;
DevicesPicker &DevicesPicking();
bool PickSeveralDevices(QWidget *owner, int *sourceIndex, const QString &caption = {});

} // namespace duvo
