#pragma once
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "client/client_error.h"
#include "client/module_outcome.h"
#include "client/module_target.h"

namespace vyr {

class ModuleSession;

// An upgrade counts only when the module is found again by its MAC (the caller's search), at the
// address its boot loader was given (the reply carries that address and comes from it), with a
// firmware version other than the one it had before. One rule for vyrctl and the window.
bool IsUpgradedModule(const FoundModule& found, const QByteArray& givenIp, int oldVersion);

// What finding a module again after its upgrade gave.
struct UpgradeCheck {
    int code = ResultNoReply;          // ResultDone, ResultModuleError, ResultNoReply or ResultConflict
    Outcome outcome = Outcome::Failed; // Upgraded, NotUpgraded or Failed
    QString reason;                    // empty when upgraded
    std::optional<FoundModule> found;  // the reply that decided (its version and address); none when not found
};

// The upgrade check after the boot loader acknowledged the final block: searches for the module's MAC
// (again every ModuleSession::LocateResendMs while it restarts) until it answers from givenIp with a
// version other than oldVersion (Upgraded), or timeoutMs have passed: then NotUpgraded when it
// answered there with its old version, Failed when its MAC answered from a second address (a
// conflict) or not at all. done runs once, from the event loop.
void CheckUpgradedModule(ModuleSession& session, const QByteArray& mac, const QByteArray& givenIp, int oldVersion,
                         int timeoutMs, std::function<void(const UpgradeCheck&)> done);

} // namespace vyr
