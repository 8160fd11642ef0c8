/*
 * Turns the device list into the items of a device picker and decides which picks are refused.
 * Each item is rich text with a picture name, the address and the ID, and it keeps the device's
 * list index so a choice leads back to its record. Devices whose type has no picture are left out.
 * The "SV cycler" type is refused unless any type is accepted, and ShowPickRefusal shows a refusal
 * through the current workstation's task dialog.
 */
#include "mainwindow/DevicePickers.h"
#include "link/Workstation.h"

namespace duvo {

// Only these three type texts get a picture. Any other type gives an empty string, and the empty
// text leaves the device out of the picker.
QString PickerPicture(const std::string &typeText)
{
    if (typeText == "SV cycler")
        return QStringLiteral("DuvoQ24");
    if (typeText == "DUVO 24")
        return QStringLiteral("Duvo2424");
    if (typeText == "DUVO 96")
        return QStringLiteral("Duvo9624");
    return {};
}

QString PickerItemText(const DVDEVICEINFO_T &device)
{
    const QString picture = PickerPicture(device.typeText);
    if (picture.isEmpty())
        return {};
    // The address and ID are HTML-escaped because the item is rich text. The picture name comes
    // only from the fixed table above.
    return QStringLiteral("<IMG SRC=\"%1\" align=\"bottom\"> <B><FONT SIZE=\"10\">%2</FONT></B><BR><IND X=\"24\">"
                          "<FONT SIZE=\"8\"><B>Duvo ID</B>: %3</BR>")
        .arg(picture, QString::fromStdString(device.ipAddress).toHtmlEscaped(),
             QString::fromStdString(device.deviceId).toHtmlEscaped());
}

std::vector<PickerItem> PickerItems(const DeviceList &devices, int excludedIndex)
{
    std::vector<PickerItem> items;
    // Each item stores the list index i, not its place among the items. With excludedIndex 1 and
    // three pickable devices, the items carry 0 and 2.
    for (int i = 0; i < devices.Count(); ++i) {
        if (i == excludedIndex)
            continue;
        QString text = PickerItemText(*devices.at(i));
        if (!text.isEmpty())
            items.push_back({i, std::move(text)});
    }
    return items;
}

PickRefusal PickRefusalOf(const DVDEVICEINFO_T &device, bool acceptAnyType)
{
    // Unreachable is tested first, so an unreachable "SV cycler" gets DeviceError, not
    // OldFirmware.
    if (device.unreachable)
        return PickRefusal::DeviceError;
    if (!acceptAnyType && device.typeText == "SV cycler")
        return PickRefusal::OldFirmware;
    return PickRefusal::None;
}

bool PickerOkEnabled(const DVDEVICEINFO_T &device, bool acceptAnyType)
{
    // Unlike PickRefusalOf, this ignores unreachable, so OK stays enabled for an offline device
    // and the refusal comes only when the pick is checked.
    return acceptAnyType || device.typeText != "SV cycler";
}

void ShowPickRefusal(PickRefusal refusal)
{
    if (refusal == PickRefusal::None)
        return;
    // With no current workstation, the refusal is dropped without a notice.
    Workstation *ws = Workstation::current();
    if (!ws)
        return;
    const bool error = refusal == PickRefusal::DeviceError;
    ws->TaskDialog1.Show(Ok, PromptIcon::Information, QStringLiteral("Velmor Lab Duvo Studio"),
                         QStringLiteral("Duvo Device Selection"),
                         error ? QStringLiteral("Selected device has some error.")
                               : QStringLiteral("Selected device has old firmware."),
                         error ? QStringLiteral("The device has some error and needs assistance.")
                               : QStringLiteral("The device of type \"SV cycler\" must update firmware."));
}

bool MultiPickAllowed(const DVDEVICEINFO_T &device)
{
    // A multi pick always excludes the "SV cycler" type and requires the record to report idle.
    return device.typeText != "SV cycler" && device.isIdle();
}

} // namespace duvo
