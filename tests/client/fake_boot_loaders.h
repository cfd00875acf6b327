#pragma once
// Modules behind fake transports for the upgrade tests of the client and of the upgrade window. No
// test framework here: both GoogleTest and Qt Test programs compile it.
#include <QByteArray>
#include <QStringList>

#include <deque>

#include "client/module_target.h"
#include "core/upgrade/upgrade_wire.h"
#include "net/fake_transport.h"

namespace vyr {
class UpgradeEndpoint;
}

namespace vyr::test {

// One module: its firmware answers searches from its own address with its upgrade flags (not while
// it is in its boot loader); its boot loader, woken by a wake-up carrying its MAC, asks by BOOTP,
// fetches the image, acknowledges every block and, at the end, stores the image (deciphered with the
// default key unless its flags say plain) and restarts with version + 1.
struct FakeBootLoader {
    QByteArray mac; // "02 00 00 00 00 01"
    QByteArray ip;
    QByteArray name = "M";
    uint8_t flag17 = 0;
    uint16_t version = 2002;
    bool answersSearch = true;
    bool silentBootLoader = false; // woken, it never asks for an address
    // Extra search replies for this MAC: from another address than they carry (forged), or
    // carrying other flags from the module's own address (disputed).
    bool forgedReply = false;
    bool disputedReply = false;
    // After storing the image: keeps its old version (a boot loader that threw the image away);
    // silent for this long (a slow restart); another host answers for its MAC from impostorIp.
    bool keepsVersion = false;
    // Takes no block of the image while set, and answers none (a transfer that stalls).
    bool holdsBlocks = false;
    qint64 restartMs = 0;
    QByteArray impostorIp;

    bool awake = false;
    QByteArray offeredIp;
    QByteArray received; // as sent (enciphered unless plain), since the last wake-up
    QByteArray stored;   // after deciphering; null until an image was stored
    qint64 silentUntil = 0;
    MacBytes macBytes() const { return TargetMacBytes(mac); }
};

class FakeBootLoaders {
public:
    FakeBootLoader& add(const QByteArray& mac, const QByteArray& ip, uint8_t flag17 = 0);
    // The module as a search found it.
    static FoundModule Found(const FakeBootLoader& module);
    QList<FoundModule> found() const;

    // Hands every datagram sent so far on the search port and the endpoint's bindings (fakes) to the
    // modules and delivers their answers; nowMs is the search side's clock (restarts). Whether
    // anything was sent. Each step is logged: "search", "wake 01", "bootp 01 10.77.1.11",
    // "stored 01" (the MAC's last two digits).
    bool network(FakeTransport& searchPort, UpgradeEndpoint& endpoint, qint64 nowMs);

    std::deque<FakeBootLoader> modules; // a deque: references stay valid as modules are added
    QStringList log;

private:
    FakeBootLoader* byMac(const MacBytes& mac);
    FakeBootLoader* awakeAt(const vyr::HostAddress& ip);
};

} // namespace vyr::test
