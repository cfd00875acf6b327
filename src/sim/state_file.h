#pragma once
#include <QString>

namespace vyr::sim {

class Module;

// The file that holds a module's settings in the state folder: its own MAC as 12 hex digits,
// ".ini" ("020000000001.ini"); it keeps that name when a user MAC changes the MAC it answers to.
QString StateFileName(const Module& module);

// Writes the module's identity, its stored and running settings (the bytes of a settings reply
// as hex) and the stored base settings as texts, replacing the file at once (never half
// written). Returns an error text, empty on success.
QString WriteModuleState(const QString& dir, const Module& module);

} // namespace vyr::sim
