/*
 * Sets a device record's busy flag and clears it on release or destruction. It finds the record
 * again by index for each access, and only while the list's generation is unchanged.
 */
#include "mainwindow/DeviceBusyGuard.h"

namespace duvo {

DeviceBusyGuard::DeviceBusyGuard(DeviceList &devices, int index, bool hold)
    : FDevices(devices), FIndex(index), FGeneration(devices.generation())
{
    if (hold)
        this->hold();
}

DeviceBusyGuard::~DeviceBusyGuard()
{
    release();
}

DVDEVICEINFO_T *DeviceBusyGuard::record() const
{
    // A changed generation means the list was rebuilt, and the index may now name another record
    // or none.
    if (FDevices.generation() != FGeneration)
        return nullptr;
    return FDevices.at(FIndex);
}

bool DeviceBusyGuard::hold()
{
    DVDEVICEINFO_T *device = record();
    if (!device)
        return false;
    device->busy = 1;
    FHolding = true;
    return true;
}

void DeviceBusyGuard::release()
{
    if (!FHolding)
        return;
    // Cleared before the lookup, so a second release, including the destructor's, does nothing.
    FHolding = false;
    if (DVDEVICEINFO_T *device = record())
        device->busy = 0;
}

} // namespace duvo
