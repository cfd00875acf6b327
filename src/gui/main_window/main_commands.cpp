// The command buttons: each runs its command through the client session (ModuleCommands), and the
// window reports what the module answered, which command, which module and what comes next.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "client/module_settings.h"
#include "core/net_address/host_address.h"
#include "core/protocol/commands.h"
#include "core/protocol/config_frame.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "core/settings/port_lists.h"
#include "gui/widgets/frm_log.h"
#include "gui/main_window/command_texts.h"
#include "client/module_commands.h"
#include "gui/main_window/module_login.h"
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

void Tfrm_Main::SendCommand(int command) {
    SendBlockCommand(command, {});
}

void Tfrm_Main::SendBlockCommand(int command, const QByteArray& payload) {
    runCommand(static_cast<uint8_t>(command), payload, std::nullopt);
}

bool Tfrm_Main::runCommand(uint8_t command, const QByteArray& payload, std::optional<ModuleSettings> sent) {
    m_frameBuilt = false;
    if (m_fleetJobRunning || m_selectedDeviceMac.isEmpty())
        return false; // a fleet job owns the endpoint; without a target no frame can be built
    // An endpoint that failed to open is not opened again here: the operator chooses the search port.
    if (!m_endpoint || m_searchPort < 1 || m_searchPort > 65535)
        return false;
    ModuleCommand run;
    run.module.info.macText = ToGbk(m_selectedDeviceMac);
    run.module.info.ipText = m_selectedDeviceIp.toLatin1();
    run.module.sender = HostAddress(m_selectedDeviceIp);
    // Its firmware version, as its search reply gave it: a settings block does not go to firmware below 2002.
    if (const std::optional<SearchReplyFields> listed = ReadSearchReply(m_selectedDeviceEntry))
        run.module.info.version = listed->version;
    run.command = command;
    run.payload = payload;
    // A module's own credentials, given after it refused the window's, go to that module only.
    run.credentials = m_login->credentialsFor(m_selectedDeviceMac);
    run.sentSettings = std::move(sent);
    // The replies to this command are taken from this module's address only.
    m_replyTargetIp = m_selectedDeviceIp;
    m_replyTarget = HostAddress(m_replyTargetIp);
    m_replyTargetMac = m_selectedDeviceMac;
    m_frameBuilt = true;
    const QString module = m_selectedDeviceIp;
    m_runningCommand = command;
    m_commands->run(
        run,
        [this](uint8_t) { m_replyTimer->start(); }, // a running timer starts its full interval again
        [this, command, module](const ModuleCommandResult& result) { commandDone(command, module, result); });
    return true;
}

void Tfrm_Main::SendSearchFrame() {
    if (m_fleetJobRunning)
        return;
    m_feed->sendSearch();
}

ModuleSettings Tfrm_Main::settingsAsSent() const {
    ModuleSettings sent;
    sent.image = m_settingsImage;
    sent.deviceType = m_deviceType == DeviceType2Port ? DeviceType2Port : DeviceType3Port;
    return *SettingsFromReply(MakeSettingsReply(m_settingsImage, sent.deviceType));
}

void Tfrm_Main::btn_SetClick(QObject* button) {
    if (m_selectedDeviceMac.isEmpty()) {
        setPanel(m_messagePanel, LookupText("lang_Hint_NoTarget"));
        return;
    }
    const int tag = button->property("Tag").toInt();
    // Run again as clicked when the module refuses the credentials and the operator gives new ones.
    m_lastClick = [this, clicked = QPointer<QObject>(button)] {
        if (clicked)
            runAnsweredAgain([this, clicked] { btn_SetClick(clicked); });
    };
    const bool save = tag == TagBaseSave || (tag >= TagSaveCom0 && tag <= TagSaveCom2) || tag == TagStore;
    if (save && !formBelongsToTarget())
        return;
    switch (tag) {
    case TagBaseSave:
        // Every field is checked first: one that cannot be written stops the save, and nothing is
        // sent rather than a block cut at that field.
        if (!checkBaseFields() || !confirmAddressFree())
            return;
        BuildBaseSettingsBlock(readBaseForm(), m_settingsImage.data() + BaseBlockOffset);
        runCommand(CmdSetBase, BaseBlockBytes(m_settingsImage), settingsAsSent());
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
        runCommand(SetPortCommand(port), PortBlockBytes(m_settingsImage, port), settingsAsSent());
        break;
    }
    case TagReset:
        if (!confirm("lang_Ask_Reset"))
            return;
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
    // A command that ended already (its send failed, its MAC is in conflict) keeps the text that says why.
    if (m_frameBuilt && !m_commands->busy())
        return;
    setPanel(m_messagePanel, LookupText("lang_Hint_Sending"));
}

