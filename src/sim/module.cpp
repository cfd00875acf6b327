/*
 * Simulates one module of the configuration protocol. FactorySettings builds a settings image from
 * a profile, and Module keeps factory, stored, running and active copies of that image.
 * handleDatagram answers search frames with a prebuilt reply and passes configuration frames for
 * the module's MAC to handleFrame. handleFrame checks the checksum, then the credentials, then
 * reads, overwrites or copies images by command. restart copies stored into running and active,
 * and rebuildIdentity then derives the MAC and search reply from active, so identity changes show
 * only after a reset.
 */
#include "sim/module.h"

#include <algorithm>

#include "core/protocol/commands.h"
#include "core/protocol/encodings.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "core/settings/base_block.h"
#include "core/settings/port_block.h"

namespace vyr::sim {

namespace {

// Bytes of the base block that no form field covers; a module fills them with something of its
// own, and the configuration tool must send them back unchanged.
constexpr std::array<uint8_t, 3> BaseBlockSignature = {0x56, 0x59, 0x52};

QByteArray DefaultGateway(const QByteArray& ip) {
    const int dot = ip.lastIndexOf('.');
    return dot < 0 ? ip : ip.left(dot + 1) + "1";
}

// True when each of the n bytes equals value; rebuildIdentity uses it to spot an unset user MAC.
bool AllBytes(const uint8_t* bytes, int n, uint8_t value) {
    return std::all_of(bytes, bytes + n, [value](uint8_t b) { return b == value; });
}

} // namespace

// Starts from a zeroed image with the signature bytes at its head, then encodes the base block and
// one port block per profile port at their offsets.
SettingsImage FactorySettings(const ModuleProfile& profile) {
    SettingsImage image{};
    std::copy(BaseBlockSignature.begin(), BaseBlockSignature.end(), image.begin());
    BaseForm base;
    base.addrType = 1;
    base.locationUrlPort = "6432";
    base.httpServerPort = "80";
    base.staticIp = profile.ip;
    base.gatewayIp = profile.gateway.isEmpty() ? DefaultGateway(profile.ip) : profile.gateway;
    base.subnetMask = "255.255.255.0";
    base.modName = profile.name;
    base.userName = profile.user;
    base.password = profile.password;
    base.id = "1";
    base.idType = "0";
    // All FF makes rebuildIdentity fall back to the profile's own MAC.
    base.userMac = "FF FF FF FF FF FF";
    // A returned field is one whose text could not be encoded; the message quotes the static
    // address for StaticIp, else the gateway text.
    if (const auto failed = BuildBaseSettingsBlock(base, image.data() + BaseBlockOffset))
        throw ConversionError(std::string("factory settings: ") + BaseFieldName(*failed) + " '" +
                              (*failed == BaseField::StaticIp ? profile.ip : base.gatewayIp).toStdString() + "'");
    for (int port = 0; port < profile.ports; ++port) {
        PortValues values;
        values.baudRate = 115200;
        values.dataBitsIndex = 3; // 8 data bits
        values.parityIndex = 0;
        values.stopBitsIndex = 0;
        values.flowControlIndex = 0;
        values.localPort = 23 + 3 * port; // 23, 26, 29
        values.remotePort = 23 + 3 * port;
        values.workModeIndex = 3; // TCP Server
        values.tcpServerCount = 1;
        values.tcpStyleIndex = 0;
        values.modbusIndex = 0;
        values.packTime = 10;
        values.packLength = 200;
        BuildPortSettingsBlock(image.data() + PortBlockOffset(port), "192.168.0.1", values);
    }
    return image;
}

// ports is normalised before FactorySettings runs, so the factory image has blocks for exactly the
// port count the module reports; ownMac_ must be set before restart reads it. FactorySettings can
// throw ConversionError out of here.
Module::Module(const ModuleProfile& profile) : spec_(profile) {
    // Any value but 3 becomes 2, so 4 or 0 gives a 2-port module.
    spec_.ports = profile.ports == 3 ? 3 : 2;
    MacToBytes(spec_.mac, ownMac_.data());
    factory_ = FactorySettings(spec_);
    stored_ = factory_;
    restart();
}

void Module::restart() {
    // Both copies come from flash: unsaved set commands are discarded on every restart.
    running_ = stored_;
    active_ = stored_;
    rebuildIdentity();
}

// Only the search reply changes; no settings image is touched.
void Module::setVersion(uint16_t version) {
    spec_.version = version;
    rebuildIdentity();
}

void Module::rebuildIdentity() {
    // Read from active_, not running_, so a set command cannot change the MAC before store and
    // reset.
    const uint8_t* userMac = active_.data() + BaseOffset::UserMac;
    if (AllBytes(userMac, 6, 0xFF) || AllBytes(userMac, 6, 0x00))
        mac_ = ownMac_;
    else
        std::copy(userMac, userMac + 6, mac_.begin());
    // Built once here so each search frame is answered without encoding work.
    searchReply_ =
        MakeSearchReply(ipText(), macText(), nameText(), spec_.version, spec_.upgradeFlag17, spec_.upgradeFlag18);
}

QByteArray Module::macText() const {
    return BytesToMac(mac_.data());
}

QByteArray Module::ipText() const {
    return BytesToIp(active_.data() + BaseOffset::StaticIp);
}

QByteArray Module::nameText() const {
    return BytesToText(active_.data() + BaseOffset::ModName, 16);
}

// Compares each credential's bytes from the frame with the same number of bytes at its offset in
// the active image; the lengths come from the frame.
bool Module::credentialsMatch(const ParsedFrame& frame) const {
    return std::equal(frame.user.begin(), frame.user.end(), active_.data() + BaseOffset::UserName) &&
           std::equal(frame.password.begin(), frame.password.end(), active_.data() + BaseOffset::Password);
}

ModuleAnswer Module::handleDatagram(const QByteArray& datagram) {
    if (IsSearchFrame(datagram))
        return {searchReply_};
    const auto frame = ParseConfigFrame(datagram);
    if (!frame || frame->mac != mac_)
        return {};
    return handleFrame(*frame);
}

// Checks run in order: a bad checksum gets the check-error reply before credentials are looked at,
// and wrong credentials get a result reply before the command is.
ModuleAnswer Module::handleFrame(const ParsedFrame& frame) {
    if (!frame.checksumOk)
        return {MakeCheckErrorReply(CheckErrorChecksum)};
    if (!credentialsMatch(frame))
        return {MakeResultReply(StatusWrongCredentials, frame.command)};

    // done marks the answer as changing settings but not restarting; error leaves both flags
    // false.
    const auto done = [&](bool changed) { return ModuleAnswer{MakeResultReply(StatusDone, frame.command), changed}; };
    const auto error = [&] { return ModuleAnswer{MakeResultReply(StatusOtherError, frame.command)}; };
    const auto payloadIs = [&](int size) { return frame.payload.size() == size; };

    switch (frame.command) {
    case CmdReset:
        if (!payloadIs(0))
            return error();
        restart();
        // restarted tells the caller to rebuild its MAC index and source address for this module.
        return {MakeResultReply(StatusDone, frame.command), true, true};
    case CmdReadSettings:
        return payloadIs(0) ? ModuleAnswer{MakeSettingsReply(stored_, deviceType())} : error();
    case CmdReadTemporary:
        return payloadIs(0) ? ModuleAnswer{MakeSettingsReply(running_, deviceType())} : error();
    case CmdStoreSettings:
        if (!payloadIs(0))
            return error();
        // active_ stays as it was, so the new address or MAC takes effect only at the next reset.
        stored_ = running_;
        return done(true);
    case CmdSetBase:
        if (!payloadIs(BaseBlockSize))
            return error();
        std::copy(frame.payload.begin(), frame.payload.end(), running_.begin() + BaseBlockOffset);
        return done(true);
    case CmdSetPort0:
    case CmdSetPort1:
    case CmdSetPort2: {
        // The port is the command's distance from CmdSetPort0; a port at or beyond spec_.ports is
        // refused, so a 2-port module refuses port index 2.
        const int port = frame.command - CmdSetPort0;
        if (port >= spec_.ports || !payloadIs(PortBlockSize))
            return error();
        std::copy(frame.payload.begin(), frame.payload.end(), running_.begin() + PortBlockOffset(port));
        return done(true);
    }
    case CmdLoadDefaults:
        if (!payloadIs(0))
            return error();
        // Both flash and running copies return to factory, but active_ does not, so the module
        // keeps its identity until a reset.
        running_ = factory_;
        stored_ = factory_;
        return {MakeSettingsReply(running_, deviceType()), true};
    default:
        return error();
    }
}

} // namespace vyr::sim
