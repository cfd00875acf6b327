#pragma once
#include <QList>
#include <QString>

#include "client/fleet_upgrade_job.h"

namespace vyr {

// The texts of the upgrade window's multi-module rows, in the current language.

// The image column: "enciphered" or "plain" once the form is known; empty before.
QString UpgradeFormText(const UpgradeModuleResult& result);

// The result column: where the module stands while the job runs ("waiting", "asking the module",
// "upgrading 42%", "finding it again") and its end: upgraded with its old and new version, not sent
// (and why: its flags unknown or disputed, its address not usable, cancelled), or failed after the
// wake-up (the boot loader stopped answering, not found again afterwards, another failure).
QString UpgradeRowText(const UpgradeModuleResult& result);

// The status line after the job: " Finished: 3 upgraded, 1 failed, 0 not sent".
QString UpgradeSummaryText(const QList<UpgradeModuleResult>& results);

} // namespace vyr
