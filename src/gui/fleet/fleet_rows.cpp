/*
 * Helpers over a fleet window's rows: they mark rows that will not run, find a row by MAC, and
 * turn each row's state and result into the texts and counts the window shows. A row is marked
 * NotRun before a job by MarkNotConfigurable or MarkSkipped, and both store lambdas rather than
 * strings. Rows that ran carry a ModuleResult, which ChangedFleetMacs, SucceededFleetRows and
 * FleetSummaryText each sort by its code and outcome. The texts are looked up only when called, so
 * they follow a language switch that comes after the marking.
 */
#include "gui/fleet/fleet_rows.h"

#include <algorithm>

#include "client/client_error.h"
#include "gui/fleet/fleet_runner.h"
#include "gui/widgets/gbk.h"

namespace vyr {

bool MarkNotConfigurable(FleetRow& row) {
    if (row.module.info.configurable())
        return false;
    row.state = FleetRow::State::NotRun;
    // Both texts are lambdas, so a row marked under one language still reads correctly after the
    // operator switches language.
    row.notRunText = [] { return LookupText("lang_Fleet_Failed") + LookupText("lang_Fleet_OldFirmware"); };
    row.notRunReason = [] { return LookupText("lang_Fleet_OldFirmware"); };
    row.notRunIsFailure = true;
    return true;
}

void MarkSkipped(FleetRow& row, const char* reasonKey) {
    row.state = FleetRow::State::NotRun;
    // reasonKey is captured as a raw pointer, so the string it points to must outlive the row. The
    // call in the Apply window passes a string literal.
    row.notRunText = [reasonKey] { return LookupText("lang_Fleet_Skipped") + LookupText(reasonKey); };
    row.notRunReason = [reasonKey] { return LookupText(reasonKey); };
    row.notRunIsFailure = false;
}

// A NotRun row with no notRunReason function set gives no line. When no row gives one, the join
// below returns an empty string.
QString LeftOutNote(const QList<FleetRow>& rows) {
    QStringList lines;
    for (const FleetRow& row : rows)
        if (row.state == FleetRow::State::NotRun && row.notRunReason)
            lines << LookupText("lang_Fleet_LeftOut")
                         .arg(QString::fromLatin1(row.module.info.ipText + "  " + row.module.info.macText),
                              row.notRunReason());
    return lines.join(QLatin1Char('\n'));
}

// This is a linear search that returns the first match, so if a MAC appears twice the later row is
// never found.
int FleetRowOfMac(const QList<FleetRow>& rows, const QByteArray& mac) {
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row].module.info.macText == mac)
            return row;
    return -1;
}

// NotRun rows and rows without a result are left out. A failure with any code other than
// ResultCredentials is still listed, as is Outcome::Failed.
QList<QByteArray> ChangedFleetMacs(const QList<FleetRow>& rows) {
    QList<QByteArray> macs;
    for (const FleetRow& row : rows)
        if (row.state == FleetRow::State::Finished && row.result && row.result->outcome != Outcome::Unchanged &&
            row.result->outcome != Outcome::Cancelled && row.result->outcome != Outcome::Skipped &&
            row.result->outcome != Outcome::WouldChange && row.result->code != ResultCredentials)
            macs.append(row.module.info.macText);
    return macs;
}

int SucceededFleetRows(const QList<FleetRow>& rows) {
    return static_cast<int>(std::count_if(rows.cbegin(), rows.cend(), [](const FleetRow& row) {
        // WouldChange and Unchanged both count here. For example, rows that are done, unchanged,
        // failed and skipped give 2.
        return row.state == FleetRow::State::Finished && row.result && row.result->code == ResultDone &&
               row.result->outcome != Outcome::Cancelled && row.result->outcome != Outcome::Skipped;
    }));
}

QString FleetRowText(const FleetRow& row) {
    switch (row.state) {
    case FleetRow::State::Idle:
        return {};
    case FleetRow::State::Waiting:
        return LookupText("lang_Fleet_Waiting");
    case FleetRow::State::Working:
        return LookupText("lang_Fleet_Working");
    case FleetRow::State::Finished:
        // ownFailure wins over the result, so a module that reported done still shows as failed
        // when the window's own step behind it failed.
        if (row.ownFailure)
            return LookupText("lang_Fleet_Failed") + row.ownFailure();
        return row.result ? FleetResultText(*row.result) : QString();
    case FleetRow::State::NotRun:
        return row.notRunText ? row.notRunText() : QString();
    }
    return {};
}

QString FleetSummaryText(const QList<FleetRow>& rows, bool preview) {
    int done = 0, unchanged = 0, failed = 0, skipped = 0, cancelled = 0;
    for (const FleetRow& row : rows) {
        if (row.state == FleetRow::State::NotRun) {
            // A NotRun row counts as failed for old firmware and as skipped otherwise; it never
            // reaches the result checks below.
            ++(row.notRunIsFailure ? failed : skipped);
            continue;
        }
        // Rows still Idle, Waiting or Working have no result and count nowhere.
        if (!row.result)
            continue;
        // The order of the tests decides the bucket. Cancelled is tested before the code, so a
        // cancelled failure counts as cancelled, and a skip with a failing code counts as failed.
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
    // A preview reports skipped and cancelled as one number, and WouldChange falls into done. For
    // example, 3 would change, 1 unchanged, 1 old firmware, 1 skip and 1 cancel give 3, 1, 1, 2.
    if (preview)
        return LookupText("lang_Fleet_Previewed").arg(done).arg(unchanged).arg(failed).arg(skipped + cancelled);
    return LookupText("lang_Fleet_Finished").arg(done).arg(unchanged).arg(failed).arg(skipped).arg(cancelled);
}

} // namespace vyr
