/*
 * Turns a settings reply into a ModuleSettings and builds the base and port blocks back from it
 * for the set commands. SettingsFromReply picks the device type by reply length, copies the whole
 * reply into the image and fills the forms from it. The builders write the edited forms over a
 * copy of that image, so bytes no block writer sets keep the values the module reported.
 */
#include "client/module_settings.h"

#include "client/client_error.h"
#include "core/protocol/replies.h"

#include <algorithm>

namespace vyr {

std::optional<ModuleSettings> SettingsFromReply(const QByteArray& reply) {
    ModuleSettings settings;
    // The length alone picks the type. Any other length returns nullopt before anything is copied,
    // so only the two known sizes reach the copy.
    if (reply.size() == SettingsReply2PortSize)
        settings.deviceType = DeviceType2Port;
    else if (reply.size() == SettingsReply3PortSize)
        settings.deviceType = DeviceType3Port;
    else
        return std::nullopt;
    std::copy(reply.cbegin(), reply.cend(), settings.image.begin());
    settings.base = ShowBaseSettingsBlock(settings.image.data() + BaseBlockOffset);
    for (int port = 0; port < settings.portCount(); ++port)
        ShowPortSettingsBlock(settings.image.data() + PortBlockOffset(port), port, settings.ports[port]);
    return settings;
}

QByteArray BuildBaseBlock(const ModuleSettings& settings) {
    // A copy: the caller's image stays as read. A field that fails to convert throws before any
    // block is returned.
    SettingsImage image = settings.image;
    if (const auto failed = BuildBaseSettingsBlock(settings.base, image.data() + BaseBlockOffset))
        throw ClientError(ResultUsage,
                          std::string("base settings: the ") + BaseFieldName(*failed) + " does not convert");
    return BaseBlockBytes(image);
}

QByteArray BuildPortBlock(const ModuleSettings& settings, int port) {
    SettingsImage image = settings.image;
    const PortForm& form = settings.ports[port];
    PortValues values;
    // A conversion error is rethrown with the port in front, as "port 1: " followed by the
    // converter's text.
    try {
        values = PortFormToValues(form, port);
    } catch (const ConversionError& error) {
        throw ClientError(ResultUsage, "port " + std::to_string(port) + ": " + error.what());
    }
    BuildPortSettingsBlock(image.data() + PortBlockOffset(port), form.remoteIp, values);
    return PortBlockBytes(image, port);
}

} // namespace vyr
