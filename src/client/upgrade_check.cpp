/*
 * After an image has been delivered, searches for the module by MAC until a reply shows it at the
 * given address with a changed version, then reports the result once through done.
 * IsUpgradedModule is the test passed to session.locate. The accept lambda also keeps the latest
 * reply that came back at the address with the old version, so the final callback can tell a
 * module that restarted unchanged from one that never answered. A conflict the session reports for
 * the MAC takes precedence over both.
 */
#include "client/upgrade_check.h"

#include "client/module_session.h"
#include "client/request_state.h"

#include <memory>

namespace vyr {

bool IsUpgradedModule(const FoundModule& found, const QByteArray& givenIp, int oldVersion) {
    const quint32 given = Ipv4Number(givenIp);
    bool ok = false;
    const quint32 sender = found.sender.toIPv4Address(&ok);
    // A given address that is not IPv4 (0) never accepts. The sender and the address in the reply
    // must both equal it, and any version other than the old one counts, a lower one too.
    return given != 0 && ok && sender == given && Ipv4Number(found.info.ipText) == given &&
           found.info.version != oldVersion;
}

void CheckUpgradedModule(ModuleSession& session, const QByteArray& mac, const QByteArray& givenIp, int oldVersion,
                         int timeoutMs, std::function<void(const UpgradeCheck&)> done) {
    // The latest reply that had everything but a new version: the module came back unchanged.
    auto sameVersion = std::make_shared<std::optional<FoundModule>>();
    const auto accept = [givenIp, oldVersion, sameVersion](const FoundModule& found) {
        if (IsUpgradedModule(found, givenIp, oldVersion))
            return true;
        // Any reply that comes back at the given address, from that sender and with the old
        // version, replaces the one kept before.
        if (found.info.ipText == givenIp && found.sender == HostAddress(QString::fromLatin1(givenIp)))
            *sameVersion = found;
        return false;
    };
    session.locate(
        mac, timeoutMs,
        [&session, mac, givenIp, timeoutMs, sameVersion,
         done = std::move(done)](const std::optional<FoundModule>& found) {
            // Seconds are written unrounded: 12500 ms gives "12.5".
            const QString seconds = QString::number(timeoutMs / 1000.0);
            UpgradeCheck check;
            if (found) {
                check.code = ResultDone;
                check.outcome = Outcome::Upgraded;
                check.found = found;
            } else if (const QString conflict = session.conflictReason(mac); !conflict.isEmpty()) {
                check.code = ResultConflict;
                check.reason = QStringLiteral("the image went to %1, but afterwards %2")
                                   .arg(QString::fromLatin1(givenIp), conflict);
            } else if (*sameVersion) {
                check.code = ResultModuleError;
                check.outcome = Outcome::NotUpgraded;
                check.found = *sameVersion;
                check.reason = QStringLiteral("the image was delivered, but the module still answered with version %1 "
                                              "after %2 s")
                                   .arg((*sameVersion)->info.version)
                                   .arg(seconds);
            } else {
                check.reason = QStringLiteral("the image was delivered, but the module did not answer a search from %1 "
                                              "within %2 s afterwards")
                                   .arg(QString::fromLatin1(givenIp), seconds);
            }
            done(check);
        },
        accept);
}

} // namespace vyr
