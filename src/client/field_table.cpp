/*
 * Describes each settings field once, in a static table whose rows point at the member of BaseForm
 * or PortForm that holds the field's value. A FieldRef pairs one row with a port (-1 for the base
 * block); AllFields expands the table into refs, and the lookups search that list by command-line
 * name or by section and key. ApplyFieldValue turns typed text into the stored form for the row's
 * kind (canonical text, a list index or a flag) and writes it through the member pointer.
 * FieldValueText reads it back the same way, and CheckFieldValue runs ApplyFieldValue on a scratch
 * three-port module to judge a value alone.
 */
#include "client/field_table.h"

#include "client/module_target.h"
#include "client/text_codec.h"
#include "core/protocol/encodings.h"
#include "core/settings/port_lists.h"

#include <QStringList>

#include <array>

namespace vyr {

using ItemsFn = QStringList (*)(int port);

// Each row sets exactly one of the five member pointers: baseText or baseIndex for base rows, and
// portText, portIndex or portFlag for port rows. ApplyFieldValue and FieldValueText choose the
// target by testing which pointer is non-null. items is set on List rows only.
struct FieldDef {
    const char* key; // program.ini key, without the port digit for port fields
    bool portField;
    bool digitInKey; // program.ini appends the port digit (all port keys but TCPSvrCount, TCPStyle)
    FieldKind kind;
    int min;
    int max; // Integer: upper bound; Text: byte count
    // Port16, Integer, Ipv4, Mac and Text values are stored as text bytes, List values as an item
    // index, and Flag values as a bool.
    QByteArray BaseForm::*baseText;
    int BaseForm::*baseIndex;
    QByteArray PortForm::*portText;
    int PortForm::*portIndex;
    bool PortForm::*portFlag;
    ItemsFn items;
    const char* help;
};

namespace {

// Turns a fixed array of Latin-1 item texts into the QStringList shape that ItemsFn must return.
template <size_t N> QStringList ToList(const std::array<const char*, N>& items) {
    QStringList list;
    for (const char* item : items)
        list << QString::fromLatin1(item);
    return list;
}

QStringList AddrTypeItems(int) {
    return {QStringLiteral("DHCP/Auto IP"), QStringLiteral("Static IP")};
}
// Unlike the other list functions, this one uses its port argument, because the offered baud rates
// depend on the port.
QStringList BaudItems(int port) {
    QStringList list;
    for (const QByteArray& item : BaudRateItemsOf(port))
        list << QString::fromLatin1(item);
    return list;
}
QStringList ParityList(int) {
    return ToList(ParityItems);
}
QStringList DataBitsList(int) {
    return ToList(DataBitsItems);
}
QStringList StopBitsList(int) {
    return ToList(StopBitsItems);
}
QStringList FlowControlList(int) {
    return ToList(FlowControlItems);
}
QStringList WorkModeList(int) {
    return ToList(WorkModeItems);
}
QStringList ModbusList(int) {
    return ToList(ModbusItems);
}
QStringList TcpStyleList(int) {
    // The English texts of the language table's style items.
    return {QStringLiteral("Transparent transmission"), QStringLiteral("As ID(No ID discard)"),
            QStringLiteral("As ID(No ID Broadcast)")};
}

// Short forms a user may type in place of a list item's full text.
int AliasIndex(const FieldDef& def, const QString& folded) {
    // Each list is recognised by comparing its items function pointer, so an alias applies to one
    // field's list only. The text arrives already folded, so "Static", "STATIC" and "sta tic" all
    // return AddrTypeStatic.
    if (def.items == AddrTypeItems) {
        if (folded == QLatin1String("dhcp"))
            return AddrTypeDhcp;
        if (folded == QLatin1String("static"))
            return AddrTypeStatic;
    }
    if (def.items == TcpStyleList && folded == QLatin1String("transparent"))
        return 0;
    return -1;
}

// Names the portField column of the table, so that port rows read as Port rather than a bare true.
constexpr auto Port = true;
using F = FieldKind;

// program.ini order: Base, then one port section.
const FieldDef FieldDefs[] = {
    {"LocationURLPort", false, false, F::Port16, 0, 65535, &BaseForm::locationUrlPort, nullptr, nullptr, nullptr,
     nullptr, nullptr, "UPnP port, 0-65535"},
    {"HTTPServerPort", false, false, F::Port16, 0, 65535, &BaseForm::httpServerPort, nullptr, nullptr, nullptr, nullptr,
     nullptr, "HTTP port of the web page, 0-65535"},
    {"Id", false, false, F::Integer, 0, 65535, &BaseForm::id, nullptr, nullptr, nullptr, nullptr, nullptr,
     "device ID, 0-65535"},
    {"IdType", false, false, F::Integer, 0, 3, &BaseForm::idType, nullptr, nullptr, nullptr, nullptr, nullptr,
     "device ID type: 0 no use, 1 send the ID on connect, 2 with the data, 3 both"},
    {"username", false, false, F::Text, 0, 6, &BaseForm::userName, nullptr, nullptr, nullptr, nullptr, nullptr,
     "the module's user name, at most 6 bytes"},
    {"password", false, false, F::Text, 0, 6, &BaseForm::password, nullptr, nullptr, nullptr, nullptr, nullptr,
     "the module's password, at most 6 bytes (never printed)"},
    {"ModName", false, false, F::Text, 0, 16, &BaseForm::modName, nullptr, nullptr, nullptr, nullptr, nullptr,
     "device name, at most 16 bytes"},
    {"UserMAC", false, false, F::Mac, 0, 0, &BaseForm::userMac, nullptr, nullptr, nullptr, nullptr, nullptr,
     "user MAC; FF FF FF FF FF FF = the module's own MAC"},
    {"AddrType", false, false, F::List, 0, 0, nullptr, &BaseForm::addrType, nullptr, nullptr, nullptr, AddrTypeItems,
     "address type"},
    {"StaticIP", false, false, F::Ipv4, 0, 0, &BaseForm::staticIp, nullptr, nullptr, nullptr, nullptr, nullptr,
     "static IP address"},
    {"GatewayIP", false, false, F::Ipv4, 0, 0, &BaseForm::gatewayIp, nullptr, nullptr, nullptr, nullptr, nullptr,
     "gateway address"},
    {"SubnetMask", false, false, F::Ipv4, 0, 0, &BaseForm::subnetMask, nullptr, nullptr, nullptr, nullptr, nullptr,
     "subnet mask"},
    {"BaudRate", Port, true, F::List, 0, 0, nullptr, nullptr, nullptr, &PortForm::baudIndex, nullptr, BaudItems,
     "baud rate; port 0 offers up to 256000"},
    {"P", Port, true, F::List, 0, 0, nullptr, nullptr, nullptr, &PortForm::parityIndex, nullptr, ParityList, "parity"},
    {"D", Port, true, F::List, 0, 0, nullptr, nullptr, nullptr, &PortForm::dataBitsIndex, nullptr, DataBitsList,
     "data bits"},
    {"S", Port, true, F::List, 0, 0, nullptr, nullptr, nullptr, &PortForm::stopBitsIndex, nullptr, StopBitsList,
     "stop bits"},
    {"FlowControl", Port, true, F::List, 0, 0, nullptr, nullptr, nullptr, &PortForm::flowControlIndex, nullptr,
     FlowControlList, "flow control"},
    {"LocalPort", Port, true, F::Port16, 0, 65535, nullptr, nullptr, &PortForm::localPort, nullptr, nullptr, nullptr,
     "local port, 0-65535"},
    {"RemotePort", Port, true, F::Port16, 0, 65535, nullptr, nullptr, &PortForm::remotePort, nullptr, nullptr, nullptr,
     "remote port, 0-65535"},
    {"WorkMode", Port, true, F::List, 0, 0, nullptr, nullptr, nullptr, &PortForm::workModeIndex, nullptr, WorkModeList,
     "work mode"},
    {"TCPSvrCount", Port, false, F::Integer, 1, 8, nullptr, nullptr, &PortForm::tcpServerCount, nullptr, nullptr,
     nullptr, "TCP server connections, 1-8"},
    {"TCPStyle", Port, false, F::List, 0, 0, nullptr, nullptr, nullptr, &PortForm::tcpStyleIndex, nullptr, TcpStyleList,
     "TCP server style"},
    {"ModbusTCP", Port, true, F::List, 0, 0, nullptr, nullptr, nullptr, &PortForm::modbusIndex, nullptr, ModbusList,
     "Modbus TCP (TCP Client and TCP Server only)"},
    {"RemoteIP", Port, true, F::Text, 0, 30, nullptr, nullptr, &PortForm::remoteIp, nullptr, nullptr, nullptr,
     "remote IP address or domain name, at most 30 bytes"},
    {"UARTTime", Port, true, F::Integer, 0, 255, nullptr, nullptr, &PortForm::packTime, nullptr, nullptr, nullptr,
     "pack time in ms, 0-255 (0: not used)"},
    {"UARTLength", Port, true, F::Integer, 0, 1023, nullptr, nullptr, &PortForm::packLength, nullptr, nullptr, nullptr,
     "pack length in bytes, 0-1023 (0: not used)"},
    {"RFC2217", Port, true, F::Flag, 0, 1, nullptr, nullptr, nullptr, nullptr, &PortForm::rfc2217, nullptr,
     "baud rate synchronisation (RFC 2217 similar), 0 or 1; kept in backups, not in program.ini"},
};

// Removes spaces, underscores and hyphens and lowercases the rest. For example, "TCP Client",
// "tcp_client" and "Tcp-Client" all fold to "tcpclient", so list items and flag words match
// loosely.
QString Folded(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('_') && c != QLatin1Char('-'))
            out += c.toLower();
    return out;
}

// Strips one pair of double quotes, only when the value both starts and ends with one. A lone '"'
// (size 1) or '"abc' is returned unchanged.
QString Unquoted(const QString& value) {
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// Marked noreturn so that checkers such as CheckIpv4 and CheckListItem may end on Reject without a
// return statement.
[[noreturn]] void Reject(const FieldRef& field, const QString& value, const QString& why) {
    throw FieldValueError(field, value, field.cliName() + QStringLiteral(": ") + why);
}

// The value quoted for an error message; the module's password is never echoed.
QString Shown(const FieldRef& field, const QString& value) {
    return field.isSecret() ? QStringLiteral("the value") : QStringLiteral("'%1'").arg(value);
}

// At most 10 digits gives at most 9,999,999,999, which fits in qlonglong, so the loop cannot
// overflow before the range check. Leading zeros pass: "0080" with max 65535 gives 80. A sign, a
// space or an empty text gives nullopt.
std::optional<int> StrictInt(const QString& text, int min, int max) {
    // 1 to 10 decimal digits, nothing else; a loop, not a pattern: a targets file checks hundreds of
    // thousands of cells.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    qlonglong value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < min || value > max)
        return std::nullopt;
    return static_cast<int>(value);
}

QByteArray CheckIpv4(const FieldRef& field, const QString& value) {
    const QStringList parts = value.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        QStringList canonical;
        for (const QString& part : parts) {
            // Breaking off leaves canonical with fewer than four parts, which falls through to the
            // refusal below.
            const auto number = part.size() <= 3 ? StrictInt(part, 0, 255) : std::nullopt;
            if (!number)
                break;
            canonical << QString::number(*number);
        }
        if (canonical.size() == 4)
            return canonical.join(QLatin1Char('.')).toLatin1();
    }
    Reject(field, value, Shown(field, value) + QStringLiteral(" is not an IPv4 address"));
}

QByteArray CheckMac(const FieldRef& field, const QString& value) {
    // An empty result from CanonicalMac is what marks the value as refused.
    const QByteArray mac = CanonicalMac(value);
    if (mac.isEmpty())
        Reject(field, value, Shown(field, value) + QStringLiteral(" is not a MAC address (12 hexadecimal digits)"));
    return mac;
}

// Tries the folded full item text first, then an alias, then an index. A value that is both an
// item's text and a valid index therefore selects the item whose text it is.
int CheckListItem(const FieldRef& field, const QString& value) {
    // The items come from the field's own port, so a baud rate is checked against that port's
    // list.
    const QStringList items = field.def->items(field.port);
    const QString folded = Folded(value);
    for (int i = 0; i < items.size(); ++i)
        if (Folded(items[i]) == folded)
            return i;
    if (const int alias = AliasIndex(*field.def, folded); alias >= 0)
        return alias;
    if (const auto index = StrictInt(value, 0, static_cast<int>(items.size()) - 1))
        return *index;
    QString why = Shown(field, value);
    // For baud rates the message names the port, because the list quoted depends on it.
    if (field.def->items == BaudItems)
        why += QStringLiteral(" is not offered for port %1 (%2, or an index 0-%3)")
                   .arg(field.port)
                   .arg(items.join(QStringLiteral(", ")))
                   .arg(items.size() - 1);
    else
        why += QStringLiteral(" is not one of %1 (or an index 0-%2)")
                   .arg(items.join(QStringLiteral(", ")))
                   .arg(items.size() - 1);
    Reject(field, value, why);
}

} // namespace

