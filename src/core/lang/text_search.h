#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

namespace vyr {

// Equality of two GBK byte strings without regard to the case of ASCII letters. The second byte
// of a double-byte character is compared exactly: it may lie in the range of ASCII letters, and
// folding it would make two different Chinese characters equal.
bool SameTextIgnoringCase(QByteArrayView a, QByteArrayView b) noexcept;

// The first position of list whose text equals wanted without regard to letter case, or -1.
qsizetype FindText(const QByteArrayList& list, QByteArrayView wanted) noexcept;

} // namespace vyr
