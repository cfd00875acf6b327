/*
 * Turns each module's upgrade result into the texts of its row and of the closing status line,
 * through LookupText, so the words follow the current language. UpgradeRowText returns the running
 * stage directly; once the stage is Done it hands the row to EndText, which chooses an ending from
 * the result code, the outcome, whether the module was woken and the delivered percent.
 * UpgradeSummaryText counts only rows that have reached Done, and uses the same NotSent test as
 * the row texts to split them into upgraded, failed and not sent.
 */
#include "gui/upgrade_rows.h"

#include "client/client_error.h"
#include "gui/gbk.h"

namespace vyr {

namespace {

// Nothing went to a module that was never woken: its boot loader still runs its old firmware.
bool NotSent(const UpgradeModuleResult& r) {
    // All three conditions are needed: a row still running is never counted, and a row that ended
    // in ResultDone counts as upgraded even if it was never woken.
    return r.stage == UpgradeModuleResult::Stage::Done && r.code != ResultDone && !r.woken;
}

// The order of the tests matters: success first, then a MAC conflict or an unchanged version,
// whether woken or not, so that these rows always read as failed with the client's reason.
QString EndText(const UpgradeModuleResult& r) {
    if (r.code == ResultDone)
        return LookupText("lang_Upgrade_ResUpgraded").arg(r.oldVersion).arg(r.newVersion.value_or(0));
    // Another host answers for its MAC, or it came back with its old version: the reason says which.
    if (r.code == ResultConflict || r.outcome == Outcome::NotUpgraded)
        return LookupText("lang_Fleet_Failed") + r.reason;
    // A module never woken received nothing, so its ending says why it was not sent: a Cancel, an
    // unusable address (ResultUsage), disputed flags (ResultModuleError), or otherwise unknown
    // flags.
    if (!r.woken) {
        if (r.outcome == Outcome::Cancelled)
            return LookupText("lang_Fleet_Cancelled");
        if (r.code == ResultUsage)
            return LookupText("lang_Upgrade_ResAddress");
        if (r.code == ResultModuleError)
            return LookupText("lang_Upgrade_ResDisputed");
        return LookupText("lang_Upgrade_ResUnknown");
    }
    // The image was acknowledged whole (100%) when the module was lost afterwards.
    if (r.code == ResultNoReply && r.percent >= 100)
        return LookupText("lang_Upgrade_ResNotFound");
    // ResultNoReply below 100% means the boot loader stopped answering during delivery; at 100%
    // the case above already took it.
    if (r.code == ResultNoReply)
        return LookupText("lang_Upgrade_ResTimeOut");
    return LookupText("lang_Upgrade_ResFailed");
}

} // namespace

QString UpgradeFormText(const UpgradeModuleResult& result) {
    // plain is optional: unset while the form is not yet known, which gives an empty cell; false
    // gives the enciphered text.
    if (!result.plain)
        return {};
    return LookupText(*result.plain ? "lang_Upgrade_Plain" : "lang_Upgrade_Enciphered");
}

QString UpgradeRowText(const UpgradeModuleResult& result) {
    switch (result.stage) {
    case UpgradeModuleResult::Stage::Waiting:
        return LookupText("lang_Fleet_Waiting");
    case UpgradeModuleResult::Stage::Asking:
        return LookupText("lang_Upgrade_Asking");
    case UpgradeModuleResult::Stage::Upgrading:
        return LookupText("lang_Upgrade_Upgrading").arg(result.percent);
    case UpgradeModuleResult::Stage::Locating:
        return LookupText("lang_Upgrade_Locating");
    // Only Done leaves the switch, so that EndText builds the ending; every other stage returns
    // its running text at once.
    case UpgradeModuleResult::Stage::Done:
        break;
    }
    return EndText(result);
}

QString UpgradeSummaryText(const QList<UpgradeModuleResult>& results) {
    int upgraded = 0;
    int failed = 0;
    int notSent = 0;
    for (const UpgradeModuleResult& r : results) {
        // Rows still running are skipped, so mid-job the line counts only ended rows.
        if (r.stage != UpgradeModuleResult::Stage::Done)
            continue;
        // For example, three ended rows (one ResultDone, one never woken with ResultUsage, one
        // woken with ResultNoReply) give 1 upgraded, 1 failed, 1 not sent.
        if (r.code == ResultDone)
            ++upgraded;
        else if (NotSent(r))
            ++notSent;
        else
            ++failed;
    }
    return LookupText("lang_Upgrade_Finished").arg(upgraded).arg(failed).arg(notSent);
}

} // namespace vyr
