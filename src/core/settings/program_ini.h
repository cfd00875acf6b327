#pragma once
#include <QByteArray>
#include <QByteArrayList>

#include <array>

#include "core/settings/base_block.h"
#include "core/settings/port_block.h"

namespace vyr {

class IniFile;
class PasswordProtection;

// The program's own settings: section System of program.ini.
struct SystemSettings {
    bool useChinese = false;       // Language: the current language, true = Chinese
    int searchPort = 1901;         // SearchPort
    QByteArray userName = "admin"; // UserName: ConfigUserName
    QByteArray password = "qovex"; // Password (protected in the file): ConfigPassword
    QByteArray upgradeIp;          // UpgradeIP: edt_IP of the upgrade window
    QByteArray upgradeMac;         // UpgradeMAC: edt_MAC of the upgrade window
    QByteArray upgradeFileName;    // UpgradeFileName: edt_BinFileName of the upgrade window
    bool operator==(const SystemSettings&) const = default;
};

// Everything program.ini holds: the System section, the base group (section Base) and the three
// port tabs (sections Port0, Port1, Port2). Edits are texts, drop-down boxes item indexes (-1 = no
// selection). The RFC 2217 check boxes are not stored; they load unchecked.
struct ProgramSettings {
    SystemSettings system;
    BaseForm base;
    std::array<PortForm, 3> ports;
    bool operator==(const ProgramSettings&) const = default;
};

// Section and key names. Port keys end in the port's digit, except TCPSvrCount and TCPStyle.
namespace ProgramIni {
constexpr const char* FileName = "program.ini";
constexpr const char* SystemSection = "System";
constexpr const char* BaseSection = "Base";
} // namespace ProgramIni

// The keys of section System in the order they are saved.
enum class SystemKey { Language, SearchPort, UserName, Password, UpgradeIp, UpgradeMac, UpgradeFileName };
// The keys of section Base in the order of loading and saving.
enum class BaseKey {
    LocationUrlPort,
    HttpServerPort,
    Id,
    IdType,
    UserName,
    Password,
    ModName,
    UserMac,
    AddrType,
    StaticIp,
    GatewayIp,
    SubnetMask,
};
// The keys of sections Port0..Port2 in the order of loading and saving.
enum class PortKey {
    BaudRate,
    Parity,
    DataBits,
    StopBits,
    FlowControl,
    LocalPort,
    RemotePort,
    WorkMode,
    TcpSvrCount,
    TcpStyle,
    ModbusTcp,
    RemoteIp,
    UartTime,
    UartLength,
};

QByteArray SystemKeyName(SystemKey key);       // "Language", "SearchPort", ...
QByteArray BaseKeyName(BaseKey key);           // "LocationURLPort", ..., "password", ...
QByteArray PortSectionName(int port);          // "Port0", "Port1", "Port2"
QByteArray PortKeyName(PortKey key, int port); // "BaudRate1", "P1", ..., "TCPSvrCount", "TCPStyle"
// All key names of a section, in saving order.
QByteArrayList SystemKeyNames();
QByteArrayList BaseKeyNames();
QByteArrayList PortKeyNames(int port);

// The defaults of the tables. The language default is the locale's choice, made before the file
// is read. Ports 1 and 2 default their local and remote ports to "26" and "29".
SystemSettings DefaultSystemSettings(bool localeUseChinese);
BaseForm DefaultBaseForm();
PortForm DefaultPortForm(int port);
ProgramSettings DefaultProgramSettings(bool localeUseChinese);

// Loading rules: a missing key gives its default; a text key present with an empty value gives the
// empty text; an integer key that is not a number (see ParseProfileInteger) gives its default; an
// item index outside its box's list gives -1 (no selection), which saving writes back. A protected
// password that cannot be opened counts as missing; any other value is the plain password.
//
// protection: how the two password keys (System Password, Base password) are protected; nullptr
// reads and writes them as they stand (for files other than program.ini).

SystemSettings ReadSystemSection(const IniFile& ini, bool localeUseChinese, const PasswordProtection* protection);
BaseForm ReadBaseSection(const IniFile& ini, const PasswordProtection* protection);
PortForm ReadPortSection(const IniFile& ini, int port);

// Writing rules: every key of the section, in table order, whether or not it changed; integers in
// decimal, the language as "1"/"0". Changes only the IniFile in memory; IniFile::save() writes it.
// With a protection, the passwords are written protected (may throw SettingsWriteError when the key
// file cannot be created; nothing is written to the IniFile then).
void WriteSystemSection(const SystemSettings& system, IniFile& ini, const PasswordProtection* protection);
void WriteBaseSection(const BaseForm& base, IniFile& ini, const PasswordProtection* protection);
void WritePortSection(const PortForm& port, int portIndex, IniFile& ini);

// program.ini as a whole: System, Base, Port0, Port1, Port2 in this order, the passwords protected
// with the given protection. Saving writes only the keys whose value differs from the one ini holds
// in memory (the file as loaded, or as last saved) and the keys missing from it (a first run writes
// every key); a password counts as unchanged when the sealed value held opens to it, and then keeps
// its stored bytes. So two windows on one settings folder each keep the keys they changed when
// IniFile::save() merges them into the file; when both changed the same key, the last save wins.
ProgramSettings LoadProgramSettings(const IniFile& ini, bool localeUseChinese, const PasswordProtection& protection);
void SaveProgramSettings(const ProgramSettings& settings, IniFile& ini, const PasswordProtection& protection);
// The same with the protection whose key file lies beside the INI file (its folder is the settings
// folder).
ProgramSettings LoadProgramSettings(const IniFile& ini, bool localeUseChinese);
void SaveProgramSettings(const ProgramSettings& settings, IniFile& ini);

} // namespace vyr
