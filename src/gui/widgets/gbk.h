#pragma once
#include <QByteArray>
#include <QString>

namespace vyr {

// The system's byte strings (GBK, code page 936) meet widget text only here.

// GBK bytes as widget text.
QString FromGbk(const QByteArray& bytes);

// Widget text as GBK bytes; a character GBK cannot hold becomes "?".
QByteArray ToGbk(const QString& text);

// TextLookup of the current language, as widget text.
QString LookupText(const char* key);

// Passes a text already on screen through TextLookup, so that a message written in one language
// comes back in the current one; a text that matches no row comes back unchanged.
QString RetranslateText(const QString& shown);

} // namespace vyr
