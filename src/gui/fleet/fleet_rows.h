#pragma once
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "client/fleet_job.h"

namespace vyr {

// The modules of a fleet window, one row each, and where each stands.
struct FleetRow {
    enum class State { Idle, Waiting, Working, Finished, NotRun };
    FoundModule module;
    State state = State::Idle;
    std::optional<ModuleResult> result;
    std::function<QString()> notRunText;   // why the row is not run, in the current language
    std::function<QString()> notRunReason; // the same without "failed: " or "skipped: "
    bool notRunIsFailure = false;        // not run because it cannot be (old firmware), not skipped
    // Why the window's own part failed after the module's work (a backup file it could not write), in
    // the current language, without "failed: "; empty otherwise.
    std::function<QString()> ownFailure;
};

// Marks a row whose module has firmware below 2002 as not run, a failure: the job gets nothing for it.
// True when the row is so marked.
bool MarkNotConfigurable(FleetRow& row);
// Marks a row as skipped (not run, no failure) for the reason of the language table's reasonKey.
void MarkSkipped(FleetRow& row, const char* reasonKey);

// One line for each row that is not run, naming its module and why ("Left out: 10.77.1.12  02 77 00 00
// 00 02 (firmware below 2002)"), for the question before a job; empty when every row runs.
QString LeftOutNote(const QList<FleetRow>& rows);

// The row of the module with this MAC; -1 when no row holds it. Results are put on rows this way only.
int FleetRowOfMac(const QList<FleetRow>& rows, const QByteArray& mac);

// The MACs of the rows whose modules a job may have changed (every row it ran, unless it found
// nothing to change, was cancelled before it began or
// was refused for its password): the device list reads them again.
QList<QByteArray> ChangedFleetMacs(const QList<FleetRow>& rows);

// How many rows the job ended well (done, no change, or a preview read): what the progress bar fills
// with. A failure, a skip or a cancel leaves its share empty, so the bar never looks finished when
// modules were not.
int SucceededFleetRows(const QList<FleetRow>& rows);

// The row's result column in the current language: empty, "waiting", "working...", the result, or
// why it was not run.
QString FleetRowText(const FleetRow& row);

// The status line after a job: " Finished: 3 done, 1 no change, 0 failed, 1 skipped, 0 cancelled"; after a
// preview " Preview: 3 would change, 1 no change, 0 failed, 1 skipped".
QString FleetSummaryText(const QList<FleetRow>& rows, bool preview = false);

} // namespace vyr
