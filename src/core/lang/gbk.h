#pragma once
#include <QByteArray>

namespace vyr {

// GBK (code page 936) bytes of a UTF-8 text written in the source. Used once per built-in text.
QByteArray Utf8ToGbk(const char* utf8);

} // namespace vyr
