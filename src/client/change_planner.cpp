/*
 * Turns FIELD=VALUE texts into field changes, checks a set of changes before anything is sent, and
 * works out which settings blocks a set of changes really alters. ParseFieldAssignments ends with
 * PrecheckChanges. ChangedBlocks applies the changes to a copy of the module's settings and
 * compares each rebuilt block with the module's current image.
 */
#include "client/change_planner.h"

#include "client/client_error.h"
#include "core/protocol/commands.h"

#include <QSet>

namespace vyr {

QList<FieldChange> ParseFieldAssignments(const QStringList& assignments) {
    QList<FieldChange> changes;
    for (const QString& assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // eq is 0 for "=5" and -1 when there is no '='; both are rejected, while an empty value
        // such as "Name=" is kept.
        if (eq <= 0)
            throw ClientError(
                ResultUsage, QStringLiteral("'%1' is not FIELD=VALUE (for example StaticIP=192.168.0.7; the fields are "
                                            "listed by vyrctl set --help)")
                                 .arg(assignment));
        // The name is trimmed, but the value is kept as typed after the first '=', so "A=b=c"
        // gives the value "b=c".
        const QString name = assignment.left(eq).trimmed();
        const auto field = FindField(name);
        if (!field)
            throw ClientError(ResultUsage, QStringLiteral("%1: no such settings field (the fields are listed by vyrctl "
                                                          "set --help; TCPSvrCount and TCPStyle take the port's digit)")
                                               .arg(name));
        changes.append({*field, assignment.mid(eq + 1)});
    }
    PrecheckChanges(changes);
    return changes;
}

void PrecheckChanges(const QList<FieldChange>& changes) {
    ModuleSettings scratch;
    // Values are applied to scratch settings of the DeviceType3Port type, not to a found module.
    scratch.deviceType = DeviceType3Port;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        // Two values for one field: which one was meant is unknown.
        for (qsizetype j = 0; j < i; ++j)
            if (changes[j].field == changes[i].field)
                throw ClientError(ResultUsage, QStringLiteral("%1 is given twice").arg(changes[i].field.cliName()));
        ApplyFieldValue(scratch, changes[i].field, changes[i].value);
    }
}

QList<BlockToSend> ChangedBlocks(const ModuleSettings& module, const QList<FieldChange>& changes) {
    ModuleSettings changed = module;
    QSet<int> touched; // -1 base, else port
    for (const FieldChange& change : changes) {
        ApplyFieldValue(changed, change.field, change.value);
        // Records -1 for a base field or the port number, so only affected blocks are rebuilt.
        touched.insert(change.field.port);
    }
    QList<BlockToSend> blocks;
    if (touched.contains(-1)) {
        const QByteArray block = BuildBaseBlock(changed);
        // A block goes out only when its rebuilt bytes differ from the image, so setting a field
        // to its current value sends nothing.
        if (block != BaseBlockBytes(module.image))
            blocks.append({CmdSetBase, block, QStringLiteral("base")});
    }
    // Only ports below module.portCount() are considered, so a change to a port the module lacks
    // yields no block.
    for (int port = 0; port < module.portCount(); ++port) {
        if (!touched.contains(port))
            continue;
        const QByteArray block = BuildPortBlock(changed, port);
        if (block != PortBlockBytes(module.image, port))
            blocks.append({SetPortCommand(port), block, QStringLiteral("port %1").arg(port)});
    }
    // The base block comes first, then the port blocks in ascending port order.
    return blocks;
}

} // namespace vyr
