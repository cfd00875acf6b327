#pragma once
#include <QByteArray>

#include <cstdint>

#include "core/protocol/conversion_error.h"

namespace vyr {

// Field encodings between the texts of the window and the fixed-width bytes of frames, blocks and
// replies. Text is a byte string in the system's code page (GBK) and is never converted.
//
// Every encoding writes only into its destination of fixed width and never outside it. Failures
// that reach the caller are thrown as ConversionError; bytes written before the failure stay.

// Dotted IPv4 text to 4 bytes, last octet first ("192.168.0.7" gives 07 00 A8 C0). Spaces are
// removed first. Each part before a "." goes to index 3, 2, 1, 0 in turn; the last part (one that
// is not followed by ".") goes to index 0. Bytes the walk does not reach keep their value, so
// "10.5" sets byte 3 to 10 and byte 0 to 5 only, an empty text writes nothing and a text ending in
// "." does not write byte 0. A part that is empty or not a signed 32-bit decimal number fails, as
// does a fifth dot; an IP part above 255 is stored modulo 256.
void IpToBytes(const QByteArray& text, uint8_t* dest4);

// MAC text of 12 hexadecimal digits (either case) to 6 bytes in text order. Spaces are removed
// first; characters after the twelfth are ignored. Fewer than 12 characters, or a character among
// the first 12 that is no hex digit (":" or "-" separators) fail; the pairs before the failing one
// are written.
void MacToBytes(const QByteArray& text, uint8_t* dest6);

// The first n characters of the text, the rest of the n bytes 0 (no terminating 0 when the text
// has n or more characters). Never fails.
void TextToFixedBytes(const QByteArray& text, int n, uint8_t* dest);

// User name or password of the frame header: spaces removed, cut to 6, padded with 0. Never fails.
void CredentialToBytes(const QByteArray& text, uint8_t* dest6);

// Byte 3, 2, 1, 0 in decimal joined by "." (07 00 A8 C0 gives "192.168.0.7").
QByteArray BytesToIp(const uint8_t* src4);

// Upper-case hex pairs separated by single spaces: "00 1A 2B 3C 4D 5E" (17 characters).
QByteArray BytesToMac(const uint8_t* src6);

// The n bytes as characters up to the first 0 byte (all n when there is none).
QByteArray BytesToText(const uint8_t* src, int n);

// Little-endian integer of the first n bytes (n is 1 to 4) as a signed 32-bit number, so
// 00 00 00 80 gives a negative value.
int32_t BytesToInt(const uint8_t* src, int n);

// Sum of count bytes modulo 256.
uint8_t FrameChecksum(const uint8_t* bytes, int count);

// Signed 32-bit decimal text: an optional "+" or "-" and one or more digits, nothing else. Throws
// ConversionError for an empty text, anything that is not such a number, or a value out of range.
int32_t TextToInt32(const QByteArray& text);

// Writes value into a field of width bytes (1 to 4) without range test: byte k is the low 8 bits of
// value div 256^k, the division truncating toward zero. So 65536 + 80 in 2 bytes gives 50 00, and
// -1 in 2 bytes gives FF 00 (not its two's complement).
void PutCutInteger(int32_t value, uint8_t* dest, int width);

// The value of one hexadecimal digit (either case), or -1 for any other character.
int HexDigit(char c);

} // namespace vyr
