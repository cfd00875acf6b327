#pragma once
#include <QString>

class QLineEdit;

namespace vyr {

// The typing limit of an edit applies to typing only: a text that the program puts in (from a reply
// or program.ini) is shown in full even when it is longer. QLineEdit's maxLength would cut it, so the
// limit designed into an edit is kept aside and maxLength is only ever widened to the current text.

// Records the edit's designed maxLength as its typing limit and keeps maxLength at
// max(limit, current length) after every change by the operator.
void InstallTypingLimit(QLineEdit* edit);

// Puts a text into an edit by program, in full.
void SetEditText(QLineEdit* edit, const QString& text);

} // namespace vyr
