#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "client/field_table.h"
#include "client/module_settings.h"

namespace vyr {

// One FIELD=VALUE of the command line or one key of a backup file.
struct FieldChange {
    FieldRef field;
    QString value;
};

// Reads FIELD=VALUE arguments. Every field name and value is checked here, before anything is
// sent (against a module with three ports; the port count is checked once the module is read).
// Throws ClientError (ResultUsage) naming the field.
QList<FieldChange> ParseFieldAssignments(const QStringList& assignments);

// Checks each value as ParseFieldAssignments does. Throws ClientError (ResultUsage).
void PrecheckChanges(const QList<FieldChange>& changes);

// A block that a set command carries.
struct BlockToSend {
    uint8_t command = 0;
    QByteArray payload;
    QString label; // "base", "port 1"
};

// Applies the changes to a copy of the module's settings and builds the blocks that hold a changed
// field and differ from what the module reported, base block first, then ports in order. Throws
// ClientError (ResultUsage) for a field of a port the module does not have.
QList<BlockToSend> ChangedBlocks(const ModuleSettings& module, const QList<FieldChange>& changes);

} // namespace vyr
