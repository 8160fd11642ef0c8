/*
 * PollDevices walks the list and calls pollOne for each device. pollOne sends GetTime, then
 * GetStatus, on the pass's own client. After every exchange, stillThere confirms that the list
 * still holds the same record, because events ran during the wait. Any failure marks the device
 * unreachable and stores the message, then applies the alert rule; later passes skip that device.
 */
#include "mainwindow/StatusPass.h"

#include "link/CommandDocs.h"
#include "link/DeviceScan.h"
#include "link/NetCommand.h"
#include "mainwindow/DeviceRows.h"

#include <QCoreApplication>

namespace duvo {

StatusPass::StatusPass(DeviceList &devices, AlertSender sendAlert)
    : FDevices(devices), FSendAlert(std::move(sendAlert))
{
}

void StatusPass::Shutdown()
{
    // The stop flag ends a pass at its next check, and abort() ends the exchange now in flight.
    FShutDown = true;
    FStopRequested = true;
    FClient.abort();
}

void StatusPass::PollDevices()
{
    // processEvents can re-enter PollDevices from a click or timer. This guard makes such a call
    // return at once.
    if (FRunning || FShutDown)
        return;
    FRunning = true;
    FStopRequested = false;
    for (int i = 0; i < FDevices.Count(); ++i) {
        // Events run before each device, so a click may ask for a stop or rebuild the list. The
        // flag is checked right after.
        QCoreApplication::processEvents();
        if (FStopRequested)
            break;
        DVDEVICEINFO_T *device = FDevices.at(i);
        if (!device)
            break;
        if (pollOne(i, device) == Step::End)
            break;
    }
    FRunning = false;
    FStopRequested = FShutDown;
}

bool StatusPass::stillThere(int index, const DVDEVICEINFO_T *device, uint64_t generation) const
{
    // The generation changes when the list is rebuilt. Comparing the pointer as well catches a
    // record replaced at the same index.
    return !FStopRequested && !FShutDown && FDevices.generation() == generation && FDevices.at(index) == device;
}

void StatusPass::alertRule(DVDEVICEINFO_T &device)
{
    if (AlertDue(device) && FSendAlert)
        FSendAlert(device, QString::fromStdString(device.message));
}

StatusPass::Step StatusPass::pollOne(int index, DVDEVICEINFO_T *device)
{
    // Skipped devices are neither contacted nor marked, and the alert rule is not applied to them.
    if (device->unreachable || device->busy || device->typeText == "SV cycler")
        return Step::Next;
    const uint64_t generation = FDevices.generation();
    // The address is copied because the record may be freed during the exchange.
    const std::string ip = device->ipAddress;

    // Marks the device offline with the message, then applies the alert rule.
    auto fail = [&](const std::string &message) {
        device->unreachable = 1;
        device->message = message;
        alertRule(*device);
        return stillThere(index, device, generation) ? Step::Next : Step::End;
    };

    // The clock.
    NetReply reply = SendInstrumentCommand(FClient, ip, GetTime_doc(), NetCommandCall("GetTime").textOnly());
    // This is checked before the reply is read or the record touched, since the record may be
    // gone.
    if (!stillThere(index, device, generation))
        return Step::End;
    if (!reply.ok) {
        if (reply.netFailed)
            return fail("Error during GetTime net command");
        return fail(reply.statusMessage);
    }
    std::string clock;
    bool ok = false;
    GetTime_Ret_Doc(reply.text, clock, ok);
    if (!ok)
        return fail("Error GetTime_Ret_Doc");
    device->clockText = clock;

    // The status.
    reply = SendInstrumentCommand(FClient, ip, GetStatus_doc(), NetCommandCall("GetStatus").textOnly());
    if (!stillThere(index, device, generation))
        return Step::End;
    if (!reply.ok) {
        if (reply.netFailed)
            return fail("Error during GetStatus net command");
        return fail(reply.statusMessage);
    }
    InstrumentStatus status;
    GetStatus_Ret_Doc(reply.text, status, ok);
    // Whatever was parsed is stored even when parsing failed. Only a failed parse applies the
    // alert rule here.
    duvo::StoreDiscoveryStatus(*device, status, ok);
    if (!ok) {
        alertRule(*device);
        return stillThere(index, device, generation) ? Step::Next : Step::End;
    }
    return Step::Next;
}

} // namespace duvo
