#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <random>

#include "core/net_address/host_address.h"
#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_wire.h"
#include "net/datagram_transport.h"

namespace vyr {
class UdpSocket;
}

namespace vyr::sim {

class Module;
class Simulator;

// How the simulated boot loader misbehaves, for tests of the upgrade exchange. One set for every
// module of the process.
struct BootLoaderOptions {
    int dropBlock = 0;            // this data block is lost on arrival (0: none)
    bool dropBlockAlways = false; // ... every time it arrives, not just the first
    int dropAck = 0;              // the acknowledgement of this block is not sent (0: none)
    bool dropAckAlways = false;
    double lossPercent = 0;         // this share of data blocks and of acknowledgements is lost, at random
    quint32 seed = 1;               // of the losses: the same seed loses the same packets of the same run
    int delayMs = 0;                // every acknowledgement leaves this long after its block arrived
    int repeatReadRequestAfter = 0; // once this block has arrived, ask for the file again (once)
    HostAddress readRequestFrom;   // send the read request from this local address instead
    bool silent = false;            // woken, it sends nothing at all
    bool noReadRequest = false;     // it asks for an address but never for the file
    QString storeDir;               // received images are written here as <MAC without spaces>.bin
    std::optional<Pc1Key> key;      // the key for deciphering; the default upgrade key otherwise
    uint16_t wakeUpPort = 9;
    uint16_t clientPort = 68; // BOOTP client port: requests leave from it, replies arrive on it
    uint16_t serverPort = 67;
    uint16_t tftpPort = 69;
    uint16_t dataPort = 13633; // data arrives here; read requests and acknowledgements leave from it
    uint16_t ackPort = 40300;
};

// Reads "key=value,key,..." (keys: drop-block=N[:always], drop-ack=N[:always], loss=PERCENT,
// seed=N, delay=MS, repeat-rrq=N, rrq-from=ADDR, silent, no-rrq, store=DIR, key-file=PATH,
// ports=9:67:68:69:13633:40300).
// Sets error and returns the defaults on a bad item.
BootLoaderOptions ParseBootLoaderOptions(const QString& text, QString* error);

// The boot loader of every simulated module: woken by a wake-up packet carrying its MAC, it asks
// for an address by BOOTP every second until answered, takes the address, asks the server for
// "firmware.bin", acknowledges each data block, and on the final block deciphers the image (unless
// its upgrade flags say plain), stores it, reports its length and SHA-256 on standard output, takes
// the next firmware version and only then acknowledges the final block.
//
// The boot loaders of all modules of the process run at once, each on its own: a module takes the
// address its BOOTP reply gives, sends its read request and acknowledgements from that address
// (when the host holds it, as in the lab) and receives the data sent to it. The data port is shared:
// each data packet goes to the module whose address it was sent to (where the destination is not
// known, to the one module receiving).
class BootLoader : public QObject {
    Q_OBJECT
public:
    BootLoader(Simulator& simulator, BootLoaderOptions options, QObject* parent = nullptr);
    ~BootLoader() override;

    // Listens on the wake-up, BOOTP client and data ports. Empty text on success.
    QString install();

signals:
    // An image was received whole: its length and SHA-256 (hex) after deciphering.
    void imageReceived(const QByteArray& macText, qint64 length, const QByteArray& sha256Hex);

private:
    struct Session {
        Module* module = nullptr;
        MacBytes mac{};
        enum class Step { AskingAddress, Receiving, Done } step = Step::AskingAddress;
        uint32_t transactionId = 0;
        int secs = 0;
        HostAddress server;
        HostAddress address; // given by the BOOTP reply
        HostAddress source;  // the address it sends from: its own when the host holds it, else null
        int expected = 1;     // the next block
        QByteArray image;     // as received (enciphered unless plain)
        bool droppedBlockOnce = false;
        bool droppedAckOnce = false;
        bool repeatedReadRequest = false;
        std::unique_ptr<QTimer> bootpTimer;
    };

    void onWakeUp(const ReceivedDatagram& d);
    void onBootpReply(const ReceivedDatagram& d);
    void onData(const ReceivedDatagram& d);
    void sendBootpRequest(Session& s);
    void sendReadRequest(Session& s);
    void sendAck(Session& s, uint16_t block);
    void finish(Session& s);
    // True for the share of packets that options_.lossPercent asks to lose.
    bool lose();

    Simulator& simulator_;
    BootLoaderOptions options_;
    QHash<quint64, Session*> sessions_; // by MAC
    std::vector<std::unique_ptr<Session>> owned_;
    UdpSocket* otherSource_ = nullptr;
    uint32_t nextTransactionId_ = 0x5EED0001;
    std::mt19937 random_;
};

// Installs the boot loader into the simulator (the hook of the simulator's extensions).
QString InstallBootLoader(Simulator& simulator, const BootLoaderOptions& options);

} // namespace vyr::sim
