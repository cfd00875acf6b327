#pragma once
#include <QProcessEnvironment>

namespace vyr {

// True exactly when the user's messages locale is Chinese as used in mainland China (zh_CN, with
// any code set or modifier). The locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG.
bool IsChineseLocale(const QProcessEnvironment& env);
bool IsChineseLocale();

} // namespace vyr
