/*
 * Keeps each seam as a function-local static std::function returned by reference, so the shell and
 * tests assign through the same accessor; the helpers check it before calling.
 */
#include "mainwindow/forms/AreaWindows.h"

namespace duvo {

ProtocolViewer &ProtocolViewing()
{
    static ProtocolViewer viewer;
    return viewer;
}

void ViewProtocol(QWidget *owner, const ProtocolView &view)
{
    if (const ProtocolViewer &viewer = ProtocolViewing())
        viewer(owner, view);
}

DevicePicker &DevicePicking()
{
    static DevicePicker picker;
    return picker;
}

bool PickOneDevice(QWidget *owner, int *index, int excludedIndex, const QString &caption)
{
    const DevicePicker &picker = DevicePicking();
    // The && skips an empty picker, which then answers false and leaves *index as it was.
    return picker && picker(owner, index, excludedIndex, caption);
}

DevicesPicker &DevicesPicking()
{
    static DevicesPicker picker;
    return picker;
}

bool PickSeveralDevices(QWidget *owner, int *sourceIndex, const QString &caption)
{
    const DevicesPicker &picker = DevicesPicking();
    return picker && picker(owner, sourceIndex, caption);
}

} // namespace duvo
