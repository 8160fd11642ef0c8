/*
 * Sends commands to the selected instruments, or to one by address, and writes each failure into
 * the device's message field. forSelectedDevices walks the list and stops when its generation
 * changes; each visitor checks the generation again after its blocking send. SyncTimeText builds
 * the time argument that SetTime takes.
 */
#include "mainwindow/DeviceCommands.h"

#include "link/CommandDocs.h"
#include "link/NetCommand.h"

#include <QCoreApplication>

namespace duvo {

QString SyncTimeText(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Month 3, day 5, hour 9 and minute 7 give "03050907" followed by the four-digit year.
    return QString::asprintf("%02d%02d%02d%02d%04d", d.month(), d.day(), t.hour(), t.minute(), d.year());
}

PowerCommandTexts PowerOffTexts()
{
    return {QStringLiteral("Off"), QStringLiteral("Power off")};
}

PowerCommandTexts RebootTexts()
{
    return {QStringLiteral("On"), QStringLiteral("Power Reboot")};
}

void ResetDeviceSelection(DeviceList &devices)
{
    for (const auto &d : devices) {
        d->pickRow = -1;
        d->selected = 0;
    }
}

namespace {

// Walks the selected records that are not old-firmware devices, processing pending events
// before each; stops when the list is rebuilt meanwhile. visit returns false to skip a device.
template <typename Visit>
void forSelectedDevices(DeviceList &devices, Visit visit)
{
    const uint64_t generation = devices.generation();
    for (int i = 0; i < devices.Count(); ++i) {
        // Pending events can rebuild the list, which is why the generation is compared right after
        // them.
        QCoreApplication::processEvents();
        if (devices.generation() != generation)
            return;
        DVDEVICEINFO_T *d = devices.at(i);
        // Null, unselected and "SV cycler" records are skipped without stopping the walk.
        if (!d || d->selected != 1 || d->typeText == "SV cycler")
            continue;
        if (!visit(*d))
            return;
        if (devices.generation() != generation)
            return;
    }
}

} // namespace

int PowerSelectedDevices(DeviceList &devices, TcpClient &client, const PowerCommandTexts &texts)
{
    int done = 0;
    const uint64_t generation = devices.generation();
    forSelectedDevices(devices, [&](DVDEVICEINFO_T &d) {
        // A device that is not idle is skipped; returning true keeps the walk going.
        if (!d.isIdle())
            return true;
        const std::string ip = d.ipAddress;
        const NetReply r = SendInstrumentCommand(client, ip, Power_doc(texts.mode.toStdString()),
                                                 NetCommandCall(texts.label).textOnly());
        // After an aborted or lost exchange d may no longer exist, so the walk stops without
        // touching it.
        if (r.aborted || devices.generation() != generation)
            return false;
        if (!r.ok) {
            // A network failure records the transport error; any other failure records the reply's
            // error title.
            d.message = (r.netFailed ? r.error : r.errorTitle).toStdString();
            return true;
        }
        std::string value;
        bool ok = false;
        Power_Ret_Doc(r.text, value, ok);
        // Each reply that came back ok is counted, whatever Power_Ret_Doc reads from it.
        ++done;
        return true;
    });
    return done;
}

bool SyncSelectedDevicesTime(DeviceList &devices, TcpClient &client, const QString &timeText)
{
    bool failed = false;
    const uint64_t generation = devices.generation();
    forSelectedDevices(devices, [&](DVDEVICEINFO_T &d) {
        const std::string ip = d.ipAddress;
        const NetReply r = SendInstrumentCommand(client, ip, SetTime_doc(timeText.toStdString()),
                                                 NetCommandCall("SetTime").textOnly());
        // Unlike power, the time is sent to busy devices too; an abort ends the walk and counts as
        // a failure.
        if (r.aborted || devices.generation() != generation) {
            failed = true;
            return false;
        }
        if (!r.ok) {
            d.message = (r.netFailed ? r.error : r.errorTitle).toStdString();
            failed = true;
        }
        return true;
    });
    return !failed;
}

} // namespace duvo

bool SetDeviceParameter(TcpClient &client, const QString &ip, const QString &parameter, const QString &value)
{
    const NetReply r = SendInstrumentCommand(client, ip.toStdString(),
                                             SetParameter_doc(parameter.toStdString(), value.toStdString()),
                                             NetCommandCall("SetParameter_doc").titled(QStringLiteral("SetParameter")));
    // Only the exchange's ok flag is returned; the caller gets no reply text.
    return r.ok;
}
