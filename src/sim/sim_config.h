#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

#include "sim/module_profile.h"

namespace vyr::sim {

constexpr int MaxModuleCount = 5000;

// The address n places after ip (10.77.1.250 + 10 = 10.77.2.4); empty when ip is no IPv4 text.
QByteArray NextIp(const QByteArray& ip, quint32 n);
// The MAC n places after mac, as upper-case pairs separated by spaces; empty when mac is no MAC.
QByteArray NextMac(const QByteArray& mac, quint64 n);

// count modules from one template: module k (from 0) gets the template's address + k (or the
// template's address itself with sameIp, as a fleet out of the carton) and MAC + k, and its name
// with "%n" replaced by k + 1.
std::vector<ModuleProfile> ModuleSequence(const ModuleProfile& first, int count, bool sameIp = false);

// Sets one property of a module from its text, as a command-line flag or a line of the module
// file gives it. Keys: ip, gateway, mac, name, version, ports, user, password, upgrade-flags,
// loss, delay, jitter, duplicate, silent. Returns an error text naming the key, empty on success.
QString SetModuleKey(ModuleProfile& profile, const QString& key, const QByteArray& value);

// Reads a module file: lines "key = value", comments from "#" or ";" (at the start of a line or after white space),
// sections [all] (keys for every module after it) and [module] (one module each). A module's address and MAC continue
// the sequence of the defaults when the section does not give them. Returns the modules; on a bad line sets error (with
// the line number) and returns none.
std::vector<ModuleProfile> ParseModuleFile(const QByteArray& text, const ModuleProfile& defaults, QString* error);

} // namespace vyr::sim
