#pragma once
#include <QList>
#include <QString>

#include <optional>

#include "client/module_target.h"

namespace vyr {

// One --match condition on what a module's search reply says:
//   name=GLOB            the device name (wildcards * ? [..], case-sensitive)
//   version OP NUMBER    the firmware version; OP is one of = != < <= > >=
//   ip=CIDR              the address lies in the network (10.77.1.0/24; a bare address is /32)
//   ports=N              the module has N serial ports (known once its settings are read)
struct MatchCondition {
    enum class Key { Name, Version, Ip, Ports };
    Key key = Key::Name;
    QString op; // for version: "=", "!=", "<", "<=", ">", ">="
    QString glob;
    int number = 0;
    quint32 network = 0;
    quint32 mask = 0;
    QString text; // as given
};

// Reads a condition; throws ClientError (ResultUsage) naming what is wrong.
MatchCondition ParseMatchCondition(const QString& text);

// True when the search reply meets every condition but the port count, which it does not carry.
bool MatchesSearchReply(const QList<MatchCondition>& conditions, const FoundModule& module);

// The port count the conditions ask for, if any.
std::optional<int> WantedPortCount(const QList<MatchCondition>& conditions);

} // namespace vyr
