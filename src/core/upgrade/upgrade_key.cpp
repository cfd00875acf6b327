/*
 * Turns key text into a Pc1Key. LoadUpgradeKey uses the settings-folder file when it exists,
 * otherwise the default key. LoadUpgradeKeyFile reads at most 4096 bytes and puts the path in
 * front of any parse error. ParseUpgradeKeyText drops white space, rejects any other non-hex byte
 * and packs 32 digits into 16 bytes.
 */
#include "core/upgrade/upgrade_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/protocol/encodings.h"

namespace vyr {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

Pc1Key ParseUpgradeKeyText(const QByteArray& text) {
    QByteArray digits;
    for (char c : text) {
        if (IsSpace(c))
            continue;
        if (HexDigit(c) < 0)
            throw UpgradeKeyError("the upgrade key holds a character that is no hex digit");
        digits.append(c);
    }
    // Counted after white space is dropped, so spaces between pairs or a trailing line end still
    // leave 32.
    if (digits.size() != 32)
        throw UpgradeKeyError("the upgrade key must be 32 hex digits, found " + std::to_string(digits.size()));
    Pc1Key key{};
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<uint8_t>(HexDigit(digits[2 * i]) << 4 | HexDigit(digits[2 * i + 1]));
    return key;
}

Pc1Key LoadUpgradeKeyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpgradeKeyError("cannot read the upgrade key file " + path.toStdString() + ": " +
                              file.errorString().toStdString());
    // A key file is one short line; a larger file is not a key file.
    const QByteArray text = file.read(4096);
    try {
        return ParseUpgradeKeyText(text);
    } catch (const UpgradeKeyError& e) {
        // Thrown again with the path in front, so the message names the file.
        throw UpgradeKeyError(path.toStdString() + ": " + e.what());
    }
}

Pc1Key LoadUpgradeKey(const QString& settingsFolder) {
    const QString path = QDir(settingsFolder).filePath(QString::fromLatin1(UpgradeKeyFileName));
    // Only a missing file falls back to the default; a present but bad file throws.
    if (!QFileInfo::exists(path))
        return DefaultUpgradeKey;
    return LoadUpgradeKeyFile(path);
}

} // namespace vyr
