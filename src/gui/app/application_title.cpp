/*
 * Keeps a title set at run time in a function-local static and falls back to the application name
 * while it is empty.
 */
#include "gui/app/application_title.h"

#include <QCoreApplication>

namespace vyr {

namespace {
QString& Title() {
    static QString title;
    return title;
}
} // namespace

QString ApplicationTitle() {
    return Title().isEmpty() ? QCoreApplication::applicationName() : Title();
}

void SetApplicationTitle(const QString& title) {
    Title() = title;
}

} // namespace vyr
