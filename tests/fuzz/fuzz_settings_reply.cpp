// A settings reply: its head kept in the settings image, then the base block and every port block
// shown in the form, and the form built back into blocks.
#include "client/module_settings.h"
#include "core/settings/base_block.h"
#include "core/settings/port_block.h"
#include "core/settings/settings_image.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    vyr::SettingsImage image{};
    const int deviceType = vyr::KeepSettingsReply(image, reply);
    (void)deviceType;
    vyr::BaseForm base = vyr::ShowBaseSettingsBlock(image.data() + vyr::BaseBlockOffset);
    uint8_t block[vyr::BaseBlockSize] = {};
    (void)vyr::BuildBaseSettingsBlock(base, block);
    for (int port = 0; port < vyr::PortCountMax; ++port) {
        vyr::PortForm form;
        vyr::ShowPortSettingsBlock(image.data() + vyr::PortBlockOffset(port), port, form);
        uint8_t portBlock[vyr::PortBlockSize] = {};
        try {
            vyr::BuildPortSettingsBlock(portBlock, form.remoteIp, vyr::PortFormToValues(form, port));
        } catch (const std::exception&) {
            // A value that does not convert is refused with an error.
        }
    }
    (void)vyr::SettingsFromReply(reply);
    return 0;
}
