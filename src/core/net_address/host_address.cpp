/*
 * Holds an IPv4 address, an IPv6 address with an optional zone, or nothing, and converts between
 * text and these forms. Every setAddress first resets the object, so no bytes, zone or IPv4 value
 * of an earlier address survive. Text with a colon goes to inet_pton; anything else goes to
 * ParseIpv4, which reads each part with ReadPart. ConvertToIpv4 decides, under a set of mode
 * flags, which IPv6 forms stand for an IPv4 address, and it serves reading, toIPv4Address and
 * isEqual alike.
 */
#include "core/net_address/host_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <string>

namespace vyr {

namespace {

bool IsAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One part of an IPv4 text as a number in C with its base written: white space and a '+' may lead,
// then 0x and hexadecimal digits, 0b and binary digits, 0 and octal digits, or decimal digits. Returns where the part ends,
// or nullptr when no number starts here (or it does not fit 64 bits).
const char* ReadPart(const char* p, const char* stop, quint64& value) {
    while (p < stop && IsAsciiSpace(*p))
        ++p;
    if (p >= stop || *p == '-')
        return nullptr;
    if (*p == '+')
        ++p;
    int base = 10;
    // A lone 0 stays octal without moving p, so "0" reads as zero; 0x or 0b with no digits after
    // it is refused below.
    if (p < stop && *p == '0') {
        if (p + 1 < stop && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p += 2;
        } else if (p + 1 < stop && (p[1] == 'b' || p[1] == 'B')) {
            base = 2;
            p += 2;
        } else {
            base = 8;
        }
    }
    if (p >= stop)
        return nullptr;
    const auto [end, error] = std::from_chars(p, stop, value, base);
    if (error != std::errc{} || end == p)
        return nullptr;
    return end;
}

// inet_aton's reading: a.b.c.d, a.b.c (c fills 16 bits), a.b (b fills 24 bits) or a (32 bits).
bool ParseIpv4(const std::string& text, quint32& address) {
    // Read as a C string: a NUL ends the text.
    const char* p = text.c_str();
    const char* const stop = p + std::strlen(p);
    address = 0;
    for (int dots = 0; dots < 4; ++dots) {
        quint64 part = 0;
        const char* end = ReadPart(p, stop, part);
        if (!end)
            return false;
        // Example "10.1": 10 is followed by a dot and gets 8 bits, then 1 ends the text and gets
        // 32 - 8 = 24 bits, giving 10 << 24 | 1, that is 10.0.0.1.
        const bool last = end == stop || dots == 3;
        // The room of this part: a byte, or every byte left when it is the last.
        const int bits = last && *end != '.' ? 32 - 8 * dots : 8;
        // A part wider than its room is refused: "256.1" fails because 256 needs nine bits.
        if (bits < 32 && part >> bits)
            return false;
        if (part > 0xffffffffULL)
            return false;
        // A whole 32-bit part replaces the address, since shifting a 32-bit value by 32 is
        // undefined.
        address = bits == 32 ? static_cast<quint32>(part) : (address << bits) | static_cast<quint32>(part);
        if (last)
            return end == stop;
        if (*end != '.')
            return false;
        p = end + 1;
    }
    return false;
}

} // namespace

HostAddress::HostAddress(SpecialAddress special) {
    switch (special) {
    case Null:
        break;
    case Broadcast:
        setAddress(0xffffffffU);
        break;
    case LocalHost:
        setAddress(0x7f000001U);
        break;
    case AnyIPv4:
        setAddress(0U);
        break;
    }
}

void HostAddress::setAddress(quint32 ipv4) {
    *this = HostAddress();
    protocol_ = IPv4Protocol;
    ipv4_ = ipv4;
}

namespace {

// The IPv4 address an IPv6 address stands for, as the mode allows.
bool ConvertToIpv4(const std::array<std::uint8_t, 16>& a6, HostAddress::ConversionMode mode, quint32& out) {
    if (mode == HostAddress::StrictConversion)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a6[i] != 0)
            return false;
    auto word = [&a6](int at) {
        return quint32(a6[at]) << 24 | quint32(a6[at + 1]) << 16 | quint32(a6[at + 2]) << 8 | a6[at + 3];
    };
    const quint32 mid = word(8);
    const quint32 low = word(12);
    if (mid == 0xffff && (mode & HostAddress::ConvertV4MappedToIPv4)) {
        out = low;
        return true;
    }
    // From here bytes 8 to 11 must be zero; the low words 0 and 1 are tried first under their own
    // flags.
    if (mid != 0)
        return false;
    if (low == 0 && (mode & HostAddress::ConvertUnspecifiedAddress)) {
        out = 0;
        return true;
    }
    if (low == 1 && (mode & HostAddress::ConvertLocalHost)) {
        out = 0x7f000001U;
        return true;
    }
    if (low != 1 && (mode & HostAddress::ConvertV4CompatToIPv4)) {
        out = low;
        return true;
    }
    return false;
}

} // namespace

