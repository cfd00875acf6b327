/*
 * Plays a configuration-protocol module on a FakeTransport, recording every datagram the code
 * under test sends in received and answering through the transport's deliver calls. attach
 * connects a queued slot to datagramSent, so poll drains the sent list only after the send has
 * returned; detach records whatever is still unanswered. answer replies to the search with one
 * batch. Config frames are then filtered by MAC, checksum and credentials before the command acts
 * on the stored and running images.
 */
#include "fake_module.h"

#include "core/protocol/commands.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/encodings.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "core/settings/base_block.h"
#include "core/settings/port_block.h"
#include "core/settings/program_ini.h"

namespace vyr::test {

FakeModule::FakeModule(QByteArray mac, QByteArray ip, int deviceType)
    : mac(std::move(mac)), ip(std::move(ip)), deviceType(deviceType) {
    // Stored and running start equal, so a read of either gives the factory image until a set or a
    // load of defaults makes them differ.
    stored = Factory(deviceType);
    running = stored;
}

void FakeModule::attach(FakeTransport* transport) {
    transport_ = transport;
    // The queued connection defers poll to the event loop, so the send call returns first and
    // several sends made before the loop runs are answered in one poll.
    sent_ = connect(transport, &FakeTransport::datagramSent, this, &FakeModule::poll, Qt::QueuedConnection);
}

SettingsImage FakeModule::Factory(int deviceType) {
    SettingsImage image{};
    image[0] = 0x12; // bytes no writer sets, to see them come back unchanged
    image[1] = 0x34;
    image[66] = 0x5A;
    BuildBaseSettingsBlock(DefaultBaseForm(), image.data() + BaseBlockOffset);
    for (int port = 0; port < PortCountOf(deviceType); ++port) {
        const PortForm form = DefaultPortForm(port);
        // Marks byte 60 of each port block with 0xA0 plus the port (0xA1 for port 1), a value the
        // set tests expect to find unchanged after a round trip.
        image[PortBlockOffset(port) + 60] = static_cast<uint8_t>(0xA0 + port);
        BuildPortSettingsBlock(image.data() + PortBlockOffset(port), form.remoteIp, PortFormToValues(form, port));
    }
    return image;
}

void FakeModule::addOtherModule(const QByteArray& otherMac, const QByteArray& otherIp, uint16_t otherVersion) {
    others_.append(MakeSearchReply(otherIp, otherMac, "OTHER", otherVersion));
}

void FakeModule::detach() {
    // Frames sent but not yet polled when the run ends are still recorded, without answers, so
    // received holds every frame of the run.
    disconnect(sent_);
    if (transport_)
        for (const SentDatagram& datagram : transport_->takeSent())
            received.append(datagram.bytes);
    transport_ = nullptr;
}

void FakeModule::poll() {
    if (!transport_)
        return;
    for (const SentDatagram& datagram : transport_->takeSent()) {
        received.append(datagram.bytes);
        if (echo)
            transport_->deliver(datagram.bytes, vyr::HostAddress(QStringLiteral("10.77.1.1")), 1901);
        answer(datagram.bytes);
    }
}

void FakeModule::answer(const QByteArray& frame) {
    if (IsSearchFrame(frame)) {
        QList<ReceivedDatagram> batch;
        // Each repeat appends this module's reply, every other module's reply and the impostor's.
        // For example, searchRepeats 3 with one other module and no impostor gives six datagrams
        // in one batch, and zero repeats deliver an empty batch.
        for (int i = 0; i < searchRepeats; ++i) {
            batch.append({MakeSearchReply(ip, mac, name, version), vyr::HostAddress(QString::fromLatin1(ip)), 1901});
            for (const QByteArray& other : others_)
                batch.append({other, vyr::HostAddress(QStringLiteral("10.77.2.99")), 1901});
            if (!impostorIp.isEmpty())
                batch.append({MakeSearchReply(impostorIp, mac, name, version),
                              vyr::HostAddress(QString::fromLatin1(impostorIp)), 1901});
        }
        transport_->deliverBatch(batch);
        return;
    }
    const auto parsed = ParseConfigFrame(frame);
    uint8_t macBytes[6];
    MacToBytes(mac, macBytes);
    // Unparsable frames, frames for another MAC and anything sent to a silent module get no reply;
    // silent does not reach the search, which is handled above.
    if (!parsed || !std::equal(parsed->mac.begin(), parsed->mac.end(), macBytes) || silent)
        return;
    const auto reply = [&](const QByteArray& bytes) {
        transport_->deliver(bytes, vyr::HostAddress(QString::fromLatin1(ip)));
    };
    // The checks run in a fixed order: checksum or forced check error first, then credentials,
    // then a forced status letter, so a wrong password is reported even when answerLetter is set.
    if (!parsed->checksumOk || checkError)
        return reply(MakeCheckErrorReply(0x0A));
    uint8_t userBytes[6];
    uint8_t passwordBytes[6];
    CredentialToBytes(user, userBytes);
    CredentialToBytes(password, passwordBytes);
    if (!std::equal(parsed->user.begin(), parsed->user.end(), userBytes) ||
        !std::equal(parsed->password.begin(), parsed->password.end(), passwordBytes))
        return reply(MakeResultReply(StatusWrongCredentials));
    if (answerLetter)
        return reply(MakeResultReply(answerLetter));
    switch (parsed->command) {
    case CmdReadSettings:
        return reply(MakeSettingsReply(stored, deviceType));
    case CmdReadTemporary:
        return reply(MakeSettingsReply(running, deviceType));
    case CmdLoadDefaults:
        running = Factory(deviceType);
        return reply(MakeSettingsReply(running, deviceType));
    case CmdStoreSettings:
        stored = running;
        return reply(MakeResultReply(StatusDone));
    case CmdReset:
        // The acknowledgement leaves from the old address; the module then restarts with the new one.
        reply(MakeResultReply(StatusDone));
        running = stored;
        // The new address comes from the stored static IP bytes, so a reset after storing a new
        // StaticIP moves every later reply to that address.
        ip = BytesToIp(stored.data() + BaseOffset::StaticIp);
        return;
    case CmdSetBase:
        if (takesBlocks)
            std::copy(parsed->payload.cbegin(), parsed->payload.cend(), running.begin() + BaseBlockOffset);
        return reply(MakeResultReply(StatusDone));
    case CmdSetPort0:
    case CmdSetPort1:
    case CmdSetPort2: {
        // The port is the command's distance from CmdSetPort0; a port at or beyond
        // PortCountOf(deviceType) is refused with StatusOtherError, and nothing is copied.
        const int port = parsed->command - CmdSetPort0;
        if (port >= PortCountOf(deviceType))
            return reply(MakeResultReply(StatusOtherError));
        if (takesBlocks)
            std::copy(parsed->payload.cbegin(), parsed->payload.cend(), running.begin() + PortBlockOffset(port));
        return reply(MakeResultReply(StatusDone));
    }
    default:
        return reply(MakeResultReply(StatusOtherError));
    }
}

} // namespace vyr::test
