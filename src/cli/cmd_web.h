#pragma once
#include "cli/command.h"

namespace vyr {

// vyrctl web: prints the URL of a module's web page (of each, for several modules).
class WebCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("web"); }
    QString summary() const override { return QStringLiteral("print the URL of a module's web page"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override;
    QStringList ownValueOptions() const override;
    int run(const ParsedArguments& args) override;
};

} // namespace vyr
