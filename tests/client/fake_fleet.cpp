/*
 * FakeFleet plays a fleet of modules behind one FakeTransport so client code can be tested without
 * a network. add() gives a module stored and running settings images built from the factory base
 * block (with the chosen static IP) and two default port blocks. answer() takes everything the
 * client sent since the last call and replies to each datagram as if from the module's current
 * address. Every module answers a search frame in one batch; a configuration frame gets a reply
 * only from modules with the frame's MAC, which check the password and then act on the running or
 * stored image. Per-module switches make a module ignore set blocks or drop its acknowledgements.
 */
#include "fake_fleet.h"

#include "core/protocol/commands.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/encodings.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "core/settings/base_block.h"
#include "core/settings/port_block.h"
#include "core/settings/program_ini.h"

namespace vyr::test {

// Tests tune a module through the returned reference right away, as in add(mac, ip).takesBlocks =
// false.
FakeFleet::Module& FakeFleet::add(const QByteArray& mac, const QByteArray& ip) {
    Module module;
    module.mac = mac;
    module.ip = ip;
    BaseForm base = DefaultBaseForm();
    base.staticIp = ip;
    // The base block is written straight into the stored image with the static IP set to ip. A
    // later reset reads the address back from the stored image, so the module stays at ip unless a
    // stored set changed it.
    BuildBaseSettingsBlock(base, module.stored.data() + BaseBlockOffset);
    // Both port blocks get their port's defaults, matching the two-port device type that settings
    // replies report.
    for (int port = 0; port < 2; ++port) {
        const PortForm form = DefaultPortForm(port);
        BuildPortSettingsBlock(module.stored.data() + PortBlockOffset(port), form.remoteIp,
                               PortFormToValues(form, port));
    }
    // Running starts equal to stored, so a test can prove nothing changed by comparing the two
    // images.
    module.running = module.stored;
    modules.append(module);
    return modules.last();
}

int FakeFleet::answer() {
    // takeSent empties the transport's list, so each datagram is answered only once. The returned
    // count includes datagrams that are skipped below.
    const QList<SentDatagram> sent = transport_.takeSent();
    for (const SentDatagram& datagram : sent) {
        if (IsSearchFrame(datagram.bytes)) {
            log << "search";
            QList<ReceivedDatagram> batch;
            // Every module answers, even when several share one IP. Replies carry name "M" and
            // version 2002 and come from port 1901, the same values test_fleet's Found() builds.
            for (const Module& m : modules)
                batch.append({MakeSearchReply(m.ip, m.mac, "M", 2002), vyr::HostAddress(QString::fromLatin1(m.ip)), 1901});
            transport_.deliverBatch(batch);
            continue;
        }
        const auto frame = ParseConfigFrame(datagram.bytes);
        // A datagram that is neither a search nor a configuration frame gets no reply and is not
        // added to frames.
        if (!frame)
            continue;
        frames << datagram.bytes;
        for (Module& m : modules) {
            uint8_t mac[6];
            MacToBytes(m.mac, mac);
            if (!std::equal(frame->mac.begin(), frame->mac.end(), mac))
                continue;
            // The log entry is the command as a decimal number, then the MAC text, e.g. "10 02 77
            // 01 01 00 00". It is written before the password check, so refused frames are logged
            // too.
            log << QByteArray::number(frame->command) + ' ' + m.mac;
            const vyr::HostAddress from(QString::fromLatin1(m.ip));
            uint8_t password[6];
            CredentialToBytes(m.password, password);
            // On a wrong password the module replies StatusWrongCredentials and changes nothing.
            if (!std::equal(frame->password.begin(), frame->password.end(), password)) {
                transport_.deliver(MakeResultReply(StatusWrongCredentials), from);
                continue;
            }
            switch (frame->command) {
            case CmdReadSettings:
                transport_.deliver(MakeSettingsReply(m.stored, DeviceType2Port), from);
                break;
            case CmdReadTemporary:
                transport_.deliver(MakeSettingsReply(m.running, DeviceType2Port), from);
                break;
            case CmdStoreSettings:
                // The store happens even when losesStoreAnswers is set; only the reply is dropped.
                m.stored = m.running;
                if (!m.losesStoreAnswers)
                    transport_.deliver(MakeResultReply(StatusDone), from);
                break;
            case CmdReset:
                // The acknowledgement goes out from the old address before the module takes its
                // stored settings. Later replies come from the stored static IP.
                transport_.deliver(MakeResultReply(StatusDone), from);
                m.running = m.stored;
                m.ip = BytesToIp(m.stored.data() + BaseOffset::StaticIp);
                break;
            case CmdSetBase:
                // With takesBlocks false the set is acknowledged but running stays as it was,
                // which only a read-back can reveal.
                if (m.takesBlocks)
                    std::copy(frame->payload.cbegin(), frame->payload.cend(), m.running.begin() + BaseBlockOffset);
                if (!m.losesSetAnswers)
                    transport_.deliver(MakeResultReply(StatusDone), from);
                break;
            case CmdSetPort0:
            case CmdSetPort1:
                // The port index is the command minus CmdSetPort0.
                if (m.takesBlocks)
                    std::copy(frame->payload.cbegin(), frame->payload.cend(),
                              m.running.begin() + PortBlockOffset(frame->command - CmdSetPort0));
                if (!m.losesSetAnswers)
                    transport_.deliver(MakeResultReply(StatusDone), from);
                break;
            default:
                // Any other command gets StatusOtherError, still from the module's address.
                transport_.deliver(MakeResultReply(StatusOtherError), from);
            }
        }
    }
    return static_cast<int>(sent.size());
}

} // namespace vyr::test
