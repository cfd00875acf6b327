#include "client/upgrade_check.h"

#include "client/request_state.h"

namespace vyr {

bool IsUpgradedModule(const FoundModule& found, const QByteArray& givenIp, int oldVersion) {
    const quint32 given = Ipv4Number(givenIp);
    bool ok = false;
    const quint32 sender = found.sender.toIPv4Address(&ok);
    return given != 0 && ok && sender == given && Ipv4Number(found.info.ipText) == given &&
           found.info.version != oldVersion;
}

} // namespace vyr
