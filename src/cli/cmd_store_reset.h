#pragma once
#include "cli/command.h"

#include <cstdint>

namespace vyr {

// vyrctl store and vyrctl reset: one command without payload, acknowledged with "K".
class SimpleModuleCommand final : public Command {
public:
    SimpleModuleCommand(CliContext& context, uint8_t command);
    QString name() const override;
    QString summary() const override;
    QString help() const override;

protected:
    QStringList ownFlags() const override;
    QStringList ownValueOptions() const override;
    int run(const ParsedArguments& args) override;

private:
    uint8_t command_;
};

} // namespace vyr
