/*
 * Turns the texts of settings fields into the fixed bytes of the frames and back, and sums frame
 * checksums. Multi-byte numbers and IP addresses are stored lowest byte first. Spaces are dropped
 * from IP, MAC and credential text before it is read. Failures are reported by throwing
 * ConversionError.
 */
#include "core/protocol/encodings.h"

#include <limits>
#include <string>

namespace vyr {

namespace {

QByteArray WithoutSpaces(const QByteArray& text) {
    QByteArray out = text;
    out.replace(' ', QByteArray());
    return out;
}

const char HexDigits[] = "0123456789ABCDEF";

} // namespace

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}


int32_t TextToInt32(const QByteArray& text) {
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        throw ConversionError("'" + text.toStdString() + "' is not an integer");
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            throw ConversionError("'" + text.toStdString() + "' is not an integer");
        value = value * 10 + (c - '0');
        // The limit is one above INT32_MAX so that "-2147483648" is accepted; the positive value
        // 2147483648 is refused after the sign is applied.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            throw ConversionError("'" + text.toStdString() + "' is out of the 32-bit range");
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        throw ConversionError("'" + text.toStdString() + "' is out of the 32-bit range");
    return static_cast<int32_t>(value);
}

void PutCutInteger(int32_t value, uint8_t* dest, int width) {
    int64_t divisor = 1;
    // Each byte is the value divided by 256 to the power k, cut to 8 bits: 300 with width 2 gives
    // 2C 01, and -1 gives FF 00.
    for (int k = 0; k < width; ++k) {
        // C++ division truncates toward zero, which is the rule of the blocks.
        dest[k] = static_cast<uint8_t>(static_cast<int64_t>(value) / divisor);
        divisor *= 256;
    }
}

void IpToBytes(const QByteArray& text, uint8_t* dest4) {
    const QByteArray walk = WithoutSpaces(text);
    QByteArray part;
    int index = 3;
    const auto store = [&](int at) {
        const int32_t value = TextToInt32(part);
        if (at < 0)
            throw ConversionError("'" + text.toStdString() + "' has too many parts for an IP address");
        dest4[at] = static_cast<uint8_t>(value);
    };
    for (int i = 0; i < walk.size(); ++i) {
        const char c = walk[i];
        if (c == '.') {
            store(index);
            part.clear();
            --index;
        } else {
            part.append(c);
            if (i == walk.size() - 1)
                store(0);
        }
    }
}

void MacToBytes(const QByteArray& text, uint8_t* dest6) {
    const QByteArray digits = WithoutSpaces(text);
    for (int i = 0; i < 6; ++i) {
        // Only the first 12 digits are read; fewer digits, or any character that is not a hex
        // digit, throws.
        const int high = 2 * i < digits.size() ? HexDigit(digits[2 * i]) : -1;
        const int low = 2 * i + 1 < digits.size() ? HexDigit(digits[2 * i + 1]) : -1;
        if (high < 0 || low < 0)
            throw ConversionError("'" + text.toStdString() + "' is not a MAC address of 12 hex digits");
        dest6[i] = static_cast<uint8_t>(high * 16 + low);
    }
}

void TextToFixedBytes(const QByteArray& text, int n, uint8_t* dest) {
    for (int i = 0; i < n; ++i)
        dest[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

void CredentialToBytes(const QByteArray& text, uint8_t* dest6) {
    // Longer text is cut to 6 bytes, and shorter text is padded with zero bytes.
    TextToFixedBytes(WithoutSpaces(text), 6, dest6);
}

QByteArray BytesToIp(const uint8_t* src4) {
    // Reverses IpToBytes: byte 3 is printed first.
    return QByteArray::number(src4[3]) + '.' + QByteArray::number(src4[2]) + '.' + QByteArray::number(src4[1]) + '.' +
           QByteArray::number(src4[0]);
}

// Prints uppercase pairs separated by single spaces, a form MacToBytes reads back.
QByteArray BytesToMac(const uint8_t* src6) {
    QByteArray out;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out.append(' ');
        out.append(HexDigits[src6[i] >> 4]);
        out.append(HexDigits[src6[i] & 0x0F]);
    }
    return out;
}

QByteArray BytesToText(const uint8_t* src, int n) {
    // The text ends at the first zero byte or after n bytes.
    int length = 0;
    while (length < n && src[length] != 0)
        ++length;
    return QByteArray(reinterpret_cast<const char*>(src), length);
}

int32_t BytesToInt(const uint8_t* src, int n) {
    // Bytes are read lowest first with no sign extension: FF FF with n of 2 gives 65535.
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value |= uint32_t{src[i]} << (8 * i);
    return static_cast<int32_t>(value);
}

// The sum of the bytes modulo 256.
uint8_t FrameChecksum(const uint8_t* bytes, int count) {
    uint8_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

} // namespace vyr
