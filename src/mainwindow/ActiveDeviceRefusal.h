#pragma once
// The box that refuses a device which is not idle (a run under way: Format, Clone, a firmware
// update, a source or target of a copy, a load or a virtual data file), in the words and
// under the title of the place that refuses it.

#include "link/DeviceRecord.h"

namespace duvo {

enum class ActiveRefusal {
    // The ribbon's Format: "Device:  <type>  ID:  <id>  at  <address>  is active!  Stop Device
    // before Formatting!", title "Format Duvo", information icon.
    Format,
    // The ribbon's Clone: "Source Device:  <type>  ID:  <id>  at  <address>  is active!  Stop
    // Device before Copying!", title "Clone Duvo", information icon.
    CloneSource,
    // The firmware manager: "The Device <address> seems to be active.  Stop the Device and try
    // again!", title "Duvo Firmware Manager", warning icon.
    FirmwareUpdate,
    // A window's source or target, picked by the user (Selection) or taken by the window
    // itself (Continuing): "The selected Source is still active!  Please stop the Device before
    // selection." ("... before continuing!"; "Target" for a target), title "Information".
    SourceSelection,
    TargetSelection,
    SourceContinuing,
    TargetContinuing,
};

// Shows the box; the texts that name the device are taken from device (the others need none,
// and device may be nullptr for them).
void RefuseActiveDevice(ActiveRefusal refusal, const DVDEVICEINFO_T *device = nullptr);

} // namespace duvo
