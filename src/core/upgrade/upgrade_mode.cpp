#include "core/upgrade/upgrade_mode.h"

#include "core/protocol/replies.h"

namespace vyr {

namespace {

constexpr int SearchReplyIpOffset = 5;
constexpr int SearchReplyMacOffset = 9;
constexpr int SearchReplyFlagOffset = 17;

} // namespace

UpgradeMode DecideUpgradeMode(const QList<HeardReply>& heard, const MacBytes& targetMac) {
    const QByteArray mac(reinterpret_cast<const char*>(targetMac.data()), 6);
    UpgradeMode mode;
    bool anyPlain = false;
    bool anyEnciphered = false;
    for (const HeardReply& h : heard) {
        if (ClassifyReply(h.datagram) != ReplyKind::Search || h.datagram.mid(SearchReplyMacOffset, 6) != mac)
            continue;
        Ipv4Bytes carried{};
        for (int i = 0; i < 4; ++i)
            carried[static_cast<size_t>(i)] = static_cast<uint8_t>(h.datagram[SearchReplyIpOffset + i]);
        if (Ipv4Value(carried) != h.sender) {
            ++mode.ignored;
            continue;
        }
        const bool plain = h.datagram[SearchReplyFlagOffset] != 0 || h.datagram[SearchReplyFlagOffset + 1] != 0;
        (plain ? anyPlain : anyEnciphered) = true;
        ++mode.counted;
        mode.moduleIp = h.sender;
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
