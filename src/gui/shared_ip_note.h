#pragma once
#include <QList>
#include <QString>

#include "client/module_target.h"

namespace vyr {

// What a fleet window tells the operator before a job on modules of which some share an IP, in
// the current language: one paragraph per shared address. Empty when every module has its own.
QString SharedIpNote(const QList<FoundModule>& modules);

// The question a fleet window asks before it starts: the shared-IP note, if any, above the
// window's own question. `question` may be empty (a job that asks nothing unless addresses are
// shared): then "Continue?" is asked, and only when there is a note. Empty: nothing to ask.
QString FleetQuestion(const QList<FoundModule>& modules, const QString& question);

} // namespace vyr
