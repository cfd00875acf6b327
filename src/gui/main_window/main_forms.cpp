// The base group and the port tabs as plain form values, and the rules that grey their fields.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "core/settings/form_rules.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "gui/main_window/main_edit_text.h"
#include "gui/widgets/own_texts.h"
#include "gui/widgets/palette_colours.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

QByteArray TextOf(const QLineEdit* edit) {
    return ToGbk(edit->text());
}

void Put(QLineEdit* edit, const QByteArray& text) {
    SetEditText(edit, FromGbk(text));
}

// Selects an item by program; an index outside the list leaves the box with no selection.
void Select(QComboBox* box, int index) {
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// Greyed labels are drawn in silver (on a dark palette in its disabled text colour); their enabled
// state is not touched.
void SetLabelOn(QLabel* label, bool on) {
    const QPalette app = QApplication::palette();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, on ? app.color(QPalette::WindowText) : OffLabelColour(app));
    label->setPalette(palette);
}

void SetGroupOn(std::initializer_list<QWidget*> inputs, std::initializer_list<QLabel*> labels, bool on) {
    for (QWidget* input : inputs)
        input->setEnabled(on);
    for (QLabel* label : labels)
        SetLabelOn(label, on);
}

} // namespace

BaseForm Tfrm_Main::readBaseForm() const {
    BaseForm form;
    form.locationUrlPort = TextOf(ui->edt_LocationURLPort);
    form.httpServerPort = TextOf(ui->edt_HTTPServerPort);
    form.staticIp = TextOf(ui->edt_StaticIP);
    form.gatewayIp = TextOf(ui->edt_GatewayIP);
    form.subnetMask = TextOf(ui->edt_SubnetMask);
    form.modName = TextOf(ui->edt_ModName);
    form.userName = TextOf(ui->edt_username);
    form.password = TextOf(ui->edt_password);
    form.id = TextOf(ui->edt_Id);
    form.idType = TextOf(ui->edt_IdType);
    form.userMac = TextOf(ui->edt_UserMAC);
    form.addrType = ui->cbb_AddrType->currentIndex();
    return form;
}

void Tfrm_Main::showBaseForm(const BaseForm& form) {
    // The address type first and its rule right after it, then the texts.
    Select(ui->cbb_AddrType, form.addrType);
    ApplyAddressTypeRule();
    Put(ui->edt_LocationURLPort, form.locationUrlPort);
    Put(ui->edt_HTTPServerPort, form.httpServerPort);
    Put(ui->edt_StaticIP, form.staticIp);
    Put(ui->edt_GatewayIP, form.gatewayIp);
    Put(ui->edt_SubnetMask, form.subnetMask);
    Put(ui->edt_ModName, form.modName);
    Put(ui->edt_username, form.userName);
    Put(ui->edt_password, form.password);
    Put(ui->edt_Id, form.id);
    Put(ui->edt_IdType, form.idType);
    Put(ui->edt_UserMAC, form.userMac);
}

PortForm Tfrm_Main::readPortForm(int port) const {
    const PortTab& t = m_ports.at(port);
    PortForm form;
    form.baudIndex = t.baudRate->currentIndex();
    form.dataBitsIndex = t.dataBits->currentIndex();
    form.parityIndex = t.parity->currentIndex();
    form.stopBitsIndex = t.stopBits->currentIndex();
    form.flowControlIndex = t.flowControl->currentIndex();
    form.workModeIndex = t.workMode->currentIndex();
    form.modbusIndex = t.modbus->currentIndex();
    form.tcpStyleIndex = t.tcpStyle->currentIndex();
    form.rfc2217 = t.rfc2217->isChecked();
    form.localPort = TextOf(t.localPort);
    form.remotePort = TextOf(t.remotePort);
    form.remoteIp = TextOf(t.remoteIp);
    form.packTime = TextOf(t.uartTime);
    form.packLength = TextOf(t.uartLength);
    form.tcpServerCount = TextOf(t.tcpSvrCount);
    return form;
}

void Tfrm_Main::showPortForm(int port, const PortForm& form) {
    PortTab& t = m_ports.at(port);
    Select(t.baudRate, form.baudIndex);
    Select(t.parity, form.parityIndex);
    Select(t.dataBits, form.dataBitsIndex);
    Select(t.stopBits, form.stopBitsIndex);
    Select(t.flowControl, form.flowControlIndex);
    Put(t.localPort, form.localPort);
    Put(t.remotePort, form.remotePort);
    Select(t.workMode, form.workModeIndex);
    Put(t.tcpSvrCount, form.tcpServerCount);
    Select(t.tcpStyle, form.tcpStyleIndex);
    Select(t.modbus, form.modbusIndex);
    t.rfc2217->setChecked(form.rfc2217);
    Put(t.remoteIp, form.remoteIp);
    Put(t.uartTime, form.packTime);
    Put(t.uartLength, form.packLength);
}

