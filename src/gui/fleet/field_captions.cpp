#include "gui/fleet/field_captions.h"

#include <array>
#include <cstring>
#include <span>

#include "core/lang/text_lookup.h"
#include "core/settings/port_lists.h"
#include "gui/widgets/gbk.h"

namespace vyr {

namespace {

// The field's key name (without the port's digit) and the language table's key of its label on the
// main form (the same keys the form's labels take their texts from).
struct FieldLabel {
    const char* field;
    const char* label;
};

constexpr FieldLabel FieldLabels[] = {
    {"LocationURLPort", "lang_Lbl_UPNPPort"},
    {"HTTPServerPort", "lang_Lbl_HTTPPort"},
    {"Id", "lang_Lbl_DevID"},
    {"IdType", "lang_Lbl_DevIDType"},
    {"username", "lang_Lbl_UserName"},
    {"password", "lang_Lbl_Password"},
    {"ModName", "lang_Lbl_DevName"},
    {"UserMAC", "lang_Lbl_MAC"},
    {"AddrType", "lang_Lbl_IPType"},
    {"StaticIP", "lang_Lbl_StaticIP"},
    {"GatewayIP", "lang_Lbl_Gateway"},
    {"SubnetMask", "lang_Lbl_SubnetMask"},
    {"BaudRate", "lang_Lbl_Baudrate"},
    {"P", "lang_Acc_Parity"},
    {"D", "lang_Acc_DataBits"},
    {"S", "lang_Acc_StopBits"},
    {"FlowControl", "lang_Lbl_FlowControl"},
    {"LocalPort", "lang_Lbl_LocalPort"},
    {"RemotePort", "lang_Lbl_RemotePort"},
    {"WorkMode", "lang_Lbl_WorkMode"},
    {"TCPSvrCount", "lang_Lbl_TCPSvrCount"},
    {"TCPStyle", "lang_Lbl_TCPStyle"},
    {"ModbusTCP", "lang_Lbl_ModbusTCP"},
    {"RemoteIP", "lang_Lbl_RemoteIP"},
    {"UARTTime", "lang_Lbl_PackTime"},
    {"UARTLength", "lang_Lbl_PackLen"},
    {"RFC2217", "lang_Chkbox_RFC22170"},
};

QString WithoutColon(QString text) {
    while (!text.isEmpty() && (text.back() == QLatin1Char(':') || text.back() == QChar(0xFF1A) || text.back().isSpace()))
        text.chop(1);
    return text.trimmed();
}

// The language table's keys of a field's items, in item order; empty for a field whose items are the
// same in every language.
std::span<const char* const> ItemKeys(const FieldRef& field) {
    const QString name = field.name();
    if (name == QLatin1String("AddrType"))
        return AddrTypeItemKeys;
    if (name == QLatin1String("TCPStyle"))
        return TcpStyleItemKeys;
    return {};
}

} // namespace

QString FieldCaption(const FieldRef& field) {
    const QByteArray name = field.name().toLatin1();
    for (const FieldLabel& row : FieldLabels)
        if (name == row.field)
            return WithoutColon(LookupText(row.label));
    return field.name();
}

QString FieldValueCaption(const FieldRef& field, const QString& value) {
    // The field table names the items by their English texts.
    for (const char* key : ItemKeys(field))
        if (value == FromGbk(TextLookupIn(key, false)))
            return LookupText(key);
    return value;
}

} // namespace vyr
