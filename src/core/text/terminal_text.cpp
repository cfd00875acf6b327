/*
 * Copies the text one UTF-16 unit at a time into a string reserved to the same length, putting
 * U+FFFD in place of each unit that IsUnsafe flags.
 */
#include "core/text/terminal_text.h"

namespace vyr {

namespace {

bool IsUnsafe(char16_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    // Bidirectional embeddings, overrides and isolates; the line and paragraph separators.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 ||
           c == 0x200E || c == 0x200F || c == 0x061C;
}

} // namespace

QString TerminalSafeText(QStringView text, LineFeeds lineFeeds) {
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Checked before IsUnsafe, since 0x0A is below 0x20 and would otherwise become U+FFFD.
        if (u == u'\n' && lineFeeds == LineFeeds::Keep)
            safe += c;
        else
            safe += IsUnsafe(u) ? QChar(QChar::ReplacementCharacter) : c;
    }
    return safe;
}

} // namespace vyr
