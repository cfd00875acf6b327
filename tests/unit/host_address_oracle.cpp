// The programs' address type reads text as Qt Network's QHostAddress did, before the programs had
// their own: both read the same inputs, a table of hand-picked ones and a large number of generated
// ones, and must agree on every one (accepted or not, protocol, IPv4 value, text written back).
#include <QHostAddress>

#include <gtest/gtest.h>

#include <random>

#include "core/net_address/host_address.h"

namespace {

// What differs, as text; empty when the two agree.
std::string Disagreement(const QString& text) {
    QHostAddress theirs;
    vyr::HostAddress ours;
    const bool theirsRead = theirs.setAddress(text);
    const bool oursRead = ours.setAddress(text);
    bool theirsOk = false;
    bool oursOk = false;
    const quint32 theirsValue = theirs.toIPv4Address(&theirsOk);
    const quint32 oursValue = ours.toIPv4Address(&oursOk);
    const bool theirsV4 = theirs.protocol() == QAbstractSocket::IPv4Protocol;
    const bool oursV4 = ours.protocol() == vyr::HostAddress::IPv4Protocol;
    if (theirsRead == oursRead && theirsOk == oursOk && theirsValue == oursValue && theirsV4 == oursV4 &&
        theirs.isNull() == ours.isNull() && theirs.toString() == ours.toString())
        return {};
    return QStringLiteral("\"%1\": Qt read %2 %3 ok %4 \"%5\"; ours read %6 %7 ok %8 \"%9\"")
        .arg(text)
        .arg(theirsRead)
        .arg(theirsValue, 8, 16, QLatin1Char('0'))
        .arg(theirsOk)
        .arg(theirs.toString())
        .arg(oursRead)
        .arg(oursValue, 8, 16, QLatin1Char('0'))
        .arg(oursOk)
        .arg(ours.toString())
        .toStdString();
}

const char* const Table[] = {
    "10.1", "0x0a.1.2.3", "012.1.1.1", "1.2.3.256", "256.1.1.1", " 10.0.0.1 ", "10. 1.2.3", "10 .1.2.3",
    "+1.2.3.4", "-1.2.3.4", "0x", "0x.1.1.1", "08.1.1.1", "1.2.3.4.", "1.2.3.4.5", "", "  ", "1..2.3",
    "4294967295", "4294967296", "0xffffffff", "1.16777215", "1.16777216", "1.2.65535", "1.2.65536", "0", "00",
    "0x0", "0b101", "::", "::1", "::ffff:10.0.0.1", "::1.2.3.4", "fe80::1%eth0", "1:2:3:4:5:6:7:8", "1:0:0:2::3",
    "1::", "2001:db8::", "::ffff:0.0.0.0", "10.0.0.1\t", "1.2.3.4x", "a.b.c.d", "0X1.2.3.4", "1.2.3.0x4",
    "1.2.3.04", "1.2.3.09", "\u00a010.0.0.1", "1.2.3.4 5", ":", ":::", "1.2.3", "0.0.0.0", "255.255.255.255",
    "127.1", "1e1.1.1.1", "1.2.3. 4", "1.2.3.+4", "192.168.000.001", "1:2:3:4:5:6:1.2.3.4", "::0.0.1.0",
    "1:0:2:0:3:0:4:0", "0:0:1::", "fe80::", "1.2.3.4%x", "1.2.3.4:80", "\u0661.2.3.4",
};

TEST(HostAddressOracle, Table) {
    for (const char* text : Table)
        EXPECT_EQ(Disagreement(QString::fromUtf8(text)), "");
}

// Short texts of the characters an IPv4 reader cares about, and dotted numbers in every base.
TEST(HostAddressOracle, Generated) {
    std::mt19937 random(19);
    const char characters[] = "0123456789.xXbB+- afAF\t";
    int disagreements = 0;
    auto check = [&](const QString& text) {
        const std::string what = Disagreement(text);
        if (!what.empty() && ++disagreements <= 10)
            ADD_FAILURE() << what;
    };
    for (int n = 0; n < 300000; ++n) {
        QString text;
        for (int length = 1 + static_cast<int>(random() % 14); length > 0; --length)
            text += QLatin1Char(characters[random() % (sizeof characters - 1)]);
        check(text);
    }
    for (int n = 0; n < 100000; ++n) {
        QString text;
        for (int part = 0, parts = 1 + static_cast<int>(random() % 5); part < parts; ++part) {
            if (part > 0)
                text += QLatin1Char('.');
            const quint32 value = random();
            switch (random() % 4) {
            case 0:
                text += QString::number(value % 300);
                break;
            case 1:
                text += QStringLiteral("0x") + QString::number(value % 70000, 16);
                break;
            case 2:
                text += QLatin1Char('0') + QString::number(value % 400, 8);
                break;
            default:
                text += QString::number(value);
            }
        }
        check(text);
    }
    // IPv6 text without white space or signs inside.
    const char hex[] = "0123456789:.abcdefABCDEF";
    for (int n = 0; n < 200000; ++n) {
        QString text;
        for (int length = 1 + static_cast<int>(random() % 20); length > 0; --length)
            text += QLatin1Char(hex[random() % (sizeof hex - 1)]);
        check(text);
    }
    EXPECT_EQ(disagreements, 0);
}

} // namespace
