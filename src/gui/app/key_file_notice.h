#pragma once
#include <QList>
#include <QString>

#include "core/settings/password_protection.h"

namespace vyr {

// What the window tells the operator about password key files that others could read (made private
// again, or not used), in the current language; one paragraph per file.
QString KeyFileNoticeText(const QList<KeyFileExposure>& exposures);

} // namespace vyr
