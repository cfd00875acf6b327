#include "gui/widgets/failure_reason_text.h"

#include "client/client_error.h"
#include "gui/widgets/gbk.h"

namespace vyr {

QString FailureReasonText(Outcome outcome, int code) {
    // The outcomes that say more than their code: an upgrade whose module came back unchanged, a stop.
    if (outcome == Outcome::NotUpgraded)
        return LookupText("lang_Reason_NotUpgraded");
    if (outcome == Outcome::Cancelled)
        return LookupText("lang_Fleet_Cancelled");
    switch (code) {
    case ResultDone:
        return {};
    case ResultModuleError:
        return LookupText("lang_Reason_ModuleError");
    case ResultUsage:
        return LookupText("lang_Reason_Refused");
    case ResultNoReply:
        return LookupText("lang_Fleet_NoReply");
    case ResultCredentials:
        return LookupText("lang_Fleet_WrongCredentials");
    case ResultFirmware:
        return LookupText("lang_Fleet_OldFirmware");
    case ResultConflict:
        return LookupText("lang_Reason_Conflict");
    default:
        return LookupText("lang_Reason_Code").arg(code);
    }
}

QString FailedResultText(Outcome outcome, int code) {
    if (outcome == Outcome::Cancelled)
        return LookupText("lang_Fleet_Cancelled");
    const QString reason = FailureReasonText(outcome, code);
    return reason.isEmpty() ? QString() : LookupText("lang_Fleet_Failed") + reason;
}

} // namespace vyr
