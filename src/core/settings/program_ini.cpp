/*
 * Maps the System, Base and Port0..Port2 sections of program.ini to and from the settings structs.
 * Key names come from tables indexed by the key enums, so each table must keep its enum's order.
 * Reading starts from each field's default and range-checks drop-down indexes, turning any index
 * outside the list into -1. The single-section writers write every key. SaveProgramSettings first
 * seals both passwords, then uses KeyWriter to write only the keys whose value differs from what
 * the in-memory IniFile holds.
 */
#include "core/settings/program_ini.h"

#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"
#include "core/settings/port_lists.h"

#include <QDir>
#include <QFileInfo>

namespace vyr {

namespace {

// Indexed by int(SystemKey), so entries must stay in the enum's order.
const char* const SystemKeys[] = {"Language",  "SearchPort", "UserName",       "Password",
                                  "UpgradeIP", "UpgradeMAC", "UpgradeFileName"};
// Indexed by int(BaseKey) in the same way; "username" and "password" are lower case here, unlike
// System's UserName and Password.
const char* const BaseKeys[] = {"LocationURLPort", "HTTPServerPort", "Id",       "IdType",   "username",  "password",
                                "ModName",         "UserMAC",        "AddrType", "StaticIP", "GatewayIP", "SubnetMask"};
// Key stems of the port sections; those marked false carry no port digit.
struct PortKeyStem {
    const char* stem;
    // True appends the port number, so BaudRate for port 1 becomes "BaudRate1"; false keeps the
    // bare stem in every port section.
    bool withDigit;
};
// Indexed by int(PortKey), 14 entries; the two entries marked false give the same name in Port0,
// Port1 and Port2.
const PortKeyStem PortKeys[] = {{"BaudRate", true},     {"P", true},         {"D", true},          {"S", true},
                                {"FlowControl", true},  {"LocalPort", true}, {"RemotePort", true}, {"WorkMode", true},
                                {"TCPSvrCount", false}, {"TCPStyle", false}, {"ModbusTCP", true},  {"RemoteIP", true},
                                {"UARTTime", true},     {"UARTLength", true}};
// Default local and remote port of ports 0, 1 and 2, indexed by port number.
const char* const PortLocalRemoteDefaults[] = {"23", "26", "29"};

// Only ports 0, 1 and 2 have sections; the readers and writers below skip any other port.
bool ValidPort(int port) {
    return port >= 0 && port <= 2;
}

// An item index outside the box's list leaves the box with no selection.
int ItemIndex(int index, int count) {
    // With count 5 (parity), an index of 4 stays 4, while 5 or -3 become -1; -1 itself stays -1,
    // so a saved no-selection loads back as no selection.
    return index >= 0 && index < count ? index : -1;
}

int ReadItem(const IniFile& ini, QByteArrayView section, QByteArrayView key, int defaultValue, int count) {
    // readInteger gives defaultValue for a missing or non-numeric key, and the range check applies
    // to that result too.
    return ItemIndex(ini.readInteger(section, key, defaultValue), count);
}

QByteArray ReadPassword(const IniFile& ini, QByteArrayView section, QByteArrayView key, const QByteArray& defaultValue,
                        const PasswordProtection* protection) {
    // value tells a missing key apart from a present one, so only a missing key falls back to the
    // default here.
    const std::optional<QByteArray> stored = ini.value(section, key);
    if (!stored)
        return defaultValue;
    if (!protection)
        return *stored;
    // When Unprotect gives no value, the default is used, the same as for a missing key.
    return protection->Unprotect(*stored).value_or(defaultValue);
}

QByteArray StoredPassword(const QByteArray& password, const PasswordProtection* protection) {
    // Used by the single-section writers; it never reuses the stored seal, and with nullptr it
    // writes the password as plain text.
    return protection ? protection->Protect(password) : password;
}

PasswordProtection ProtectionBeside(const IniFile& ini) {
    // An IniFile with no path has no folder to hold a key file, so it gets a protection built on
    // an empty folder.
    if (ini.path().isEmpty())
        return PasswordProtection(QString());
    // The key file's folder is the absolute directory of the INI file, which is the settings
    // folder.
    return PasswordProtection::ForSettingsFolder(QFileInfo(ini.path()).absolutePath());
}

// Writes the keys of a section into an IniFile. A window's save writes only the keys whose value is
// not the one the file in memory already holds (as loaded, or as last saved), so that two windows on
// one settings folder each keep the keys they changed: the save merges only written keys into the
// file on disk. A key missing from the file is always written.
class KeyWriter {
public:
    // The section name is copied into m_section, so the writer keeps its own copy instead of
    // relying on the caller's view.
    KeyWriter(IniFile& ini, QByteArrayView section, bool changedOnly)
        : m_ini(ini), m_section(section.toByteArray()), m_changedOnly(changedOnly) {}
    void string(QByteArrayView key, QByteArrayView value) {
        // Comparing an empty optional with a value is false, so this comparison is what lets a
        // missing key through to the write.
        if (m_changedOnly && m_ini.value(m_section, key) == value)
            return;
        m_ini.writeString(m_section, key, value);
    }
    // Numbers are compared as text, so a stored "011" differs from "11" and is rewritten even
    // though it holds the same number.
    void integer(QByteArrayView key, int value) { string(key, QByteArray::number(value)); }
    // A stored "true" differs from "1" and is rewritten under changedOnly.
    void boolean(QByteArrayView key, bool value) { string(key, value ? "1" : "0"); }

private:
    IniFile& m_ini;
    QByteArray m_section;
    bool m_changedOnly;
};

// storedPassword is already in its final form, sealed or plain; base.password itself is never
// written.
void WriteBase(const BaseForm& base, const QByteArray& storedPassword, IniFile& ini, bool changedOnly) {
    KeyWriter w(ini, ProgramIni::BaseSection, changedOnly);
    w.string(BaseKeyName(BaseKey::LocationUrlPort), base.locationUrlPort);
    w.string(BaseKeyName(BaseKey::HttpServerPort), base.httpServerPort);
    w.string(BaseKeyName(BaseKey::Id), base.id);
    w.string(BaseKeyName(BaseKey::IdType), base.idType);
    w.string(BaseKeyName(BaseKey::UserName), base.userName);
    w.string(BaseKeyName(BaseKey::Password), storedPassword);
    w.string(BaseKeyName(BaseKey::ModName), base.modName);
    w.string(BaseKeyName(BaseKey::UserMac), base.userMac);
    w.integer(BaseKeyName(BaseKey::AddrType), base.addrType);
    w.string(BaseKeyName(BaseKey::StaticIp), base.staticIp);
    w.string(BaseKeyName(BaseKey::GatewayIp), base.gatewayIp);
    w.string(BaseKeyName(BaseKey::SubnetMask), base.subnetMask);
}

void WriteSystem(const SystemSettings& system, const QByteArray& storedPassword, IniFile& ini, bool changedOnly) {
    KeyWriter w(ini, ProgramIni::SystemSection, changedOnly);
    w.boolean(SystemKeyName(SystemKey::Language), system.useChinese);
    w.integer(SystemKeyName(SystemKey::SearchPort), system.searchPort);
    w.string(SystemKeyName(SystemKey::UserName), system.userName);
    w.string(SystemKeyName(SystemKey::Password), storedPassword);
    w.string(SystemKeyName(SystemKey::UpgradeIp), system.upgradeIp);
    w.string(SystemKeyName(SystemKey::UpgradeMac), system.upgradeMac);
    w.string(SystemKeyName(SystemKey::UpgradeFileName), system.upgradeFileName);
}

void WritePort(const PortForm& form, int port, IniFile& ini, bool changedOnly) {
    // An invalid port writes nothing, so no stray section is created.
    if (!ValidPort(port))
        return;
    KeyWriter w(ini, PortSectionName(port), changedOnly);
    // For port 2, PortKey::Parity becomes "P2" and PortKey::TcpStyle stays "TCPStyle".
    auto key = [port](PortKey k) { return PortKeyName(k, port); };
    w.integer(key(PortKey::BaudRate), form.baudIndex);
    w.integer(key(PortKey::Parity), form.parityIndex);
    w.integer(key(PortKey::DataBits), form.dataBitsIndex);
    w.integer(key(PortKey::StopBits), form.stopBitsIndex);
    w.integer(key(PortKey::FlowControl), form.flowControlIndex);
    w.string(key(PortKey::LocalPort), form.localPort);
    w.string(key(PortKey::RemotePort), form.remotePort);
    w.integer(key(PortKey::WorkMode), form.workModeIndex);
    w.string(key(PortKey::TcpSvrCount), form.tcpServerCount);
    w.integer(key(PortKey::TcpStyle), form.tcpStyleIndex);
    w.integer(key(PortKey::ModbusTcp), form.modbusIndex);
    w.string(key(PortKey::RemoteIp), form.remoteIp);
    w.string(key(PortKey::UartTime), form.packTime);
    w.string(key(PortKey::UartLength), form.packLength);
}

// The value to store for a password at a save: the sealed text the file holds when it opens to the
// same password (a new seal has a new random nonce, so it would count as a change), else a new seal.
// A plain password in the file is sealed.
QByteArray PasswordToStore(const QByteArray& password, const IniFile& ini, QByteArrayView section, QByteArrayView key,
                           const PasswordProtection& protection) {
    // The stored bytes are kept only when the key exists, is in protected form and opens to the
    // same password; a stored plain value fails IsProtected and is sealed again.
    if (const std::optional<QByteArray> stored = ini.value(section, key);
        stored && PasswordProtection::IsProtected(*stored) && protection.Unprotect(*stored) == password)
        return *stored;
    // Both save paths reach this call before their first write, so if sealing fails nothing has
    // yet been written to ini.
    return protection.Protect(password);
}

} // namespace

QByteArray SystemKeyName(SystemKey key) {
    // There is no range check; each SystemKey value indexes its own table entry.
    return SystemKeys[int(key)];
}

QByteArray BaseKeyName(BaseKey key) {
    return BaseKeys[int(key)];
}

QByteArray PortSectionName(int port) {
    return "Port" + QByteArray::number(port);
}

QByteArray PortKeyName(PortKey key, int port) {
    const PortKeyStem& stem = PortKeys[int(key)];
    // For port 0, LocalPort gives "LocalPort0", while TcpSvrCount gives "TCPSvrCount".
    return stem.withDigit ? stem.stem + QByteArray::number(port) : QByteArray(stem.stem);
}

QByteArrayList SystemKeyNames() {
    QByteArrayList names;
    for (const char* key : SystemKeys)
        names.append(key);
    return names;
}

QByteArrayList BaseKeyNames() {
    QByteArrayList names;
    for (const char* key : BaseKeys)
        names.append(key);
    return names;
}

QByteArrayList PortKeyNames(int port) {
    QByteArrayList names;
    // Walks all 14 PortKeys entries, so the names come out in table order.
    for (int key = 0; key < int(std::size(PortKeys)); ++key)
        names.append(PortKeyName(PortKey(key), port));
    return names;
}

SystemSettings DefaultSystemSettings(bool localeUseChinese) {
    // Only the language depends on the caller; every other field keeps SystemSettings' member
    // defaults.
    SystemSettings system;
    system.useChinese = localeUseChinese;
    return system;
}

BaseForm DefaultBaseForm() {
    BaseForm base;
    base.locationUrlPort = "6432";
    base.httpServerPort = "80";
    base.id = "1";
    base.idType = "0";
    base.userName = "admin";
    base.password = "qovex";
    base.modName = "VYR-SX1900-K";
    base.userMac = "FF FF FF FF FF FF";
    // Index 1 of AddrTypeItemKeys, the static IP item.
    base.addrType = AddrTypeStatic;
    base.staticIp = "192.168.0.7";
    base.gatewayIp = "192.168.0.1";
    base.subnetMask = "255.255.255.0";
    return base;
}

PortForm DefaultPortForm(int port) {
    PortForm form;
    form.baudIndex = 11; // 115200
    form.parityIndex = 0;
    form.dataBitsIndex = 3; // 8 data bits
    form.stopBitsIndex = 0;
    form.flowControlIndex = 0;
    // Ports 0, 1 and 2 get "23", "26" and "29"; any other port gets "23".
    form.localPort = PortLocalRemoteDefaults[ValidPort(port) ? port : 0];
    form.remotePort = form.localPort;
    // Index 3 of WorkModeItems, "TCP Server".
    form.workModeIndex = WorkModeTcpServer;
    form.tcpServerCount = "1";
    form.tcpStyleIndex = 0;
    form.modbusIndex = 0;
    form.remoteIp = "192.168.0.1";
    form.packTime = "10";
    form.packLength = "200";
    // rfc2217 is never read or written, so it is false in every default and every loaded form.
    form.rfc2217 = false;
    return form;
}

ProgramSettings DefaultProgramSettings(bool localeUseChinese) {
    ProgramSettings settings;
    settings.system = DefaultSystemSettings(localeUseChinese);
    settings.base = DefaultBaseForm();
    for (int port = 0; port < 3; ++port)
        settings.ports[port] = DefaultPortForm(port);
    return settings;
}

SystemSettings ReadSystemSection(const IniFile& ini, bool localeUseChinese, const PasswordProtection* protection) {
    // Every key falls back to the matching field of d, so a file with no System section yields
    // DefaultSystemSettings for that locale.
    const SystemSettings d = DefaultSystemSettings(localeUseChinese);
    const QByteArrayView s = ProgramIni::SystemSection;
    SystemSettings system;
    system.useChinese = ini.readBool(s, SystemKeyName(SystemKey::Language), d.useChinese);
    system.searchPort = ini.readInteger(s, SystemKeyName(SystemKey::SearchPort), d.searchPort);
    system.userName = ini.readString(s, SystemKeyName(SystemKey::UserName), d.userName);
    system.password = ReadPassword(ini, s, SystemKeyName(SystemKey::Password), d.password, protection);
    system.upgradeIp = ini.readString(s, SystemKeyName(SystemKey::UpgradeIp), d.upgradeIp);
    system.upgradeMac = ini.readString(s, SystemKeyName(SystemKey::UpgradeMac), d.upgradeMac);
    system.upgradeFileName = ini.readString(s, SystemKeyName(SystemKey::UpgradeFileName), d.upgradeFileName);
    return system;
}

BaseForm ReadBaseSection(const IniFile& ini, const PasswordProtection* protection) {
    const BaseForm d = DefaultBaseForm();
    const QByteArrayView s = ProgramIni::BaseSection;
    BaseForm base;
    base.locationUrlPort = ini.readString(s, BaseKeyName(BaseKey::LocationUrlPort), d.locationUrlPort);
    base.httpServerPort = ini.readString(s, BaseKeyName(BaseKey::HttpServerPort), d.httpServerPort);
    base.id = ini.readString(s, BaseKeyName(BaseKey::Id), d.id);
    base.idType = ini.readString(s, BaseKeyName(BaseKey::IdType), d.idType);
    base.userName = ini.readString(s, BaseKeyName(BaseKey::UserName), d.userName);
    base.password = ReadPassword(ini, s, BaseKeyName(BaseKey::Password), d.password, protection);
    base.modName = ini.readString(s, BaseKeyName(BaseKey::ModName), d.modName);
    base.userMac = ini.readString(s, BaseKeyName(BaseKey::UserMac), d.userMac);
    // A stored AddrType of 2 or more gives -1, which leaves neither DHCP nor static selected.
    base.addrType = ReadItem(ini, s, BaseKeyName(BaseKey::AddrType), d.addrType, int(AddrTypeItemKeys.size()));
    base.staticIp = ini.readString(s, BaseKeyName(BaseKey::StaticIp), d.staticIp);
    base.gatewayIp = ini.readString(s, BaseKeyName(BaseKey::GatewayIp), d.gatewayIp);
    base.subnetMask = ini.readString(s, BaseKeyName(BaseKey::SubnetMask), d.subnetMask);
    return base;
}

PortForm ReadPortSection(const IniFile& ini, int port) {
    const PortForm d = DefaultPortForm(port);
    // An invalid port has no section, so its defaults are returned without reading.
    if (!ValidPort(port))
        return d;
    const QByteArray s = PortSectionName(port);
    auto key = [port](PortKey k) { return PortKeyName(k, port); };
    PortForm form;
    // Port 0 accepts 0..13 and ports 1 and 2 accept 0..15, so a stored 14 loads as -1 on port 0
    // but as 460800 on port 1.
    form.baudIndex = ReadItem(ini, s, key(PortKey::BaudRate), d.baudIndex, BaudItemCount(port));
    form.parityIndex = ReadItem(ini, s, key(PortKey::Parity), d.parityIndex, int(ParityItems.size()));
    form.dataBitsIndex = ReadItem(ini, s, key(PortKey::DataBits), d.dataBitsIndex, int(DataBitsItems.size()));
    form.stopBitsIndex = ReadItem(ini, s, key(PortKey::StopBits), d.stopBitsIndex, int(StopBitsItems.size()));
    form.flowControlIndex =
        ReadItem(ini, s, key(PortKey::FlowControl), d.flowControlIndex, int(FlowControlItems.size()));
    form.localPort = ini.readString(s, key(PortKey::LocalPort), d.localPort);
    form.remotePort = ini.readString(s, key(PortKey::RemotePort), d.remotePort);
    form.workModeIndex = ReadItem(ini, s, key(PortKey::WorkMode), d.workModeIndex, int(WorkModeItems.size()));
    form.tcpServerCount = ini.readString(s, key(PortKey::TcpSvrCount), d.tcpServerCount);
    // The bound is the three language keys, since these items have no fixed text list.
    form.tcpStyleIndex = ReadItem(ini, s, key(PortKey::TcpStyle), d.tcpStyleIndex, int(TcpStyleItemKeys.size()));
    form.modbusIndex = ReadItem(ini, s, key(PortKey::ModbusTcp), d.modbusIndex, int(ModbusItems.size()));
    form.remoteIp = ini.readString(s, key(PortKey::RemoteIp), d.remoteIp);
    form.packTime = ini.readString(s, key(PortKey::UartTime), d.packTime);
    form.packLength = ini.readString(s, key(PortKey::UartLength), d.packLength);
    form.rfc2217 = false;
    return form;
}

void WriteSystemSection(const SystemSettings& system, IniFile& ini, const PasswordProtection* protection) {
    // changedOnly is false, so every key is written and the password is sealed anew on each call.
    WriteSystem(system, StoredPassword(system.password, protection), ini, false);
}

void WriteBaseSection(const BaseForm& base, IniFile& ini, const PasswordProtection* protection) {
    WriteBase(base, StoredPassword(base.password, protection), ini, false);
}

void WritePortSection(const PortForm& form, int port, IniFile& ini) {
    WritePort(form, port, ini, false);
}

ProgramSettings LoadProgramSettings(const IniFile& ini, bool localeUseChinese, const PasswordProtection& protection) {
    ProgramSettings settings;
    settings.system = ReadSystemSection(ini, localeUseChinese, &protection);
    settings.base = ReadBaseSection(ini, &protection);
    for (int port = 0; port < 3; ++port)
        settings.ports[port] = ReadPortSection(ini, port);
    return settings;
}

void SaveProgramSettings(const ProgramSettings& settings, IniFile& ini, const PasswordProtection& protection) {
    // Both passwords are sealed before anything is written, so a key that cannot be made leaves the
    // file as it was.
    const QByteArray systemPassword = PasswordToStore(settings.system.password, ini, ProgramIni::SystemSection,
                                                      SystemKeyName(SystemKey::Password), protection);
    const QByteArray basePassword = PasswordToStore(settings.base.password, ini, ProgramIni::BaseSection,
                                                    BaseKeyName(BaseKey::Password), protection);
    // changedOnly is true, so only missing or differing keys reach ini; a reused seal compares
    // equal, and then the password key is skipped.
    WriteSystem(settings.system, systemPassword, ini, true);
    WriteBase(settings.base, basePassword, ini, true);
    // The ports are written last, in order 0, 1, 2, after System and Base.
    for (int port = 0; port < 3; ++port)
        WritePort(settings.ports[port], port, ini, true);
}

ProgramSettings LoadProgramSettings(const IniFile& ini, bool localeUseChinese) {
    // The protection is rebuilt from ini's path on every call; an ini with no path gets the
    // protection built on an empty folder.
    return LoadProgramSettings(ini, localeUseChinese, ProtectionBeside(ini));
}

void SaveProgramSettings(const ProgramSettings& settings, IniFile& ini) {
    // Uses the same path-based protection as the matching load overload, so the two agree on the
    // key file.
    SaveProgramSettings(settings, ini, ProtectionBeside(ini));
}

} // namespace vyr
