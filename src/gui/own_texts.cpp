#include "gui/own_texts.h"

#include <QtGlobal>

#include <cstring>

#include "core/lang/text_lookup.h"

namespace vyr {

namespace {

struct OwnRow {
    const char* key;
    const char* chinese; // UTF-8
    const char* english;
};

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
};

} // namespace

QString OwnText(const char* key) {
    const TVyrLangList* list = LangList();
    const bool chinese = list && list->UseChinese;
    for (const OwnRow& row : OwnRows)
        if (std::strcmp(row.key, key) == 0)
            return QString::fromUtf8(chinese ? row.chinese : row.english);
    return {};
}

} // namespace vyr
