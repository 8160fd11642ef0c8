/*
 * Supports a firmware flashing screen. The functions check a chosen image file and pick the
 * instruments that can be flashed from a device list. They also render each instrument as a
 * rich-text row and plan which devices to visit, with what progress text. FirmwareRows builds the
 * row-to-device index list that PlanFirmwareUpdate later takes together with the selected row.
 */
#include "maintenance/FirmwareManager.h"

#include "link/FieldList.h"

#include <QFileInfo>

// Returns the text of a listed flash error code and an empty string for any other, so a caller can
// test isEmpty().
QString FlashErrorText(int code)
{
    switch (code) {
    case -101: return QStringLiteral("Error IP Bind");
    case -102: return QStringLiteral("Error Socket Version");
    case -103: return QStringLiteral("Error Socket Options");
    case -104: return QStringLiteral("Error Sending");
    case -201: return QStringLiteral("Error invalid file");
    case -202: return QStringLiteral("Error file timeout");
    case -203: return QStringLiteral("Error no password");
    case -204: return QStringLiteral("Error invalid password");
    case -205: return QStringLiteral("Error device has no free ram");
    case -206: return QStringLiteral("Error during device shutdown");
    case -207: return QStringLiteral("Error checksum");
    case -208: return QStringLiteral("Error firmware file");
    case -209: return QStringLiteral("Error during S-convert");
    case -210: return QStringLiteral("Error during S-order");
    case -301: return QStringLiteral("Error memory alloc");
    default: return {};
    }
}

namespace duvo {
// Accepts only an existing file whose name ends in lowercase .s19 and splits at '_' into at least
// four fields; error names the check that failed. a_1.0_r2_96_x.s19, for example, gives version
// "1.0 r2" and family "96".
FirmwareImageCheck CheckFirmwareImage(const QString &path)
{
    FirmwareImageCheck check;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        check.error = QStringLiteral("Can not find selected Firmware file!");
        return check;
    }
    const QString name = info.fileName();
    if (!name.endsWith(QLatin1String(".s19"), Qt::CaseSensitive)) {
        check.error = QStringLiteral("Filename extension is not for a valid Firmware file!");
        return check;
    }
    const QStringList parts = duvo::ParseFieldList(name, QLatin1Char('_'));
    if (parts.size() < 4) {
        check.error = QStringLiteral("Firmware filename naming convention not correct!");
        return check;
    }
    // named is set once the name splits far enough, even when the family is unknown.
    check.named = true;
    check.version = parts[1] + QLatin1Char(' ') + parts[2];
    check.family = parts[3];
    if (check.family == QLatin1String("24"))
        check.typeText = QStringLiteral("Duvo\u00ae 24-well Thermal Cycler");
    else if (check.family == QLatin1String("96"))
        check.typeText = QStringLiteral("Duvo\u00ae 96-well Thermal Cycler");
    else
        check.typeText = QStringLiteral("Unknown");
    return check;
}

bool IsFlashableType(const std::string &type)
{
    return type == "SV cycler" || type == "DUVO 24" || type == "DUVO 96";
}

// Any other type, SV cycler included, has no family, so it never matches a firmware file.
QString FirmwareFamilyOfType(const std::string &type)
{
    if (type == "DUVO 24")
        return QStringLiteral("24");
    if (type == "DUVO 96")
        return QStringLiteral("96");
    return {};
}

QString FirmwarePictureOfType(const std::string &type)
{
    if (type == "DUVO 24")
        return QStringLiteral("Duvo2424");
    if (type == "DUVO 96")
        return QStringLiteral("Duvo9624");
    // Every type not named above, SV cycler included, gets this picture.
    return QStringLiteral("DuvoQ24");
}

// The result maps each displayed row to its index in devices and keeps only flashable types.
std::vector<int> FirmwareRows(const DeviceList &devices)
{
    std::vector<int> rows;
    for (int i = 0; i < devices.Count(); ++i)
        if (IsFlashableType(devices.at(i)->typeText))
            rows.push_back(i);
    return rows;
}

QString FirmwareRowText(const DVDEVICEINFO_T &device)
{
    // The address and ID are HTML-escaped, so their text cannot change the row's markup.
    return QStringLiteral("<IMG SRC=\"%1\" align=\"bottom\"> <B><FONT SIZE=\"10\">%2</FONT></B><BR>"
                          "<IND X=\"24\"><FONT SIZE=\"8\"><B>Duvo ID</B>: %3</BR>")
        .arg(FirmwarePictureOfType(device.typeText),
             QString::fromStdString(device.ipAddress).toHtmlEscaped(),
             QString::fromStdString(device.deviceId).toHtmlEscaped());
}

// In batch mode a forced plan visits every flashable row and counts all rows in total; otherwise
// it visits only rows whose family equals the image's, and total is the number visited. A single
// plan has total 1 and either one visit or a refusal, checked in order: no such row, SV cycler
// without force, family mismatch.
FirmwarePlan PlanFirmwareUpdate(const DeviceList &devices, const std::vector<int> &rows, int selectedRow,
                                bool batch, bool force, const QString &family)
{
    FirmwarePlan plan;
    // An empty family, as from an unnamed image, matches no device.
    auto matches = [&](const DVDEVICEINFO_T &d) { return !family.isEmpty() && FirmwareFamilyOfType(d.typeText) == family; };
    if (batch) {
        for (const int index : rows) {
            const DVDEVICEINFO_T *d = devices.at(index);
            if (d && (force ? IsFlashableType(d->typeText) : matches(*d)))
                plan.visits.push_back({index, {}});
        }
        plan.total = force ? static_cast<int>(rows.size()) : static_cast<int>(plan.visits.size());
    } else {
        plan.total = 1;
        const DVDEVICEINFO_T *d = (selectedRow >= 0 && selectedRow < static_cast<int>(rows.size()))
                                      ? devices.at(rows[static_cast<size_t>(selectedRow)])
                                      : nullptr;
        if (!d) {
            plan.refusal = QStringLiteral("Can not find IP addresses!");
            return plan;
        }
        if (!force && d->typeText == "SV cycler") {
            plan.refusal = QStringLiteral("You must select the Force Flash Update option and make sure to load the correct Firmware for the Device type!");
            return plan;
        }
        if (!force && !matches(*d)) {
            plan.refusal = QStringLiteral("Selected Device can not be flashed with selected Firmware file!");
            return plan;
        }
        plan.visits.push_back({rows[static_cast<size_t>(selectedRow)], {}});
    }
    for (size_t n = 0; n < plan.visits.size(); ++n)
        plan.visits[n].progress = QStringLiteral("%1/%2").arg(n + 1).arg(plan.total);
    return plan;
}
} // namespace duvo
