// The texts of the current language on the main window, and the language switch.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTranslator>
#include <QTreeView>

#include "core/lang/text_lookup.h"
#include "core/settings/port_lists.h"
#include "client/field_table.h"
#include "core/version.h"
#include "gui/widgets/dialog_names.h"
#include "gui/widgets/frm_about.h"
#include "gui/widgets/frm_log.h"
#include "gui/main_window/frm_main.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/widgets/gbk.h"
#include "gui/main_window/device_list_menu.h"
#include "gui/main_window/main_edit_text.h"
#include "gui/main_window/main_keys.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

// Replaces the items' texts and selects again the item that was selected before; setting the index
// again does not count as the operator's change.
template <size_t N> void RetextItems(QComboBox* box, const std::array<const char*, N>& keys) {
    const int selected = box->currentIndex();
    const QSignalBlocker block(box);
    for (size_t i = 0; i < N && static_cast<int>(i) < box->count(); ++i)
        box->setItemText(static_cast<int>(i), LookupText(keys[i]));
    box->setCurrentIndex(selected);
}

// A device list column wide enough for its title and for the widest text it will hold; returns the
// width set. (The last column's width as the header reports it includes the stretch to the list's
// right edge, so it must not be read back to size the list, or the list grows at every switch.)
int FitColumn(QTreeView* list, int column, int designed, const QString& widest) {
    const QFontMetrics metrics(list->font());
    const QString caption = list->model()->headerData(column, Qt::Horizontal).toString();
    // Room for the sort indicator beside the title.
    const int title = list->header()->fontMetrics().horizontalAdvance(caption) + 16 + 14;
    const int content = metrics.horizontalAdvance(widest) + 12;
    const int width = std::max({designed, title, content});
    list->setColumnWidth(column, width);
    return width;
}

} // namespace

void Tfrm_Main::ApplyMainTexts() {
    setWindowTitle(LookupText("lang_Main_Title") + QStringLiteral(" V") + QString::fromLatin1(ProgramVersionText()));
    ui->mniN1->setTitle(LookupText("lang_Menu_Device"));
    ui->mniN3->setText(LookupText("lang_Menu_SetUDPPort"));
    ui->mniN4->setText(LookupText("lang_Menu_UsrPaswd"));
    ui->mniN7->setText(LookupText("lang_Menu_Upgrade"));
    ui->mniN6->setText(LookupText("lang_Menu_Exit"));
    ui->mniEnglish1->setText(LookupText("lang_Menu_lang"));
    ui->mniN2->setText(LookupText("lang_Menu_About"));
    ui->grp_SearchList->setTitle(LookupText("lang_grp_SearchList"));
    showFormModule();

    // The described columns and the same-IP marker (shown beside the IP) are all seen at the default
    // size; the port count follows to their right.
    m_feed->model()->retranslate();
    FitColumn(ui->lv1, DeviceListModel::ColumnPorts, 30, QStringLiteral("3"));
    const int sameIp = FitColumn(ui->lv1, DeviceListModel::ColumnSameIp, 40, LookupText("lang_Lv_SameIpMark"));
    ui->lbl_Filter->setText(LookupText("lang_Lbl_Filter"));
    ui->btn_ExportCsv->setText(LookupText("lang_Btn_ExportCsv"));
    const int columns = FitColumn(ui->lv1, 0, 68, QStringLiteral("255.255.255.255")) +
                        FitColumn(ui->lv1, 1, 102, QString()) +
                        FitColumn(ui->lv1, 2, 93, QStringLiteral("DD DD DD DD DD DD")) +
                        FitColumn(ui->lv1, 3, 46, QStringLiteral("65535"));
    ui->lv1->setMinimumWidth(columns + sameIp + 2 * ui->lv1->frameWidth() + ui->lv1->verticalScrollBar()->sizeHint().width());

    const std::array<std::pair<QPushButton*, const char*>, 11> buttons = {{
        {ui->btn_Search, "lang_Btn_SearchDev"},
        {ui->btn_Open, "lang_Btn_OpenDev"},
        {ui->btn_Read, "lang_Btn_ReadConfig"},
        {ui->btn_ReadTemp, "lang_Btn_ReadTempConfig"},
        {ui->btn_Reset, "lang_Btn_Reset"},
        {ui->btn_SaveConfig, "lang_Btn_SaveConfig"},
        {ui->btn_Default, "lang_Btn_Default"},
        {ui->btn_BaseSave, "lang_Btn_BaseSave"},
        {ui->btn_SaveCOM0, "lang_Btn_SaveCOM0"},
        {ui->btn_SaveCOM1, "lang_Btn_SaveCOM1"},
        {ui->btn_SaveCOM2, "lang_Btn_SaveCOM2"},
    }};
    for (const auto& [button, key] : buttons)
        button->setText(LookupText(key));

    const std::array<std::pair<QLabel*, const char*>, 12> baseLabels = {{
        {ui->lbl_LocationURLPort, "lang_Lbl_UPNPPort"},
        {ui->lbl_HTTPServerPort, "lang_Lbl_HTTPPort"},
        {ui->lbl_Id, "lang_Lbl_DevID"},
        {ui->lbl_IdType, "lang_Lbl_DevIDType"},
        {ui->lbl_username, "lang_Lbl_UserName"},
        {ui->lbl_password, "lang_Lbl_Password"},
        {ui->lbl_ModName, "lang_Lbl_DevName"},
        {ui->lbl_UserMAC, "lang_Lbl_MAC"},
        {ui->lbl_AddrType, "lang_Lbl_IPType"},
        {ui->lbl_StaticIP, "lang_Lbl_StaticIP"},
        {ui->lbl_GatewayIP, "lang_Lbl_Gateway"},
        {ui->lbl_SubnetMask, "lang_Lbl_SubnetMask"},
    }};
    for (const auto& [label, key] : baseLabels)
        label->setText(LookupText(key));
    RetextItems(ui->cbb_AddrType, AddrTypeItemKeys);

    for (int port = 0; port < 3; ++port)
        showPortTexts(port);

    ui->lv1->setAccessibleName(LookupText("lang_Acc_DeviceList"));
    const std::array<const char*, 3> tabKeys = {"lang_Ts_Port0", "lang_Ts_Port1", "lang_Ts_Port2"};
    for (int tab = 0; tab < 3; ++tab)
        ui->pgc1->setTabText(tab, LookupText(tabKeys[tab]));

    // Each limited edit names its limit (in bytes) in its hint; a name's field counts a Chinese character
    // as two.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        const std::optional<FieldRef> field = FindField(edit->objectName().mid(4)); // "edt_ModName"
        ShowTypingLimit(edit, field && field->kind() == FieldKind::Text);
    }
    m_listMenu->applyTexts();
    // Alt keys last: they go into the texts just set.
    m_keys->apply();

    // Messages already shown are passed through the lookup; composed ones (a count, a code, a field
    // name, the port in use) are composed again in the new language.
    retranslatePanels();

    fitWindowToTexts();
}

