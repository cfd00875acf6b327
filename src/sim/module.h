#pragma once
#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

#include "core/protocol/config_frame.h"
#include "core/settings/settings_image.h"
#include "sim/module_profile.h"

namespace vyr::sim {

using MacBytes = std::array<uint8_t, 6>;

// What a module does with one datagram.
struct ModuleAnswer {
    QByteArray reply;             // empty: no reply
    bool settingsChanged = false; // stored or running settings changed
    bool restarted = false;       // the module restarted: its identity may have changed
};

// One simulated module: the configuration protocol's state machine, without sockets or timers.
//
// It keeps three copies of its settings image: the factory settings; the stored ("flash")
// settings; and the running ("temporary") settings that the set commands change. The module
// runs with the settings it read from flash at its last start (its address, name, MAC and
// credentials come from there), so a changed address takes effect only after store and reset.
class Module {
public:
    explicit Module(const ModuleProfile& profile);

    // Answers one datagram that reached the search port: the search frame gets the search reply;
    // a configuration frame for this module's MAC gets its command's reply; anything else none.
    ModuleAnswer handleDatagram(const QByteArray& datagram);
    // Answers a parsed configuration frame, whatever MAC it names.
    ModuleAnswer handleFrame(const ParsedFrame& frame);

    // The 36-byte search reply, built once per start.
    const QByteArray& searchReply() const { return searchReply_; }

    const ModuleProfile& profile() const { return spec_; }
    int portCount() const { return spec_.ports; }
    int deviceType() const { return spec_.ports == 3 ? DeviceType3Port : DeviceType2Port; }
    // The MAC the module answers to: the user MAC of its settings unless that is all FF (or all
    // 0), else its own.
    const MacBytes& mac() const { return mac_; }
    QByteArray macText() const;
    // The static address of the settings it runs with.
    QByteArray ipText() const;
    QByteArray nameText() const;

    const SettingsImage& factory() const { return factory_; }
    const SettingsImage& stored() const { return stored_; }
    const SettingsImage& running() const { return running_; }

    // Restarts from the stored settings, as after a reset.
    void restart();
    // A new firmware version (after an upgrade); the search reply follows.
    void setVersion(uint16_t version);

private:
    bool credentialsMatch(const ParsedFrame& frame) const;
    void rebuildIdentity();

    ModuleProfile spec_;
    MacBytes ownMac_{};
    MacBytes mac_{};
    SettingsImage factory_{};
    SettingsImage stored_{};
    SettingsImage running_{};
    SettingsImage active_{}; // the stored settings as read at the last start
    QByteArray searchReply_;
};

// The factory settings image of a module: defaults of the configuration tool's settings file,
// with the profile's address, name and credentials. Throws ConversionError for an IP or MAC text
// that cannot be encoded.
SettingsImage FactorySettings(const ModuleProfile& profile);

// Check-error codes of the 2-byte reply.
constexpr uint8_t CheckErrorChecksum = 0x01;

} // namespace vyr::sim
