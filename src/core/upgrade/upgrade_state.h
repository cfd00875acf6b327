#pragma once
#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/upgrade/pc1.h"
#include "core/upgrade/resend_timer.h"
#include "core/upgrade/upgrade_wire.h"

namespace vyr {

// The upgrade exchange as a state machine. Events go in (start, a datagram with the binding it
// arrived on and its sender, expiry of the timer, a failure of the executor); actions come out in
// the order they are to be executed. The upgrade window and `vyrctl upgrade` only execute actions.
// There is no clock inside: the executor passes the time of each datagram and timer expiry in, on
// any steady clock (only differences count).

// The four bindings of the upgrade endpoint, in order.
enum class UpgradeBinding { WakeUp = 0, Bootp = 1, Tftp = 2, Data = 3 };

// Ports of the exchange. The defaults are the real ones; tests that cannot bind ports below 1024
// use others. Local ports are bound by the endpoint; peer ports are where we send to.
struct UpgradePorts {
    uint16_t wakeUp = 9;         // local binding 0, and the destination of the wake-up packet
    uint16_t bootpServer = 67;   // local binding 1
    uint16_t bootpClient = 68;   // destination of the BOOTP reply
    uint16_t tftp = 69;          // local binding 2
    uint16_t dataSource = 40300; // local binding 3
    uint16_t dataDest = 13633;   // destination of the data packets (not taken from the read request)
    uint16_t localPort(UpgradeBinding b) const;
    bool operator==(const UpgradePorts&) const = default;
};

// A reading of the executor's steady clock.
using UpgradeTime = std::chrono::microseconds;

// The wait for the boot loader's read request after the wake-up.
constexpr int UpgradeFirstWaitMs = 10000;
// Within the first wait the wake-up packet goes again at this interval until the target's boot
// loader asks for its address: one lost broadcast must not cost the whole upgrade.
constexpr int UpgradeWakeUpRepeatMs = 1000;
// The longest wait for the acknowledgement of a block (ResendTimer::Ceiling); the wait itself adapts
// to the measured round trips.
constexpr int UpgradeBlockWaitMs = 2000;
// Resends of the same block in a row; the tenth expiry of its wait ends the upgrade. The count
// starts again with each acknowledged block, so a large image is not more likely to fail.
constexpr int UpgradeResendBudget = 9;
// BOOTP replies for the target's MAC are limited in rate: a burst of this many, then one per
// interval. A boot loader asks again after seconds; a flood of forged requests (any host can send
// them) draws a handful of broadcasts instead of one per request.
constexpr int BootpReplyBurst = 4;
constexpr int BootpReplyIntervalMs = 250;

enum class UpgradeEnd { Success, TimeOut, Failure };

namespace upgrade_action {
// Close the endpoint, remove its bindings, bind the four ports of `ports` in order, open it.
struct OpenEndpoint {
    UpgradePorts ports;
    bool operator==(const OpenEndpoint&) const = default;
};
struct CloseEndpoint {
    bool operator==(const CloseEndpoint&) const = default;
};
// Send from the binding to the address (BroadcastIpv4 for a broadcast) and port.
struct Send {
    UpgradeBinding binding;
    uint32_t address;
    uint16_t port;
    QByteArray payload;
    bool operator==(const Send&) const = default;
};
// (Re)start the single timer with this interval.
struct StartTimer {
    int intervalMs;
    bool operator==(const StartTimer&) const = default;
};
struct StopTimer {
    bool operator==(const StopTimer&) const = default;
};
// Status line: TextLookup(key) followed directly by suffix (the percentage, "42%").
struct Status {
    QByteArray key;
    QByteArray suffix;
    bool operator==(const Status&) const = default;
};
// Progress bar position 0..100.
struct Progress {
    int percent;
    bool operator==(const Progress&) const = default;
};
// The upgrade has ended; the window goes idle. `reason` says why a failure happened (empty
// otherwise), for the command line and logs; the status line shows the status text.
struct End {
    UpgradeEnd end;
    QString reason;
    bool operator==(const End&) const = default;
};
} // namespace upgrade_action

using UpgradeAction = std::variant<upgrade_action::OpenEndpoint, upgrade_action::CloseEndpoint, upgrade_action::Send,
                                   upgrade_action::StartTimer, upgrade_action::StopTimer, upgrade_action::Status,
                                   upgrade_action::Progress, upgrade_action::End>;
using UpgradeActions = std::vector<UpgradeAction>;

// What a start needs. The caller reads the image file; when it cannot, it passes no image and the
// reason, and the start ends as failed without waking the module.
struct UpgradeStartInput {
    QByteArray targetIp;  // dotted IPv4 text
    QByteArray targetMac; // six hex pairs, spaces allowed
    bool plainImage = true;
    Pc1Key key{};
    std::optional<QByteArray> image; // the bytes of the file
    QString imageError;              // why there is no image
    uint32_t serverAddress = 0;      // our address in the BOOTP reply (BootpServerAddress)
    UpgradePorts ports;
};

// Number of blocks an image of this length needs: the final block is the first with fewer than 512
// data bytes, so a multiple of 512 (0 included) ends with an empty block.
int64_t UpgradeBlockCount(int64_t imageLength);
// Whether the block numbers fit the 16 bits of the wire.
bool UpgradeImageFits(int64_t imageLength);

class UpgradeState {
public:
    enum class Phase {
        Idle,         // never started, or ended by time-out or failure (endpoint closed)
        Waiting,      // woken the module, waiting for its read request (BOOTP answered)
        Transferring, // one data packet outstanding
        FinalSent,    // the final block is out, waiting for its acknowledgement
        Succeeded,    // ended with success; the endpoint stays open
    };

