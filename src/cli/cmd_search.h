#pragma once
#include "cli/command.h"

namespace vyr {

// vyrctl search: lists the modules that answer the search, one row per MAC in arrival order.
class SearchCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("search"); }
    QString summary() const override { return QStringLiteral("list the modules on the network"); }
    QString help() const override;

protected:
    int run(const ParsedArguments& args) override;
};

} // namespace vyr
