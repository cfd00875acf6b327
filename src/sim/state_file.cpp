/*
 * Turns a module's state into INI-style text and writes it to the state folder under a name taken
 * from the profile MAC. The [Module] section holds identity texts. [Stored] holds the stored image
 * as hex, followed by its base block decoded into one key per field. [Running] holds the running
 * image as hex. QSaveFile replaces the file only after every byte was written and committed.
 */
#include "sim/state_file.h"

#include <QDir>
#include <QSaveFile>

#include "core/protocol/encodings.h"
#include "core/settings/base_block.h"
#include "sim/module.h"

namespace vyr::sim {

QString StateFileName(const Module& module) {
    QByteArray mac = module.profile().mac;
    // The profile MAC carries spaces between its bytes; removing them and upper-casing turns 02 77
    // 01 01 00 00 into the name 027701010000.ini.
    mac.replace(' ', QByteArray());
    return QString::fromLatin1(mac.toUpper()) + QStringLiteral(".ini");
}

QString WriteModuleState(const QString& dir, const Module& module) {
    if (!QDir().mkpath(dir))
        return QStringLiteral("state folder %1 cannot be created").arg(dir);
    // The settings reply is built only for its length, so both hex dumps cover as many bytes as a
    // settings reply of this device type.
    const int size = MakeSettingsReply(module.stored(), module.deviceType()).size();
    const auto hex = [size](const SettingsImage& image) {
        return QByteArray(reinterpret_cast<const char*>(image.data()), size).toHex().toUpper();
    };
    const BaseForm base = ShowBaseSettingsBlock(module.stored().data() + BaseBlockOffset);

    QByteArray text;
    text += "[Module]\n";
    text += "MAC=" + module.macText() + "\n";
    text += "IP=" + module.ipText() + "\n";
    text += "Name=" + module.nameText() + "\n";
    text += "Version=" + QByteArray::number(module.profile().version) + "\n";
    text += "Ports=" + QByteArray::number(module.portCount()) + "\n";
    text += "\n[Stored]\n";
    text += "Block=" + hex(module.stored()) + "\n";
    text += "AddrType=" + QByteArray::number(base.addrType) + "\n";
    text += "StaticIP=" + base.staticIp + "\n";
    text += "GatewayIP=" + base.gatewayIp + "\n";
    text += "SubnetMask=" + base.subnetMask + "\n";
    text += "ModName=" + base.modName + "\n";
    text += "username=" + base.userName + "\n";
    text += "password=" + base.password + "\n";
    text += "LocationURLPort=" + base.locationUrlPort + "\n";
    text += "HTTPServerPort=" + base.httpServerPort + "\n";
    text += "Id=" + base.id + "\n";
    text += "IdType=" + base.idType + "\n";
    text += "UserMAC=" + base.userMac + "\n";
    text += "\n[Running]\n";
    text += "Block=" + hex(module.running()) + "\n";

    QSaveFile file(QDir(dir).filePath(StateFileName(module)));
    // The conditions short-circuit: after a failed open or a short write, commit is never reached
    // and the QSaveFile discards its temporary, so the previous state file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("state file %1: %2").arg(file.fileName(), file.errorString());
    return {};
}

} // namespace vyr::sim
