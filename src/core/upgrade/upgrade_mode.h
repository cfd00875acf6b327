#pragma once
#include <QByteArray>
#include <QList>

#include <cstdint>

#include "core/upgrade/upgrade_wire.h"

namespace vyr {

// Whether a module's boot loader takes the firmware image enciphered or plain, decided from the
// upgrade flags of its search replies. Sending the wrong form makes the boot loader store a different
// image than the file, so the decision takes no chances:
// - only a reply whose sender address is the address the reply carries counts (a reply sent for
//   another host, or forged from elsewhere, tells nothing about the module);
// - no such reply for the target MAC: unknown, nothing may be sent;
// - such replies whose flags disagree: disputed, nothing may be sent.

// One datagram heard during the search: its sender (first octet high) and its bytes.
struct HeardReply {
    uint32_t sender = 0;
    QByteArray datagram;
};

struct UpgradeMode {
    enum class Outcome { Enciphered, Plain, NoReply, Disputed };
    Outcome outcome = Outcome::NoReply;
    uint32_t moduleIp = 0; // the address of the last counted reply
    uint16_t version = 0;  // the firmware version of the last counted reply (what an upgrade must change)
    int counted = 0;       // replies for the target that counted
    int ignored = 0;       // replies for the target whose sender is not the address they carry
    bool plain() const { return outcome == Outcome::Plain; }
    bool known() const { return outcome == Outcome::Enciphered || outcome == Outcome::Plain; }
};

UpgradeMode DecideUpgradeMode(const QList<HeardReply>& heard, const MacBytes& targetMac);

} // namespace vyr
