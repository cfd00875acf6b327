#include "client/shared_addresses.h"

#include <QMap>

namespace vyr {

QList<SharedAddress> SharedAddresses(const QList<FoundModule>& modules) {
    QMap<QByteArray, int> counts;
    for (const FoundModule& module : modules)
        ++counts[module.info.ipText];
    QList<SharedAddress> shared;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > 1)
            shared.append({it.key(), it.value()});
    return shared;
}

} // namespace vyr