void Tfrm_Main::ApplyAddressTypeRule() {
    const bool on = StaticAddressFieldsOn(ui->cbb_AddrType->currentIndex());
    SetGroupOn({ui->edt_StaticIP, ui->edt_GatewayIP, ui->edt_SubnetMask},
               {ui->lbl_StaticIP, ui->lbl_GatewayIP, ui->lbl_SubnetMask}, on);
}

void Tfrm_Main::ApplyWorkModeRule(int port) {
    PortTab& t = m_ports.at(port);
    const WorkModeGroups groups = WorkModeRule(t.workMode->currentIndex());
    SetGroupOn({t.modbus}, {t.lblModbus}, groups.modbus);
    SetGroupOn({t.tcpSvrCount, t.tcpStyle}, {t.lblTcpSvrCount, t.lblTcpStyle, t.lblTcpSvrCountInfo}, groups.tcpServer);
    SetGroupOn({t.remoteIp}, {t.lblRemoteIp}, groups.remoteAddress);
}

void Tfrm_Main::ApplyAllWorkModeRules() {
    for (int port = 0; port < 3; ++port)
        ApplyWorkModeRule(port);
}

void Tfrm_Main::ClearSettingsEdits() {
    // Every edit placed on the base group or on a port tab, hidden tab included; boxes, check boxes
    // and SettingsImage keep what they hold.
    QList<QWidget*> holders = {ui->grp_BaseSave};
    for (const PortTab& t : m_ports)
        holders.append(t.sheet);
    for (QWidget* holder : holders)
        for (QLineEdit* edit : holder->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
            SetEditText(edit, QString());
}

void Tfrm_Main::keepFormBeforeRead() {
    ModuleForm::Texts texts;
    QList<QWidget*> holders = {ui->grp_BaseSave};
    for (const PortTab& t : m_ports)
        holders.append(t.sheet);
    for (QWidget* holder : holders)
        for (QLineEdit* edit : holder->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
            texts.insert(edit, edit->text());
    m_form.keepBeforeRead(std::move(texts));
    showFormModule();
}

void Tfrm_Main::restoreFormAfterSilentRead() {
    const std::optional<ModuleForm::Texts> kept = m_form.takeKeptAfterSilentRead();
    if (!kept)
        return;
    // Only edits still empty are put back: what the operator typed meanwhile stays. The values
    // stay attached to the module they were read from.
    for (auto it = kept->cbegin(); it != kept->cend(); ++it)
        if (it.key()->text().isEmpty())
            SetEditText(it.key(), it.value());
    showFormModule();
}

void Tfrm_Main::showFormModule() {
    // The base group names the module whose settings the form shows (none: values of program.ini,
    // or of no module since the last search).
    QString title = LookupText("lang_grp_BaseSave");
    if (const QString module = m_form.caption(); !module.isEmpty())
        title += QLatin1Char('[') + module + QStringLiteral("] ");
    else if (m_form.showsUnlisted())
        title += QLatin1Char('[') + OwnText("lang_Form_NotListed") + QStringLiteral("] ");
    ui->grp_BaseSave->setTitle(title);
}

void Tfrm_Main::formModuleMayBeListed() {
    const QString mac = m_form.unlistedMac();
    if (mac.isEmpty())
        return;
    const int row = m_feed->rowOfMac(mac);
    if (row >= 0 && m_form.listedAgain(IpText(m_feed->model()->at(row).ip), mac))
        showFormModule();
}

bool Tfrm_Main::formBelongsToTarget() {
    if (m_form.savableTo(m_selectedDeviceMac))
        return true;
    const QString target = m_selectedDeviceIp + QStringLiteral("  ") + m_selectedDeviceMac;
    setPanel(m_messagePanel, [target] { return LookupText("lang_Hint_ReadFirst").arg(target); });
    return false;
}

void Tfrm_Main::cbb_AddrTypeChange() {
    ApplyAddressTypeRule();
}

void Tfrm_Main::cbb_WorkModeChange(QObject* box) {
    const int tag = box->property("Tag").toInt();
    if (tag >= 1 && tag <= 3)
        ApplyWorkModeRule(tag - 1);
}

} // namespace vyr
