#include "core/upgrade/upgrade_state.h"

#include <algorithm>
#include <cmath>

namespace vyr {

namespace act = upgrade_action;

uint16_t UpgradePorts::localPort(UpgradeBinding b) const {
    switch (b) {
    case UpgradeBinding::WakeUp:
        return wakeUp;
    case UpgradeBinding::Bootp:
        return bootpServer;
    case UpgradeBinding::Tftp:
        return tftp;
    case UpgradeBinding::Data:
        return dataSource;
    }
    return 0;
}

int64_t UpgradeBlockCount(int64_t imageLength) {
    return imageLength / UpgradeBlockSize + 1;
}

bool UpgradeImageFits(int64_t imageLength) {
    return UpgradeBlockCount(imageLength) <= MaxUpgradeBlocks;
}

UpgradeActions UpgradeState::Start(const UpgradeStartInput& in) {
    TargetIp = in.targetIp;
    TargetMac = in.targetMac;
    PlainImage = in.plainImage;
    LastBlockSent = false;
    KeyLoaded = false;
    CurrentBlock = 0;
    ResendCount = -1;
    ports_ = in.ports;
    fileImage_.clear();
    sentImage_.clear();
    imageMade_ = false;
    finalBlock_ = 0;
    bootpTokens_ = BootpReplyBurst;
    bootpRefill_.reset();
    rto_.Reset();
    waitedMs_ = 0;
    bootLoaderSeen_ = false;
    sentAt_ = UpgradeTime{0};
    shownPercent_ = -1;
    phase_ = Phase::Idle;

    // Everything that can be refused is refused before the endpoint opens, so that a bad input
    // never wakes a module.
    MacBytes mac{};
    try {
        mac = TargetMacBytes(TargetMac);
        targetBytes_ = IpToNetworkBytes(TargetIp);
    } catch (const ConversionError& e) {
        return EndWith(UpgradeEnd::Failure, QString::fromStdString(e.what()));
    }
    target_ = Ipv4Value(targetBytes_);
    mac_ = mac;
    if (!in.image)
        return EndWith(UpgradeEnd::Failure,
                       in.imageError.isEmpty() ? QStringLiteral("no firmware image") : in.imageError);
    if (!UpgradeImageFits(in.image->size()))
        return EndWith(UpgradeEnd::Failure,
                       QStringLiteral("the image of %1 bytes needs more than %2 blocks of 512 bytes")
                           .arg(in.image->size())
                           .arg(MaxUpgradeBlocks));
    fileImage_ = *in.image;
    finalBlock_ = static_cast<int>(UpgradeBlockCount(fileImage_.size()));
    key_ = in.key;
    serverBytes_ = Ipv4FromValue(in.serverAddress);
    phase_ = Phase::Waiting;

    return {act::StartTimer{UpgradeWakeUpRepeatMs}, act::Status{"lang_Hint_UpSearching", {}}, act::OpenEndpoint{ports_},
            act::Progress{0}, act::Send{UpgradeBinding::WakeUp, BroadcastIpv4, ports_.wakeUp, BuildWakeUpPacket(mac)}};
}

UpgradeActions UpgradeState::OnDatagram(UpgradeBinding binding, uint32_t sender, const QByteArray& datagram,
                                        UpgradeTime now) {
    if (phase_ == Phase::Idle)
        return {};
    UpgradeActions out;
    switch (binding) {
    case UpgradeBinding::WakeUp:
        break;
    case UpgradeBinding::Bootp:
        // Every accepted request of the target's boot loader is answered, after success too; the
        // timer is not touched. A request for another hardware address is not ours to answer: the
        // reply would offer the target's address to another machine.
        if (IsBootpRequest(datagram) && BootpClientMac(datagram) == mac_) {
            bootLoaderSeen_ = true;
            const UpgradeTime interval = std::chrono::milliseconds(BootpReplyIntervalMs);
            if (!bootpRefill_)
                bootpRefill_ = now;
            if (const auto due = (now - *bootpRefill_) / interval; due > 0) {
                bootpTokens_ = static_cast<int>(std::min<long long>(BootpReplyBurst, bootpTokens_ + due));
                *bootpRefill_ += due * interval;
            }
            if (bootpTokens_ == 0)
                break; // answered often enough lately: this one goes unanswered
            --bootpTokens_;
            shownPercent_ = -1;
            out.push_back(act::Status{"lang_Hint_UpReady", {}});
            out.push_back(act::Send{UpgradeBinding::Bootp, BroadcastIpv4, ports_.bootpClient,
                                    BuildBootpReply(datagram, targetBytes_, serverBytes_)});
        }
        break;
    case UpgradeBinding::Tftp:
        // A repeated read request starts the transfer over with a fresh budget; once the final block
        // has been built the image is closed and read requests are ignored.
        if (ImageOpen() && sender == target_ && IsReadRequest(datagram)) {
            out.push_back(act::StopTimer{});
            ResendCount = 0;
            phase_ = Phase::Transferring;
            SendUpgradeData(1, now, out);
        }
        break;
    case UpgradeBinding::Data:
        if (const auto ack = ParseAck(datagram); ack && sender == target_)
            return OnAck(*ack, now);
        break;
    }
    return out;
}

UpgradeActions UpgradeState::OnAck(uint16_t block, UpgradeTime now) {
    if (phase_ == Phase::Succeeded) {
        if (block == finalBlock_)
            return {act::Status{"lang_Hint_UpSuccess", {}}};
        return {};
    }
    // Only the acknowledgement of the block outstanding moves the transfer. A duplicate of an
    // earlier one (the boot loader answering a resend, or a late copy) and an older or forged
    // number change nothing: answering them would send blocks twice or rewind the transfer.
    if (phase_ == Phase::Waiting || block != CurrentBlock)
        return {};
    // A block sent once gives a round trip; after a resend it is unknown which sending was answered.
    if (ResendCount == 0)
        rto_.AddSample(now - sentAt_);
    UpgradeActions out;
    out.reserve(6); // stop, status, progress, send, start: one allocation per block
    out.push_back(act::StopTimer{});
    if (LastBlockSent) {
        phase_ = Phase::Succeeded;
        out.push_back(act::Status{"lang_Hint_UpSuccess", {}});
        out.push_back(act::Progress{0});
        out.push_back(act::End{UpgradeEnd::Success, {}});
        return out;
    }
    ResendCount = 0;
    SendUpgradeData(block + 1, now, out);
    return out;
}

UpgradeActions UpgradeState::OnTimer(UpgradeTime) {
    if (phase_ == Phase::Idle || phase_ == Phase::Succeeded)
        return {};
    // The first wait runs in steps, waking the module again at each until its boot loader answers.
    if (ResendCount < 0 && (waitedMs_ += UpgradeWakeUpRepeatMs) < UpgradeFirstWaitMs) {
        UpgradeActions out;
        if (!bootLoaderSeen_)
            out.push_back(act::Send{UpgradeBinding::WakeUp, BroadcastIpv4, ports_.wakeUp, BuildWakeUpPacket(mac_)});
        out.push_back(act::StartTimer{UpgradeWakeUpRepeatMs});
        return out;
    }
    if (ResendCount >= 0 && ResendCount < UpgradeResendBudget) {
        ++ResendCount;
        return {act::Send{UpgradeBinding::Data, target_, ports_.dataDest, DataPacket(CurrentBlock)},
                act::StartTimer{static_cast<int>(rto_.Timeout(ResendCount).count())}};
    }
    return EndWith(UpgradeEnd::TimeOut, ResendCount < 0 ? QStringLiteral("no read request from the boot loader")
                                                        : QStringLiteral("block %1 was sent %2 times without an "
                                                                         "acknowledgement")
                                                              .arg(CurrentBlock)
                                                              .arg(UpgradeResendBudget + 1));
}

UpgradeActions UpgradeState::OnFailure(const QString& reason) {
    return EndWith(UpgradeEnd::Failure, reason);
}

UpgradeActions UpgradeState::EndWith(UpgradeEnd end, const QString& reason) {
    phase_ = Phase::Idle;
    const char* key = end == UpgradeEnd::TimeOut ? "lang_Hint_UpTimeOut" : "lang_Hint_Upfailed";
    return {act::CloseEndpoint{}, act::StopTimer{}, act::Status{key, {}}, act::Progress{0}, act::End{end, reason}};
}

void UpgradeState::SendUpgradeData(int n, UpgradeTime now, UpgradeActions& out) {
    CurrentBlock = n;
    sentAt_ = now;
    // The image as sent is made once, at the first block built: the cipher runs over the whole file
    // as one stream from its first byte, so every sending of block n carries the same bytes.
    if (!imageMade_) {
        imageMade_ = true;
        sentImage_ = fileImage_;
        if (!PlainImage) {
            Pc1SetKey(cipher_, key_);
            KeyLoaded = true;
            Pc1CryptBuffer(cipher_, reinterpret_cast<uint8_t*>(sentImage_.data()), static_cast<int>(sentImage_.size()));
        }
    }
    int percent = 100;
    if (n < finalBlock_) {
        const int whole = static_cast<int>(fileImage_.size() / UpgradeBlockSize);
        percent = static_cast<int>(std::lround(static_cast<double>(n) / whole * 100.0));
    } else {
        LastBlockSent = true;
        phase_ = Phase::FinalSent;
    }
    // The status line and the bar change once per percent, not once per block: the same text
    // again would change nothing on the screen but cost every display a write.
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        out.push_back(act::Status{"lang_Hint_UpProgress", QByteArray::number(percent) + '%'});
        out.push_back(act::Progress{percent});
    }
    out.push_back(act::Send{UpgradeBinding::Data, target_, ports_.dataDest, DataPacket(n)});
    out.push_back(act::StartTimer{static_cast<int>(rto_.Timeout(0).count())});
}

QByteArray UpgradeState::DataPacket(int n) {
    const qsizetype from = std::min(static_cast<qsizetype>(n - 1) * UpgradeBlockSize, sentImage_.size());
    const auto length = static_cast<int>(std::min<qsizetype>(sentImage_.size() - from, UpgradeBlockSize));
    // The packet of the previous block is written over once the executor has sent and dropped it.
    WriteDataPacket(packet_, static_cast<uint16_t>(n), sentImage_.constData() + from, length);
    return packet_;
}

} // namespace vyr