void Tfrm_Main::btn_DefaultClick() {
    // Without a target nothing can be sent and nothing is asked.
    if (m_selectedDeviceMac.isEmpty())
        return;
    if (!confirm("lang_Ask_Default"))
        return;
    m_lastClick = [this] { runAnsweredAgain([this] { btn_DefaultClick(); }); };
    keepFormBeforeRead();
    ClearSettingsEdits();
    SendCommand(CmdLoadDefaults);
    // Nothing went out, so no answer will come: the form is put back at once.
    if (!m_frameBuilt)
        restoreFormAfterSilentRead();
}

void Tfrm_Main::runAnsweredAgain(const std::function<void()>& click) {
    // The operator answered its questions when the click was first made: they are not asked again.
    m_questionsAnswered = true;
    click();
    m_questionsAnswered = false;
}

bool Tfrm_Main::confirm(const char* key) {
    if (m_questionsAnswered)
        return true;
    const QString module = m_selectedDeviceIp + QStringLiteral("  ") + m_selectedDeviceMac;
    return m_options.hooks.question(LookupText(key).arg(module));
}

bool Tfrm_Main::confirmAddressFree() {
    if (m_questionsAnswered)
        return true;
    const BaseForm form = readBaseForm();
    if (form.addrType != AddrTypeStatic)
        return true;
    const HostAddress wanted(QString::fromLatin1(form.staticIp));
    bool ok = false;
    const quint32 address = wanted.toIPv4Address(&ok);
    // An address the module answers from already makes no new clash (modules out of the carton share one).
    if (!ok || wanted.isEqual(HostAddress(m_selectedDeviceIp)))
        return true;
    const DeviceListModel* list = m_feed->model();
    for (int row = 0; row < list->rowCount(); ++row) {
        const DeviceRow& other = list->at(row);
        const QString mac = MacText(other.mac);
        if (other.ip != address || mac == m_selectedDeviceMac)
            continue;
        const QString text = LookupText("lang_Ask_AddressTaken")
                                 .arg(wanted.toString(), mac, m_selectedDeviceIp + QStringLiteral("  ") +
                                                                  m_selectedDeviceMac);
        return m_options.hooks.question(text);
    }
    return true;
}

void Tfrm_Main::commandDone(uint8_t command, const QString& module, const ModuleCommandResult& result) {
    m_replyTimer->stop();
    const bool read = result.code == ResultDone &&
                      (command == CmdReadSettings || command == CmdReadTemporary || command == CmdLoadDefaults);
    if (read)
        showSettingsReply(result.reply);
    else
        restoreFormAfterSilentRead(); // a read that got no settings puts back the form it emptied
    setPanel(m_messagePanel, [command, module, result] { return CommandResultText(command, module, result); });
    if (result.code == ResultCredentials && m_log) {
        Tfrm_Log* log = credentialsDialog();
        // The dialog names the module; after OK with new credentials the command runs again.
        const QString target = module + QStringLiteral("  ") + m_replyTargetMac;
        const Credentials refused = m_login->credentialsFor(m_replyTargetMac);
        m_login->refused(m_replyTargetMac, m_lastClick);
        log->showCredentials(refused.user, refused.password);
        log->openOnCredentialError(target);
    }
    // The list reads a module that restarts again (version, name, address) without a full search,
    // and one whose running settings hold a new base block (its name and address may have changed).
    if ((command == CmdReset || command == CmdSetBase) && result.code == ResultDone)
        refreshModules({ToGbk(m_replyTargetMac)});
}
} // namespace vyr
