// vyrctl's command line: the arguments (NUL-separated in the input) through the option parser, the
// module target and the FIELD=VALUE assignments.
#include "cli/arguments.h"
#include "client/change_planner.h"
#include "client/module_target.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList args = text.split(QChar(0));
    try {
        const vyr::ParsedArguments parsed =
            vyr::ParseArguments(args, {QStringLiteral("store"), QStringLiteral("reset")}, {QStringLiteral("key-file")});
        if (!parsed.positional.isEmpty())
            (void)vyr::ParseModuleTarget(parsed.positional.first());
        if (parsed.positional.size() > 1)
            (void)vyr::ParseFieldAssignments(parsed.positional.mid(1));
    } catch (const std::exception&) {
        // Refused with a usage error.
    }
    return 0;
}
