#include "gui/main_window/command_texts.h"

#include <QRegularExpression>

#include "client/client_error.h"
#include "client/field_table.h"
#include "core/protocol/commands.h"
#include "core/protocol/replies.h"
#include "gui/fleet/field_captions.h"
#include "gui/widgets/gbk.h"
#include "client/module_commands.h"

namespace vyr {

namespace {

// "(Base Save, 10.77.1.16)": which command went to which module.
QString About(uint8_t command, const QString& module) {
    return LookupText("lang_Cmd_About").arg(CommandButtonName(command), module);
}

QString DoneText(uint8_t command, const QString& module) {
    switch (command) {
    case CmdReadSettings:
        return LookupText("lang_Done_Read").arg(module);
    case CmdReadTemporary:
        return LookupText("lang_Done_ReadTemp").arg(module);
    case CmdLoadDefaults:
        return LookupText("lang_Done_Default").arg(module);
    case CmdSetBase:
        return LookupText("lang_Done_SetBase").arg(module);
    case CmdSetPort0:
    case CmdSetPort1:
    case CmdSetPort2:
        return LookupText("lang_Done_SetPort").arg(module).arg(command - CmdSetPort0);
    case CmdStoreSettings:
        return LookupText("lang_Done_Store").arg(module);
    case CmdReset:
        return LookupText("lang_Done_Reset").arg(module);
    }
    return LookupText("lang_Hint_ACK");
}

// A read-back that does not hold what was sent: the field by the form's label and its values as the
// form shows them ("Local Port 1 is 4000, not 4001"). The client words it for vyrctl ("LocalPort1 is
// 4000, expected 4001"); any other wording is shown as it is.
QString ReadBackText(uint8_t command, const QString& module, const QString& mismatch) {
    static const QRegularExpression fieldWords(QStringLiteral("^(\\S+) is (.*), expected (.*)$"));
    const QRegularExpressionMatch match = fieldWords.match(mismatch);
    const std::optional<FieldRef> field = match.hasMatch() ? FindField(match.captured(1)) : std::nullopt;
    if (!field)
        return LookupText("lang_Fail_ReadBackOther").arg(CommandButtonName(command), module, mismatch);
    QString name = FieldCaption(*field);
    if (field->port >= 0)
        name += QLatin1Char(' ') + QString::number(field->port);
    return LookupText("lang_Fail_ReadBack")
        .arg(name, FieldValueCaption(*field, match.captured(2)), FieldValueCaption(*field, match.captured(3)),
             CommandButtonName(command), module);
}

} // namespace

QString CommandButtonName(uint8_t command) {
    const char* key = "";
    switch (command) {
    case CmdReadSettings:
        key = "lang_Btn_ReadConfig";
        break;
    case CmdReadTemporary:
        key = "lang_Btn_ReadTempConfig";
        break;
    case CmdLoadDefaults:
        key = "lang_Btn_Default";
        break;
    case CmdSetBase:
        key = "lang_Btn_BaseSave";
        break;
    case CmdSetPort0:
        key = "lang_Btn_SaveCOM0";
        break;
    case CmdSetPort1:
        key = "lang_Btn_SaveCOM1";
        break;
    case CmdSetPort2:
        key = "lang_Btn_SaveCOM2";
        break;
    case CmdStoreSettings:
        key = "lang_Btn_SaveConfig";
        break;
    case CmdReset:
        key = "lang_Btn_Reset";
        break;
    default:
        return QString::number(command);
    }
    // The caption without its access key.
    QString name = LookupText(key).trimmed();
    name.remove(QLatin1Char('&'));
    return name;
}

QString CommandResultText(uint8_t command, const QString& module, const ModuleCommandResult& result) {
    if (result.code == ResultDone)
        return DoneText(command, module);
    if (!result.mismatch.isEmpty())
        return ReadBackText(command, module, result.mismatch);
    const QString about = About(command, module);
    if (result.notSent) {
        // A MAC in conflict by its kind; a send that failed in the system's words.
        const QString reason = result.code == ResultConflict   ? LookupText("lang_Reason_MacTwice")
                               : result.code == ResultFirmware ? LookupText("lang_Reason_UpgradeFirst")
                                                               : result.reason;
        return LookupText("lang_Fail_NotSent").arg(CommandButtonName(command), module, reason);
    }
    switch (ClassifyReply(result.reply)) {
    case ReplyKind::CheckError:
        return LookupText("lang_Hint_CheckErr") + QString::fromLatin1(HexByteText(CheckErrorCode(result.reply))) +
               about;
    case ReplyKind::Result:
        if (ResultReplyLetter(result.reply) == StatusWrongCredentials)
            return LookupText("lang_Hint_PswdErr") + about;
        return LookupText("lang_Hint_OtherErr") + about;
    default:
        break;
    }
    if (result.code == ResultNoReply) {
        // A command that changes the module may have been taken although its answer was lost: the
        // read that shows its effect is named (running settings, or stored ones after a store or reset).
        switch (command) {
        case CmdSetBase:
        case CmdSetPort0:
        case CmdSetPort1:
        case CmdSetPort2:
        case CmdLoadDefaults:
            return LookupText("lang_Hint_OverTime") + about +
                   LookupText("lang_Hint_MayHaveTaken").arg(CommandButtonName(CmdReadTemporary));
        case CmdStoreSettings:
        case CmdReset:
            return LookupText("lang_Hint_OverTime") + about +
                   LookupText("lang_Hint_MayHaveTaken").arg(CommandButtonName(CmdReadSettings));
        default:
            return LookupText("lang_Hint_OverTime") + about;
        }
    }
    if (result.code == ResultConflict)
        return QLatin1Char(' ') + LookupText("lang_Reason_MacTwice") + about;
    // A send that failed: the client's reason in full.
    return QLatin1Char(' ') + result.reason;
}

} // namespace vyr
