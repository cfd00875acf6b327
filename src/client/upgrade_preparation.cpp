/*
 * Checks an upgrade's target and reads its image and key before anything reaches the module, and
 * turns every failure into an UpgradeRefusal with a kind, an English text and a result code.
 * PrepareUpgrade runs these checks without sending, in a fixed order: target, then image, then
 * key, then an operator-forced form. UpgradePreparation runs the same checks inside the event
 * loop. A refusal or a forced form is signalled from within start. Otherwise the prepared upgrade
 * waits in pending_ while UpgradeModeProbe searches, and decided() turns the probe's verdict into
 * the form; cancel() empties pending_, so a late verdict finishes nothing.
 */
#include "client/upgrade_preparation.h"

#include <QFileInfo>

#include "client/module_target.h"
#include "core/files/regular_file.h"
#include "core/upgrade/upgrade_key.h"
#include "net/datagram_transport.h"
#include "net/upgrade_mode_probe.h"

namespace vyr {

namespace {

// code stays ResultUsage unless given; only the refusals about the search pass ResultNoReply or
// ResultModuleError.
UpgradeRefusal Refused(UpgradeRefusal::Kind kind, const QString& text, int code = ResultUsage) {
    UpgradeRefusal refusal;
    refusal.kind = kind;
    refusal.text = text;
    refusal.code = code;
    return refusal;
}

// Shared by ReadUpgradeImageFile and PrepareUpgrade so both give the same kind and text.
UpgradeRefusal NoImageNamed() {
    return Refused(UpgradeRefusal::Kind::NoImageName, QStringLiteral("no firmware image named"));
}

} // namespace

std::variant<UpgradeTarget, UpgradeRefusal> CheckUpgradeTarget(const QByteArray& ip, const QByteArray& mac,
                                                               const std::vector<LocalIpv4>* interfaces) {
    using Kind = UpgradeRefusal::Kind;
    // An empty text is NoTarget before the other text is looked at, even when that other text is
    // malformed.
    if (ip.isEmpty() || mac.isEmpty())
        return Refused(Kind::NoTarget, QStringLiteral("the module's IP and MAC are both needed"));
    UpgradeTarget target;
    target.typedIp = ip;
    // CanonicalMac gives an empty result for text that is no MAC, which the next check turns into
    // BadMac; from here on the canonical form is kept, not the typed one.
    target.mac = CanonicalMac(QString::fromLatin1(mac));
    if (target.mac.isEmpty())
        return Refused(Kind::BadMac, QStringLiteral("'%1' is not a MAC (00 11 22 33 44 55, 001122334455 or "
                                                    "00:11:22:33:44:55)")
                                         .arg(QString::fromLatin1(mac)));
    uint32_t value = 0;
    try {
        value = IpToNetworkValue(ip);
    } catch (const ConversionError& e) {
        return Refused(Kind::BadIp, QString::fromStdString(e.what()));
    }
    // The address fields take the low byte of each number: 10.77.1.300 would give the module 10.77.1.44.
    if (!Ipv4OctetsInRange(ip))
        return Refused(Kind::IpAbove255, QStringLiteral("'%1' has a number above 255").arg(QString::fromLatin1(ip)));
    // ip is rebuilt from the numeric value in the usual dotted form, so it can differ from
    // typedIp.
    target.ip = Ipv4Text(value);
    if (value == 0)
        return Refused(Kind::BadIp, QStringLiteral("the address 0.0.0.0 cannot be offered to a boot loader"));
    // With null interfaces both the subnet check and the server address are skipped, and
    // serverAddress stays 0.
    if (interfaces) {
        if (!SameNetworkSegment(target.ip, *interfaces))
            return Refused(Kind::OtherSubnet,
                           QStringLiteral("%1 is not in the subnet of any interface of this computer")
                               .arg(QString::fromLatin1(target.ip)));
        // Computed only once the address is known to lie in the subnet of one of the interfaces.
        target.serverAddress = BootpServerAddress(target.ip, *interfaces);
    }
    return target;
}

std::variant<QByteArray, UpgradeRefusal> ReadUpgradeImageFile(const QString& path) {
    using Kind = UpgradeRefusal::Kind;
    if (path.isEmpty())
        return NoImageNamed();
    // ReadRegularFile enforces the size cap itself; on failure the checks below work out the
    // cause: missing first, then the file's type, then its size, with unreadable as the fallback.
    const FileRead read = ReadRegularFile(path, UpgradeImageMaxBytes);
    if (read.ok())
        return read.data;
    if (read.status == FileRead::Missing)
        return Refused(Kind::ImageMissing, QStringLiteral("the firmware image %1 does not exist").arg(path));
    if (const QString kind = NonRegularFileKind(path); !kind.isEmpty())
        return Refused(Kind::ImageNotAFile, QStringLiteral("the firmware image %1 is %2, not a file").arg(path, kind));
    // The size is asked again only to word the refusal: a file of 33,553,920 bytes, one above the
    // cap, gives ImageTooLarge.
    if (const qint64 size = QFileInfo(path).size(); size > UpgradeImageMaxBytes)
        return Refused(Kind::ImageTooLarge,
                       QStringLiteral("the image %1 has %2 bytes; block numbers allow at most %3 bytes")
                           .arg(path)
                           .arg(size)
                           .arg(UpgradeImageMaxBytes));
    return Refused(Kind::ImageUnreadable,
                   QStringLiteral("cannot read the firmware image %1: %2").arg(path, read.error));
}

std::variant<UpgradeFiles, UpgradeRefusal> ReadUpgradeFiles(const QString& imagePath, const UpgradeKeySource& key) {
    // The image is read before the key, so a missing image is reported even when the key is
    // unusable too.
    auto image = ReadUpgradeImageFile(imagePath);
    if (auto* refusal = std::get_if<UpgradeRefusal>(&image))
        return *refusal;
    UpgradeFiles files;
    files.image = std::get<QByteArray>(std::move(image));
    try {
        // A named key file wins; otherwise LoadUpgradeKey is given the settings folder, and any
        // UpgradeKeyError becomes KeyUnreadable.
        files.key = key.keyFile.isEmpty() ? LoadUpgradeKey(key.settingsFolder) : LoadUpgradeKeyFile(key.keyFile);
    } catch (const UpgradeKeyError& e) {
        return Refused(UpgradeRefusal::Kind::KeyUnreadable, QString::fromStdString(e.what()));
    }
    return files;
}

QString IgnoredRepliesNote(int ignored) {
    // The note starts with a space so callers can append it unconditionally; for 0 it is empty, so
    // nothing is appended.
    return ignored == 0 ? QString()
                        : QStringLiteral(" (%1 reply(ies) for it came from another address than the one they carry and "
                                         "were ignored)")
                              .arg(ignored);
}

UpgradeForm ForcedUpgradeForm(bool plain) {
    // No search was made, so ignoredReplies, moduleIp and version stay 0 and source names the
    // option.
    return {plain, plain ? QStringLiteral("--plain") : QStringLiteral("--cipher"), 0};
}

std::variant<UpgradeForm, UpgradeRefusal> UpgradeFormFromReplies(const UpgradeMode& mode) {
    // The ignored count is copied into the refusal as a number as well as into its text.
    if (mode.outcome == UpgradeMode::Outcome::NoReply) {
        const QString ignored = IgnoredRepliesNote(mode.ignored);
        UpgradeRefusal refusal = Refused(UpgradeRefusal::Kind::NoReply,
                                         QStringLiteral("it did not answer the search from its own address%1, so it is "
                                                        "unknown whether it takes the image enciphered; nothing was "
                                                        "sent")
                                             .arg(ignored),
                                         ResultNoReply);
        refusal.ignoredReplies = mode.ignored;
        return refusal;
    }
    if (mode.outcome == UpgradeMode::Outcome::Disputed)
        return Refused(UpgradeRefusal::Kind::Disputed,
                       QStringLiteral("its search replies disagree on whether the image goes enciphered; nothing was "
                                      "sent"),
                       ResultModuleError);
    return UpgradeForm{mode.plain(),
                       QStringLiteral("upgrade flags of %1").arg(QString::fromLatin1(Ipv4Text(mode.moduleIp))),
                       mode.ignored, mode.moduleIp, mode.version};
}

UpgradeStartInput PreparedUpgrade::startInput(const UpgradePorts& ports, bool keepTypedIp) const {
    UpgradeStartInput input;
    // The default is the canonical dotted text; keepTypedIp passes the text exactly as given.
    input.targetIp = keepTypedIp ? target.typedIp : target.ip;
    input.targetMac = target.mac;
    input.plainImage = form.plain;
    input.key = files.key;
    input.image = files.image;
    input.serverAddress = target.serverAddress;
    input.ports = ports;
    return input;
}

std::variant<PreparedUpgrade, UpgradeRefusal> PrepareUpgrade(const UpgradeRequest& request) {
    PreparedUpgrade upgrade;
    // Both named first, the target and the file, as the window asks for them.
    if (!request.ip.isEmpty() && !request.mac.isEmpty() && request.imagePath.isEmpty())
        return NoImageNamed();
    auto target = CheckUpgradeTarget(request.ip, request.mac, &request.interfaces);
    if (auto* refusal = std::get_if<UpgradeRefusal>(&target))
        return *refusal;
    upgrade.target = std::get<UpgradeTarget>(std::move(target));
    auto files = ReadUpgradeFiles(request.imagePath, request.key);
    if (auto* refusal = std::get_if<UpgradeRefusal>(&files))
        return *refusal;
    upgrade.files = std::get<UpgradeFiles>(std::move(files));
    // When the form is not forced, the default form stays until UpgradePreparation fills it from
    // the search.
    if (request.plain)
        upgrade.form = ForcedUpgradeForm(*request.plain);
    return upgrade;
}

UpgradePreparation::UpgradePreparation(QObject* parent)
    : QObject(parent), probe_(std::make_unique<UpgradeModeProbe>()) {
    // The owned probe's decision always arrives through decided(), which is what checks pending_.
    connect(probe_.get(), &UpgradeModeProbe::decided, this, &UpgradePreparation::decided);
}

UpgradePreparation::~UpgradePreparation() = default;

void UpgradePreparation::start(const UpgradeRequest& request, DatagramTransport* search, quint16 searchPort,
                               int listenMs) {
    // A new start drops any earlier search first, so an older decision cannot finish this request.
    cancel();
    auto prepared = PrepareUpgrade(request);
    if (auto* refusal = std::get_if<UpgradeRefusal>(&prepared)) {
        emit refused(*refusal);
        return;
    }
    // A forced form needs no search: prepared is emitted before start returns and nothing is left
    // pending.
    if (request.plain) {
        emit this->prepared(std::get<PreparedUpgrade>(prepared));
        return;
    }
    // Checked before anything is stored, so this refusal leaves isRunning() false.
    if (!search || !search->isBound() || searchPort == 0) {
        emit refused(Refused(UpgradeRefusal::Kind::SearchNotSent,
                             QStringLiteral("no endpoint on the search port to ask the module"), ResultModuleError));
        return;
    }
    // pending_ must be filled before probe_->start, because decided() ignores a decision when
    // nothing is pending.
    pending_ = std::get<PreparedUpgrade>(std::move(prepared));
    emit asking();
    // The probe's decision may come at once (a send error): decided() then finishes.
    probe_->start(*search, searchPort, TargetMacBytes(pending_->target.mac), listenMs);
}

void UpgradePreparation::cancel() {
    // Afterwards isRunning() is false and a decision still queued from the probe is dropped by
    // decided().
    probe_->cancel();
    pending_.reset();
}

bool UpgradePreparation::isRunning() const {
    return pending_.has_value();
}

void UpgradePreparation::decided(const UpgradeMode& mode) {
    // A decision after cancel(), or a second one for the same start, finds nothing pending and
    // does nothing.
    if (!pending_)
        return;
    // pending_ is emptied before any signal, so a slot that calls start again from refused or
    // prepared finds nothing running.
    PreparedUpgrade upgrade = std::move(*pending_);
    pending_.reset();
    // A send error outranks whatever replies the probe holds, so the form is not decided from
    // them.
    if (!probe_->sendError().isEmpty()) {
        emit refused(Refused(UpgradeRefusal::Kind::SearchNotSent,
                             QStringLiteral("the search could not be sent: %1").arg(probe_->sendError()),
                             ResultModuleError));
        return;
    }
    auto form = UpgradeFormFromReplies(mode);
    if (auto* refusal = std::get_if<UpgradeRefusal>(&form)) {
        emit refused(*refusal);
        return;
    }
    // Target and files come from PrepareUpgrade; only the form is filled here, from the module's
    // own replies.
    upgrade.form = std::get<UpgradeForm>(form);
    emit prepared(upgrade);
}

} // namespace vyr
