#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "client/client_error.h"
#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_mode.h"
#include "core/upgrade/upgrade_state.h"
#include "core/upgrade/upgrade_target.h"
#include "core/upgrade/upgrade_wire.h"

namespace vyr {

class DatagramTransport;
class UpgradeModeProbe;

// Everything an upgrade needs before a module is woken, decided once for vyrctl (one module or
// many), the upgrade window and the fleet upgrade: the target's addresses, the image and key, and
// whether the image goes enciphered. What is refused is refused before anything is sent.

// The largest image file an upgrade reads: what the exchange's 16-bit block numbers can carry (65535
// blocks of 512 bytes, the last one short), 33,553,919 bytes. A real image fills at most the flash
// of the module's controller, a few hundred KiB; the lab's largest is 1 MiB.
constexpr qint64 UpgradeImageMaxBytes = qint64(MaxUpgradeBlocks) * UpgradeBlockSize - 1;

// Why an upgrade was not started. text is what vyrctl prints (English); the window shows its own
// texts by kind. code is the result code (exit code of vyrctl).
struct UpgradeRefusal {
    enum class Kind {
        NoTarget,        // the IP or the MAC is empty
        NoImageName,     // no image file named
        BadMac,          // the MAC text is no MAC
        BadIp,           // the address is not four dotted decimal numbers, or is 0.0.0.0
        IpAbove255,      // four numbers, one above 255 (it would be cut to its low byte)
        OtherSubnet,     // in the subnet of none of this computer's interfaces
        ImageMissing,    // the image file does not exist
        ImageNotAFile,   // a folder, FIFO, device or socket
        ImageTooLarge,   // more than UpgradeImageMaxBytes
        ImageUnreadable, // it exists but cannot be read
        KeyUnreadable,   // the upgrade key file cannot be used
        NoReply,         // no reply from the module's own address: its form is unknown
        Disputed,        // its replies disagree on the form
        SearchNotSent,   // the search for the form could not be sent
    };
    Kind kind = Kind::NoTarget;
    QString text;
    int code = ResultUsage;
    int ignoredReplies = 0; // NoReply: replies for the MAC from another address than they carry
};

// The target as checked: ip is the dotted text in its usual form ("192.168.0.7"), typedIp the text
// as given (the window's exchange keeps it: a read request must come from exactly that text), mac in
// the canonical form "02 77 01 01 00 00"; serverAddress is this computer's address in the BOOTP reply.
struct UpgradeTarget {
    QByteArray ip;
    QByteArray typedIp;
    QByteArray mac;
    uint32_t serverAddress = 0;
};

// Checks an upgrade's target: both texts given, the MAC a MAC (any of the forms vyrctl takes), the
// address four numbers of at most 255 and not 0.0.0.0, inside the subnet of one of the interfaces.
// interfaces null: the subnet is not checked (and the server address is left 0).
std::variant<UpgradeTarget, UpgradeRefusal> CheckUpgradeTarget(const QByteArray& ip, const QByteArray& mac,
                                                               const std::vector<LocalIpv4>* interfaces);

// Reads the image file through the regular-file reader: never a FIFO, device or folder, at most
// UpgradeImageMaxBytes. An empty file is an image of one empty block.
std::variant<QByteArray, UpgradeRefusal> ReadUpgradeImageFile(const QString& path);

// Where the upgrade key comes from: a key file named by the operator, else upgrade.key in the
// settings folder, else the built-in key.
struct UpgradeKeySource {
    QString keyFile;
    QString settingsFolder;
};

// The image and the key, read before anything is sent.
struct UpgradeFiles {
    QByteArray image;
    Pc1Key key{};
};
std::variant<UpgradeFiles, UpgradeRefusal> ReadUpgradeFiles(const QString& imagePath, const UpgradeKeySource& key);

// The form of the image for one module, and what decided it ("--plain", "--cipher" or "upgrade flags
// of 10.77.1.11").
struct UpgradeForm {
    bool plain = true;
    QString source;
    int ignoredReplies = 0;
    // From the module's own search reply that decided the form: where it answered from and its firmware
    // version before the upgrade (0 when the form was forced).
    uint32_t moduleIp = 0;
    int version = 0;
};
// " (2 reply(ies) for it came from another address than the one they carry and were ignored)", or
// nothing when none was.
QString IgnoredRepliesNote(int ignored);
// The form forced by the operator.
UpgradeForm ForcedUpgradeForm(bool plain);
// The form from the module's own search replies (DecideUpgradeMode); unknown or disputed: refused.
std::variant<UpgradeForm, UpgradeRefusal> UpgradeFormFromReplies(const UpgradeMode& mode);

// What one upgrade was asked to do.
struct UpgradeRequest {
    QByteArray ip;
    QByteArray mac;
    QString imagePath;
    UpgradeKeySource key;
    std::optional<bool> plain; // forced form; none: the module's own search replies decide
    std::vector<LocalIpv4> interfaces;
};

// An upgrade ready to start.
struct PreparedUpgrade {
    UpgradeTarget target;
    UpgradeFiles files;
    UpgradeForm form;
    // The exchange's start; keepTypedIp: the target address as typed (the upgrade window).
    UpgradeStartInput startInput(const UpgradePorts& ports, bool keepTypedIp = false) const;
};

// Everything but the form, without sending: the target, then the image and key. The form is
// forced.plain when given; otherwise it is left for the search (UpgradePreparation).
std::variant<PreparedUpgrade, UpgradeRefusal> PrepareUpgrade(const UpgradeRequest& request);

// One upgrade's preparation, the search included: checks and reads as PrepareUpgrade, then, unless
// the form is forced, asks the module with one search (UpgradeModeProbe) and decides the form from
// its own replies. Either prepared or refused follows each start, exactly once, possibly before
// start returns; nothing is sent to the module's boot loader here.
class UpgradePreparation : public QObject {
    Q_OBJECT
public:
    explicit UpgradePreparation(QObject* parent = nullptr);
    ~UpgradePreparation() override;

    // search: a transport bound to the search port (null: the form cannot be asked, refused as
    // SearchNotSent unless forced). listenMs: how long the search listens.
    void start(const UpgradeRequest& request, DatagramTransport* search, quint16 searchPort, int listenMs);
    // Stops a search under way; neither signal follows.
    void cancel();
    bool isRunning() const;
    // The search (tests give it a fake clock).
    UpgradeModeProbe& modeProbe() { return *probe_; }

signals:
    // The checks passed and the module is being asked for its form.
    void asking();
    void prepared(const vyr::PreparedUpgrade& upgrade);
    void refused(const vyr::UpgradeRefusal& refusal);

private:
    void decided(const UpgradeMode& mode);

    std::unique_ptr<UpgradeModeProbe> probe_;
    std::optional<PreparedUpgrade> pending_;
};

} // namespace vyr
