/*
 * Turns fleet rows into per-row texts and one summary line, from each row's state and result.
 */
#include "gui/fleet_rows.h"

#include "client/client_error.h"
#include "gui/fleet_runner.h"
#include "gui/gbk.h"

namespace vyr {

QString FleetRowText(const FleetRow& row) {
    switch (row.state) {
    case FleetRow::State::Idle:
        return {};
    case FleetRow::State::Waiting:
        return LookupText("lang_Fleet_Waiting");
    case FleetRow::State::Working:
        return LookupText("lang_Fleet_Working");
    case FleetRow::State::Finished:
        return row.result ? FleetResultText(*row.result) : QString();
    case FleetRow::State::NotRun:
        // The text is produced when the row is shown, so it follows the current language.
        return row.notRunText ? row.notRunText() : QString();
    }
    return {};
}

QString FleetSummaryText(const QList<FleetRow>& rows, bool preview) {
    int done = 0, unchanged = 0, failed = 0, skipped = 0, cancelled = 0;
    for (const FleetRow& row : rows) {
        if (row.state == FleetRow::State::NotRun) {
            // A not-run row counts as failed or skipped, by its own flag.
            ++(row.notRunIsFailure ? failed : skipped);
            continue;
        }
        if (!row.result)
            continue;
        // Cancelled is checked before the code, so a cancelled row with a failing code is not
        // counted as failed.
        if (row.result->outcome == Outcome::Cancelled)
            ++cancelled;
        else if (row.result->code != ResultDone)
            ++failed;
        else if (row.result->outcome == Outcome::Skipped)
            ++skipped;
        else if (row.result->outcome == Outcome::Unchanged)
            ++unchanged;
        else
            ++done;
    }
    if (preview)
        return LookupText("lang_Fleet_Previewed").arg(done).arg(unchanged).arg(failed).arg(skipped + cancelled);
    return LookupText("lang_Fleet_Finished").arg(done).arg(unchanged).arg(failed).arg(skipped).arg(cancelled);
}

} // namespace vyr
