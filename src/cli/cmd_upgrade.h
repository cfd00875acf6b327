#pragma once
#include "cli/command.h"
#include "core/upgrade/upgrade_mode.h"

namespace vyr {

// vyrctl upgrade --ip IP --mac MAC FILE [--plain|--cipher]: loads a firmware image into a module's
// boot loader (wake-up, BOOTP, TFTP) with the same state machine as the upgrade window.
class UpgradeCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("upgrade"); }
    QString summary() const override { return QStringLiteral("load a firmware image into a module"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override { return {QStringLiteral("plain"), QStringLiteral("cipher")}; }
    QStringList ownValueOptions() const override {
        return {QStringLiteral("ip"), QStringLiteral("mac"), QStringLiteral("key-file")};
    }
    bool streamsJson() const override { return true; }
    int run(const ParsedArguments& args) override;

private:
    // Searches and decides from the module's own replies whether the image goes enciphered.
    UpgradeMode probeMode(const ParsedArguments& args, const MacBytes& mac);
};

} // namespace vyr
