#pragma once
#include <QString>

#include "client/field_table.h"

namespace vyr {

// A settings field as the main window names it: the text of its label on the form, in the current
// language, without the colon ("Static IP", "静态IP"; the parity, data and stop bit boxes by the names
// they carry for screen readers, which their shared label stands for). A field the form has no label
// for keeps its key name.
QString FieldCaption(const FieldRef& field);

// A field's value as the main window's drop-down box shows it in the current language: the address
// type and the TCP server style items are texts of the language table ("Static IP" is "静态IP" in
// Chinese); every other value is shown as it is.
QString FieldValueCaption(const FieldRef& field, const QString& value);

} // namespace vyr
