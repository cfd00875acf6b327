#pragma once
#include <QByteArray>

namespace vyr {

// One row of the language table: a text key with its Chinese and English texts, all GBK bytes.
struct LangRow {
    QByteArray Key;
    QByteArray Chinese;
    QByteArray English;

    friend bool operator==(const LangRow&, const LangRow&) = default;
};

} // namespace vyr
