// lang.txt as the operator may have edited it.
#include "core/lang/lang_file.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<vyr::LangRow> rows =
        vyr::ParseLangText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)vyr::ParseLangText(vyr::LangFileText(rows));
    return 0;
}
