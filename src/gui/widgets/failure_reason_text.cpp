/*
 * Turns what the client library reports into status-line texts in the window's language.
 * FailureReasonText maps an outcome and result code to a reason, and FailedResultText puts the
 * "failed" prefix before it. FileErrorStatus sorts a client error by its dynamic type into a
 * content fault, a refused form value, a file problem or anything else. It returns a closure
 * rather than text, so that the words are looked up each time the closure is called and follow a
 * later language switch.
 */
#include "gui/widgets/failure_reason_text.h"

#include "client/file_error.h"
#include "gui/fleet/field_captions.h"
#include "gui/widgets/gbk.h"

namespace vyr {

QString FailureReasonText(Outcome outcome, int code) {
    // The outcomes that say more than their code: an upgrade whose module came back unchanged, a stop.
    if (outcome == Outcome::NotUpgraded)
        return LookupText("lang_Reason_NotUpgraded");
    if (outcome == Outcome::Cancelled)
        return LookupText("lang_Fleet_Cancelled");
    switch (code) {
    // Success has no reason, which FailedResultText relies on to give empty text.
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
    // Any other code is shown by number: code 9 gives the generic text with 9 in it.
    default:
        return LookupText("lang_Reason_Code").arg(code);
    }
}

namespace {

// A value from a file as a status line quotes it: at most 40 characters.
QString QuotedValue(const QString& value) {
    // For example, a 45-character value becomes its first 40 characters plus "...", 43 in all;
    // exactly 40 characters are kept whole.
    return value.size() > 40 ? value.left(40) + QStringLiteral("...") : value;
}

// A field as the file writes it ("[Port0] BaudRate0", a column "BaudRate0") with the form's label for it.
QString FileFieldName(const FileContentError& error) {
    // A fault with a line number belongs to a file of rows with named columns, where the column
    // name alone is shown; otherwise the field is given as a section and key.
    QString name = error.line > 0 ? error.name : QStringLiteral("[%1] %2").arg(error.section, error.name);
    // The form's label is added only when the fault is tied to a known field.
    if (error.field)
        name = LookupText("lang_File_FieldNamed").arg(name, FieldCaption(*error.field));
    return name;
}

QString ContentFaultText(const FileContentError& error) {
    // With a line number, the place reads as the path at that line; otherwise it is the bare path.
    const QString where =
        error.line > 0 ? LookupText("lang_File_AtLine").arg(error.path, QString::number(error.line)) : error.path;
    switch (error.problem) {
    case ContentProblem::SectionTwice:
        return LookupText("lang_File_SectionTwice").arg(where, error.section);
    case ContentProblem::KeyTwice:
        return LookupText("lang_File_KeyTwice").arg(where, error.section, error.name);
    case ContentProblem::NotASettingsKey:
        return LookupText("lang_File_NotASettingsKey").arg(where, error.section, error.name);
    case ContentProblem::FieldTwice:
        return LookupText("lang_File_FieldTwice").arg(where, FileFieldName(error));
    case ContentProblem::NoSettingsKeys:
        return LookupText("lang_File_NoSettingsKeys").arg(where);
    case ContentProblem::BadValue:
        // A secret field's value is left out of the text; other values are quoted, shortened to 40
        // characters.
        if (error.field && error.field->isSecret())
            return LookupText("lang_File_BadSecret").arg(where, FileFieldName(error));
        return LookupText("lang_File_BadValue").arg(where, FileFieldName(error), QuotedValue(error.value));
    case ContentProblem::TwoMacColumns:
        return LookupText("lang_File_TwoMacColumns").arg(where);
    case ContentProblem::NotAFieldColumn:
        return LookupText("lang_File_NotAFieldColumn").arg(where, error.name);
    case ContentProblem::ColumnTwice:
        return LookupText("lang_File_ColumnTwice").arg(where, error.name);
    case ContentProblem::NoMacColumn:
        return LookupText("lang_File_NoMacColumn").arg(where);
    case ContentProblem::TooManyCells:
        return LookupText("lang_File_TooManyCells")
            .arg(where, QString::number(error.cells), QString::number(error.columns));
    case ContentProblem::NotAMac:
        return LookupText("lang_File_NotAMac").arg(where, QuotedValue(error.value));
    case ContentProblem::MacTwice:
        return LookupText("lang_File_MacTwice").arg(where, error.value);
    case ContentProblem::NoHeader:
        return LookupText("lang_File_NoHeader").arg(where);
    }
    // Reached only for a problem value outside the cases listed, every one of which returns.
    return LookupText("lang_Fleet_FileError") + QString::fromStdString(error.what());
}

} // namespace

std::function<QString()> FileErrorStatus(const ClientError& error) {
    if (const auto* content = dynamic_cast<const FileContentError*>(&error)) {
        // The fault is copied into the closure, which may be called after the error it came from
        // is gone.
        const FileContentError fault = *content;
        return [fault] { return ContentFaultText(fault); };
    }
    // A value of the window's own form, refused as the main window's save refuses it.
    if (const auto* value = dynamic_cast<const FieldValueError*>(&error)) {
        // Only the field is kept; its caption is looked up when the closure runs.
        const FieldRef field = value->field;
        return [field] { return LookupText("lang_Hint_FieldNotSent") + FieldCaption(field); };
    }
    const auto* file = dynamic_cast<const FileError*>(&error);
    if (!file) {
        // The client's English words are taken now, while the prefix is looked up in the language
        // of the moment.
        const QString words = QString::fromStdString(error.what());
        return [words] { return LookupText("lang_Fleet_FileError") + words; };
    }
    // Only the key is chosen here; the text itself is looked up when the closure runs.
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

// A Cancel reads as "cancelled" without the failure prefix, and a success (empty reason) gives
// empty text rather than a bare "failed: ".
QString FailedResultText(Outcome outcome, int code) {
    if (outcome == Outcome::Cancelled)
        return LookupText("lang_Fleet_Cancelled");
    const QString reason = FailureReasonText(outcome, code);
    return reason.isEmpty() ? QString() : LookupText("lang_Fleet_Failed") + reason;
}

} // namespace vyr
