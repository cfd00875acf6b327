// Every datagram that reaches the configuration endpoint.
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include "core/protocol/replies.h"
#include "gui/frm_log.h"
#include "gui/frm_main.h"
#include "gui/gbk.h"
#include "net/local_addresses.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {
constexpr int ThirdPortTab = 2;
}

void Tfrm_Main::DispatchReply(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort) {
    // The program's own broadcasts come back to the endpoint: from one of this host's addresses and
    // from the search port. A module on this host answers from another port and stays visible.
    if (IsOwnDatagram(sender, senderPort, m_options.hooks.localAddresses(), static_cast<quint16>(m_searchPort)))
        return;
    setPanel(m_portPanel, LookupText("lang_Hint_UDPPortChange") + QString::number(m_searchPort));
    m_replyTimer->stop();
    setPanel(m_messagePanel, QString());

    switch (ClassifyReply(datagram)) {
    case ReplyKind::CheckError:
        setPanel(m_messagePanel,
                 LookupText("lang_Hint_CheckErr") + QString::fromLatin1(HexByteText(CheckErrorCode(datagram))));
        break;
    case ReplyKind::Result:
        switch (ResultReplyLetter(datagram)) {
        case StatusOtherError:
            setPanel(m_messagePanel, LookupText("lang_Hint_OtherErr"));
            break;
        case StatusDone:
            setPanel(m_messagePanel, LookupText("lang_Hint_ACK"));
            break;
        case StatusWrongCredentials:
            setPanel(m_messagePanel, LookupText("lang_Hint_PswdErr"));
            if (m_log)
                m_log->openOnCredentialError();
            break;
        default:
            break;
        }
        break;
    case ReplyKind::Search:
        AddSearchReply(datagram);
        break;
    case ReplyKind::Settings2Port:
    case ReplyKind::Settings3Port: {
        KeepSettingsReply(datagram);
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
        setPanel(m_messagePanel, LookupText("lang_Hint_BeenRead"));
        break;
    }
    case ReplyKind::Unrecognised:
        setPanel(m_messagePanel,
                 LookupText("lang_Hint_ReceiveOther") + QStringLiteral(" Length:") + QString::number(datagram.size()));
        break;
    case ReplyKind::Ignored:
        break;
    }
}

void Tfrm_Main::KeepSettingsReply(const QByteArray& reply) {
    const int kind = vyr::KeepSettingsReply(m_settingsImage, reply);
    if (kind == 0)
        return;
    m_deviceType = kind;
    ui->pgc1->setTabVisible(ThirdPortTab, kind == DeviceType3Port);
}

} // namespace vyr
