#pragma once
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>

namespace vyr {

// An IP address as the programs handle it: an IPv4 address (every socket of ours is IPv4), or an
// IPv6 address read from text, which is kept only so that callers can tell it is not IPv4 (and the
// IPv4 address an IPv4-mapped one stands for), or nothing (null).
//
// Text is read as the address parser of the C library's inet_aton reads IPv4: one to four parts
// separated by dots, each decimal, octal with a leading 0 or hexadecimal with 0x, the last part
// filling the remaining bytes ("10.1" is 10.0.0.1); a part above its room is refused. White space
// around the text is ignored and runs of it inside count as one space. Text with a colon is read as
// IPv6 (RFC 4291 text, with an optional zone after %).
class HostAddress {
public:
    enum SpecialAddress { Null, Broadcast, LocalHost, AnyIPv4 };
    enum NetworkLayerProtocol { IPv4Protocol, IPv6Protocol, UnknownNetworkLayerProtocol };
    // How an IPv6 address may stand for an IPv4 one when two are compared.
    enum ConversionModeFlag {
        StrictConversion = 0,
        ConvertV4MappedToIPv4 = 1,   // ::ffff:a.b.c.d
        ConvertV4CompatToIPv4 = 2,   // ::a.b.c.d
        ConvertUnspecifiedAddress = 4, // :: and 0.0.0.0
        ConvertLocalHost = 8,          // ::1 and 127.0.0.1
        TolerantConversion = 0xff,
    };
    using ConversionMode = int;

    HostAddress() = default;
    HostAddress(SpecialAddress special); // NOLINT: as the constants are written, e.g. HostAddress::Broadcast
    explicit HostAddress(quint32 ipv4) { setAddress(ipv4); }
    explicit HostAddress(const QString& text) { setAddress(text); }

    void setAddress(quint32 ipv4);
    // False (and the address null) when the text is no address.
    bool setAddress(const QString& text);
    void clear() { *this = HostAddress(); }

    bool isNull() const { return protocol_ == UnknownNetworkLayerProtocol; }
    NetworkLayerProtocol protocol() const { return protocol_; }
    // The IPv4 address; ok says whether there is one (an IPv4-mapped IPv6 address and :: have one).
    quint32 toIPv4Address(bool* ok = nullptr) const;
    // Dotted decimal for IPv4, RFC 5952 text for IPv6, empty when null.
    QString toString() const;

    bool isEqual(const HostAddress& other, ConversionMode mode = TolerantConversion) const;
    bool operator==(const HostAddress& other) const { return isEqual(other, StrictConversion); }
    bool operator==(SpecialAddress special) const { return *this == HostAddress(special); }

private:
    NetworkLayerProtocol protocol_ = UnknownNetworkLayerProtocol;
    quint32 ipv4_ = 0; // for IPv6: the IPv4 address it maps, else 0
    std::array<std::uint8_t, 16> ipv6_{};
    QString zone_;
};

} // namespace vyr
