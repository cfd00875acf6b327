/*
 * Sorts incoming datagrams into reply kinds, reads the status letter and error code out of them,
 * and builds the module-side result and check-error replies. ClassifyReply is meant to run first;
 * the two readers only guard the length, returning 0 for data too short rather than reading past
 * the end.
 */
#include "core/protocol/replies.h"

namespace vyr {

namespace {
// Returns the byte as unsigned, so that comparing it with 0xFF or 0x45 works where char is signed;
// i must be below the size.
uint8_t At(const QByteArray& data, int i) {
    return static_cast<uint8_t>(data[i]);
}
} // namespace

ReplyKind ClassifyReply(const QByteArray& datagram) {
    switch (datagram.size()) {
    case CheckErrorReplySize:
        return At(datagram, 0) == 0x45 ? ReplyKind::CheckError : ReplyKind::Ignored;
    case ResultReplySize:
        return At(datagram, 0) == 0xFF && At(datagram, 1) == 0x01 ? ReplyKind::Result : ReplyKind::Ignored;
    case SearchReplySize:
        return At(datagram, 0) == 0xFF && At(datagram, 1) == 0x24 && At(datagram, 2) == 0x01 ? ReplyKind::Search
                                                                                             : ReplyKind::Ignored;
    // Both settings sizes are taken on length alone; their content is not checked here.
    case SettingsReply2PortSize:
        return ReplyKind::Settings2Port;
    case SettingsReply3PortSize:
        return ReplyKind::Settings3Port;
    default:
        return ReplyKind::Unrecognised;
    }
}

char ResultReplyLetter(const QByteArray& reply) {
    return reply.size() >= ResultReplySize ? reply[3] : '\0';
}

uint8_t CheckErrorCode(const QByteArray& reply) {
    return reply.size() >= CheckErrorReplySize ? At(reply, 1) : 0;
}

// For example, 10 gives "0a" from toHex, and toUpper turns that into "0A".
QByteArray HexByteText(uint8_t value) {
    return QByteArray(1, static_cast<char>(value)).toHex().toUpper();
}

// Byte 2 is whatever the caller passes (0 by default), since the classifier tests only bytes 0 and
// 1.
QByteArray MakeResultReply(char letter, uint8_t byte2) {
    QByteArray reply(ResultReplySize, '\0');
    reply[0] = static_cast<char>(0xFF);
    reply[1] = 0x01;
    reply[2] = static_cast<char>(byte2);
    reply[3] = letter;
    return reply;
}

QByteArray MakeCheckErrorReply(uint8_t code) {
    QByteArray reply(CheckErrorReplySize, '\0');
    reply[0] = 0x45;
    reply[1] = static_cast<char>(code);
    return reply;
}

} // namespace vyr
