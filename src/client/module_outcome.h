#pragma once
#include <QString>

namespace vyr {

// How the work on one module of a fleet ended. The words vyrctl prints and writes into its JSON
// documents come from OutcomeText only; code compares the values, never the words.
enum class Outcome {
    None,        // not ended yet (a result that is still live)
    Done,        // a command without a change to report: read, store, reset, web, backup
    Changed,     // settings sent, stored and read back as wanted
    Unchanged,   // the module already held what was wanted: nothing was sent
    WouldChange, // a check found differences; nothing that changes a module was sent
    Skipped,     // not worked on, with a reason (another port count, listed twice)
    Failed,      // with a reason and a result code other than 0
    NotDone,     // a watched row whose module had not appeared when the watch was stopped
    Cancelled,   // a stop reached it: before it started, or an Abort ended it under way
    Upgraded,    // the new firmware answered the search from the address it was given
    NotUpgraded, // the image was delivered, but the module came back with its old version
};

// The word for an outcome in vyrctl's text and JSON ("changed", "would change", "not done"); empty
// for None.
QString OutcomeText(Outcome outcome);

} // namespace vyr
