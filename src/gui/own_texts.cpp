/*
 * Holds texts the language table lacks, each in Chinese and English; OwnText picks the row by key
 * and the language by the language list's UseChinese flag.
 */
#include "gui/own_texts.h"

#include <QtGlobal>

#include <cstring>

#include "core/lang/text_lookup.h"

namespace vyr {

namespace {

// One text in both languages, keyed by the name callers pass to OwnText.
struct OwnRow {
    const char* key;
    const char* chinese; // UTF-8
    const char* english;
};

// Both languages of a row carry the same %1 and %2 placeholders, so one chain of arg calls fits
// either; button rows carry their own "&" letters.
constexpr OwnRow OwnRows[] = {
    {"lang_Hint_FieldNotSent", " 未发送，请检查：", " Not sent, check the field: "},
    {"lang_Hint_FieldNotOpened", " 未打开网页，请检查：", " Page not opened, check the field: "},
    {"lang_Hint_SearchPortRange", "搜索端口必须是 1 到 65535 之间的数字。",
     "The search port must be a number from 1 to 65535."},
    {"lang_Hint_SaveFailedChoice", "设置未保存。", "The settings were not saved."},
    {"lang_Btn_TryAgain", "重试(&R)", "&Try again"},
    {"lang_Btn_CloseWithoutSaving", "不保存并关闭(&D)", "Close &without saving"},
    {"lang_Btn_StayOpen", "取消", "Cancel"},
    {"lang_Acc_Parity", "校验位", "Parity"},
    {"lang_Acc_DataBits", "数据位", "Data bits"},
    {"lang_Acc_StopBits", "停止位", "Stop bits"},
    {"lang_Acc_DeviceList", "设备列表", "Device list"},
    {"lang_Fleet_SharedIp",
     "%1个模块共用IP %2：它们的应答无法区分，因此逐个处理，每项更改都会回读核对。处理期间请勿用其他配置程序操作这些模块。",
     "%1 modules share IP %2: their replies cannot be told apart, so they are worked on one at a time and every "
     "change is read back. Keep other configuration programs away from them meanwhile."},
    {"lang_Fleet_Continue", "继续？", "Continue?"},
    {"lang_Hint_KeyMadePrivate",
     "密码密钥文件 %1 曾可被他人读取（权限 %2），现已改为仅本人可读写（600）。用它加密的密码可能已被他人读取，请考虑更换这些密码。",
     "The password key file %1 was readable by others (mode %2). It is now private (mode 600). Passwords sealed "
     "with it may have been read: consider changing them."},
    {"lang_Hint_KeyNotUsed",
     "密码密钥文件 %1 可被他人读取（权限 %2），且无法改为私有，因此不使用该文件：已加密的密码无法读取，也无法保存新密码。",
     "The password key file %1 is readable by others (mode %2) and cannot be made private, so it is not used: "
     "passwords sealed with it cannot be opened and no password can be saved."},
};

} // namespace

// A linear scan with a byte-for-byte key match; without a loaded language list English is used,
// and an unknown key gives an empty string.
QString OwnText(const char* key) {
    const TVyrLangList* list = LangList();
    const bool chinese = list && list->UseChinese;
    for (const OwnRow& row : OwnRows)
        if (std::strcmp(row.key, key) == 0)
            return QString::fromUtf8(chinese ? row.chinese : row.english);
    return {};
}

} // namespace vyr
