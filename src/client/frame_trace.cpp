/*
 * Turns one datagram of the configuration exchange into a few readable words and builds a trace
 * line around them. DescribeDatagram first checks for the search frame. It then tries a sent
 * datagram as a configuration frame naming its command and target MAC, and otherwise classifies it
 * as a reply. TraceLine puts time, direction and address:port before that description and the raw
 * bytes in hex after it.
 */
#include "client/frame_trace.h"

#include "client/request_state.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/encodings.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"

namespace vyr {

QString DescribeDatagram(const QByteArray& bytes, bool sent) {
    if (IsSearchFrame(bytes))
        return QStringLiteral("search");
    // Only sent datagrams are parsed as configuration frames, so a received datagram is never
    // described as a request even when its bytes would parse as one.
    if (sent) {
        if (const auto frame = ParseConfigFrame(bytes)) {
            uint8_t mac[6];
            std::copy(frame->mac.begin(), frame->mac.end(), mac);
            return QStringLiteral("%1 for %2").arg(CommandName(frame->command), QString::fromLatin1(BytesToMac(mac)));
        }
    }
    switch (ClassifyReply(bytes)) {
    case ReplyKind::Search: {
        const SearchReplyInfo info = ParseSearchReply(bytes);
        return QStringLiteral("search reply of %1 at %2")
            .arg(QString::fromLatin1(info.macText), QString::fromLatin1(info.ipText));
    }
    case ReplyKind::Result: {
        const char letter = ResultReplyLetter(bytes);
        // Printable ASCII from '!' (0x21) to '~' (0x7E) is shown as the letter itself; a space, a
        // control byte or a byte above 0x7E is shown in hex so the line stays readable.
        if (letter >= 0x21 && letter < 0x7F)
            return QStringLiteral("status %1").arg(QLatin1Char(letter));
        return QStringLiteral("status %1").arg(QString::fromLatin1(HexByteText(static_cast<uint8_t>(letter))));
    }
    case ReplyKind::CheckError:
        return QStringLiteral("check error %1").arg(QString::fromLatin1(HexByteText(CheckErrorCode(bytes))));
    case ReplyKind::Settings2Port:
        return QStringLiteral("settings reply (2 ports)");
    case ReplyKind::Settings3Port:
        return QStringLiteral("settings reply (3 ports)");
    default:
        break;
    }
    return QStringLiteral("unknown (%1 bytes)").arg(bytes.size());
}

QString TraceLine(qint64 ms, bool sent, const HostAddress& address, quint16 port, const QByteArray& bytes) {
    // Seconds keep three decimals, right-aligned to width 9 so that columns line up: 1234 ms gives
    // "    1.234". The bytes go last, in upper-case hex with a space between bytes.
    return QStringLiteral("%1 %2 %3:%4 %5: %6")
        .arg(QString::number(ms / 1000.0, 'f', 3), 9)
        .arg(sent ? QLatin1Char('>') : QLatin1Char('<'))
        .arg(address.toString())
        .arg(port)
        .arg(DescribeDatagram(bytes, sent), QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

} // namespace vyr
