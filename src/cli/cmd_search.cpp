#include "cli/cmd_search.h"

#include "cli/exit_codes.h"
#include "cli/settings_output.h"
#include "client/text_codec.h"
#include "core/text/terminal_text.h"

#include <QJsonArray>

namespace vyr {

QString SearchCommand::help() const {
    return QStringLiteral("Usage: vyrctl search [options]\n"
                          "\n"
                          "Broadcasts the search frame on the search port and lists every module that answers within\n"
                          "the time-out: one row per MAC address, in the order the replies arrive, then the number of\n"
                          "modules found. A module whose firmware is below 2002 is listed with a note; it must be\n"
                          "upgraded before it can be configured.\n"
                          "\n"
                          "Examples:\n"
                          "  vyrctl search\n"
                          "  vyrctl search --timeout 1 --json\n"
                          "  vyrctl search --port 1902\n"
                          "\n"
                          "Exits with 0 when at least one module answered, 3 when none did.\n");
}

int SearchCommand::run(const ParsedArguments& args) {
    expectPositional(args, 0);
    const bool json = args.global.json;
    if (!json) {
        out() << QStringLiteral("%1 %2 %3 %4\n")
                     .arg(QStringLiteral("IP"), -15)
                     .arg(QStringLiteral("MAC"), -17)
                     .arg(QStringLiteral("VERSION"), -8)
                     .arg(QStringLiteral("NAME"));
        out().flush();
    }
    const QList<FoundModule> found = session(args).search(
        [&](const FoundModule& module) {
            if (!json) {
                out() << QStringLiteral("%1 %2 %3 %4")
                             .arg(QString::fromLatin1(module.info.ipText), -15)
                             .arg(QString::fromLatin1(module.info.macText), -17)
                             .arg(module.info.version, -8)
                             .arg(TerminalSafeText(FromGbk(module.info.name)));
                if (!module.info.configurable())
                    out() << QStringLiteral("  (firmware below 2002: upgrade before configuring)");
                out() << '\n';
            }
            return -1;
        },
        [&] { out().flush(); });
    if (json) {
        QJsonArray rows;
        for (const FoundModule& module : found)
            rows.append(ModuleJson(module));
        printJson(name(),
                  {{QStringLiteral("modules"), rows}, {QStringLiteral("count"), static_cast<int>(found.size())}});
    } else {
        out() << (found.size() == 1 ? QStringLiteral("1 module found\n")
                                    : QStringLiteral("%1 modules found\n").arg(found.size()));
    }
    return found.isEmpty() ? ExitNoReply : ExitDone;
}

} // namespace vyr