// Port -1 gives "Base"; port 2 gives "Port2".
QString FieldRef::section() const {
    return port < 0 ? QStringLiteral("Base") : QStringLiteral("Port%1").arg(port);
}

// Only rows with digitInKey get the digit. BaudRate on port 1 gives "BaudRate1", while TCPSvrCount
// on port 1 stays "TCPSvrCount".
QString FieldRef::iniKey() const {
    const QString key = QString::fromLatin1(def->key);
    return def->digitInKey ? key + QString::number(port) : key;
}

// This tests portField rather than digitInKey, so every port field carries its port digit
// ("TCPSvrCount1"). That keeps command-line names distinct across ports.
QString FieldRef::cliName() const {
    const QString key = QString::fromLatin1(def->key);
    return def->portField ? key + QString::number(port) : key;
}

QString FieldRef::name() const {
    return QString::fromLatin1(def->key);
}

FieldKind FieldRef::kind() const {
    return def->kind;
}

// The password is recognised by its member pointer, not by its key text.
bool FieldRef::isSecret() const {
    return def->baseText == &BaseForm::password;
}

FieldValueType FieldRef::valueType() const {
    switch (def->kind) {
    case FieldKind::Port16:
    case FieldKind::Integer:
        return FieldValueType::Number;
    case FieldKind::Flag:
        return FieldValueType::Boolean;
    case FieldKind::List:
        // A list of numbers (baud rates, data bits, stop bits) gives numbers.
        for (const QString& item : def->items(port < 0 ? 1 : port)) {
            bool ok = false;
            item.toDouble(&ok);
            if (!ok)
                return FieldValueType::String;
        }
        return FieldValueType::Number;
    case FieldKind::Ipv4:
    case FieldKind::Text:
    case FieldKind::Mac:
        break;
    }
    return FieldValueType::String;
}

