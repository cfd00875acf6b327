#pragma once
#include <QString>

#include "client/module_outcome.h"

#include <functional>

namespace vyr {

class ClientError;

// Why a module's work did not succeed, in the window's language, made from what the client library
// gives for it: the outcome and the result code (ResultCode). The client's own reason is English
// and names the step and the address ("read running settings: no reply from 10.77.1.11 within
// 3 s"): a window shows it as a tooltip at most, never in its rows or status lines. Empty for a
// result that succeeded (code 0 and an outcome other than NotUpgraded and Cancelled).
// The fleet windows and the upgrade window use it.
QString FailureReasonText(Outcome outcome, int code);

// A file or folder the operator named that cannot be used, as a fleet window's status line says it: by
// its kind (the client's FileProblem) in the window's language of the moment, with its path; a fault of
// its contents (ContentProblem) the same way, with the line, key, column or value; any other failure in
// the client's words after " Cannot use the file: ".
std::function<QString()> FileErrorStatus(const ClientError& error);

// The same after "failed: " ("失败："), or "cancelled" for a module a stop reached.
QString FailedResultText(Outcome outcome, int code);

} // namespace vyr
