/*
 * Holds the built-in language texts as a compile-time table of UTF-8 rows, each a key with a
 * Chinese and an English text, and turns them into LangRow values whose two texts are GBK bytes.
 * ConvertTable converts the rows one by one, in table order. BuiltinLangTable keeps that result in
 * a function-local static and hands out a reference to it. FillBuiltinTable passes each row of
 * that list to a TVyrLangList through AddText. The conversion runs on the first call to either
 * public function and is not repeated, and SourceTable's order is the order both functions yield.
 */
#include "core/lang/builtin_table.h"

#include "core/lang/gbk.h"

#include <iterator>

namespace vyr {

namespace {

// One row as written in the source: three pointers to string literals, so the whole table can be
// constexpr and costs no work at start-up. Texts keep their leading and trailing spaces,
// full-width colons and "%1"-style placeholders exactly as written. A text must not contain '|':
// LangFileText joins the three fields with it, and ParseLangLine reads the Chinese text only up to
// the second '|' and the English text only after the last one. A "///" inside a text would come
// back from lang.txt as a line break, because UnescapeLineBreaks turns each "///" into LF.
struct SourceRow {
    // The lookup name, copied byte for byte into the LangRow without any encoding step. Every key
    // in the table is a plain ASCII "lang_" identifier, so its bytes are the same in UTF-8 and
    // GBK. A key that began with ';' would make its lang.txt line read as a comment, and
    // ParseLangLine would drop it.
    const char* Key;
    const char* Chinese; // UTF-8 here; GBK at run time
    // In the language switch row ("lang_Menu_lang") the two columns are crossed. The Chinese text
    // is "English(&L)" and the English text is "中文(&L)", so that English text is converted like
    // any Chinese one.
    const char* English; // UTF-8 here; GBK at run time (ASCII but for the language switch caption)
};

// Every space is part of the text. The maker's description and contact rows name an invented
// maker under the reserved .example domain.
constexpr SourceRow SourceTable[] = {
    // Captions
    {"lang_Main_Title", "VYR-SX1900-KM3", "VYR-SX1900-KM3"},                                    // 1
    {"lang_Menu_Device", "设备(&D)", "Device(&D)"},                                             // 2
    {"lang_Menu_SetUDPPort", "配置端口", "Search Port config"},                                 // 3
    {"lang_Menu_UsrPaswd", "用户名密码设置", "User config"},                                    // 4
    {"lang_Menu_Upgrade", "固件升级", "Firmware upgrade"},                                      // 5
    {"lang_Menu_Exit", "退出", "Exit"},                                                         // 6
    {"lang_Menu_lang", "English(&L)", "中文(&L)"},                                              // 7
    {"lang_Menu_About", "关于(&A)", "About(&A)"},                                               // 8
    {"lang_Menu_UDPPort", "搜索端口号：", "Search Port:"},                                      // 9
    {"lang_grp_SearchList", " 搜索列表 ", " Search List "},                                     // 10
    {"lang_grp_BaseSave", " 基础设置 ", " Base Save "},                                         // 11
    {"lang_Lv_DevIP", "设备IP", "Device IP"},                                                   // 12
    {"lang_Lv_DevName", "设备名称", "Device Name"},                                             // 13
    {"lang_Lv_MAC", "MAC地址", "MAC"},                                                          // 14
    {"lang_Lv_Version", "版本", "Version"},                                                     // 15
    {"lang_Btn_SearchDev", "搜索设备", "Search Device"},                                        // 16
    {"lang_Btn_OpenDev", "打开网页", "Open Device"},                                            // 17
    {"lang_Btn_ReadConfig", "读取设置", "Read Config"},                                         // 18
    {"lang_Btn_ReadTempConfig", "读取临时配置", "Read Temporary"},                              // 19
    {"lang_Btn_Reset", "设备复位", "Device Reset"},                                             // 20
    {"lang_Btn_SaveConfig", "储存设置", "Save Config"},                                         // 21
    {"lang_Btn_Default", "载入默认", "Default Config"},                                         // 22
    {"lang_Btn_BaseSave", "基础设置", "Base Save"},                                             // 23
    {"lang_Btn_SaveCOM0", "端口0设置", "Save COM0"},                                            // 24
    {"lang_Btn_SaveCOM1", "端口1设置", "Save COM1"},                                            // 25
    {"lang_Btn_SaveCOM2", "端口2设置", "Save COM2"},                                            // 26
    {"lang_Lbl_UPNPPort", "UPNP端口：", "UPNP Port:"},                                          // 27
    {"lang_Lbl_HTTPPort", "HTTP服务端口：", "HTTP Port:"},                                      // 28
    {"lang_Lbl_DevID", "设备ID：", "Device ID:"},                                               // 29
    {"lang_Lbl_DevIDType", "设备ID类型：", "Device ID Type:"},                                  // 30
    {"lang_Lbl_UserName", "用户名：", "User Name:"},                                            // 31
    {"lang_Lbl_Password", "密码：", "Password:"},                                               // 32
    {"lang_Lbl_DevName", "设备名称：", "Device Name:"},                                         // 33
    {"lang_Lbl_MAC", "用户MAC地址：", "User MAC:"},                                             // 34
    {"lang_Lbl_IPType", "IP地址类型：", "IP Type:"},                                            // 35
    {"lang_Lbl_StaticIP", "静态IP：", "Static IP:"},                                            // 36
    {"lang_Lbl_Gateway", "网关：", "Gateway:"},                                                 // 37
    {"lang_Lbl_SubnetMask", "子网掩码：", "SubnetMask:"},                                       // 38
    {"lang_Lbl_Baudrate", "串口波特率：", "Baudrate:"},                                         // 39
    {"lang_Lbl_PDS", "校验/数据/停止：", "Parity/Data/Stop:"},                                  // 40
    {"lang_Lbl_FlowControl", "串口流控制：", "FlowControl:"},                                   // 41
    {"lang_Lbl_LocalPort", "本地端口：", "Local Port:"},                                        // 42
    {"lang_Lbl_RemotePort", "远程端口：", "Remote Port:"},                                      // 43
    {"lang_Lbl_WorkMode", "工作方式：", "Work Mode:"},                                          // 44
    {"lang_Lbl_TCPSvrCount", "TCP Server 连接数：", "Server connect count:"},                   // 45
    {"lang_Lbl_TCPSvrCountInfo", "(1~8)", "(1~8)"},                                             // 46
    {"lang_Lbl_TCPStyle", "TCP Server 样式：", "TCP Server style:"},                            // 47
    {"lang_Lbl_ModbusTCP", "ModbusTCP：", "ModbusTCP:"},                                        // 48
    {"lang_Lbl_RemoteIP", "目标IP/域名：", "RemoteIP:"},                                        // 49
    {"lang_Lbl_TelnetTimeout", "网络重连时间：", "Telnet Timeout:"},                            // 50
    {"lang_Lbl_PackTime", "串口打包时间：", "PackTime:"},                                       // 51
    {"lang_Lbl_PackLen", "串口打包长度：", "PackLen:"},                                         // 52
    {"lang_Chkbox_RFC22170", "同步波特率(类RFC2217)", "Synchronize baudrate(RFC2217 similar)"}, // 53
    {"lang_Lbl_InfoTimeOut", "秒     (<256, 0为不使用)", "s  (<256, 0 for no uses)"},           // 54
    {"lang_Lbl_InfoPackTime", "毫秒 (<256, 0为不使用)", "ms (<256, 0 for no uses)"},            // 55
    {"lang_Lbl_InfoPackLen", "字节 (<1024, 0为不使用)", "byte (<1024, 0 for no uses)"},         // 56
    {"lang_Cbb_DHCP", "DHCP/动态IP", "DHCP/Auto IP"},                                           // 57
    {"lang_Cbb_StaticIP", "静态IP", "Static IP"},                                               // 58
    {"lang_Cbb_Transparent", "透明传输", "Transparent transmission"},                           // 59
    {"lang_Cbb_NoIDDiscard", "按ID发送-无ID则丢弃", "As ID(No ID discard)"},                    // 60
    {"lang_Cbb_NoIDBroadcast", "按ID发送-无ID则群发", "As ID(No ID Broadcast)"},                // 61
    {"lang_Ts_Port0", "  端口0  ", "  Port0  "},                                                // 62
    {"lang_Ts_Port1", "  端口1  ", "  Port1  "},                                                // 63
    {"lang_Ts_Port2", "  端口2  ", "  Port2  "},                                                // 64
    {"lang_About_Title", "关于", "About"},                                                      // 65
    {"lang_About_Version", "版本：", "Version:"},                                               // 66
    {"lang_About_OK", "确 认", "OK"},                                                           // 67
    {"lang_About_SoftName", "名称：VYR-SX1900-KM3", "Name:  VYR-SX1900-KM3"},                   // 68
    {"lang_About_Description",
     "说明：本软件由维亚尔示例电子提供，用于配置VYR-SX1900-KM3系列双串口及三串口转以太网模块，可免费使用。",
     "Instruction:  This software is provided by VYR Example Electronics and is free to use."}, // 69
    {"lang_About_Contact", "联系我们：", "Contact Us:"},                                        // 70
    {"lang_About_Website", "http://www.vyr.example", "http://www.vyr.example/en"},              // 71
    {"lang_About_Tel", "+86 10 5555 0100", "+86 10 5555 0100"},                                 // 72
    {"lang_About_Email", "support@vyr.example", "support@vyr.example"},                         // 73
    {"lang_Log_Title", "用户名密码设置", "User config"},                                        // 74
    {"lang_Log_OK", "确定", "OK"},                                                              // 75
    {"lang_Log_Cancel", "取消", "Cancel"},                                                      // 76
    {"lang_Upgrade_Title", "固件升级", "Firmware Upgrade"},                                     // 77
    {"lang_Upgrade_grpClnt", " 目标选择 ", "Select Client"},                                    // 78
    {"lang_Upgrade_grpFileName", " 固件选择 ", "Select .bin file"},                             // 79
    {"lang_Upgrade_btnProgram", "升 级", "Program"},                                            // 80
    {"lang_Upgrade_btnExit", "退 出", "Exit"},                                                  // 81
    {"lang_Upgrade_lblClientIP", "目标IP地址：", "Client IP Address:"},                         // 82
    {"lang_Upgrade_lblClientMAC", "目标MAC地址：", "Client MAC Address:"},                      // 83
                                                                           // Messages
    {"lang_Hint_DevNum", " 在线设备数：", " On-line Device NUM:"},                                        // 84
    {"lang_Hint_ACK", " 正确执行。", " ACK."},                                                            // 85
    {"lang_Hint_CheckErr", " 校验错误：", " Check Error:"},                                               // 86
    {"lang_Hint_ReceiveOther", " 接收未知数据：", " Receive unknown:"},                                   // 87
    {"lang_Hint_PswdErr", " 用户名密码错误！请重新输入。", " UsrName or Password Error!"},                // 88
    {"lang_Hint_OtherErr", " 其他错误。", " Other Error."},                                               // 89
    {"lang_Hint_OverTime", " 接收超时！", " Receive over time."},                                         // 90
    {"lang_Hint_Sending", " 数据已发送。", " Data has been sent."},                                       // 91
    {"lang_Hint_BeenRead", " 数据读取完毕。", " Data has been read."},                                    // 92
    {"lang_Hint_Searching", " 搜索在线设备...", " Search online Device..."},                              // 93
    {"lang_Hint_UDPPortChange", " 搜索端口：", " Search Port:"},                                          // 94
    {"lang_Hint_UDPPortInUse", " 端口被占用！", " Port In Use!"},                                         // 95
    {"lang_Hint_NoTarget", " 请在搜索列表中选择模块。", " Please select the module in the search list."}, // 96
    {"lang_Hint_UpSearching", " 搜索可升级设备...", " Searching device..."},                              // 97
    {"lang_Hint_UpReady", " 已搜索到设备，发送升级请求...", " Find Device,Ready to upgrade..."},          // 98
    {"lang_Hint_UpProgress", " 升级进度...", " Upgrade progress..."},                                     // 99
    {"lang_Hint_UpSuccess", " 升级已完成，请恢复出厂默认。",
     " Upgrade successful.please restore factory default."},                            // 100
    {"lang_Hint_UpNoClient", " 未选择升级目标。", " Please Select Client first."},      // 101
    {"lang_Hint_UpNoFileName", " 未选择升级文件。", " Please Select .bin file first."}, // 102
    {"lang_Hint_Upfailed", " 固件升级失败，请联系厂家！", " Upgrade failed!"},          // 103
    {"lang_Hint_UpTimeOut", " 升级超时！", " Upgrade time out!"},                       // 104
    {"lang_Hint_UpPleaseUpgrade", "本程序支持2002或更高版本，请先升级：设备->固件升级",
     "This program supports version 2002 or higher, please upgrade first:Device->Firmware upgrade"}, // 105
    {"lang_Hint_UpNoSamNetwork", "请先设置模块与计算机在同一网段，否则无法升级。",
     "Please set the module and the computer on the same network segment, otherwise unable to upgrade."}, // 106
    {"lang_Hint_VerIncompatible", "本程序不支持2002以下版本配置，请先升级至2002或更高。",
     "This program doesn't support version 2002, please upgrade firmware to 2002 or higher"}, // 107
                                                                                              // Our own rows, after the
                                                                                              // program's: the upgrade
                                                                                              // window's safety checks
                                                                                              // and failure reasons.
    {"lang_Upgrade_btnCancel", "取 消", "Cancel"}, // 108
    {"lang_Hint_UpBadIP", " IP地址应为四个0到255之间的数字。",
     " The IP address must be four numbers from 0 to 255."},                                               // 109
    {"lang_Hint_UpAskMode", " 正在查询模块的升级方式...", " Asking the module how it takes the image..."}, // 110
    {"lang_Hint_UpModeUnknown", " 模块未应答搜索，无法确定是否加密，未发送固件。",
     " The module did not answer the search: whether it takes the image enciphered is unknown. Nothing was "
     "sent."}, // 111
    {"lang_Hint_UpModeDisputed", " 该MAC地址的搜索应答互相矛盾，无法确定是否加密，未发送固件。",
     " Search replies for this MAC disagree on whether the image goes enciphered. Nothing was sent."}, // 112
    {"lang_Hint_UpCiphered", "固件将加密发送。", "The image goes enciphered."},                        // 113
    {"lang_Hint_UpPlain", "固件将不加密发送。", "The image goes plain (not enciphered)."},             // 114
    {"lang_Hint_UpCancelled", " 升级已取消。", " Upgrade cancelled."},                                 // 115
    {"lang_Hint_UpInBootLoader", "模块停留在引导程序中，直到再次升级。",
     "The module stays in its boot loader until it is upgraded again."},                            // 116
    {"lang_Hint_UpPortDenied", "无权使用端口%1。", "No permission to use port %1."},                // 117
    {"lang_Hint_UpGrantPort", "授权命令：%1", "To grant it: %1"},                                   // 118
    {"lang_Hint_UpPortInUse", "端口%1已被其他程序占用。", "Port %1 is in use by another program."}, // 119
    {"lang_Hint_UpFileError", "无法读取固件文件：%1", "Cannot read the image file: %1"},            // 120
    {"lang_Hint_UpNetError", "网络错误：%1", "Network error: %1"},                                  // 121
    {"lang_Hint_ListLimit", "（已达列表上限）", " (list limit reached)"},                           // 122
    // Our own rows: the fleet windows (apply, back up and restore the selected modules).
    // clang-format off
    {"lang_Menu_ApplySelected", "应用到所选模块...", "Apply to selected..."}, // 123
    {"lang_Menu_BackupSelected", "备份所选模块...", "Back up selected..."}, // 124
    {"lang_Menu_RestoreSelected", "恢复所选模块...", "Restore selected..."}, // 125
    {"lang_Apply_Title", "应用到所选模块", "Apply to selected"}, // 126
    {"lang_Apply_grpSource", " 应用内容 ", " What to apply "}, // 127
    {"lang_Apply_rbForm", "主窗口表单中勾选的字段", "Fields of the main form ticked below"}, // 128
    {"lang_Apply_rbProfile", "配置文件（INI）和目标表（CSV）", "Profile (INI) and targets file (CSV)"}, // 129
    {"lang_Apply_lblProfile", "配置文件：", "Profile:"}, // 130
    {"lang_Apply_lblTargets", "目标表：", "Targets file:"}, // 131
    {"lang_Apply_colField", "字段", "Field"}, // 132
    {"lang_Apply_colPort", "端口", "Port"}, // 133
    {"lang_Apply_colValue", "值", "Value"}, // 134
    {"lang_Apply_colBefore", "原值", "Before"}, // 135
    {"lang_Apply_colAfter", "新值", "After"}, // 136
    {"lang_Apply_chkStore", "储存所作更改", "Store the changes"}, // 137
    {"lang_Apply_chkReset", "之后复位模块", "Reset the modules afterwards"}, // 138
    {"lang_Apply_btnPreview", "预 览", "Preview"}, // 139
    {"lang_Apply_btnApply", "应 用", "Apply"}, // 140
    {"lang_Backup_Title", "备份/恢复所选模块", "Back up / restore selected"}, // 141
    {"lang_Backup_lblFolder", "文件夹：", "Folder:"}, // 142
    {"lang_Backup_chkStore", "恢复后储存设置", "Store the restored settings"}, // 143
    {"lang_Backup_btnBackup", "备 份", "Back up"}, // 144
    {"lang_Backup_btnRestore", "恢 复", "Restore"}, // 145
    {"lang_Backup_colFile", "文件", "File"}, // 146
    {"lang_Fleet_colResult", "结果", "Result"}, // 147
    {"lang_Fleet_btnCancel", "取 消", "Cancel"}, // 148
    {"lang_Fleet_btnClose", "关 闭", "Close"}, // 149
    {"lang_Fleet_Browse", "浏览", "Browse"}, // 150
    {"lang_Fleet_Waiting", "等待", "waiting"}, // 151
    {"lang_Fleet_Working", "进行中...", "working..."}, // 152
    {"lang_Fleet_Done", "完成", "done"}, // 153
    {"lang_Fleet_NoChange", "无变化", "no change"}, // 154
    {"lang_Fleet_WouldChange", "将更改", "would change"}, // 155
    {"lang_Fleet_Cancelled", "已取消", "cancelled"}, // 156
    {"lang_Fleet_Skipped", "跳过：", "skipped: "}, // 157
    {"lang_Fleet_Failed", "失败：", "failed: "}, // 158
    {"lang_Fleet_NoReply", "无应答", "no reply"}, // 159
    {"lang_Fleet_WrongCredentials", "用户名或密码错误", "wrong user name or password"}, // 160
    {"lang_Fleet_OldFirmware", "固件低于2002", "firmware below 2002"}, // 161
    {"lang_Fleet_NoRow", "目标表中没有该模块", "no row in the targets file"}, // 162
    {"lang_Fleet_NoFile", "文件夹中没有该模块的文件", "no file of this module in the folder"}, // 163
    {"lang_Fleet_Busy", " 另一个批量任务正在运行。", " Another fleet job is running."}, // 164
    {"lang_Fleet_NoEndpoint", " 搜索端口未打开。", " The search port is not open."}, // 165
    {"lang_Fleet_Selected", " 所选模块数：%1", " Selected modules: %1"}, // 166
    {"lang_Fleet_Progress", " 进度：%1/%2", " Progress: %1/%2"}, // 167
    {"lang_Fleet_Finished", " 结束：%1 完成，%2 无变化，%3 失败，%4 跳过，%5 取消", " Finished: %1 done, %2 no change, %3 failed, %4 skipped, %5 cancelled"}, // 168
    {"lang_Fleet_NoFields", " 未勾选字段。", " No field is ticked."}, // 169
    {"lang_Fleet_NoProfile", " 未选择配置文件。", " No profile is chosen."}, // 170
    {"lang_Fleet_NoFolder", " 未选择文件夹。", " No folder is chosen."}, // 171
    {"lang_Fleet_FileError", " 无法使用文件：", " Cannot use the file: "}, // 172
    {"lang_Fleet_ConfirmApply", "更改%1个模块的设置？", "Change the settings of %1 modules?"}, // 173
    {"lang_Fleet_ConfirmRestore", "从文件夹恢复%1个模块的设置？", "Restore the settings of %1 modules from the folder?"}, // 174
    // clang-format on
    // Our own rows: the device list (filter, export, port count and same-IP columns).
    // clang-format off
    {"lang_Lbl_Filter", "筛选：", "Filter:"}, // 175
    {"lang_Btn_ExportCsv", "导出CSV...", "Export CSV..."}, // 176
    {"lang_Lv_Ports", "端口数", "Ports"}, // 177
    {"lang_Lv_SameIp", "同IP", "Same IP"}, // 178
    {"lang_Lv_SameIpMark", "是", "yes"}, // 179
    {"lang_Dlg_ExportCsv", "导出设备列表", "Export the device list"}, // 180
    {"lang_Hint_Exported", " 已导出%1个模块：%2", " Exported %1 modules to %2"}, // 181
    {"lang_Hint_ExportFailed", " 设备列表未导出。", " The device list was not exported."}, // 182
    {"lang_Fleet_SearchAgain", "模块地址已更改，请重新搜索。", "Addresses changed: search again to list them."}, // 183
    {"lang_Fleet_Previewed", " 预览：%1 将更改，%2 无变化，%3 失败，%4 跳过", " Preview: %1 would change, %2 no change, %3 failed, %4 skipped"}, // 184
    // clang-format on
    // Our own rows: the upgrade window's multi-module mode.
    // clang-format off
    {"lang_Menu_UpgradeSelected", "升级所选模块...", "Upgrade selected..."}, // 185
    {"lang_Upgrade_grpModules", " 所选模块 ", " Selected modules "}, // 186
    {"lang_Upgrade_colImage", "固件形式", "Image"}, // 187
    {"lang_Upgrade_Enciphered", "加密", "enciphered"}, // 188
    {"lang_Upgrade_Plain", "不加密", "plain"}, // 189
    {"lang_Upgrade_Asking", "正在查询升级方式", "asking the module"}, // 190
    {"lang_Upgrade_Upgrading", "升级中 %1%", "upgrading %1%"}, // 191
    {"lang_Upgrade_Locating", "正在重新查找模块", "finding it again"}, // 192
    {"lang_Upgrade_ResUpgraded", "已升级：版本 %1 → %2", "upgraded: version %1 -> %2"}, // 193
    {"lang_Upgrade_ResUnknown", "未发送：模块未从自身地址应答，无法确定是否加密", "not sent: its upgrade flags are unknown (no reply)"}, // 194
    {"lang_Upgrade_ResDisputed", "未发送：搜索应答对是否加密互相矛盾", "not sent: its search replies disagree on the form"}, // 195
    {"lang_Upgrade_ResAddress", "未发送：本机无法使用该模块的地址", "not sent: its address cannot be used from this computer"}, // 196
    {"lang_Upgrade_ResTimeOut", "失败：引导程序不再应答，模块停留在引导程序中", "failed: no answer; it stays in its boot loader"}, // 197
    {"lang_Upgrade_ResNotFound", "失败：固件已送达，但之后未能重新找到模块", "failed: image delivered, but not found again"}, // 198
    {"lang_Upgrade_ResFailed", "失败：模块停留在引导程序中", "failed: it stays in its boot loader"}, // 199
    {"lang_Upgrade_Finished", " 结束：%1 已升级，%2 失败，%3 未发送", " Finished: %1 upgraded, %2 failed, %3 not sent"}, // 200
    // clang-format on
    // Our own row: a MAC that answered the search from two addresses (another host answers for it).
    {"lang_Hint_MacConflict", " MAC %1 从 %2 应答：另一台主机冒充该模块，不向其发送命令。",
     " MAC %1 answered from %2: another host answers for this module; no command goes to it."}, // 201
};

// Builds the GBK form of the whole table. Only the two texts go through Utf8ToGbk; the key is
// wrapped as it stands. Because GBK keeps ASCII as single unchanged bytes, the ASCII parts of a
// text come out the same as in the source: spaces, "(&D)" accelerators and "%1" placeholders. Each
// Chinese character shrinks from three UTF-8 bytes to two GBK bytes. For example, "设备(&D)" is 6 +
// 4 = 10 bytes in UTF-8 and 4 + 4 = 8 bytes after conversion.
QList<LangRow> ConvertTable() {
    QList<LangRow> rows;
    // std::size of the array gives its row count at compile time, so the list allocates once
    // instead of growing while rows are appended.
    rows.reserve(std::size(SourceTable));
    // A range-for over the array keeps source order. Row i of the result is row i of SourceTable,
    // which is the order the header promises for a freshly written lang.txt. Each Utf8ToGbk call
    // builds its own encoder, so the cost grows with the number of texts. That cost is paid only
    // once, because the result is cached by BuiltinLangTable.
    for (const SourceRow& row : SourceTable)
        rows.append({QByteArray(row.Key), Utf8ToGbk(row.Chinese), Utf8ToGbk(row.English)});
    return rows;
}

} // namespace

// Returns a const reference to one process-wide list rather than a copy. Callers can iterate it
// repeatedly without converting again, and the reference stays valid for the rest of the program
// because it refers to a static.
const QList<LangRow>& BuiltinLangTable() {
    // A function-local static is initialised on the first call only, and C++ makes that
    // initialisation safe when threads race to make the first call. Later calls skip ConvertTable
    // entirely. If the conversion threw, the static would stay uninitialised and the next call
    // would try again.
    static const QList<LangRow> table = ConvertTable();
    return table;
}

// Feeds the built-in rows into a language list, one AddText call per row, with the key and the GBK
// Chinese and English bytes. The first call here also triggers the one-time conversion through
// BuiltinLangTable. Calling it again runs the same AddText calls again on the same list.
void FillBuiltinTable(TVyrLangList& list) {
    // Iterates the cached list, not SourceTable, so no UTF-8 text reaches the language list. The
    // rows arrive in table order, which is the order AddText sees them.
    for (const LangRow& row : BuiltinLangTable())
        list.AddText(row.Key, row.Chinese, row.English);
}

} // namespace vyr