// Base fields come first with port -1, then the port rows of the table repeated for ports 0 to
// portCount-1. A portCount of 0 gives the base fields only. The lookups return the first match in
// this order.
QList<FieldRef> AllFields(int portCount) {
    QList<FieldRef> fields;
    for (const FieldDef& def : FieldDefs)
        if (!def.portField)
            fields.append({&def, -1});
    for (int port = 0; port < portCount; ++port)
        for (const FieldDef& def : FieldDefs)
            if (def.portField)
                fields.append({&def, port});
    return fields;
}

// Searches every port up to PortCountMax, so whether the module has the port is checked later, in
// ApplyFieldValue. The key may be the ini key or the bare table key: Port1 with "BaudRate1" or
// with "BaudRate" matches, but Port1 with "BaudRate0" matches nothing.
std::optional<FieldRef> FindFieldInSection(const QString& section, const QString& key) {
    for (const FieldRef& field : AllFields(PortCountMax))
        if (field.section().compare(section, Qt::CaseInsensitive) == 0 &&
            (field.iniKey().compare(key, Qt::CaseInsensitive) == 0 ||
             QString::fromLatin1(field.def->key).compare(key, Qt::CaseInsensitive) == 0))
            return field;
    return std::nullopt;
}

std::optional<FieldRef> FindField(const QString& name) {
    // Only a dot after at least one character splits the name, so ".Key" is matched whole against
    // command-line names.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        return FindFieldInSection(name.left(dot), name.mid(dot + 1));
    // A port field's command-line name always ends in its digit, so "BaudRate" finds nothing,
    // while "baudrate0" finds port 0's BaudRate.
    for (const FieldRef& field : AllFields(PortCountMax))
        if (field.cliName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    return std::nullopt;
}

void ApplyFieldValue(ModuleSettings& settings, const FieldRef& field, const QString& typed) {
    const FieldDef& def = *field.def;
    // The port is checked before the value, so a field of a missing port is refused whatever its
    // value.
    if (field.port >= settings.portCount())
        Reject(field, typed, QStringLiteral("this module has no serial port %1").arg(field.port));
    // Trimming comes before unquoting, so '  "abc" ' becomes abc.
    const QString value = Unquoted(typed.trimmed());
    QByteArray text;
    int index = -1;
    bool flag = false;
    switch (def.kind) {
    case FieldKind::Port16:
    case FieldKind::Integer: {
        // Port16 and Integer share the same check against the row's min and max; only the wording
        // of the message differs. The number is stored in canonical form ("0080" becomes "80").
        const auto number = StrictInt(value, def.min, def.max);
        if (!number)
            Reject(field, value, Shown(field, value) +
                              (def.kind == FieldKind::Port16
                                   ? QStringLiteral(" is not a port number (0-65535)")
                                   : QStringLiteral(" is not a number from %1 to %2").arg(def.min).arg(def.max)));
        text = QByteArray::number(*number);
        break;
    }
    case FieldKind::Ipv4:
        text = CheckIpv4(field, value);
        break;
    case FieldKind::Mac:
        text = CheckMac(field, value);
        break;
    case FieldKind::Text: {
        // A control character (ESC, NUL, a line break) in a name would reach terminals and files as
        // a command, or cut the name short.
        for (const QChar c : value)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                Reject(field, value, QStringLiteral("the value holds the control character U+%1")
                                  .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
        // The length limit is counted in GBK bytes, not characters. A Chinese character takes 2
        // bytes in GBK, so ModName (16 bytes) holds 8 of them.
        const auto encoded = ToGbk(value);
        if (!encoded)
            Reject(field, value, Shown(field, value) + QStringLiteral(" has characters outside code page 936 (GBK)"));
        if (encoded->size() > def.max)
            Reject(field, value, Shown(field, value) + QStringLiteral(" is longer than %1 bytes").arg(def.max));
        text = *encoded;
        break;
    }
    case FieldKind::List:
        index = CheckListItem(field, value);
        break;
    // The flag words are folded, so "Yes", "ON" and "TRUE" set the flag. Anything that is not a
    // listed word for 1 or 0 is refused.
    case FieldKind::Flag: {
        const QString folded = Folded(value);
        if (folded == QLatin1String("1") || folded == QLatin1String("on") || folded == QLatin1String("yes") ||
            folded == QLatin1String("true"))
            flag = true;
        else if (!(folded == QLatin1String("0") || folded == QLatin1String("off") || folded == QLatin1String("no") ||
                   folded == QLatin1String("false")))
            Reject(field, value, Shown(field, value) + QStringLiteral(" is not 0 or 1"));
        break;
    }
    }
    // All checks above throw before this point, so the settings are written only once the value
    // has been accepted.
    if (field.port < 0) {
        if (def.baseText)
            settings.base.*def.baseText = text;
        else
            settings.base.*def.baseIndex = index;
        return;
    }
    // The index is in range because of the port check at the top of the function.
    PortForm& form = settings.ports[field.port];
    if (def.portText)
        form.*def.portText = text;
    else if (def.portIndex)
        form.*def.portIndex = index;
    else
        form.*def.portFlag = flag;
}

FieldCheck CheckFieldValue(const FieldRef& field, const QString& typed) {
    // The field is written into settings of a module with every serial port, so that only the value
    // itself is judged.
    ModuleSettings scratch;
    scratch.deviceType = DeviceType3Port;
    FieldCheck check;
    try {
        ApplyFieldValue(scratch, field, typed);
    } catch (const ClientError& error) {
        // FieldValueError derives from ClientError, so its what(), which names the field, becomes
        // the refusal.
        check.refusal = QString::fromStdString(error.what());
        return check;
    }
    check.accepted = true;
    check.value = FieldValueText(scratch, field);
    return check;
}

// Text fields are decoded from GBK. Flags read as "1" or "0", and list fields as the text of their
// stored index.
QString FieldValueText(const ModuleSettings& settings, const FieldRef& field) {
    const FieldDef& def = *field.def;
    if (field.port < 0) {
        if (def.baseText)
            return FromGbk(settings.base.*def.baseText);
        // QList::value gives an empty text when the stored index has no item.
        return def.items(-1).value(settings.base.*def.baseIndex);
    }
    const PortForm& form = settings.ports[field.port];
    if (def.portText)
        return FromGbk(form.*def.portText);
    if (def.portFlag)
        return form.*def.portFlag ? QStringLiteral("1") : QStringLiteral("0");
    const int index = form.*def.portIndex;
    const QStringList items = def.items(field.port);
    if (index >= 0 && index < items.size())
        return items[index];
    // A baud index with no item falls back to the 4-byte rate in the raw settings image, at this
    // port's block offset.
    if (def.items == BaudItems)
        return QString::number(
            BytesToInt(settings.image.data() + PortBlockOffset(field.port) + PortOffset::BaudRate, 4));
    return {};
}

// Port fields are listed once with an "N" suffix. The name is left-aligned in 16 columns (the
// negative field width), and any list items follow it.
QString FieldHelpText() {
    QString text;
    for (const FieldDef& def : FieldDefs) {
        QString name = QString::fromLatin1(def.key);
        if (def.portField)
            name += QStringLiteral("N");
        QString line = QStringLiteral("  %1 %2").arg(name, -16).arg(QString::fromLatin1(def.help));
        if (def.items) {
            // The items shown are port 1's, so port 0's wider baud list appears only through the
            // row's help text.
            const QStringList items = def.items(1);
            line += QStringLiteral(": ") + items.join(QStringLiteral(", "));
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace vyr
