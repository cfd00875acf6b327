#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include "client/change_planner.h"

#include "client/module_target.h"

namespace vyr {

// What a fleet window tells the operator before a job on modules of which some share an IP, in
// the current language: one paragraph per shared address. Empty when every module has its own.
QString SharedIpNote(const QList<FoundModule>& modules);

// What a fleet window tells the operator before a job whose changes give out addresses badly, in
// the current language, one paragraph each: a StaticIP that the changes give to several modules,
// and (heldByOthers) a StaticIP that another module of the device list holds already. changes:
// per MAC; listed: every module of the device list. Empty when there is nothing to tell.
QString AddressClashNote(const QMap<QByteArray, QList<FieldChange>>& changes, const QList<FoundModule>& listed,
                         bool heldByOthers);

// The question a fleet window asks before it starts: the shared-IP note and moreNotes, if any, above the
// window's own question. `question` may be empty (a job that asks nothing unless addresses are
// shared): then "Continue?" is asked, and only when there is a note. Empty: nothing to ask.
QString FleetQuestion(const QList<FoundModule>& modules, const QString& question, const QString& moreNotes = {});

} // namespace vyr
