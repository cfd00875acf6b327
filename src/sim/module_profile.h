#pragma once
#include <QByteArray>

#include <array>
#include <cstdint>

namespace vyr::sim {

// How a simulated module misbehaves on the wire.
struct FaultSpec {
    int lossPercent = 0; // each reply is dropped with this probability
    int delayMs = 0;     // each reply leaves this long after the request
    int jitterMs = 0;    // and up to this much later again, drawn for each reply
    int duplicates = 0;  // each reply is sent this many extra times
    bool silent = false; // the module answers nothing at all
    bool operator==(const FaultSpec&) const = default;
};

// What the operator configures for one simulated module: its identity and its factory settings.
struct ModuleProfile {
    QByteArray ip = "192.168.0.7";
    QByteArray gateway; // empty: the module's address with the last number 1
    QByteArray mac = "02 00 00 00 00 01";
    QByteArray name = "VYR-SX1900-K";
    uint16_t version = 2002;
    int ports = 2; // 2 or 3 serial ports
    QByteArray user = "admin";
    QByteArray password = "qovex";
    uint8_t upgradeFlag17 = 0;
    uint8_t upgradeFlag18 = 0;
    FaultSpec faults;
};

} // namespace vyr::sim
