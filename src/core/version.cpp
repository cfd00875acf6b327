/*
 * Joins the four build version numbers with dots, major first, minor, patch, then tweak.
 */
#include "core/version.h"

#include "version_number.h"

namespace vyr {

QByteArray ProgramVersionText()
{
    return QByteArray::number(VYR_VERSION_MAJOR) + '.' + QByteArray::number(VYR_VERSION_MINOR) + '.' +
           QByteArray::number(VYR_VERSION_PATCH) + '.' + QByteArray::number(VYR_VERSION_TWEAK);
}

} // namespace vyr
