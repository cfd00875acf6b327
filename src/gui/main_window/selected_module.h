#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

#include "core/net_address/host_address.h"

namespace vyr {

// One module of the device list as the fleet actions need it: what its search reply said and where
// the reply came from. Tfrm_Main::selectedModules gives the selected ones in list order; the first
// is the target of the single-module commands.
struct SelectedModule {
    QByteArray entry; // the 36-byte search reply (DeviceEntry)
    QString ip;       // "10.77.1.2" as the reply carries it
    QString mac;      // "00 11 22 33 44 55"
    QString name;     // the device name, decoded
    uint16_t version = 0;
    uint8_t upgradeFlag17 = 0;
    uint8_t upgradeFlag18 = 0;
    HostAddress sender; // where the search reply came from
    quint16 senderPort = 0;
    int portCount = 0; // 2 or 3 once a settings reply of this module was seen in this search; 0 = unknown
    // The firmware image goes without the cipher when either upgrade flag is not 0.
    bool plainUpgrade() const { return upgradeFlag17 != 0 || upgradeFlag18 != 0; }
};

} // namespace vyr
