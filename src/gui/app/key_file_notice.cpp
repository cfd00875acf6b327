/*
 * Builds one translated paragraph per exposed key file, separated by a blank line. Each paragraph
 * gets the native path as its first argument and the former mode as three octal digits, so mode
 * 0640 prints 640.
 */
#include "gui/app/key_file_notice.h"

#include <QDir>
#include <QStringList>

#include "gui/widgets/own_texts.h"

namespace vyr {

QString KeyFileNoticeText(const QList<KeyFileExposure>& exposures) {
    QStringList paragraphs;
    for (const KeyFileExposure& exposure : exposures) {
        const char* key =
            exposure.kind == KeyFileExposure::Kind::MadePrivate ? "lang_Hint_KeyMadePrivate" : "lang_Hint_KeyNotUsed";
        paragraphs << OwnText(key)
                          .arg(QDir::toNativeSeparators(exposure.path))
                          .arg(exposure.formerMode, 3, 8, QLatin1Char('0'));
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace vyr
