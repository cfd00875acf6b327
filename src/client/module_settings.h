#pragma once
#include <QByteArray>

#include <array>
#include <optional>

#include "core/settings/base_block.h"
#include "core/settings/port_block.h"
#include "core/settings/settings_image.h"

namespace vyr {

// One module's settings as vyrctl holds them between a read and the set commands: the whole
// settings reply, and the base group and port tabs read from it.
//
// Unlike the window, which copies only the first 175 or 233 bytes of a reply, vyrctl keeps the
// whole reply: the bytes a block writer never sets then go back to the module exactly as the module
// reported them, instead of stale or zero bytes.
struct ModuleSettings {
    SettingsImage image{};
    int deviceType = 0; // DeviceType2Port (400) or DeviceType3Port (500)
    BaseForm base;
    std::array<PortForm, PortCountMax> ports;

    int portCount() const { return PortCountOf(deviceType); }
};

// Reads a settings reply of 193 or 256 bytes; nullopt for any other length.
std::optional<ModuleSettings> SettingsFromReply(const QByteArray& reply);

// The base block built from settings.base over the bytes of the image, as the set base command
// sends it. Throws ClientError (ResultUsage) naming the field when a text does not convert.
QByteArray BuildBaseBlock(const ModuleSettings& settings);

// The block of a serial port built from settings.ports[port] over the bytes of the image.
// Throws ClientError (ResultUsage) naming the field when a text does not convert.
QByteArray BuildPortBlock(const ModuleSettings& settings, int port);

} // namespace vyr
