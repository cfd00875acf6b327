// Every field of a form is checked before a save: a field that cannot be written stops the save,
// is named in the status bar in the current language and gets the focus; nothing is sent.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "core/settings/base_block.h"
#include "core/settings/port_block.h"
#include "gui/frm_main.h"
#include "gui/gbk.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

// A label's caption as a field name: without its Alt shortcut marker and closing colon.
QString FieldName(const QLabel* label) {
    QString name = label->text();
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    // Strips ASCII and full-width colons repeatedly, so a caption such as "&Local Port:" gives
    // "Local Port".
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.trimmed();
}

} // namespace

// The message panel shows the message text followed by the field name, the tab holding the input
// is brought forward, and the input is focused with its text selected. setPanel receives a
// function rather than a fixed string, so the text can be built again from the key and the label.
void Tfrm_Main::reportBadField(QWidget* input, QLabel* label, const char* messageKey) {
    setPanel(m_messagePanel, [label, messageKey] { return LookupText(messageKey) + FieldName(label); });
    // Every tab is tested, and the one containing the input becomes current, so a field on a
    // hidden tab is shown before it gets focus.
    for (int tab = 0; tab < ui->pgc1->count(); ++tab)
        if (ui->pgc1->widget(tab)->isAncestorOf(input))
            ui->pgc1->setCurrentIndex(tab);
    input->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(input))
        edit->selectAll();
}

// Returns true when every base field can be written; otherwise it reports the failing field and
// returns false.
bool Tfrm_Main::checkBaseFields() {
    // The writer on a copy of the image tells which field, if any, cannot be written.
    SettingsImage trial = m_settingsImage;
    // The builder writes into the trial copy and returns a field it could not write, or nothing
    // when all of them fit; m_settingsImage itself is left unchanged.
    const std::optional<BaseField> bad = BuildBaseSettingsBlock(readBaseForm(), trial.data() + BaseBlockOffset);
    if (!bad)
        return true;
    const std::pair<QLineEdit*, QLabel*> field = [this, bad]() -> std::pair<QLineEdit*, QLabel*> {
        switch (*bad) {
        case BaseField::LocationUrlPort:
            return {ui->edt_LocationURLPort, ui->lbl_LocationURLPort};
        case BaseField::HttpServerPort:
            return {ui->edt_HTTPServerPort, ui->lbl_HTTPServerPort};
        case BaseField::StaticIp:
            return {ui->edt_StaticIP, ui->lbl_StaticIP};
        case BaseField::GatewayIp:
            return {ui->edt_GatewayIP, ui->lbl_GatewayIP};
        case BaseField::SubnetMask:
            return {ui->edt_SubnetMask, ui->lbl_SubnetMask};
        case BaseField::ModName:
            return {ui->edt_ModName, ui->lbl_ModName};
        case BaseField::UserName:
            return {ui->edt_username, ui->lbl_username};
        case BaseField::Password:
            return {ui->edt_password, ui->lbl_password};
        case BaseField::Id:
            return {ui->edt_Id, ui->lbl_Id};
        case BaseField::IdType:
            return {ui->edt_IdType, ui->lbl_IdType};
        case BaseField::UserMac:
        case BaseField::AddrType:
            break;
        }
        // UserMac, AddrType and any value outside the listed cases all land on the user MAC field,
        // so every failure names some edit.
        return {ui->edt_UserMAC, ui->lbl_UserMAC};
    }();
    reportBadField(field.first, field.second, "lang_Hint_FieldNotSent");
    return false;
}

bool Tfrm_Main::checkPortFields(int port) {
    const PortTab& t = m_ports.at(port);
    try {
        // The converted values are discarded; the call is made only to see whether it throws a
        // PortFieldError naming a field.
        PortFormToValues(readPortForm(port), port);
    } catch (const PortFieldError& error) {
        switch (error.field) {
        case PortField::LocalPort:
            reportBadField(t.localPort, t.lblLocalPort, "lang_Hint_FieldNotSent");
            break;
        case PortField::RemotePort:
            reportBadField(t.remotePort, t.lblRemotePort, "lang_Hint_FieldNotSent");
            break;
        case PortField::PackLength:
            reportBadField(t.uartLength, t.lblUartLength, "lang_Hint_FieldNotSent");
            break;
        case PortField::PackTime:
            reportBadField(t.uartTime, t.lblUartTime, "lang_Hint_FieldNotSent");
            break;
        case PortField::TcpServerCount:
            reportBadField(t.tcpSvrCount, t.lblTcpSvrCount, "lang_Hint_FieldNotSent");
            break;
        case PortField::BaudRate:
            reportBadField(t.baudRate, t.lblBaudRate, "lang_Hint_FieldNotSent");
            break;
        }
        // Each caught field error is reported first; exceptions of any other type are not caught
        // here.
        return false;
    }
    return true;
}

} // namespace vyr
