#pragma once
#include <QByteArray>

#include <cstdint>

namespace vyr {

// Reply sizes recognised by the dispatcher.
constexpr int CheckErrorReplySize = 2;
constexpr int ResultReplySize = 4;
constexpr int SearchReplySize = 36;
constexpr int SettingsReply2PortSize = 193;
constexpr int SettingsReply3PortSize = 256;

// What a datagram is, by its length and test bytes alone.
enum class ReplyKind {
    CheckError,    // 2 bytes, byte 0 = 'E'; byte 1 is the code
    Result,        // 4 bytes, FF 01; byte 3 is the status letter (any value)
    Search,        // 36 bytes, FF 24 01
    Settings2Port, // 193 bytes, no test
    Settings3Port, // 256 bytes, no test
    Unrecognised,  // any other length
    Ignored,       // length 2, 4 or 36 whose test bytes fail
};

ReplyKind ClassifyReply(const QByteArray& datagram);

// Status letters of a result reply (byte 3).
constexpr char StatusDone = 'K';
constexpr char StatusOtherError = 'E';
constexpr char StatusWrongCredentials = 'P';

// Byte 3 of a result reply; 0 when the datagram is shorter than 4 bytes.
char ResultReplyLetter(const QByteArray& reply);

// Byte 1 of a check-error reply; 0 when the datagram is shorter than 2 bytes.
uint8_t CheckErrorCode(const QByteArray& reply);

// A byte as two upper-case hexadecimal digits ("0A"), as the check-error text shows the code.
QByteArray HexByteText(uint8_t value);

// Module side: the 4-byte result reply FF 01 byte2 letter.
QByteArray MakeResultReply(char letter, uint8_t byte2 = 0);

// Module side: the 2-byte check-error reply 'E' code.
QByteArray MakeCheckErrorReply(uint8_t code);

} // namespace vyr
