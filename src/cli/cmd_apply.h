#pragma once
#include "cli/command.h"

namespace vyr {

// vyrctl apply: brings many modules to the fields of a profile (and a targets file), idempotently.
class ApplyCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("apply"); }
    QString summary() const override { return QStringLiteral("set the fields of a profile on many modules"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override;
    QStringList ownValueOptions() const override;
    int run(const ParsedArguments& args) override;
};

} // namespace vyr
