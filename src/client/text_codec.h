#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace vyr {

// The modules' byte strings are code page 936 (GBK); the terminal speaks Unicode.
// nullopt when the text holds a character GBK cannot carry.
std::optional<QByteArray> ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);

} // namespace vyr
