#pragma once
#include "cli/command.h"
#include "cli/fleet_run.h"
#include "client/upgrade_preparation.h"

namespace vyr {

class UpgradeEndpoint;
struct UpgradePorts;

// --trace: every datagram the upgrade endpoint sends or receives as a line on err, timed from this call
// on the endpoint's clock.
void TraceUpgradeEndpoint(UpgradeEndpoint& endpoint, QTextStream& err, const UpgradePorts& ports);

// vyrctl upgrade FILE MODULE... | --all | --match COND, or --ip IP --mac MAC FILE: loads a firmware
// image into modules' boot loaders (wake-up, BOOTP, TFTP) with the same state machine as the upgrade
// window; several modules at once on one upgrade endpoint.
class UpgradeCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("upgrade"); }
    QString summary() const override { return QStringLiteral("load a firmware image into a module"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override {
        return QStringList{QStringLiteral("plain"), QStringLiteral("cipher")} + TargetFlags();
    }
    QStringList ownValueOptions() const override {
        return QStringList{QStringLiteral("ip"), QStringLiteral("mac"), QStringLiteral("key-file")} +
               TargetValueOptions();
    }
    bool streamsJson() const override { return true; }
    int run(const ParsedArguments& args) override;

private:
    // The image file and the key (modules named by the search); throws CliError.
    UpgradeFiles readFiles(const ParsedArguments& args);
    // One module's upgrade prepared, its form asked of the module unless forced; throws CliError.
    PreparedUpgrade prepare(const ParsedArguments& args, const UpgradeRequest& request);
    // One module named by --ip and --mac.
    int runOne(const ParsedArguments& args, const PreparedUpgrade& upgrade);
    // Modules named by MAC or IP, --all or --match (cmd_upgrade_fleet.cpp).
    int runFleet(const ParsedArguments& args, const UpgradeFiles& files);
};

} // namespace vyr
