#pragma once
#include "cli/command.h"

namespace vyr {

// vyrctl read: prints a module's stored settings, or its running ones with --temporary.
class ReadCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("read"); }
    QString summary() const override { return QStringLiteral("print a module's settings"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override;
    QStringList ownValueOptions() const override;
    int run(const ParsedArguments& args) override;
};

// vyrctl defaults: makes a module load its factory settings and prints them.
class DefaultsCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("defaults"); }
    QString summary() const override { return QStringLiteral("make a module load its factory settings"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override;
    QStringList ownValueOptions() const override;
    int run(const ParsedArguments& args) override;
};

} // namespace vyr
