#pragma once
#include <QList>
#include <QString>

#include "client/fleet_upgrade_job.h"
#include "client/upgrade_preparation.h"

namespace vyr {

// The texts of the upgrade window's multi-module rows, in the current language.

// The image column: "enciphered" or "plain" once the form is known; empty before.
QString UpgradeFormText(const UpgradeModuleResult& result);

// The result column: where the module stands while the job runs ("waiting", "asking the module",
// "upgrading 42%", "finding it again") and its end: upgraded with its old and new version, not sent
// (and why: its flags unknown or disputed, its address not usable, cancelled), or failed after the
// wake-up (the boot loader stopped answering, not found again afterwards, back with its old version,
// its MAC answering from a second address, left in its boot loader by a Cancel), or cancelled after
// its image was delivered (not verified).
QString UpgradeRowText(const UpgradeModuleResult& result);

// How many rows have ended, and how: a module never woken counts as not sent (cancelled or refused
// before its wake-up), whatever else ended without its new version as failed.
struct UpgradeCounts {
    int total = 0;
    int finished = 0;
    int upgraded = 0;
    int failed = 0;
    int notSent = 0;
};
UpgradeCounts CountUpgradeResults(const QList<UpgradeModuleResult>& results);

// The status line while the job runs: " 3 of 12 finished, 25%: 2 upgraded, 1 failed, 0 not sent".
QString UpgradeProgressText(const QList<UpgradeModuleResult>& results);

// Why an image, its key or a MAC was refused before anything was sent, in the current language: in
// English the client's own words (as vyrctl prints them, after "Cannot read the image file: " for the
// files), in Chinese made by the kind of refusal with the path or MAC the operator gave.
QString UpgradeRefusalText(const UpgradeRefusal& refusal, const QString& imagePath, const QString& macText);

// The status line after the job: " Finished: 3 upgraded, 1 failed, 0 not sent".
QString UpgradeSummaryText(const QList<UpgradeModuleResult>& results);

} // namespace vyr
