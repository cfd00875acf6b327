/*
 * These functions simulate modules in boot-loader mode for upgrade tests. add registers a module
 * and found gives the search results a client would parse for it. network is called with the fake
 * search port, the upgrade endpoint and the current time in milliseconds. It drains what the
 * client sent and delivers the replies, taking a module from search reply through wake-up, BOOTP
 * and a TFTP read request to numbered, acknowledged data blocks. log records each step in order.
 */
#include "fake_boot_loaders.h"

#include "core/protocol/config_frame.h"
#include "core/protocol/search_reply.h"
#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_key.h"
#include "net/upgrade_endpoint.h"

namespace vyr::test {

// It returns the new module so the test can set its other fields. The name and version come from
// fields that add leaves as they are.
FakeBootLoader& FakeBootLoaders::add(const QByteArray& mac, const QByteArray& ip, uint8_t flag17) {
    FakeBootLoader& m = modules.emplace_back();
    m.mac = mac;
    m.ip = ip;
    m.flag17 = flag17;
    return m;
}

// The module's own search reply is built and parsed, so the result equals what the client parses
// from a real answer; the address is the module's ip.
FoundModule FakeBootLoaders::Found(const FakeBootLoader& m) {
    return {ParseSearchReply(MakeSearchReply(m.ip, m.mac, m.name, m.version, m.flag17)),
            vyr::HostAddress(QString::fromLatin1(m.ip))};
}

QList<FoundModule> FakeBootLoaders::found() const {
    QList<FoundModule> out;
    for (const FakeBootLoader& m : modules)
        out << Found(m);
    return out;
}

// Returns the first module with this MAC, or nullptr when none matches.
FakeBootLoader* FakeBootLoaders::byMac(const MacBytes& mac) {
    for (FakeBootLoader& m : modules)
        if (m.macBytes() == mac)
            return &m;
    return nullptr;
}

// Data packets are routed by their destination, which is the address BOOTP offered to an awake
// module.
FakeBootLoader* FakeBootLoaders::awakeAt(const vyr::HostAddress& ip) {
    for (FakeBootLoader& m : modules)
        if (m.awake && vyr::HostAddress(QString::fromLatin1(m.offeredIp)) == ip)
            return &m;
    return nullptr;
}

// It returns true when the client sent anything at all, so a caller can keep calling until the
// network falls quiet.
bool FakeBootLoaders::network(FakeTransport& searchPort, UpgradeEndpoint& endpoint, qint64 nowMs) {
    bool any = false;
    for (const SentDatagram& d : searchPort.takeSent()) {
        any = true;
        // Frames that are not search frames still count as traffic, but they get no answer.
        if (!IsSearchFrame(d.bytes))
            continue;
        log << QStringLiteral("search");
        for (const FakeBootLoader& m : modules) {
            const vyr::HostAddress own(QString::fromLatin1(m.ip));
            // Once a module has stored an image, an impostor answers from impostorIp with the
            // version plus 5. It does so even while the module itself is awake or silent.
            if (!m.stored.isNull() && !m.impostorIp.isEmpty())
                searchPort.deliver(MakeSearchReply(m.impostorIp, m.mac, m.name, m.version + 5, m.flag17),
                                   vyr::HostAddress(QString::fromLatin1(m.impostorIp)), 1901);
            // Awake modules and modules still restarting (nowMs before silentUntil) do not answer
            // searches.
            if (m.awake || nowMs < m.silentUntil)
                continue;
            if (m.answersSearch)
                searchPort.deliver(MakeSearchReply(m.ip, m.mac, m.name, m.version, m.flag17), own, 1901);
            if (m.forgedReply)
                searchPort.deliver(MakeSearchReply(m.ip, m.mac, m.name, m.version, 1),
                                   vyr::HostAddress(QStringLiteral("10.77.1.99")), 1901);
            // A disputed reply is a second answer from the module's own address with flag17
            // flipped between 0 and 1.
            if (m.disputedReply)
                searchPort.deliver(MakeSearchReply(m.ip, m.mac, m.name, m.version, m.flag17 ? 0 : 1), own, 1901);
        }
    }
    if (!endpoint.isOpen())
        return any;
    auto* wakeUp = qobject_cast<FakeTransport*>(endpoint.transport(UpgradeBinding::WakeUp));
    auto* bootp = qobject_cast<FakeTransport*>(endpoint.transport(UpgradeBinding::Bootp));
    auto* tftp = qobject_cast<FakeTransport*>(endpoint.transport(UpgradeBinding::Tftp));
    auto* data = qobject_cast<FakeTransport*>(endpoint.transport(UpgradeBinding::Data));
    if (!wakeUp || !bootp || !tftp || !data)
        return any;
    for (const SentDatagram& d : wakeUp->takeSent()) {
        any = true;
        MacBytes mac{};
        // The target MAC is read from bytes 6 to 11 of the wake-up frame.
        std::copy(d.bytes.begin() + 6, d.bytes.begin() + 12, mac.begin());
        FakeBootLoader* m = byMac(mac);
        // Repeated wake-ups are ignored, so they cannot clear an upload already under way.
        if (!m || m->awake)
            continue;
        m->awake = true;
        // Clearing received restarts the block count at 1.
        m->received.clear();
        log << QStringLiteral("wake ") + QString::fromLatin1(m->mac.right(2));
        // A silent boot loader wakes but sends no BOOTP request, so the upgrade stops at that
        // step.
        if (!m->silentBootLoader)
            bootp->deliver(BuildBootpRequest(1, mac), vyr::HostAddress(QStringLiteral("0.0.0.0")), 68);
    }
    for (const SentDatagram& d : bootp->takeSent()) {
        any = true;
        FakeBootLoader* m = nullptr;
        for (FakeBootLoader& candidate : modules)
            if (candidate.awake && ParseBootpReply(d.bytes, candidate.macBytes()))
                m = &candidate;
        // A module that already has an offered address ignores later BOOTP replies.
        if (!m || !m->offeredIp.isEmpty())
            continue;
        m->offeredIp = Ipv4Text(Ipv4Value(ParseBootpReply(d.bytes, m->macBytes())->yourIp));
        log << QStringLiteral("bootp %1 %2")
                   .arg(QString::fromLatin1(m->mac.right(2)), QString::fromLatin1(m->offeredIp));
        tftp->deliver(BuildReadRequest(), vyr::HostAddress(QString::fromLatin1(m->offeredIp)), 13633);
    }
    for (const SentDatagram& d : data->takeSent()) {
        any = true;
        FakeBootLoader* m = awakeAt(d.address);
        const auto packet = ParseDataPacket(d.bytes);
        // Packets to an unknown address, packets that do not parse and every packet for a module
        // with holdsBlocks get no ACK.
        if (!m || !packet || m->holdsBlocks)
            continue;
        // The expected block is the number of full blocks received plus 1; with two blocks in,
        // only block 3 is appended. Repeats and blocks out of order are dropped but still
        // acknowledged below.
        if (packet->block == m->received.size() / UpgradeBlockSize + 1) {
            m->received += packet->data;
            // A block shorter than UpgradeBlockSize ends the image, so an image whose length is an
            // exact multiple of the block size needs an empty last block.
            if (packet->data.size() < UpgradeBlockSize) {
                m->stored = m->received;
                // Only modules with flag17 at 0 decrypt the image with the default upgrade key;
                // the others store it as received.
                if (m->flag17 == 0) {
                    Pc1State cipher;
                    Pc1SetKey(cipher, DefaultUpgradeKey);
                    Pc1DecryptBuffer(cipher, reinterpret_cast<uint8_t*>(m->stored.data()),
                                     static_cast<int>(m->stored.size()));
                }
                if (!m->keepsVersion)
                    ++m->version;
                // The module restarts: it stays out of searches for restartMs, and clearing
                // offeredIp means later data to its old address gets no ACK.
                m->silentUntil = nowMs + m->restartMs;
                m->awake = false;
                m->offeredIp.clear();
                log << QStringLiteral("stored ") + QString::fromLatin1(m->mac.right(2));
            }
        }
        data->deliver(BuildAck(packet->block), d.address, 13633);
    }
    return any;
}

} // namespace vyr::test
