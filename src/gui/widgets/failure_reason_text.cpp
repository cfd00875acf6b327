#include "gui/widgets/failure_reason_text.h"

#include "client/file_error.h"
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

std::function<QString()> FileErrorStatus(const ClientError& error) {
    const auto* file = dynamic_cast<const FileError*>(&error);
    if (!file) {
        const QString words = QString::fromStdString(error.what());
        return [words] { return LookupText("lang_Fleet_FileError") + words; };
    }
    const char* key = "";
    switch (file->problem) {
    case FileProblem::Missing:
        key = "lang_File_Missing";
        break;
    case FileProblem::NotAFile:
        key = "lang_File_NotAFile";
        break;
    case FileProblem::Unreadable:
        key = "lang_File_Unreadable";
        break;
    case FileProblem::NotText:
        key = "lang_File_NotText";
        break;
    case FileProblem::SealedElsewhere:
        key = "lang_File_SealedElsewhere";
        break;
    case FileProblem::NoFolder:
        key = "lang_File_NoFolder";
        break;
    case FileProblem::NoBackups:
        key = "lang_File_NoBackups";
        break;
    case FileProblem::Unwritable:
        key = "lang_File_Unwritable";
        break;
    }
    const QString path = file->path;
    return [key, path] { return LookupText(key).arg(path); };
}

QString FailedResultText(Outcome outcome, int code) {
    if (outcome == Outcome::Cancelled)
        return LookupText("lang_Fleet_Cancelled");
    const QString reason = FailureReasonText(outcome, code);
    return reason.isEmpty() ? QString() : LookupText("lang_Fleet_Failed") + reason;
}

} // namespace vyr
