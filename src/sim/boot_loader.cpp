#include "sim/boot_loader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

#include "core/protocol/search_reply.h"
#include "core/upgrade/upgrade_key.h"
#include "sim/module.h"
#include "sim/own_addresses.h"
#include "sim/simulator.h"
#include "net/udp_socket.h"

namespace vyr::sim {

namespace {

quint64 MacKey(const MacBytes& mac) {
    quint64 key = 0;
    for (uint8_t b : mac)
        key = key << 8 | b;
    return key;
}

QByteArray MacHex(const MacBytes& mac) {
    return QByteArray(reinterpret_cast<const char*>(mac.data()), 6).toHex().toUpper();
}

bool ParseBlockItem(const QString& value, int* block, bool* always) {
    QString v = value;
    *always = v.endsWith(QStringLiteral(":always"));
    if (*always)
        v.chop(7);
    bool ok = false;
    *block = v.toInt(&ok);
    return ok && *block > 0 && *block <= 65535;
}

} // namespace

BootLoaderOptions ParseBootLoaderOptions(const QString& text, QString* error) {
    BootLoaderOptions o;
    const BootLoaderOptions defaults;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString key = item.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
        bool ok = true;
        if (key == QLatin1String("drop-block")) {
            ok = ParseBlockItem(value, &o.dropBlock, &o.dropBlockAlways);
        } else if (key == QLatin1String("drop-ack")) {
            ok = ParseBlockItem(value, &o.dropAck, &o.dropAckAlways);
        } else if (key == QLatin1String("loss")) {
            o.lossPercent = value.toDouble(&ok);
            ok = ok && o.lossPercent >= 0 && o.lossPercent < 100;
        } else if (key == QLatin1String("seed")) {
            o.seed = value.toUInt(&ok);
        } else if (key == QLatin1String("delay")) {
            o.delayMs = value.toInt(&ok);
            ok = ok && o.delayMs >= 0;
        } else if (key == QLatin1String("repeat-rrq")) {
            o.repeatReadRequestAfter = value.toInt(&ok);
            ok = ok && o.repeatReadRequestAfter > 0;
        } else if (key == QLatin1String("rrq-from")) {
            ok = o.readRequestFrom.setAddress(value) && o.readRequestFrom.protocol() == HostAddress::IPv4Protocol;
        } else if (key == QLatin1String("silent") && value.isEmpty()) {
            o.silent = true;
        } else if (key == QLatin1String("no-rrq") && value.isEmpty()) {
            o.noReadRequest = true;
        } else if (key == QLatin1String("store")) {
            o.storeDir = value;
            ok = !value.isEmpty();
        } else if (key == QLatin1String("key-file")) {
            try {
                o.key = LoadUpgradeKeyFile(value);
            } catch (const UpgradeKeyError& e) {
                *error = QString::fromStdString(e.what());
                return defaults;
            }
        } else if (key == QLatin1String("ports")) {
            const QStringList p = value.split(QLatin1Char(':'));
            uint16_t* fields[] = {&o.wakeUpPort, &o.serverPort, &o.clientPort, &o.tftpPort, &o.dataPort, &o.ackPort};
            ok = p.size() == 6;
            for (int i = 0; ok && i < 6; ++i) {
                const uint port = p[i].toUInt(&ok);
                ok = ok && port > 0 && port < 65536;
                *fields[i] = static_cast<uint16_t>(port);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            *error = QStringLiteral("boot loader option '%1' is not understood").arg(item);
            return defaults;
        }
    }
    return o;
}

BootLoader::BootLoader(Simulator& simulator, BootLoaderOptions options, QObject* parent)
    : QObject(parent), simulator_(simulator), options_(std::move(options)), random_(options_.seed) {}

bool BootLoader::lose() {
    if (options_.lossPercent <= 0)
        return false;
    return std::uniform_real_distribution<double>(0, 100)(random_) < options_.lossPercent;
}

BootLoader::~BootLoader() = default;

QString BootLoader::install() {
    // The boot loader never hears its own datagrams on these ports (it sends to the server's), so
    // the own-datagram test, which asks the interface list on every wake-up, is not needed.
    TransportOptions plain;
    plain.dropOwnDatagrams = false;
    // Data for several modules arrives on one socket: the address it was sent to tells them apart.
    // Like a boot loader polling its network controller, it waits for the next block by polling
    // while the blocks come quickly.
    TransportOptions data = plain;
    data.reportDestination = true;
    data.lockStep = true;
    QString error =
        simulator_.listen(options_.wakeUpPort, [this](const ReceivedDatagram& d) { onWakeUp(d); }, plain);
    if (error.isEmpty())
        error = simulator_.listen(options_.clientPort, [this](const ReceivedDatagram& d) { onBootpReply(d); }, plain);
    if (error.isEmpty())
        error = simulator_.listen(options_.dataPort, [this](const ReceivedDatagram& d) { onData(d); }, data);
    return error;
}

void BootLoader::onWakeUp(const ReceivedDatagram& d) {
    if (options_.silent || d.bytes.size() != WakeUpPacketSize)
        return;
    MacBytes mac{};
    std::copy(d.bytes.begin() + 6, d.bytes.begin() + 12, mac.begin());
    if (!IsWakeUpFor(d.bytes, mac))
        return;
    const QList<Module*> modules = simulator_.modulesByMac(mac);
    if (modules.isEmpty() || modules.front()->profile().faults.silent)
        return;
    Session*& slot = sessions_[MacKey(mac)];
    if (!slot) {
        owned_.push_back(std::make_unique<Session>());
        slot = owned_.back().get();
        slot->bootpTimer = std::make_unique<QTimer>();
        Session* s = slot;
        // Like any TFTP client (RFC 1350), it asks again while no answer comes: for an address by
        // BOOTP, then for the file until its first block arrives.
        connect(slot->bootpTimer.get(), &QTimer::timeout, this, [this, s] {
            if (s->step == Session::Step::AskingAddress)
                sendBootpRequest(*s);
            else if (s->step == Session::Step::Receiving && s->expected == 1 && !options_.noReadRequest)
                sendReadRequest(*s);
            else
                s->bootpTimer->stop();
        });
    }
    // A wake-up restarts the boot loader, whatever it was doing.
    Session& s = *slot;
    s.module = modules.front();
    s.mac = mac;
    s.step = Session::Step::AskingAddress;
    s.transactionId = nextTransactionId_++;
    s.secs = 0;
    s.expected = 1;
    s.image.clear();
    s.droppedBlockOnce = s.droppedAckOnce = s.repeatedReadRequest = false;
    std::printf("boot loader %s: woken\n", MacHex(mac).constData());
    std::fflush(stdout);
    sendBootpRequest(s);
    s.bootpTimer->start(1000);
}

void BootLoader::sendBootpRequest(Session& s) {
    simulator_.broadcastFrom(options_.clientPort,
                             BuildBootpRequest(s.transactionId, s.mac, static_cast<uint16_t>(s.secs)),
                             options_.serverPort);
    ++s.secs;
}

void BootLoader::onBootpReply(const ReceivedDatagram& d) {
    if (d.bytes.size() != BootpPacketSize)
        return;
    MacBytes mac{};
    std::copy(d.bytes.begin() + BootpChaddrOffset, d.bytes.begin() + BootpChaddrOffset + 6, mac.begin());
    Session* s = sessions_.value(MacKey(mac));
    if (!s || s->step != Session::Step::AskingAddress)
        return;
    const auto reply = ParseBootpReply(d.bytes, s->mac);
    if (!reply || reply->transactionId != s->transactionId || !reply->bootFile.startsWith(UpgradeBootFileName))
        return;
    s->server = HostAddress(Ipv4Value(reply->serverIp));
    s->address = HostAddress(Ipv4Value(reply->yourIp));
    s->source = HostAddressNumbers().contains(Ipv4Value(reply->yourIp)) ? s->address : HostAddress();
    std::printf("boot loader %s: address %s from server %s\n", MacHex(s->mac).constData(),
                Ipv4Text(Ipv4Value(reply->yourIp)).constData(), qPrintable(s->server.toString()));
    std::fflush(stdout);
    s->step = Session::Step::Receiving;
    if (!options_.noReadRequest)
        sendReadRequest(*s);
    s->bootpTimer->start(1000); // the read request again, until the first block arrives
}

void BootLoader::sendReadRequest(Session& s) {
    s.expected = 1;
    s.image.clear();
    if (!options_.readRequestFrom.isNull()) {
        // Read requests from an address that is not the module's: a socket of their own, bound
        // when first needed so that the address can be added after the simulator started.
        if (!otherSource_) {
            otherSource_ = new UdpSocket(this);
            if (!otherSource_->bind(options_.readRequestFrom, 0))
                std::fprintf(stderr, "boot loader: rrq-from %s: %s\n", qPrintable(options_.readRequestFrom.toString()),
                             qPrintable(otherSource_->errorString()));
        }
        otherSource_->writeDatagram(BuildReadRequest(), s.server, options_.tftpPort);
    } else
        simulator_.sendFrom(options_.dataPort, BuildReadRequest(), s.server, options_.tftpPort, s.source);
}

void BootLoader::sendAck(Session& s, uint16_t block) {
    if (block == options_.dropAck && (options_.dropAckAlways || !s.droppedAckOnce)) {
        s.droppedAckOnce = true;
        return;
    }
    if (lose())
        return;
    const HostAddress server = s.server;
    const HostAddress source = s.source;
    if (options_.delayMs > 0) {
        QTimer::singleShot(options_.delayMs, this, [this, server, source, block] {
            simulator_.sendFrom(options_.dataPort, BuildAck(block), server, options_.ackPort, source);
        });
        return;
    }
    simulator_.sendFrom(options_.dataPort, BuildAck(block), server, options_.ackPort, source);
}

void BootLoader::onData(const ReceivedDatagram& d) {
    const auto block = DataPacketBlock(d.bytes);
    if (!block)
        return;
    const auto dataSize = static_cast<int>(d.bytes.size()) - DataHeaderSize;
    // The module the packet was sent to (the one receiving, when two took the same address one
    // after another); without its destination, the one receiving.
    Session* s = nullptr;
    for (Session* candidate : std::as_const(sessions_))
        if (candidate->step != Session::Step::AskingAddress && !d.destination.isNull() &&
            candidate->address == d.destination && (!s || candidate->step == Session::Step::Receiving))
            s = candidate;
    if (!s)
        for (Session* candidate : std::as_const(sessions_))
            if (candidate->step != Session::Step::AskingAddress && (!s || candidate->step == Session::Step::Receiving))
                s = candidate;
    if (!s)
        return;
    if (*block == options_.dropBlock && (options_.dropBlockAlways || !s->droppedBlockOnce)) {
        s->droppedBlockOnce = true;
        return;
    }
    if (lose())
        return;
    if (s->step == Session::Step::Done || *block != s->expected) {
        // A block sent again because our acknowledgement was lost: acknowledge it again.
        if (*block < s->expected)
            sendAck(*s, *block);
        return;
    }
    s->image.append(d.bytes.constData() + DataHeaderSize, dataSize);
    ++s->expected;
    if (dataSize < UpgradeBlockSize) {
        // Stored before the final block is acknowledged, as a boot loader writes its flash before it
        // says it is done: once the server has this acknowledgement (and reports success), the image
        // is safe, even when the module is switched off at once.
        finish(*s);
        sendAck(*s, *block);
        return;
    }
    sendAck(*s, *block);
    if (*block == options_.repeatReadRequestAfter && !s->repeatedReadRequest) {
        s->repeatedReadRequest = true;
        sendReadRequest(*s);
    }
}

void BootLoader::finish(Session& s) {
    s.step = Session::Step::Done;
    QByteArray image = s.image;
    const ModuleProfile& profile = s.module->profile();
    const bool plain = profile.upgradeFlag17 != 0 || profile.upgradeFlag18 != 0;
    if (!plain) {
        Pc1State cipher;
        Pc1SetKey(cipher, options_.key.value_or(DefaultUpgradeKey));
        Pc1DecryptBuffer(cipher, reinterpret_cast<uint8_t*>(image.data()), static_cast<int>(image.size()));
    }
    const QByteArray sha = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
    if (!options_.storeDir.isEmpty()) {
        // Replaced whole or not at all: a reader never sees half an image.
        QSaveFile file(QDir(options_.storeDir).filePath(QString::fromLatin1(MacHex(s.mac)) + QStringLiteral(".bin")));
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit())
            std::fprintf(stderr, "boot loader: cannot store %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
    }
    const std::optional<SearchReplyFields> reply = ReadSearchReply(s.module->searchReply());
    const int running = reply ? reply->version : profile.version; // the version it ran until now
    const uint16_t version = static_cast<uint16_t>(running + 1);
    s.module->setVersion(version);
    simulator_.restarting(s.module); // the module starts its new firmware
    std::printf("boot loader %s: received %lld bytes (%s) sha256 %s, now version %u\n", MacHex(s.mac).constData(),
                static_cast<long long>(image.size()), plain ? "plain" : "deciphered", sha.constData(),
                static_cast<unsigned>(version));
    std::fflush(stdout);
    emit imageReceived(MacHex(s.mac), image.size(), sha);
}

QString InstallBootLoader(Simulator& simulator, const BootLoaderOptions& options) {
    auto* loader = new BootLoader(simulator, options, &simulator);
    return loader->install();
}

} // namespace vyr::sim
