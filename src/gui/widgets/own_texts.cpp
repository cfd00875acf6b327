/*
 * Holds the program's own texts, each under a key with a Chinese and an English form, and returns
 * the form of the current language. LookupText asks OwnText only when TextLookup has no row for a
 * key, so a row here is used only for keys the language table leaves unmatched. The rows are UTF-8
 * while the language table yields GBK bytes, so OwnText decodes with QString::fromUtf8 rather than
 * FromGbk. Texts holding %1, %2 and so on are QString::arg patterns that the caller fills, as
 * showModule does with lang_Log_ForModule and the module.
 */
#include "gui/widgets/own_texts.h"

#include <QtGlobal>

#include <cstring>

#include "core/lang/text_lookup.h"

namespace vyr {

namespace {

// One row: the key LookupText is called with, and its text in each language. Both texts of a row
// should hold the same markers, since the same arg calls fill whichever one is shown.
struct OwnRow {
    // Matched by content with strcmp. The first row with a given key is the one returned.
    const char* key;
    // A Chinese text carries its Alt key as "(&X)" after the words, the form WithKey also builds,
    // as the row for lang_Btn_TryAgain does.
    const char* chinese; // UTF-8
    // An English text marks its key with "&" before a letter of its own, as in "&Try again".
    // WithKey and ChooseKeys keep a key a text already holds.
    const char* english;
};

// arg fills markers by number, so a text may name them in any order: lang_Done_SetPort has %2
// before %1 in both languages. In lang_Upgrade_Running the "%" after %3 is a literal percent sign,
// because arg replaces only a "%" followed by digits. Several English texts begin with a space
// where the Chinese one also has one, but lang_Cmd_About opens with full-width brackets in Chinese
// and needs none there. lang_Hint_CountsJoint is the separator itself: a comma and space in
// English, a full-width comma in Chinese.
constexpr OwnRow OwnRows[] = {
    {"lang_Hint_FieldNotSent", " 未发送，请检查：", " Not sent, check the field: "},
    {"lang_Hint_FieldNotOpened", " 未打开网页，请检查：", " Page not opened, check the field: "},
    {"lang_Hint_SearchPortRange", "搜索端口必须是 1 到 65535 之间的数字。",
     "The search port must be a number from 1 to 65535."},
    {"lang_Hint_SearchPortNotOpen", "搜索端口 %1 未打开（可能被其他程序占用），未发送搜索。",
     "Search port %1 is not open (another program may hold it); nothing was sent."},
    {"lang_Hint_SaveFailedChoice", "设置未保存。", "The settings were not saved."},
    {"lang_Btn_TryAgain", "重试(&R)", "&Try again"},
    {"lang_Btn_CloseWithoutSaving", "不保存并关闭(&D)", "Close &without saving"},
    {"lang_Btn_StayOpen", "取消", "Cancel"},
    {"lang_Log_ForModule", "%1 的用户名和密码：", "User name and password of %1:"},
    {"lang_Acc_Parity", "校验位", "Parity"},
    {"lang_Acc_DataBits", "数据位", "Data bits"},
    {"lang_Acc_StopBits", "停止位", "Stop bits"},
    {"lang_Acc_DeviceList", "设备列表", "Device list"},
    {"lang_Fleet_SharedIp",
     "%1个模块共用IP %2：它们的应答无法区分，因此逐个处理，每项更改都会回读核对。处理期间请勿用其他配置程序操作这些模块。",
     "%1 modules share IP %2: their replies cannot be told apart, so they are worked on one at a time and every "
     "change is read back. Keep other configuration programs away from them meanwhile."},
    {"lang_Hint_TypingLimit", "最多 %1 字节", "At most %1 bytes"},
    {"lang_Hint_TypingLimitOne", "最多 1 字节", "At most 1 byte"},
    {"lang_Hint_TypingLimitText", "最多 %1 字节（一个汉字占 2 字节）", "At most %1 bytes (a Chinese character takes 2)"},
    {"lang_Form_NotListed", "未列出", "not listed"},
    {"lang_Hint_ReadFirst", " 未发送：请先读取 %1。", " Nothing sent: read %1 first."},
    {"lang_Cmd_About", "（%1，%2）", " (%1, %2)"},
    {"lang_Done_Read", " 数据读取完毕：%1 的储存设置。", " Data has been read: the stored settings of %1."},
    {"lang_Done_ReadTemp", " 数据读取完毕：%1 的运行设置（可能未储存）。",
     " Data has been read: the running settings of %1 (maybe not stored)."},
    {"lang_Done_Default", " %1 正在运行出厂默认设置；“储存设置”后才保存。",
     " %1 runs its factory defaults; Save Config stores them."},
    {"lang_Done_SetBase", " 正确执行。基础设置已发到 %1 并回读核对；“储存设置”后才保存。",
     " ACK. Base settings sent to %1 and read back; Save Config stores them."},
    {"lang_Done_SetPort", " 正确执行。端口%2设置已发到 %1 并回读核对；“储存设置”后才保存。",
     " ACK. Port %2 settings sent to %1 and read back; Save Config stores them."},
    {"lang_Done_Store", " 正确执行。设置已储存到 %1 并核对；重启后依然有效。",
     " ACK. Stored in %1 and read back; kept after a restart."},
    {"lang_Done_Reset", " 正确执行。%1 正在以储存的设置重新启动。", " ACK. %1 restarts with its stored settings."},
    // The module's ACK, then the first field its settings read back do not hold.
    {"lang_Fail_ReadBack", " 正确执行，但回读%1为 %2，应为 %3（%4，%5）", " ACK, but %1 reads back %2, not %3 (%4, %5)"},
    {"lang_Fail_ReadBackOther", " 正确执行，但回读不符（%1，%2）：%3", " ACK, but the read-back differs (%1, %2): %3"},
    {"lang_Ask_Reset", "现在复位 %1 吗？复位后模块以储存的设置运行，未储存的运行设置将丢失。",
     "Reset %1 now? It restarts with its stored settings: running settings that were not stored are lost."},
    {"lang_Ask_Default", "为 %1 载入出厂默认设置吗？其运行设置将被替换。",
     "Load the factory defaults into %1? Its running settings are replaced."},
    {"lang_Ask_AddressTaken", "%1 是列表中另一个模块（%2）的地址。仍要把它设置给 %3 吗？两个模块共用一个地址时将无法区分。",
     "%1 is the address of another listed module (%2). Give it to %3 too? Two modules on one address cannot be "
     "told apart."},
    // After a time-out of a command that changes the module (%1: the read that shows its effect).
    {"lang_Hint_MayHaveTaken", "可能已执行：“%1”可查看。", " May have taken it: see %1."},
    {"lang_Fail_NotSent", " 未发送（%1，%2）：%3", " Nothing sent (%1, %2): %3"},
    {"lang_Reason_MacTwice", "该MAC从两个地址应答", "its MAC answers from two addresses"},
    {"lang_Reason_UpgradeFirst", "固件低于2002，请先升级", "firmware below 2002, upgrade it first"},
    {"lang_Hint_NoBrowser", " 没有可打开 %1 的网页浏览器。", " No web browser could open %1."},
    {"lang_Fleet_Continue", "继续？", "Continue?"},
    {"lang_Fleet_IpToMany", "%2个模块将得到同一个StaticIP %1：之后它们的应答无法区分。",
     "%2 modules would get the same StaticIP %1: their replies could not be told apart afterwards."},
    {"lang_Fleet_IpHeld", "StaticIP %1 已被设备列表中的模块 %2 使用。",
     "StaticIP %1 is held already by module %2 of the device list."},
    {"lang_Fleet_SkippedAlone", "跳过", "skipped"},
    {"lang_Fleet_LeftOut", "不处理 %1（%2）", "Left out: %1 (%2)"},
    {"lang_Reason_PortCount", "该模块有%1个串口", "it has %1 serial ports"},
    // A file or folder named in a fleet window that cannot be used, by its kind (%1: its path).
    {"lang_File_Missing", " 文件不存在：%1", " No such file: %1"},
    {"lang_File_NotAFile", " 不是普通文件（而是文件夹、管道或设备）：%1", " Not a file (a folder, a pipe or a device): %1"},
    {"lang_File_Unreadable", " 无法读取文件：%1", " Cannot read the file %1"},
    {"lang_File_NotText", " 不是所需编码的文本文件（UTF-16 或二进制？）：%1",
     " Not a text file in the encoding needed (UTF-16 or binary?): %1"},
    {"lang_File_SealedElsewhere", " 文件中的密码由其他用户或在其他计算机上加密，请改填明文密码：%1",
     " The file's password was sealed by another user or on another machine; write the plain password: %1"},
    {"lang_File_NoFolder", " 文件夹不存在：%1", " No such folder: %1"},
    {"lang_File_NoBackups", " 文件夹中没有以MAC命名的备份文件（001122334455.ini）：%1",
     " No backup files named by MAC (001122334455.ini) in %1"},
    {"lang_File_Unwritable", " 无法写入文件：%1", " Cannot write the file %1"},
    // A fault inside a file (%1: the file, or the file and its line; the data after it).
    {"lang_File_AtLine", "%1 第%2行", "%1, line %2"},
    {"lang_File_FieldNamed", "%1（%2）", "%1 (%2)"},
    {"lang_File_SectionTwice", " 节[%2]出现两次：%1", " Section [%2] is given twice: %1"},
    {"lang_File_KeyTwice", " [%2] %3 出现两次：%1", " [%2] %3 is given twice: %1"},
    {"lang_File_NotASettingsKey", " [%2] %3 不是设置项：%1", " [%2] %3 is not a settings key: %1"},
    {"lang_File_FieldTwice", " %2出现两次：%1", " %2 is given twice: %1"},
    {"lang_File_NoSettingsKeys", " 文件中没有设置项：%1", " No settings keys in the file: %1"},
    {"lang_File_BadValue", " %2的值“%3”无效：%1", " %2 cannot be '%3': %1"},
    {"lang_File_BadSecret", " %2的值无效：%1", " The value of %2 is not valid: %1"},
    {"lang_File_TwoMacColumns", " 表头有两个MAC列：%1", " The header has two MAC columns: %1"},
    {"lang_File_NotAFieldColumn", " 列“%2”不是设置字段：%1", " Column '%2' is no settings field: %1"},
    {"lang_File_ColumnTwice", " 列 %2 出现两次：%1", " Column %2 is given twice: %1"},
    {"lang_File_NoMacColumn", " 表头没有MAC列：%1", " The header has no MAC column: %1"},
    {"lang_File_TooManyCells", " 该行有%2个单元格，而表头只有%3个：%1", " %2 cells, the header has %3: %1"},
    {"lang_File_NotAMac", " “%2”不是MAC地址：%1", " '%2' is not a MAC address: %1"},
    {"lang_File_MacTwice", " MAC %2 出现两次：%1", " MAC %2 is listed twice: %1"},
    {"lang_File_NoHeader", " 文件为空，需要含MAC列的表头：%1", " The file is empty; a header with a MAC column is needed: %1"},
    {"lang_Reason_BackupNotWritten", "无法写入备份文件：%1", "the backup file could not be written: %1"},
    {"lang_Fleet_BackupsNotWritten", "；未写入的备份文件：%1个（文件夹 %2）", "; backup files not written: %1 (folder %2)"},
    {"lang_Fleet_NoFolderMade", " 无法创建文件夹：%1", " Cannot make the folder %1"},
    {"lang_Hint_ShownOf", "显示 %1/%2", "shown %1 of %2"},
    {"lang_Hint_SelectedCount", "已选 %1", "%1 selected"},
    {"lang_Hint_CountsJoint", "，", ", "},
    {"lang_Hint_KeyMadePrivate",
     "密码密钥文件 %1 曾可被他人读取（权限 %2），现已改为仅本人可读写（600）。用它加密的密码可能已被他人读取，请考虑更换这些密码。",
     "The password key file %1 was readable by others (mode %2). It is now private (mode 600). Passwords sealed "
     "with it may have been read: consider changing them."},
    {"lang_Hint_KeyNotUsed",
     "密码密钥文件 %1 可被他人读取（权限 %2），且无法改为私有，因此不使用该文件：已加密的密码无法读取，也无法保存新密码。",
     "The password key file %1 is readable by others (mode %2) and cannot be made private, so it is not used: "
     "passwords sealed with it cannot be opened and no password can be saved."},
    {"lang_Reason_NotUpgraded", "固件已送达，但模块重启后仍为原版本", "the image was delivered, but the module came back with its old version"},
    {"lang_Reason_ModuleError", "模块应答错误，或未保存所发送的内容", "the module answered with an error, or did not keep what was sent"},
    {"lang_Reason_MayRunNew", "；模块可能正以新值运行，直到重启", "; it may run the new values until it restarts"},
    {"lang_Reason_MayKeepNew", "；模块可能已储存新值，重启后仍有效", "; it may hold the new values, also after a restart"},
    {"lang_Reason_Refused", "数值无效，未发送", "a value was refused; nothing was sent"},
    {"lang_Reason_Conflict", "该MAC地址从两个IP地址应答：另有主机冒用此MAC，因此不向其发送任何内容",
     "its MAC answered from two addresses: another host answers for it, so nothing goes to it"},
    {"lang_Reason_Code", "错误代码%1", "error code %1"},
    {"lang_Upgrade_Confirm", "升级%1个模块的固件？每个模块将重启进入引导程序并接收固件；中途中断的模块会停留在引导程序中，直到再次升级。",
     "Upgrade the firmware of %1 modules? Each module restarts in its boot loader and takes the image; one that is "
     "interrupted stays in its boot loader until it is upgraded again."},
    {"lang_Upgrade_Running", " 已结束 %1/%2，%3%：%4 已升级，%5 失败，%6 未发送",
     " %1 of %2 finished, %3%: %4 upgraded, %5 failed, %6 not sent"},
    {"lang_Upgrade_Stopping", "正在取消：不再唤醒其他模块，%1个正在升级的模块将完成升级。再次点击取消可放弃它们。",
     "Cancelling: no further module is woken; %1 modules under way finish their upgrade. Cancel again to abandon "
     "them."},
    {"lang_Upgrade_ConfirmAbort", "放弃正在升级的模块？%1个模块将停留在引导程序中，直到再次升级。",
     "Abandon the modules under way? %1 modules would stay in their boot loader until they are upgraded again."},
    {"lang_Upgrade_ResAborted", "失败：升级中途取消，模块停留在引导程序中", "failed: cancelled during the transfer; it stays in its boot loader"},
    {"lang_Upgrade_ResUnverified", "已取消：固件已送达，但未核实新版本", "cancelled after the image was delivered: not verified"},
    {"lang_Hint_UpVerifying", " 固件已送达，正在等待模块以新版本应答...", " Image delivered; waiting for the module to answer with its new version..."},
    {"lang_Hint_UpVerified", "已核实：模块在%3以新版本应答，版本 %1 → %2。", "Verified: the module answers at %3 with its new version, %1 -> %2."},
    {"lang_Hint_UpNotUpgraded", "未升级：固件已送达，但模块仍以版本%1应答。", "Not upgraded: the image was delivered, but the module still answers with version %1."},
    {"lang_Hint_UpNotFound", "固件已送达，但模块在%2秒内未从%1应答搜索。", "The image was delivered, but the module did not answer a search from %1 within %2 s."},
    {"lang_Hint_UpConflict", "固件已发往%1，但之后该MAC地址从另一个地址也有应答：另有主机冒用此MAC，无法核实升级。",
     "The image went to %1, but afterwards its MAC answered from another address too: another host answers for this "
     "MAC, so the upgrade cannot be verified."},
    {"lang_Hint_UpUnverified", "固件已送达，但未核实模块是否已采用新固件。", "The image was delivered; whether the module took it was not verified."},
    {"lang_Hint_UpNoCheck", "固件已送达，但搜索端口未打开，无法核实新版本。", "The image was delivered, but the search port is not open: the new version cannot be verified."},
    // The upgrade window's refusals in Chinese; in English the window shows the client's own words.
    {"lang_Refusal_BadMac", "“%1”不是MAC地址（格式：00 11 22 33 44 55、001122334455 或 00:11:22:33:44:55）",
     "'%1' is not a MAC"},
    {"lang_Refusal_ImageMissing", "无法读取固件文件：%1 不存在", "Cannot read the image file: %1 does not exist"},
    {"lang_Refusal_ImageNotAFile", "无法读取固件文件：%1 不是普通文件（文件夹、管道或设备）",
     "Cannot read the image file: %1 is not a file"},
    {"lang_Refusal_ImageTooLarge", "无法读取固件文件：%1 过大，块编号最多允许 %2 字节",
     "Cannot read the image file: %1 is larger than %2 bytes"},
    {"lang_Refusal_ImageUnreadable", "无法读取固件文件：%1", "Cannot read the image file: %1"},
    {"lang_Refusal_KeyUnreadable", "无法使用升级密钥文件（upgrade.key）", "The upgrade key file cannot be used"},
};

} // namespace

// Example: in English, OwnText("lang_Log_ForModule") gives "User name and password of %1:", which
// showModule's arg with a module M turns into "User name and password of M:".
QString OwnText(const char* key) {
    // With no language list, list is null and the English column is used.
    const TVyrLangList* list = LangList();
    const bool chinese = list && list->UseChinese;
    // The rows are searched in order on every call, and the language is read each time rather than
    // kept. A text fetched after UseChinese changes comes in the new language.
    for (const OwnRow& row : OwnRows)
        if (std::strcmp(row.key, key) == 0)
            return QString::fromUtf8(chinese ? row.chinese : row.english);
    // An empty result for an unknown key. LookupText takes it as no own text and falls back to the
    // key's bytes.
    return {};
}

} // namespace vyr
