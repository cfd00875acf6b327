// The configuration endpoint, the reply timer and the device menu.
#include <QAction>
#include <QLabel>
#include <QTimer>

#include "core/protocol/encodings.h"
#include "gui/widgets/frm_about.h"
#include "gui/widgets/frm_log.h"
#include "gui/main_window/frm_main.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/widgets/gbk.h"
#include "client/module_commands.h"
#include "gui/main_window/module_login.h"
#include "net/datagram_transport.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {
enum DeviceMenuTag { TagSearchPort = 1, TagCredentials = 2, TagUpgrade = 3, TagExit = 4 };
}

void Tfrm_Main::OpenEndpoint() {
    m_commands->setEndpoint(nullptr, 0, 0); // its session talks through the endpoint that goes
    if (m_endpoint) {
        m_endpoint->close();
        m_endpoint.reset();
    }
    // The new endpoint stays in place even when it cannot be opened; only the search port command
    // replaces it.
    m_endpoint = m_options.hooks.makeTransport();
    // One wake-up of the endpoint at a time, so that the new rows of a burst are listed together.
    connect(m_endpoint.get(), &DatagramTransport::datagramsReceived, this, &Tfrm_Main::DispatchBatch);
    // A port outside 1..65535 cannot be bound (program.ini may hold one); it is reported like a port
    // in use.
    const bool portValid = m_searchPort >= 1 && m_searchPort <= 65535;
    const QString error = portValid ? m_endpoint->bind(static_cast<quint16>(m_searchPort)) : QStringLiteral("bad port");
    m_endpointOpen = error.isEmpty();
    m_commands->setEndpoint(m_endpoint.get(), portValid ? static_cast<quint16>(m_searchPort) : 0,
                            m_replyTimer->interval());
    const int port = m_searchPort;
    m_portPanelShowsPort = 0;
    if (m_endpointOpen)
        setPanel(m_portPanel, [port] { return LookupText("lang_Hint_UDPPortChange") + QString::number(port); });
    else
        setPanel(m_portPanel,
                 [port] { return QLatin1Char(' ') + QString::number(port) + LookupText("lang_Hint_UDPPortInUse"); });
}

void Tfrm_Main::tmr_OvertmrTimer() {
    m_replyTimer->stop();
    if (m_commands->busy()) {
        // The command under way gets no more time: it ends as unanswered, and nothing more goes out
        // for it (a save is not read back).
        m_commands->cancel();
        ModuleCommandResult result;
        result.code = ResultNoReply;
        result.request = m_runningCommand;
        commandDone(m_runningCommand, m_replyTargetIp, result);
        return;
    }
    setPanel(m_messagePanel, LookupText("lang_Hint_OverTime"));
    // A read that got no answer puts the form back as it was before the read emptied it.
    restoreFormAfterSilentRead();
}

bool Tfrm_Main::expireReplyTimer() {
    if (!m_replyTimer->isActive())
        return false;
    tmr_OvertmrTimer();
    return true;
}

void Tfrm_Main::mniN3Click(QObject* item) {
    switch (item->property("Tag").toInt()) {
    case TagSearchPort: {
        const QString title = LookupText("lang_Menu_UDPPort");
        const QString answer = m_options.hooks.inputBox(title, title, QString::number(m_searchPort));
        int port = 0;
        try {
            port = TextToInt32(ToGbk(answer.trimmed()));
        } catch (const ConversionError&) {
            port = 0;
        }
        if (port < 1 || port > 65535) {
            // Not a port number: the port and the endpoint stay as they were.
            showMessage(LookupText("lang_Hint_SearchPortRange"));
            return;
        }
        m_searchPort = port;
        OpenEndpoint();
        break;
    }
    case TagCredentials:
        if (m_log) {
            // From the menu the dialog sets the window's credentials, for every module.
            m_login->openedFromMenu();
            credentialsDialog()->openFromMenu();
        }
        break;
    case TagUpgrade:
        if (Tfrm_Upgrade* upgrade = m_upgrade.get()) {
            upgrade->setDeviceList(m_feed->entries(), m_selectedDeviceEntry);
            upgrade->openFromMenu(m_selectedDeviceIp, m_selectedDeviceMac);
        }
        break;
    case TagExit:
        close();
        break;
    default:
        break;
    }
}

void Tfrm_Main::mniN2Click() {
    if (m_about)
        m_about->exec();
}

} // namespace vyr
