/*
 * Turns the per-module results of a fleet upgrade into the texts the upgrade window shows: a row's
 * form and result columns, the progress line, the final summary and the reason a start was
 * refused. A row still under way shows its stage; a finished row's wording is chosen in EndText
 * from its outcome, its result code and whether it was woken. CountUpgradeResults sorts finished
 * rows into upgraded, not sent and failed for both the progress and the summary lines.
 */
#include "gui/upgrade/upgrade_rows.h"

#include "client/client_error.h"
#include "core/lang/text_lookup.h"
#include "gui/widgets/failure_reason_text.h"
#include "gui/widgets/gbk.h"

namespace vyr {

namespace {

// Nothing went to a module that was never woken: its boot loader still runs its old firmware.
bool NotSent(const UpgradeModuleResult& r) {
    return r.stage == UpgradeModuleResult::Stage::Done && r.outcome != Outcome::Upgraded && !r.woken;
}

QString EndText(const UpgradeModuleResult& r) {
    // The checks run in order: a cancelled module is handled before any code test, and an unwoken
    // one before the no-reply cases, so these never show a time-out.
    if (r.code == ResultDone && r.outcome == Outcome::Upgraded)
        return LookupText("lang_Upgrade_ResUpgraded").arg(r.oldVersion).arg(r.newVersion.value_or(0));
    if (r.outcome == Outcome::Cancelled) {
        // An Abort left it in its boot loader; or it was stopped after its image was delivered,
        // before it answered with its new version; or it was never woken.
        if (r.inBootLoader)
            return LookupText("lang_Upgrade_ResAborted");
        if (r.woken)
            return LookupText("lang_Upgrade_ResUnverified");
        return LookupText("lang_Fleet_Cancelled");
    }
    // Another host answers for its MAC, or it came back with its old version.
    if (r.code == ResultConflict || r.outcome == Outcome::NotUpgraded)
        return FailedResultText(r.outcome, r.code);
    // Never woken and not cancelled: the code picks between an address problem, a disputed module
    // and an unknown cause.
    if (!r.woken) {
        if (r.code == ResultUsage)
            return LookupText("lang_Upgrade_ResAddress");
        if (r.code == ResultModuleError)
            return LookupText("lang_Upgrade_ResDisputed");
        return LookupText("lang_Upgrade_ResUnknown");
    }
    // The image was acknowledged whole (100%) when the module was lost afterwards.
    if (r.code == ResultNoReply && r.percent >= 100)
        return LookupText("lang_Upgrade_ResNotFound");
    if (r.code == ResultNoReply)
        return LookupText("lang_Upgrade_ResTimeOut");
    return LookupText("lang_Upgrade_ResFailed");
}

} // namespace

QString UpgradeFormText(const UpgradeModuleResult& result) {
    // While the form is undecided the optional is empty and the column stays blank.
    if (!result.plain)
        return {};
    return LookupText(*result.plain ? "lang_Upgrade_Plain" : "lang_Upgrade_Enciphered");
}

QString UpgradeRowText(const UpgradeModuleResult& result) {
    // Only Done falls through to EndText; every earlier stage names where the module is.
    switch (result.stage) {
    case UpgradeModuleResult::Stage::Waiting:
        return LookupText("lang_Fleet_Waiting");
    case UpgradeModuleResult::Stage::Asking:
        return LookupText("lang_Upgrade_Asking");
    case UpgradeModuleResult::Stage::Upgrading:
        return LookupText("lang_Upgrade_Upgrading").arg(result.percent);
    case UpgradeModuleResult::Stage::Locating:
        return LookupText("lang_Upgrade_Locating");
    case UpgradeModuleResult::Stage::Done:
        break;
    }
    return EndText(result);
}

UpgradeCounts CountUpgradeResults(const QList<UpgradeModuleResult>& results) {
    UpgradeCounts counts;
    counts.total = static_cast<int>(results.size());
    for (const UpgradeModuleResult& r : results) {
        // Rows still under way count in the total but in none of the other counts.
        if (r.stage != UpgradeModuleResult::Stage::Done)
            continue;
        ++counts.finished;
        // A row counts as upgraded only with both the done code and the upgraded outcome; any
        // other finished row is not sent or failed.
        if (r.code == ResultDone && r.outcome == Outcome::Upgraded)
            ++counts.upgraded;
        else if (NotSent(r))
            ++counts.notSent;
        else
            ++counts.failed;
    }
    return counts;
}

QString UpgradeProgressText(const QList<UpgradeModuleResult>& results) {
    const UpgradeCounts c = CountUpgradeResults(results);
    // Integer share of modules that ended: 2 of 3 gives 66, and an empty list gives 0.
    const int percent = c.total == 0 ? 0 : c.finished * 100 / c.total;
    return LookupText("lang_Upgrade_Running")
        .arg(c.finished)
        .arg(c.total)
        .arg(percent)
        .arg(c.upgraded)
        .arg(c.failed)
        .arg(c.notSent);
}

QString UpgradeRefusalText(const UpgradeRefusal& refusal, const QString& imagePath, const QString& macText) {
    using Kind = UpgradeRefusal::Kind;
    const TVyrLangList* list = LangList();
    // Without the Chinese texts, or with no language list, the refusal's own text is shown,
    // wrapped in the file-error hint except for a bad MAC.
    if (!list || !list->UseChinese)
        return refusal.kind == Kind::BadMac ? refusal.text : LookupText("lang_Hint_UpFileError").arg(refusal.text);
    switch (refusal.kind) {
    case Kind::BadMac:
        return LookupText("lang_Refusal_BadMac").arg(macText);
    case Kind::ImageMissing:
        return LookupText("lang_Refusal_ImageMissing").arg(imagePath);
    case Kind::ImageNotAFile:
        return LookupText("lang_Refusal_ImageNotAFile").arg(imagePath);
    case Kind::ImageTooLarge:
        return LookupText("lang_Refusal_ImageTooLarge").arg(imagePath).arg(UpgradeImageMaxBytes);
    case Kind::KeyUnreadable:
        return LookupText("lang_Refusal_KeyUnreadable");
    // Every other kind is reported as an unreadable image.
    default:
        return LookupText("lang_Refusal_ImageUnreadable").arg(imagePath);
    }
}

QString UpgradeSummaryText(const QList<UpgradeModuleResult>& results) {
    const UpgradeCounts c = CountUpgradeResults(results);
    return LookupText("lang_Upgrade_Finished").arg(c.upgraded).arg(c.failed).arg(c.notSent);
}

} // namespace vyr
