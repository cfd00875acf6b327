/*
 * Decides where an upgrade goes and which image it needs. A target address text becomes a number
 * and is matched by subnet against this computer's interfaces. The search reply entries are read
 * for their plain-upgrade flags. Conversion failures become "no value" instead of escaping as
 * exceptions, so every public function answers for any text.
 */
#include "core/upgrade/upgrade_target.h"

#include "core/protocol/search_reply.h"
#include "core/upgrade/upgrade_wire.h"

namespace vyr {

namespace {

// Lets callers test an optional instead of catching. Any text that IpToNetworkValue rejects gives
// nothing.
std::optional<uint32_t> TargetValue(const QByteArray& targetIp) {
    try {
        return IpToNetworkValue(targetIp);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

const LocalIpv4* InterfaceFor(uint32_t target, const std::vector<LocalIpv4>& locals) {
    for (const auto& l : locals)
        if ((target & l.netmask) == (l.address & l.netmask))
            return &l;
    return nullptr;
}

// An entry that cannot be read counts as plain, as an unknown module does.
bool EntryIsPlain(const QByteArray& entry) {
    const std::optional<SearchReplyFields> fields = ReadSearchReply(entry);
    return !fields || fields->plainUpgrade();
}

} // namespace

bool Ipv4OctetsInRange(const QByteArray& dottedIp) {
    const QList<QByteArray> parts = QByteArray(dottedIp).replace(" ", "").split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray& part : parts) {
        bool ok = false;
        // Allows at most 10 digits, as IpToNetworkBytes does. For "300" the parse succeeds but the
        // 255 bound fails; the digit loop below still demands that every character is 0 to 9.
        if (part.isEmpty() || part.size() > 10 || part.toULongLong(&ok) > 255 || !ok)
            return false;
        for (char c : part)
            if (c < '0' || c > '9')
                return false;
    }
    return true;
}

bool SameNetworkSegment(const QByteArray& targetIp, const std::vector<LocalIpv4>& locals) {
    const auto target = TargetValue(targetIp);
    return target && InterfaceFor(*target, locals) != nullptr;
}

uint32_t BootpServerAddress(const QByteArray& targetIp, const std::vector<LocalIpv4>& locals) {
    if (locals.empty())
        return 0;
    // Prefers the interface that shares the target's subnet, so the boot loader can reach the
    // address it is given.
    if (const auto target = TargetValue(targetIp))
        if (const LocalIpv4* l = InterfaceFor(*target, locals))
            return l->address;
    return locals.front().address;
}

bool DecidePlainImage(const QList<QByteArray>& deviceEntries, const QByteArray& targetMac,
                      const std::optional<QByteArray>& selectedEntry) {
    try {
        // Throws ConversionError for an unreadable MAC, which skips the whole search.
        const MacBytes mac = TargetMacBytes(targetMac);
        const uint64_t wanted = MacNumber(mac.data());
        // The first entry with the target's MAC decides; later entries with the same MAC are never
        // read.
        for (const QByteArray& entry : deviceEntries)
            if (const auto fields = ReadSearchReply(entry); fields && fields->mac == wanted)
                return fields->plainUpgrade();
    } catch (const ConversionError&) {
        // An unreadable MAC matches no listed module; the start fails on it later.
    }
    return !selectedEntry || EntryIsPlain(*selectedEntry);
}

} // namespace vyr
