#include "gui/main_window/command_texts.h"

#include "core/protocol/commands.h"
#include "core/protocol/replies.h"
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
        return LookupText("lang_Fail_ReadBack").arg(CommandButtonName(command), module, result.mismatch);
    const QString about = About(command, module);
    if (result.notSent)
        return LookupText("lang_Fail_NotSent").arg(CommandButtonName(command), module, result.reason);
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
    if (result.code == ResultNoReply)
        return LookupText("lang_Hint_OverTime") + about;
    // Nothing was sent (a MAC in conflict, a send that failed): the client's reason in full.
    return QLatin1Char(' ') + result.reason;
}

} // namespace vyr
