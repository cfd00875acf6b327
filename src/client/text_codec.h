#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace vyr {

// An inline namespace of its own: the window has converters of the same names (gui/gbk.h) and links
// this library too; the two must not meet as one symbol.
inline namespace client_codec {

// The modules' byte strings are code page 936 (GBK); the terminal speaks Unicode.
// nullopt when the text holds a character GBK cannot carry.
std::optional<QByteArray> ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);

} // namespace client_codec
} // namespace vyr
