#pragma once
#include <QByteArray>
#include <QString>

#include <stdexcept>

#include "core/upgrade/pc1.h"

namespace vyr {

// The key with which firmware images are enciphered. It is a setting: the file `upgrade.key` in the
// settings folder (or a file named on the command line) holds it as 32 hex digits; without such a
// file the documented default is used.
constexpr Pc1Key DefaultUpgradeKey = {0x5D, 0x27, 0xE1, 0x60, 0x0B, 0x9A, 0x42, 0x7C,
                                      0xC3, 0x18, 0xD5, 0x6F, 0x2E, 0x84, 0xA9, 0x71};

constexpr const char* UpgradeKeyFileName = "upgrade.key";

// A key file that exists but cannot be read or does not hold a key. Its text names the file and
// what is wrong with it.
class UpgradeKeyError : public std::runtime_error {
public:
    explicit UpgradeKeyError(const std::string& what) : std::runtime_error(what) {}
};

// 32 hex digits (either case); white space anywhere (line ends, spaces between pairs) is ignored.
// Anything else, or another number of digits, throws UpgradeKeyError.
Pc1Key ParseUpgradeKeyText(const QByteArray& text);

// Reads the key from the named file. Throws UpgradeKeyError when it cannot be read or is malformed.
Pc1Key LoadUpgradeKeyFile(const QString& path);

// `upgrade.key` in the settings folder when that file exists, else DefaultUpgradeKey.
// Throws UpgradeKeyError when the file exists but is unreadable or malformed.
Pc1Key LoadUpgradeKey(const QString& settingsFolder);

} // namespace vyr
