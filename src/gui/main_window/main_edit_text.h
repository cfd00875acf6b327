#pragma once
#include <QString>

class QLineEdit;

namespace vyr {

// The typing limit of an edit applies to typing only: a text that the program puts in (from a reply
// or program.ini) is shown in full even when it is longer. QLineEdit's maxLength would cut it, and it
// counts characters where the fields on the wire count GBK bytes, so the limit designed into an edit
// is kept aside as a TypingLimit (typing_limit.h) and maxLength is lifted.

// Turns the edit's designed maxLength into a typing limit in GBK bytes.
void InstallTypingLimit(QLineEdit* edit);

// The typing limit of an edit in GBK bytes; 0 when it has none.
int TypingLimitOf(const QLineEdit* edit);

// Shows each limited edit's limit in its pop-up hint, in the current language, after the hint the edit
// was designed with (if any); the hint also appears at the edit when typing stops at the limit.
// textField: whether the edit holds a text (a name) rather than a number or an address.
void ShowTypingLimit(QLineEdit* edit, bool textField);

// Puts a text into an edit by program, in full.
void SetEditText(QLineEdit* edit, const QString& text);

} // namespace vyr
