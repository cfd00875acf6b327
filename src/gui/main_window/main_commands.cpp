// The command buttons and the three send operations.
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/protocol/commands.h"
#include "core/protocol/config_frame.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "net/datagram_transport.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

enum SetTag {
    TagBaseSave = 1,
    TagSaveCom0 = 2,
    TagSaveCom2 = 4,
    TagReset = 5,
    TagRead = 6,
    TagReadTemp = 7,
    TagStore = 8
};

} // namespace

bool Tfrm_Main::sendFrame(const QByteArray& frame) {
    // An endpoint that failed to open is not opened again here: the operator chooses the search port.
    if (!m_endpoint || m_searchPort < 1 || m_searchPort > 65535)
        return false;
    return m_endpoint->broadcast(frame, static_cast<quint16>(m_searchPort)).isEmpty();
}

void Tfrm_Main::SendCommand(int command) {
    SendBlockCommand(command, {});
}

void Tfrm_Main::SendBlockCommand(int command, const QByteArray& payload) {
    QByteArray frame;
    m_frameBuilt = false;
    if (m_fleetJobRunning)
        return; // a fleet job owns the endpoint: a selection change does not read meanwhile
    try {
        frame = ConfigFrame(static_cast<uint8_t>(command), ToGbk(m_selectedDeviceMac), m_configUserName,
                            m_configPassword, payload);
    } catch (const ConversionError&) {
        return; // no target MAC: nothing sent and no time-out follows
    }
    m_frameBuilt = true;
    // The replies to this command are taken from this module's address only.
    m_replyTargetIp = m_selectedDeviceIp;
    m_replyTarget = QHostAddress(m_replyTargetIp);
    m_replyTargetMac = m_selectedDeviceMac;
    m_replyTimer->start(); // a running timer starts its full interval again
    // A failed send is dropped; the time-out reports the missing reply.
    sendFrame(frame);
}

void Tfrm_Main::SendSearchFrame() {
    if (m_fleetJobRunning)
        return;
    if (!m_endpoint || m_searchPort < 1 || m_searchPort > 65535) {
        showMessage(QStringLiteral("Search port %1 is not open").arg(m_searchPort));
        return;
    }
    const QString error = m_endpoint->broadcast(SearchFrame(), static_cast<quint16>(m_searchPort));
    if (!error.isEmpty()) {
        showMessage(error);
        return;
    }
    // The answers of a whole LAN come at once: they are read before anything is painted.
    m_endpoint->readBurstNow(std::chrono::milliseconds(m_searchTimer->interval()));
}

void Tfrm_Main::btn_SetClick(QObject* button) {
    if (m_selectedDeviceMac.isEmpty()) {
        setPanel(m_messagePanel, LookupText("lang_Hint_NoTarget"));
        return;
    }
    const int tag = button->property("Tag").toInt();
    const bool save = tag == TagBaseSave || (tag >= TagSaveCom0 && tag <= TagSaveCom2) || tag == TagStore;
    if (save && !formBelongsToTarget())
        return;
    switch (tag) {
    case TagBaseSave:
        // Every field is checked first: one that cannot be written stops the save, and nothing is
        // sent rather than a block cut at that field.
        if (!checkBaseFields())
            return;
        BuildBaseSettingsBlock(readBaseForm(), m_settingsImage.data() + BaseBlockOffset);
        SendBlockCommand(CmdSetBase, BaseBlockBytes(m_settingsImage));
        break;
    case TagSaveCom0:
    case TagSaveCom0 + 1:
    case TagSaveCom2: {
        const int port = tag - TagSaveCom0;
        if (!checkPortFields(port))
            return;
        const PortForm form = readPortForm(port);
        const PortValues values = PortFormToValues(form, port);
        BuildPortSettingsBlock(m_settingsImage.data() + PortBlockOffset(port), form.remoteIp, values);
        SendBlockCommand(SetPortCommand(port), PortBlockBytes(m_settingsImage, port));
        break;
    }
    case TagReset:
        SendCommand(CmdReset);
        break;
    case TagRead:
        keepFormBeforeRead();
        ClearSettingsEdits();
        SendCommand(CmdReadSettings);
        break;
    case TagReadTemp:
        keepFormBeforeRead();
        ClearSettingsEdits();
        SendCommand(CmdReadTemporary);
        break;
    case TagStore:
        SendCommand(CmdStoreSettings);
        break;
    default:
        return;
    }
    setPanel(m_messagePanel, LookupText("lang_Hint_Sending"));
}

void Tfrm_Main::btn_DefaultClick() {
    // No test for a selected module and no status text: without a target the frame cannot be built.
    keepFormBeforeRead();
    ClearSettingsEdits();
    SendCommand(CmdLoadDefaults);
    // Nothing went out, so no answer will come: the form is put back at once.
    if (!m_frameBuilt)
        restoreFormAfterSilentRead();
}

} // namespace vyr
