/*
 * Shows the message box that refuses an active device, choosing the text, title and icon by the
 * refusal kind. Format, CloneSource and FirmwareUpdate each have a fixed text. The four selection
 * and continuing kinds share one text, built from two flags.
 */
#include "mainwindow/ActiveDeviceRefusal.h"

#include "common/Prompts.h"

namespace duvo {

void RefuseActiveDevice(ActiveRefusal refusal, const DVDEVICEINFO_T *device)
{
    // When device is null, a default-constructed record supplies the fields, so only the texts
    // that do not name the device are meant for that case.
    const DVDEVICEINFO_T none;
    const DVDEVICEINFO_T &d = device ? *device : none;
    const QString address = QString::fromStdString(d.ipAddress);
    // "<type>  ID:  <id>  at  <address>" of the ribbon's boxes.
    const QString named = QString::fromStdString(d.typeText) + QStringLiteral("  ID:  ") +
                          QString::fromStdString(d.deviceId) + QStringLiteral("  at  ") + address;
    switch (refusal) {
    case ActiveRefusal::Format:
        Prompts::message(QStringLiteral("Device:  ") + named + QStringLiteral("  is active!  Stop Device before Formatting!"),
                         QStringLiteral("Format Duvo"), Ok, PromptIcon::Information);
        return;
    case ActiveRefusal::CloneSource:
        Prompts::message(QStringLiteral("Source Device:  ") + named +
                             QStringLiteral("  is active!  Stop Device before Copying!"),
                         QStringLiteral("Clone Duvo"), Ok, PromptIcon::Information);
        return;
    case ActiveRefusal::FirmwareUpdate:
        Prompts::message(QStringLiteral("The Device ") + address +
                             QStringLiteral(" seems to be active.  Stop the Device and try again!"),
                         QStringLiteral("Duvo Firmware Manager"), Ok, PromptIcon::Warning);
        return;
    case ActiveRefusal::SourceSelection:
    case ActiveRefusal::TargetSelection:
    case ActiveRefusal::SourceContinuing:
    case ActiveRefusal::TargetContinuing:
        // These four kinds leave the switch to the shared text below. The others return.
        break;
    }
    const bool source = refusal == ActiveRefusal::SourceSelection || refusal == ActiveRefusal::SourceContinuing;
    const bool selection = refusal == ActiveRefusal::SourceSelection || refusal == ActiveRefusal::TargetSelection;
    // SourceContinuing, for example, gives source true and selection false: "The selected Source
    // is still active!  Please stop the Device before continuing!". No button or icon is passed,
    // so Prompts::message's defaults apply.
    Prompts::message(QStringLiteral("The selected ") + (source ? QStringLiteral("Source") : QStringLiteral("Target")) +
                         QStringLiteral(" is still active!  Please stop the Device before ") +
                         (selection ? QStringLiteral("selection.") : QStringLiteral("continuing!")),
                     QStringLiteral("Information"));
}

} // namespace duvo
