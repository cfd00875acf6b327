#pragma once
#include "cli/command.h"

namespace vyr {

// vyrctl backup: writes a module's stored settings into an INI file.
class BackupCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("backup"); }
    QString summary() const override { return QStringLiteral("save a module's settings into a file"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override;
    QStringList ownValueOptions() const override;
    int run(const ParsedArguments& args) override;
};

// vyrctl restore: sends the settings of a backup file to a module.
class RestoreCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("restore"); }
    QString summary() const override { return QStringLiteral("send the settings of a backup file to a module"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override;
    QStringList ownValueOptions() const override;
    int run(const ParsedArguments& args) override;

private:
    int restoreFleet(const ParsedArguments& args);
};

} // namespace vyr