void Tfrm_Main::showPortTexts(int port) {
    PortTab& t = m_ports.at(port);
    const std::array<std::pair<QLabel*, const char*>, 15> labels = {{
        {t.lblBaudRate, "lang_Lbl_Baudrate"},
        {t.lblPds, "lang_Lbl_PDS"},
        {t.lblFlowControl, "lang_Lbl_FlowControl"},
        {t.lblLocalPort, "lang_Lbl_LocalPort"},
        {t.lblRemotePort, "lang_Lbl_RemotePort"},
        {t.lblWorkMode, "lang_Lbl_WorkMode"},
        {t.lblTcpSvrCount, "lang_Lbl_TCPSvrCount"},
        {t.lblTcpSvrCountInfo, "lang_Lbl_TCPSvrCountInfo"},
        {t.lblTcpStyle, "lang_Lbl_TCPStyle"},
        {t.lblModbus, "lang_Lbl_ModbusTCP"},
        {t.lblRemoteIp, "lang_Lbl_RemoteIP"},
        {t.lblUartTime, "lang_Lbl_PackTime"},
        {t.lblUartLength, "lang_Lbl_PackLen"},
        {t.lblUartTimeInfo, "lang_Lbl_InfoPackTime"},
        {t.lblUartLengthInfo, "lang_Lbl_InfoPackLen"},
    }};
    for (const auto& [label, key] : labels)
        label->setText(LookupText(key));
    RetextItems(t.tcpStyle, TcpStyleItemKeys);
    t.rfc2217->setText(LookupText("lang_Chkbox_RFC22170"));
    // One label stands for three boxes: each box carries its own name for screen readers.
    t.parity->setAccessibleName(LookupText("lang_Acc_Parity"));
    t.dataBits->setAccessibleName(LookupText("lang_Acc_DataBits"));
    t.stopBits->setAccessibleName(LookupText("lang_Acc_StopBits"));
}

void Tfrm_Main::applyQtTranslations() {
    // Qt's own texts (OK, Cancel, the file dialog) follow the language: its Chinese translations are
    // installed while Chinese is chosen.
    const TVyrLangList* list = LangList();
    const bool chinese = list && list->UseChinese;
    if (!chinese) {
        if (m_qtTranslator)
            QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_qtTranslator.reset();
        return;
    }
    if (m_qtTranslator)
        return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        m_qtTranslator = std::move(translator);
}

void Tfrm_Main::ApplyLanguage() {
    ApplyMainTexts();
    // Windows not made yet take the texts as they are made.
    if (Tfrm_Log* log = m_log.made())
        log->applyTexts();
    if (Tfrm_About* about = m_about.made())
        about->applyTexts();
    if (Tfrm_Upgrade* upgrade = m_upgrade.made()) {
        upgrade->applyTexts();
        ShowUpgradeInputNames(upgrade);
    }
    emit languageApplied();
}

void Tfrm_Main::mniEnglish1Click() {
    // The new choice reaches program.ini when the program ends.
    if (TVyrLangList* list = LangList())
        list->UseChinese = !list->UseChinese;
    applyQtTranslations();
    ApplyLanguage();
}

} // namespace vyr
