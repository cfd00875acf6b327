// The text of an upgrade.key file.
#include "core/upgrade/upgrade_key.h"

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)vyr::ParseUpgradeKeyText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const std::exception&) {
        // A text that is no key is refused with an error.
    }
    return 0;
}
