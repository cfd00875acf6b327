/*
 * Compares GBK byte strings with ASCII case folded, and finds the first match in a list by a
 * linear scan.
 */
#include "core/lang/text_search.h"

namespace vyr {

namespace {

constexpr bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

constexpr unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

bool SameTextIgnoringCase(QByteArrayView a, QByteArrayView b) noexcept {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        // A lead byte in 0x81..0xFE starts a pair only when a byte follows it; a lead byte at the
        // end is compared alone. Example: B0 41 and B0 61 differ, while "Ab" and "aB" are equal.
        if (IsLeadByte(ca) && i + 1 < a.size()) {
            // A double-byte character: both bytes must match exactly.
            if (ca != cb || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (FoldAscii(ca) != FoldAscii(cb))
            return false;
    }
    return true;
}

qsizetype FindText(const QByteArrayList& list, QByteArrayView wanted) noexcept {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (SameTextIgnoringCase(list[i], wanted))
            return i;
    }
    return -1;
}

} // namespace vyr