    // The record of the exchange.
    QByteArray TargetIp;
    QByteArray TargetMac;
    bool PlainImage = true;
    bool KeyLoaded = false;
    bool LastBlockSent = false;
    int CurrentBlock = 0;
    // -1 before the read request; then the resends of CurrentBlock in a row.
    int ResendCount = -1;

    UpgradeActions Start(const UpgradeStartInput& input);
    // `sender` is the sender's IPv4 address as a number (first octet high); `now` when it arrived.
    UpgradeActions OnDatagram(UpgradeBinding binding, uint32_t sender, const QByteArray& datagram, UpgradeTime now);
    // The timer started by the last StartTimer has expired at `now`.
    UpgradeActions OnTimer(UpgradeTime now);
    // The executor could not carry out an action (a port refused, a send error): the upgrade fails.
    UpgradeActions OnFailure(const QString& reason);

    Phase phase() const { return phase_; }
    int finalBlock() const { return finalBlock_; }
    // The image as sent (enciphered unless plain); empty until the first read request.
    const QByteArray& imageAsSent() const { return sentImage_; }
    // The round-trip estimate behind the wait per block.
    const ResendTimer& resendTimer() const { return rto_; }

private:
    UpgradeActions EndWith(UpgradeEnd end, const QString& reason);
    void SendUpgradeData(int n, UpgradeTime now, UpgradeActions& out);
    UpgradeActions OnAck(uint16_t block, UpgradeTime now);
    QByteArray DataPacket(int n);
    bool ImageOpen() const { return phase_ == Phase::Waiting || phase_ == Phase::Transferring; }

    Phase phase_ = Phase::Idle;
    UpgradePorts ports_;
    uint32_t target_ = 0;
    Ipv4Bytes targetBytes_{};
    Ipv4Bytes serverBytes_{};
    Pc1Key key_{};
    Pc1State cipher_;
    QByteArray fileImage_;
    QByteArray sentImage_;
    QByteArray packet_; // the data packet last built, its storage reused for the next
    bool imageMade_ = false;
    int finalBlock_ = 0;
    MacBytes mac_{};
    int waitedMs_ = 0;                       // of the first wait
    bool bootLoaderSeen_ = false;            // its BOOTP request arrived: no more wake-ups
    int bootpTokens_ = BootpReplyBurst;      // BOOTP replies that may go now
    std::optional<UpgradeTime> bootpRefill_; // when the last token was added; none before the first request
    ResendTimer rto_;
    UpgradeTime sentAt_{0}; // when CurrentBlock was first sent
    int shownPercent_ = -1; // the progress on the status line; -1 when it shows another text
};

} // namespace vyr
