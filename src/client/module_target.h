#pragma once
#include <QByteArray>
#include <QString>

#include "core/net_address/host_address.h"
#include "core/protocol/search_reply.h"

namespace vyr {

// The user name and password every command frame carries (GBK bytes, at most 6 each).
struct Credentials {
    QByteArray user;
    QByteArray password;
};

// The bytes a frame carries for a user name or a password.
constexpr int CredentialBytes = 6;

// A module that answered the search, with the address its reply came from.
struct FoundModule {
    SearchReplyInfo info;
    HostAddress sender;
};

// How a user names a module: by MAC or by IP.
struct ModuleTarget {
    QByteArray mac; // canonical "00 11 22 33 44 55", empty when named by IP
    QByteArray ip;  // canonical dotted text, empty when named by MAC
    QString text;   // as the user wrote it
};

// Reads a module name; throws ClientError (ResultUsage) for a text that is neither a MAC (12
// hexadecimal digits, optionally separated by spaces, ":" or "-") nor an IPv4 address.
ModuleTarget ParseModuleTarget(const QString& text);

// The canonical MAC text of 12 hexadecimal digits (separated by spaces, ":" or "-", or not);
// empty when the text is no MAC.
QByteArray CanonicalMac(const QString& text);

} // namespace vyr
