#pragma once
#include <QList>
#include <QString>

#include <optional>

#include "client/client_error.h"
#include "client/module_settings.h"

namespace vyr {

// The settings fields vyrctl reads and changes, named by their program.ini keys (StaticIP,
// BaudRate0, ...). Values are given as a user types them: numbers and addresses as text, list
// fields by their item text ("TCP Client", "9600", "EVEN") or their item index.

enum class FieldKind {
    Port16,  // 0..65535
    Integer, // a decimal number in [min, max]
    Ipv4,    // a dotted IPv4 address: four numbers from 0 to 255
    Text,    // at most maxBytes bytes in code page 936
    Mac,     // 12 hexadecimal digits, separated by spaces, ":" or "-" or not at all
    List,    // an item of a fixed list, by text or index
    Flag,    // 0 or 1
};

// The type of a field's value in a JSON document: numbers for ports, counts, times, lengths, the baud
// rate and the data and stop bits; true/false for on/off; strings for the rest.
enum class FieldValueType { String, Number, Boolean };

struct FieldDef;

// One field of one block: a base field (port -1) or a field of serial port 0, 1 or 2.
struct FieldRef {
    const FieldDef* def = nullptr;
    int port = -1;

    // Section of program.ini and of a backup file: "Base", "Port0".
    QString section() const;
    // Key inside that section: "StaticIP", "BaudRate0", "TCPSvrCount" (no digit, as in program.ini).
    QString iniKey() const;
    // Name on the command line: the key, with the port digit added where program.ini has none
    // ("TCPSvrCount1").
    QString cliName() const;
    // The field's name without the port's digit: "StaticIP", "BaudRate", "TCPSvrCount".
    QString name() const;
    FieldKind kind() const;
    bool isSecret() const; // the module's password: never printed
    FieldValueType valueType() const;
    bool operator==(const FieldRef& other) const { return def == other.def && port == other.port; }
};

// Finds a field by its command-line name ("BaudRate0", "TCPStyle2") or as Section.Key
// ("Port1.TCPStyle"); names are matched without regard to case, as program.ini keys are.
std::optional<FieldRef> FindField(const QString& name);

// Finds a field by section and key, as a backup file holds them.
std::optional<FieldRef> FindFieldInSection(const QString& section, const QString& key);

// Every field of the base block and of the first portCount serial ports, in program.ini order.
QList<FieldRef> AllFields(int portCount);

// A value the field table refuses (ResultUsage), with the field and the value as given, so that a window
// can say it in its own language; what() names the field: "StaticIP: '1..2' is not an IPv4 address".
class FieldValueError : public ClientError {
public:
    FieldValueError(FieldRef field, QString value, const QString& message)
        : ClientError(ResultUsage, message), field(field), value(std::move(value)) {}
    FieldRef field;
    QString value; // as given; never to be shown for the password (FieldRef::isSecret)
};

// Checks a value and stores it into the settings. Throws FieldValueError whose message names
// the field: "StaticIP: '1..2' is not an IPv4 address". Nothing is changed then.
void ApplyFieldValue(ModuleSettings& settings, const FieldRef& field, const QString& value);

// A value checked as a form holds it (the text of an edit, a list item's index as text, "1"/"0" for a
// check box), by the same rules as ApplyFieldValue: either the text that goes out (canonical: "10.77.1.5"
// for "010.77.1.5", "00 11 22 33 44 55" for "00:11:22:33:44:55") or the refusal that names the field.
struct FieldCheck {
    bool accepted = false;
    QString value;   // accepted: the value as it goes out
    QString refusal; // refused: "LocalPort0: '70000' is not a port number (0-65535)"
};
FieldCheck CheckFieldValue(const FieldRef& field, const QString& typed);

// The value of a field as a user would type it. A list field without a valid item gives an empty
// text, except the baud rate, which gives the number the module reported.
QString FieldValueText(const ModuleSettings& settings, const FieldRef& field);

// One line per field for --help: name, kind of value, range or items.
QString FieldHelpText();

} // namespace vyr
