/*
 * Keeps the heard search replies whose MAC is the target's and whose carried address equals their
 * sender. It merges the upgrade flags of those replies into one outcome. moduleIp and version come
 * from the last reply counted, in list order.
 */
#include "core/upgrade/upgrade_mode.h"

#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"

namespace vyr {

UpgradeMode DecideUpgradeMode(const QList<HeardReply>& heard, const MacBytes& targetMac) {
    const uint64_t mac = MacNumber(targetMac.data());
    UpgradeMode mode;
    bool anyPlain = false;
    bool anyEnciphered = false;
    for (const HeardReply& h : heard) {
        if (ClassifyReply(h.datagram) != ReplyKind::Search)
            continue;
        const std::optional<SearchReplyFields> reply = ReadSearchReply(h.datagram);
        if (!reply || reply->mac != mac)
            continue;
        // Such a reply only raises ignored; its upgrade flag plays no part in the outcome.
        if (reply->ip != h.sender) {
            ++mode.ignored;
            continue;
        }
        (reply->plainUpgrade() ? anyPlain : anyEnciphered) = true;
        ++mode.counted;
        mode.moduleIp = h.sender;
        mode.version = reply->version;
    }
    if (mode.counted == 0)
        mode.outcome = UpgradeMode::Outcome::NoReply;
    else if (anyPlain && anyEnciphered)
        mode.outcome = UpgradeMode::Outcome::Disputed;
    else
        mode.outcome = anyPlain ? UpgradeMode::Outcome::Plain : UpgradeMode::Outcome::Enciphered;
    return mode;
}

} // namespace vyr
