#include "cli/cmd_backup.h"

#include "cli/cmd_set.h"
#include "cli/exit_codes.h"
#include "cli/settings_output.h"
#include "client/change_planner.h"
#include "client/text_codec.h"
#include "core/files/atomic_file.h"
#include "core/protocol/commands.h"
#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"

#include <QFileInfo>

namespace vyr {

QString BackupCommand::help() const {
    return QStringLiteral(
        "Usage: vyrctl backup MODULE FILE [options]\n"
        "\n"
        "Reads the module's stored settings and writes them into FILE, an INI file with the\n"
        "sections Base, Port0, Port1 (and Port2 for three serial ports) and the key names of\n"
        "program.ini. The values are written as `vyrctl set` takes them, so the file can be read and\n"
        "edited; `vyrctl restore` sends it back. The module's password is written sealed, as\n"
        "program.ini holds passwords: only the same user on the same machine can restore it. To\n"
        "move a backup elsewhere, replace the sealed value by the plain password.\n"
        "\n"
        "Examples:\n"
        "  vyrctl backup 001122334455 module-a.ini\n"
        "  vyrctl restore 001122334455 module-a.ini --store\n");
}

int BackupCommand::run(const ParsedArguments& args) {
    expectPositional(args, 2);
    const ModuleTarget target = ParseModuleTarget(args.positional[0]);
    const QString path = args.positional[1];
    const PasswordProtection protection = PasswordProtection::ForSettingsFolder(settingsFolder(args));
    BlockingSession& link = session(args);
    const FoundModule module = link.locate(target);
    const ModuleSettings settings = link.readSettings(module, CmdReadSettings);

    const QString header = QStringLiteral("; vyrctl backup of the stored settings of %1\n"
                                          "; Values as `vyrctl set` takes them; the password is sealed for this "
                                          "user on this machine.\n")
                               .arg(ModuleLine(module, settings.portCount()));
    IniFile ini = IniFile::FromText(header.toUtf8());
    try {
        WriteSettingsSections(settings, ini, [&](const QByteArray& password) { return protection.Protect(password); });
    } catch (const std::exception& error) {
        throw CliError(ExitUsage, QStringLiteral("cannot seal the password: %1").arg(QString::fromUtf8(error.what())));
    }
    // A new backup is private (it holds the sealed password); an existing one keeps its mode.
    try {
        WriteFileAtomically(path, ini.text(), PrivateFileMode);
    } catch (const FileWriteError& error) {
        throw CliError(ExitUsage, QStringLiteral("cannot write %1: %2").arg(path, error.detail()));
    }
    if (args.global.json) {
        printJson(name(), {{QStringLiteral("module"), ModuleJson(module)},
                           {QStringLiteral("file"), QFileInfo(path).absoluteFilePath()},
                           {QStringLiteral("portCount"), settings.portCount()}});
    } else {
        out() << QString::fromLatin1(module.info.macText) << ": settings written to " << path << '\n';
    }
    return ExitDone;
}

QString RestoreCommand::help() const {
    return QStringLiteral("Usage: vyrctl restore MODULE FILE [--store] [options]\n"
                          "\n"
                          "Sends the settings of FILE, as `vyrctl backup` writes it, to the module: every key is\n"
                          "checked first, then the blocks that differ from the module's running settings are sent\n"
                          "and acknowledged. --store then makes them the stored settings. A file may hold only some\n"
                          "keys; the others keep the module's values. Keys are those of `vyrctl set --help`; inside a\n"
                          "port section TCPSvrCount and TCPStyle stand without the digit.\n"
                          "\n"
                          "Examples:\n"
                          "  vyrctl restore 001122334455 module-a.ini --store\n"
                          "  vyrctl restore 192.168.0.7 ports-only.ini\n");
}

int RestoreCommand::run(const ParsedArguments& args) {
    expectPositional(args, 2);
    const ModuleTarget target = ParseModuleTarget(args.positional[0]);
    const QString path = args.positional[1];
    if (!QFileInfo(path).isFile())
        throw CliError(ExitUsage, QStringLiteral("%1: no such file").arg(path));
    const IniFile ini(path);
    if (const std::optional<QString> error = ini.readError())
        throw CliError(ExitUsage, QStringLiteral("%1: %2").arg(path, *error));
    const PasswordProtection protection = PasswordProtection::ForSettingsFolder(settingsFolder(args));
    QList<FieldChange> changes;
    for (const QByteArray& section : ini.sectionNames()) {
        for (const QByteArray& key : ini.keyNames(section)) {
            const auto field = FindFieldInSection(QString::fromLatin1(section), QString::fromLatin1(key));
            if (!field)
                throw CliError(ExitUsage, QStringLiteral("%1: [%2] %3 is not a settings key")
                                              .arg(path, QString::fromLatin1(section), QString::fromLatin1(key)));
            QByteArray value = ini.value(section, key).value_or(QByteArray());
            if (field->isSecret()) {
                const auto opened = protection.Unprotect(value);
                if (!opened)
                    throw CliError(ExitUsage, QStringLiteral("%1: the password was sealed by another user or on "
                                                             "another machine; write the plain password in its place")
                                                  .arg(path));
                value = *opened;
            }
            changes.append({*field, FromGbk(value)});
        }
    }
    if (changes.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("%1 holds no settings keys").arg(path));
    try {
        PrecheckChanges(changes);
    } catch (const CliError& error) {
        throw CliError(ExitUsage, path + QStringLiteral(": ") + QString::fromStdString(error.what()));
    }
    BlockingSession& link = session(args);
    const FoundModule module = link.locate(target);
    const ModuleSettings current = link.readSettings(module, CmdReadTemporary);
    const QList<BlockToSend> blocks = ChangedBlocks(current, changes);
    const bool store = args.flags.contains(QStringLiteral("store"));
    SendChanges(link, module, blocks, store, false, args.global.json, out());
    if (args.global.json) {
        QJsonObject body = ChangesJson(module, current, changes, blocks, store, false);
        body.insert(QStringLiteral("file"), QFileInfo(path).absoluteFilePath());
        printJson(name(), body);
    }
    return ExitDone;
}

} // namespace vyr
