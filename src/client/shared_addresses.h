#pragma once
#include <QByteArray>
#include <QList>

#include "client/module_target.h"

namespace vyr {

// An address that several of a job's modules answer from (modules out of the carton all have the
// factory address). Their replies cannot be told apart, so a job works on them one at a time and
// reads back every change; both programs tell the operator before such a job starts.
struct SharedAddress {
    QByteArray ip; // dotted text
    int count = 0; // how many of the modules have it
};

// Every address held by more than one of the modules, in the order of their dotted text.
QList<SharedAddress> SharedAddresses(const QList<FoundModule>& modules);

} // namespace vyr
