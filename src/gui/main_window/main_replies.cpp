// Every datagram that reaches the configuration endpoint.
#include <algorithm>

#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include "core/protocol/replies.h"
#include "gui/widgets/frm_log.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "client/module_commands.h"
#include "net/datagram_transport.h"
#include "net/local_addresses.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {
constexpr int ThirdPortTab = 2;
}

void Tfrm_Main::DispatchBatch(const QList<ReceivedDatagram>& batch) {
    m_feed->beginBatch();
    for (const ReceivedDatagram& d : batch)
        DispatchReply(d.bytes, d.sender, d.senderPort);
    m_feed->endBatch();
}

void Tfrm_Main::DispatchReply(const QByteArray& datagram, const HostAddress& sender, quint16 senderPort) {
    // A fleet job owns the endpoint's replies while it runs.
    if (m_fleetJobRunning)
        return;
    // The program's own broadcasts come back to the endpoint: from one of this host's addresses and
    // from the search port. A module on this host answers from another port and stays visible.
    if (IsOwnDatagram(sender, senderPort, localAddresses(), static_cast<quint16>(m_searchPort)))
        return;
    const ReplyKind kind = ClassifyReply(datagram);
    // Search replies feed the list from any address. Answers to the single-module commands are
    // matched by the client session: only from the module's address, and only in the shape of an
    // answer to the request under way.
    const bool fromTarget =
        !m_replyTarget.isNull() && m_replyTarget.isEqual(sender, HostAddress::ConvertV4MappedToIPv4);
    if (kind == ReplyKind::Search || fromTarget)
        showPortOpen();
    if (kind == ReplyKind::Search) {
        AddSearchReply(datagram, sender, senderPort);
        return;
    }
    if (fromTarget && kind == ReplyKind::Unrecognised && m_commands->busy()) {
        // Said as before, but it answers nothing: the command still waits for its answer.
        const qsizetype length = datagram.size();
        setPanel(m_messagePanel, [length] {
            return LookupText("lang_Hint_ReceiveOther") + QStringLiteral(" Length:") + QString::number(length);
        });
        return;
    }
    m_commands->take(datagram, sender, senderPort);
}

void Tfrm_Main::showSettingsReply(const QByteArray& datagram) {
    KeepSettingsReply(datagram);
    setModulePortCount(m_replyTargetMac, PortCountOf(m_deviceType));
    m_form.filledFrom(m_replyTargetIp, m_replyTargetMac); // the form now shows the module
    showFormModule();
    // The form is filled from the reply itself; the hidden third tab of a two-port module keeps
    // what it shows.
    const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.constData());
    showBaseForm(ShowBaseSettingsBlock(bytes + BaseBlockOffset));
    for (int port = 0; port < PortCountOf(m_deviceType); ++port) {
        PortForm form = readPortForm(port);
        ShowPortSettingsBlock(bytes + PortBlockOffset(port), port, form);
        showPortForm(port, form);
        ApplyWorkModeRule(port);
    }
}

void Tfrm_Main::showPortOpen() {
    // The port-in-use text stays until the search port command opens an endpoint.
    if (!m_endpointOpen)
        return;
    // Every datagram of a burst comes here: the text is composed again only when another one shows.
    if (m_portPanelShowsPort == m_searchPort && m_portPanel->text() == m_portOpenText)
        return;
    const int port = m_searchPort;
    setPanel(m_portPanel, [port] { return LookupText("lang_Hint_UDPPortChange") + QString::number(port); });
    m_portPanelShowsPort = port;
    m_portOpenText = m_portPanel->text();
}

void Tfrm_Main::KeepSettingsReply(const QByteArray& reply) {
    const int kind = vyr::KeepSettingsReply(m_settingsImage, reply);
    if (kind == 0)
        return;
    // The whole reply is kept, the tail of its last port block included, so that a save sends back
    // every byte the module reported.
    std::copy_n(reply.constBegin(), std::min<qsizetype>(reply.size(), m_settingsImage.size()),
                reinterpret_cast<char*>(m_settingsImage.data()));
    m_deviceType = kind;
    ui->pgc1->setTabVisible(ThirdPortTab, kind == DeviceType3Port);
}

} // namespace vyr
