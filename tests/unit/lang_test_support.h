#pragma once
// Helpers shared by the language tests: GBK literals, printable rows, named table rows.
#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <ostream>
#include <string>

#include "core/lang/lang_row.h"

// Printable bytes: ASCII as it stands, everything else as \xNN.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"';
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '\\')
            *os << c;
        else
            *os << "\\x"
                << "0123456789abcdef"[u >> 4] << "0123456789abcdef"[u & 15];
    }
    *os << '"';
}

namespace vyr {

inline void PrintTo(const LangRow& row, std::ostream* os) {
    *os << "{";
    ::PrintTo(row.Key, os);
    *os << " | ";
    ::PrintTo(row.Chinese, os);
    *os << " | ";
    ::PrintTo(row.English, os);
    *os << "}";
}

} // namespace vyr

namespace lang_test {

// GBK bytes of a UTF-8 literal.
inline QByteArray Gbk(const char* utf8) {
    QStringEncoder encoder("GBK");
    return encoder.encode(QString::fromUtf8(utf8));
}

// Test names for rows of a parameterised table: the row's Name field.
struct RowName {
    template <class Info> std::string operator()(const Info& info) const { return info.param.Name; }
};

} // namespace lang_test
