// Every field of a form is checked before a save, by the field table vyrctl set checks with: a field
// that is refused stops the save, is named in the status bar in the current language and gets the
// focus; nothing is sent. An accepted edit shows the value as it goes out ("10.77.1.5" for
// "010.77.1.5", "00 11 22 33 44 55" for "00:11:22:33:44:55").
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>

#include <functional>

#include "client/field_table.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "gui/main_window/main_edit_text.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

// A label's caption as a field name: without its Alt key ("&N", or "(&N)" as Chinese texts carry it)
// and closing colon.
QString FieldName(const QLabel* label) {
    QString name = label->text();
    static const QRegularExpression appendedKey(QStringLiteral("\\(&.\\)"));
    name.remove(appendedKey);
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.trimmed();
}

// One field of a form: its name in the field table, where it is typed or chosen, and its label.
struct FormField {
    const char* name;
    QWidget* input;
    QLabel* label;
};

// The value as the form holds it: an edit's text, or a list's item index.
QString FormValue(const QWidget* input) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(input))
        return edit->text();
    return QString::number(qobject_cast<const QComboBox*>(input)->currentIndex());
}

// The field table's field: a base field (port -1) or a field of a serial port.
FieldRef TableField(const char* name, int port) {
    const QString cliName = QString::fromLatin1(name) + (port >= 0 ? QString::number(port) : QString());
    const std::optional<FieldRef> field = FindField(cliName);
    Q_ASSERT_X(field, "TableField", name);
    return *field;
}

// Checks the fields of one form in order; the first refused one is reported, and nothing changes.
// When all hold, each edit shows its value as it goes out.
bool CheckFormFields(std::initializer_list<FormField> fields, int port,
                     const std::function<void(QWidget*, QLabel*)>& reportRefused) {
    for (const FormField& field : fields) {
        const FieldCheck check = CheckFieldValue(TableField(field.name, port), FormValue(field.input));
        if (!check.accepted) {
            reportRefused(field.input, field.label);
            return false;
        }
    }
    // Only when every field holds: an edit shows what goes out.
    for (const FormField& field : fields) {
        auto* edit = qobject_cast<QLineEdit*>(field.input);
        if (!edit)
            continue;
        const FieldCheck check = CheckFieldValue(TableField(field.name, port), edit->text());
        if (check.value != edit->text())
            SetEditText(edit, check.value);
    }
    return true;
}

} // namespace

void Tfrm_Main::reportBadField(QWidget* input, QLabel* label, const char* messageKey) {
    setPanel(m_messagePanel, [label, messageKey] { return LookupText(messageKey) + FieldName(label); });
    for (int tab = 0; tab < ui->pgc1->count(); ++tab)
        if (ui->pgc1->widget(tab)->isAncestorOf(input))
            ui->pgc1->setCurrentIndex(tab);
    input->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(input))
        edit->selectAll();
}

bool Tfrm_Main::checkBaseFields() {
    const auto reportRefused = [this](QWidget* input, QLabel* label) {
        reportBadField(input, label, "lang_Hint_FieldNotSent");
    };
    // In the order the base block is written.
    return CheckFormFields({
                               {"AddrType", ui->cbb_AddrType, ui->lbl_AddrType},
                               {"LocationURLPort", ui->edt_LocationURLPort, ui->lbl_LocationURLPort},
                               {"HTTPServerPort", ui->edt_HTTPServerPort, ui->lbl_HTTPServerPort},
                               {"StaticIP", ui->edt_StaticIP, ui->lbl_StaticIP},
                               {"GatewayIP", ui->edt_GatewayIP, ui->lbl_GatewayIP},
                               {"SubnetMask", ui->edt_SubnetMask, ui->lbl_SubnetMask},
                               {"ModName", ui->edt_ModName, ui->lbl_ModName},
                               {"username", ui->edt_username, ui->lbl_username},
                               {"password", ui->edt_password, ui->lbl_password},
                               {"Id", ui->edt_Id, ui->lbl_Id},
                               {"IdType", ui->edt_IdType, ui->lbl_IdType},
                               {"UserMAC", ui->edt_UserMAC, ui->lbl_UserMAC},
                           },
                           -1, reportRefused);
}

bool Tfrm_Main::checkPortFields(int port) {
    const auto reportRefused = [this](QWidget* input, QLabel* label) {
        reportBadField(input, label, "lang_Hint_FieldNotSent");
    };
    const PortTab& t = m_ports.at(port);
    // The numbers in the order the save converts them, then the lists and the remote address.
    return CheckFormFields(
        {
            {"LocalPort", t.localPort, t.lblLocalPort},
            {"RemotePort", t.remotePort, t.lblRemotePort},
            {"UARTLength", t.uartLength, t.lblUartLength},
            {"UARTTime", t.uartTime, t.lblUartTime},
            {"TCPSvrCount", t.tcpSvrCount, t.lblTcpSvrCount},
            {"BaudRate", t.baudRate, t.lblBaudRate},
            {"P", t.parity, t.lblPds},
            {"D", t.dataBits, t.lblPds},
            {"S", t.stopBits, t.lblPds},
            {"FlowControl", t.flowControl, t.lblFlowControl},
            {"WorkMode", t.workMode, t.lblWorkMode},
            {"TCPStyle", t.tcpStyle, t.lblTcpStyle},
            {"ModbusTCP", t.modbus, t.lblModbus},
            {"RemoteIP", t.remoteIp, t.lblRemoteIp},
        },
        port, reportRefused);
}

} // namespace vyr
