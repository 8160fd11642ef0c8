#pragma once
// The details of one run as the run road gathers them: the protocol chosen in the navigator,
// and what the run details dialog asks for (consumable, volume, contact, description, notes,
// the alert e-mail). The road carries them whole to the run monitor, which starts the run
// with them and writes the run's RunRecord from them.

#include <string>

namespace duvo {

struct RunDetails {
    std::string folder, file;  // empty for a device that was already running
    int consumable = 0;        // 1 plate, 0 tubes
    int volume = 0;            // microlitres
    std::string contact, description, notes;
    std::string email;         // the alert address; written only with sendMail
    bool sendMail = false;     // arms the run's alert e-mail in the device record
};

} // namespace duvo