bool HostAddress::setAddress(const QString& text) {
    *this = HostAddress();
    const QString simplified = text.simplified();
    if (simplified.isEmpty())
        return false;
    std::string ascii;
    ascii.reserve(static_cast<size_t>(simplified.size()));
    for (const QChar c : simplified) {
        // Only ASCII below 0x7f reaches the parsers; any other character refuses the text.
        if (c.unicode() >= 0x7f)
            return false;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    if (ascii.find(':') != std::string::npos) {
        // The zone is whatever follows the last %; without one, substr keeps the whole text.
        const size_t percent = ascii.rfind('%');
        const std::string bare = ascii.substr(0, percent);
        std::array<std::uint8_t, 16> bytes{};
        if (::inet_pton(AF_INET6, bare.c_str(), bytes.data()) == 1) {
            protocol_ = IPv6Protocol;
            ipv6_ = bytes;
            if (percent != std::string::npos)
                zone_ = QString::fromLatin1(ascii.substr(percent + 1));
            quint32 v4 = 0;
            // Only IPv4-mapped addresses and :: fill ipv4_; every other IPv6 address keeps 0 from
            // the reset.
            if (ConvertToIpv4(ipv6_, ConvertV4MappedToIPv4 | ConvertUnspecifiedAddress, v4))
                ipv4_ = v4;
            return true;
        }
    }
    quint32 v4 = 0;
    if (!ParseIpv4(ascii, v4))
        return false;
    setAddress(v4);
    return true;
}

quint32 HostAddress::toIPv4Address(bool* ok) const {
    // ok uses the same conversion as reading text, while the returned value is ipv4_, which is 0
    // for null and for other IPv6 addresses.
    if (ok) {
        quint32 ignored = 0;
        *ok = protocol_ == IPv4Protocol ||
              (protocol_ == IPv6Protocol &&
               ConvertToIpv4(ipv6_, ConvertV4MappedToIPv4 | ConvertUnspecifiedAddress, ignored));
    }
    return ipv4_;
}

QString HostAddress::toString() const {
    if (protocol_ == IPv4Protocol)
        return QStringLiteral("%1.%2.%3.%4")
            .arg(ipv4_ >> 24)
            .arg(ipv4_ >> 16 & 0xff)
            .arg(ipv4_ >> 8 & 0xff)
            .arg(ipv4_ & 0xff);
    if (protocol_ != IPv6Protocol)
        return {};
    const auto& a = ipv6_;
    // ::ffff:a.b.c.d, and ::a.b.c.d where a or b is not 0, keep the IPv4 part dotted.
    bool zeros10 = true;
    for (int i = 0; i < 10; ++i)
        zeros10 = zeros10 && a[i] == 0;
    bool embedded = false;
    if (zeros10 && a[10] == 0xff && a[11] == 0xff)
        embedded = true;
    else if (zeros10 && a[10] == 0 && a[11] == 0) {
        if (a[12] != 0 || a[13] != 0)
            embedded = true;
        else if (a[14] == 0 && a[15] == 0)
            return QStringLiteral("::") + (zone_.isEmpty() ? QString() : QLatin1Char('%') + zone_);
    }
    // The longest run of two or more zero groups (the first of equal ones) becomes "::".
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 16; i += 2) {
        if (a[i] != 0 || a[i + 1] != 0)
            continue;
        int j = i;
        while (j < 16 && a[j] == 0 && a[j + 1] == 0)
            j += 2;
        // j - i counts bytes, so 4 is two groups. Example: 2001:db8:0:0:1:0:0:1 has two runs of
        // two zero groups and prints as 2001:db8::1:0:0:1.
        if (j - i >= 4 && j - i > runLength) {
            runLength = j - i;
            runStart = i;
        }
        i = j;
    }
    QString out;
    const int groupsEnd = embedded ? 12 : 16;
    for (int i = 0; i < groupsEnd; i += 2) {
        if (i == runStart) {
            out += QStringLiteral("::");
            // Together with the loop's own step, this lands just past the run.
            i += runLength - 2;
            continue;
        }
        if (!out.isEmpty() && !out.endsWith(QLatin1Char(':')))
            out += QLatin1Char(':');
        // Hex without leading zeros, in lowercase.
        out += QString::number(a[i] << 8 | a[i + 1], 16);
    }
    if (embedded) {
        if (!out.endsWith(QLatin1Char(':')))
            out += QLatin1Char(':');
        out += QStringLiteral("%1.%2.%3.%4").arg(a[12]).arg(a[13]).arg(a[14]).arg(a[15]);
    }
    if (!zone_.isEmpty())
        out += QLatin1Char('%') + zone_;
    return out;
}

bool HostAddress::isEqual(const HostAddress& other, ConversionMode mode) const {
    if (protocol_ == IPv4Protocol && other.protocol_ == IPv4Protocol)
        return ipv4_ == other.ipv4_;
    quint32 v4 = 0;
    if (protocol_ == IPv4Protocol && other.protocol_ == IPv6Protocol)
        return ConvertToIpv4(other.ipv6_, mode, v4) && v4 == ipv4_;
    if (protocol_ == IPv6Protocol && other.protocol_ == IPv4Protocol)
        return ConvertToIpv4(ipv6_, mode, v4) && v4 == other.ipv4_;
    // Two IPv6 addresses compare by their 16 bytes only; the zone is not compared.
    if (protocol_ == IPv6Protocol && other.protocol_ == IPv6Protocol)
        return ipv6_ == other.ipv6_;
    // Reached when either side is null: equal only when both are.
    return protocol_ == other.protocol_;
}

} // namespace vyr
