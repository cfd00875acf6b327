#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "client/module_settings.h"
#include "client/module_target.h"
#include "core/net_address/host_address.h"
#include "core/settings/base_block.h"
#include "core/settings/port_block.h"
#include "core/settings/settings_image.h"
#include "gui/main_window/device_list_feed.h"
#include "gui/main_window/device_list_model.h"
#include "gui/main_window/module_form.h"
#include "gui/main_window/selected_module.h"
#include "gui/widgets/window_on_demand.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTranslator;

namespace Ui {
class Tfrm_Main;
}

namespace vyr {

class Alarm;
class Clock;
class DatagramTransport;
class DeviceListMenu;
class IniFile;
class MainKeys;
class ModuleRefresh;
class ModuleCommands;
class ModuleLogin;
struct ModuleCommandResult;
class Tfrm_About;
class Tfrm_Log;
class Tfrm_Upgrade;
struct ProgramSettings;
struct ReceivedDatagram;

// What the operator chose when program.ini could not be written at closing.
enum class SaveFailedChoice { TryAgain, CloseWithoutSaving, StayOpen };

// What the main window takes from the platform. Each member has a working default; tests and the
// demo driver replace them so that nothing blocks and no real socket is opened.
struct MainHooks {
    // Creates the configuration endpoint (a ConfigEndpoint by default).
    std::function<std::unique_ptr<DatagramTransport>()> makeTransport;
    // A modal message box with the application's title.
    std::function<void(const QString& text)> messageBox;
    // An input box; returns the default text when the operator cancels.
    std::function<QString(const QString& title, const QString& prompt, const QString& text)> inputBox;
    // Opens a checked http address in the default browser; false when no browser took it.
    std::function<bool(const QUrl& url)> openUrl;
    // A question with Yes and No (No is the default); true for Yes.
    std::function<bool(const QString& text)> question;
    // The host's IPv4 addresses, for telling the program's own broadcasts from replies.
    std::function<QList<HostAddress>()> localAddresses;
    // program.ini could not be written at closing: try again, close without saving, or stay open.
    std::function<SaveFailedChoice(const QString& error)> saveFailedBox;
    // A file dialog that asks where to save; an empty text when the operator cancels.
    std::function<QString(const QString& title, const QString& suggested)> saveFileName;
};

struct MainOptions {
    QString settingsFolder; // program.ini, lang.txt and the password key live here
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // the locale's language
    MainHooks hooks;
    Clock* clock = nullptr; // the program's clock; null: the window keeps a steady one
};

// The controls of one port tab, found by their objectNames.
struct PortTab {
    QWidget* sheet = nullptr;
    QComboBox *baudRate = nullptr, *parity = nullptr, *dataBits = nullptr, *stopBits = nullptr;
    QComboBox *flowControl = nullptr, *workMode = nullptr, *tcpStyle = nullptr, *modbus = nullptr;
    QLineEdit *localPort = nullptr, *remotePort = nullptr, *tcpSvrCount = nullptr, *remoteIp = nullptr;
    QLineEdit *uartTime = nullptr, *uartLength = nullptr;
    QCheckBox* rfc2217 = nullptr;
    QPushButton* save = nullptr;
    QLabel *lblBaudRate = nullptr, *lblPds = nullptr, *lblFlowControl = nullptr, *lblLocalPort = nullptr;
    QLabel *lblRemotePort = nullptr, *lblWorkMode = nullptr, *lblTcpSvrCount = nullptr, *lblTcpSvrCountInfo = nullptr;
    QLabel *lblTcpStyle = nullptr, *lblModbus = nullptr, *lblRemoteIp = nullptr, *lblUartTime = nullptr;
    QLabel *lblUartLength = nullptr, *lblUartTimeInfo = nullptr, *lblUartLengthInfo = nullptr;
};

// The main window: device list, base settings group, three port tabs, status bar, menu, the
// configuration endpoint and the run-time state. Its creation runs the start-up sequence (language
// list, program.ini, texts, endpoint); its closing writes program.ini and releases the language list.
class Tfrm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrm_Main(MainOptions options, QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // The three other windows, created after this one; they take part in the language switch, the
    // menu and the settings file. Any of them may be empty or null (then its part is skipped). The About
    // and credentials windows and the upgrade window are made when first opened (a language switch reaches
    // those made; program.ini takes the upgrade fields of one never made as it would have shown them).
    void attachDialogs(WindowOnDemand<Tfrm_About> about, WindowOnDemand<Tfrm_Log> log,
                       WindowOnDemand<Tfrm_Upgrade> upgrade);

    // Run-time state.
    int searchPort() const { return m_searchPort; }
    QByteArray& configUserName() { return m_configUserName; }
    QByteArray& configPassword() { return m_configPassword; }
    // The credentials each module gets: the window's, or a module's own given after it refused them.
    ModuleLogin& moduleLogin() { return *m_login; }
    QString selectedDeviceIp() const { return m_selectedDeviceIp; }
    QString selectedDeviceMac() const { return m_selectedDeviceMac; }
    // The entry of the selected row (a 36-byte search reply); empty when none.
    QByteArray selectedDeviceEntry() const { return m_selectedDeviceEntry; }
    const QList<QByteArray>& deviceEntries() const { return m_feed->entries(); }
    // Every address each MAC of the last search answered from: a MAC heard from two is a conflict.
    const AddressBook& addressBook() const { return m_feed->addressBook(); }
    const SettingsImage& settingsImage() const { return m_settingsImage; }
    // The module the settings forms were read from (none: values of program.ini or of no module).
    const ModuleForm& moduleForm() const { return m_form; }
    int deviceType() const { return m_deviceType; }
    DatagramTransport* endpoint() const { return m_endpoint.get(); }
    QString settingsFolder() const { return m_options.settingsFolder; }
    // The upgrade window's fields as program.ini holds them (FillUpgradeDialog).
    QByteArray storedUpgradeIp() const;
    QByteArray storedUpgradeMac() const;
    QByteArray storedUpgradeFileName() const;

    // Start-up and the endpoint.
    void OpenEndpoint();
    // The reply timer: started by every command, stopped by any foreign datagram.
    QTimer* replyTimer() const { return m_replyTimer; }
    void tmr_OvertmrTimer();
    // Expires the reply timer now if it is running (tests drive the time-out without waiting).
    bool expireReplyTimer();

    // Menu.
    void mniN3Click(QObject* item);
    void mniN2Click();
    void mniEnglish1Click();

    // Discovery and selection.
    void btn_SearchClick(QObject* button);
    void AddSearchReply(const QByteArray& reply);
    void AddSearchReply(const QByteArray& reply, const HostAddress& sender, quint16 senderPort);
    void lv1Click();
    // A key walked the selection to another row: it is read once the selection rests this long.
    static constexpr int WalkSettleMs = 300;
    // The selected modules in list order (as sorted and filtered); the first is the target of the
    // single-module commands (SelectedDeviceIp/Mac). moduleSelectionChanged tells when it changes.
    QList<SelectedModule> selectedModules() const;
    // Reads listed modules again by MAC ("00 11 22 33 44 55") without a full search, after something
    // changed them (Device Reset, Apply, Restore, an upgrade): their rows take what each answers
    // (address, name, version); a module that moved is no conflict. modulesRefreshed tells the end.
    // Nothing happens while the endpoint is not open or a fleet job owns it.
    void refreshModules(const QList<QByteArray>& macs, int timeoutMs = RefreshTimeoutMs);
    static constexpr int RefreshTimeoutMs = 10000; // a module restarting after a reset answers within it
    ModuleRefresh* moduleRefresh() const { return m_feed->refresh(); }
    // The port count of a listed module (from a settings reply), shown in the list and exported.
    void setModulePortCount(const QString& mac, int ports);
    DeviceListModel* deviceListModel() const { return m_feed->model(); }
    DeviceListProxy* deviceListProxy() const { return m_feed->proxy(); }
    // The listed rows (filtered, in the shown order) as CSV, with the columns of vyrctl search --csv.
    QByteArray DeviceListCsv() const;
    // Asks for a file and writes DeviceListCsv to it; the outcome goes to MessagePanel.
    void btn_ExportCsvClick();
    // The search timer ran out: a search that got no answer ends with a count of 0.
    bool expireSearchTimer() { return m_feed->expireSearchTimer(); }
    // The answers paused: the list and the status bar paint again (see DeviceListFeed).
    bool expirePaintHold() { return m_feed->expirePaintHold(); }

    // Commands.
    void btn_SetClick(QObject* button);
    void btn_DefaultClick();
    void SendCommand(int command);
    void SendBlockCommand(int command, const QByteArray& payload);
    void SendSearchFrame();

    // Replies: every datagram that reaches the endpoint.
    void DispatchReply(const QByteArray& datagram, const HostAddress& sender, quint16 senderPort = 0);
    // The datagrams of one wake-up of the endpoint: dispatched one by one, new rows listed together.
    void DispatchBatch(const QList<ReceivedDatagram>& batch);
    // The address the replies to commands are taken from: the module the last command went to.
    QString replyTargetIp() const { return m_replyTargetIp; }
    void KeepSettingsReply(const QByteArray& reply);

    // Settings forms and their rules.
    BaseForm readBaseForm() const;
    void showBaseForm(const BaseForm& form);
    PortForm readPortForm(int port) const;
    void showPortForm(int port, const PortForm& form);
    void ApplyAddressTypeRule();
    void ApplyWorkModeRule(int port);
    void ApplyAllWorkModeRules();
    void ClearSettingsEdits();
    void cbb_AddrTypeChange();
    void cbb_WorkModeChange(QObject* box);

    // Texts.
    void ApplyMainTexts();
    // ApplyMainTexts, then the texts of the other windows.
    void ApplyLanguage();

    // Fleet work (main_fleet.cpp): while a job of the fleet windows runs it owns the endpoint's
    // replies. The window then takes no datagram and sends nothing; its single-module commands are
    // disabled and come back when the job ends.
    void setFleetJobRunning(bool running);
    bool fleetJobRunning() const { return m_fleetJobRunning; }

    // program.ini.
    void LoadSettingsFile();
    // Writes every setting; the error text ("Unable to write to <path>") when it fails.
    std::optional<QString> SaveSettingsFile();

signals:
    // The closing sequence ran to its end: the program ends (even with another window open).
    void closed();
    // ApplyLanguage ran: windows outside the four take their texts too.
    void languageApplied();
    // The selected modules changed (selectedModules), including by a new search or the filter.
    void moduleSelectionChanged();
    // refreshModules ended: every MAC asked for answered (found) or did not in time (missing).
    void modulesRefreshed(const QList<QByteArray>& found, const QList<QByteArray>& missing);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void findControls();
    void connectHandlers();
    void setupStatusBar();
    void setupGrowth();
    void fitWindowToTexts();
    void showMessage(const QString& text);
    // A status text; a switch of language passes it through the lookup again.
    void setPanel(QLabel* panel, const QString& text);
    // A composed status text; a switch of language composes it again in the new language.
    void setPanel(QLabel* panel, std::function<QString()> compose);
    void retranslatePanels();
    const QList<HostAddress>& localAddresses();
    void setupDeviceList();
    void filterDeviceList(const QString& text);
    void targetMayHaveMoved();
    // A listed module answered while it was looked for again: the target follows its address.
    void moduleRelisted(const DeviceRow& row);
    void selectionChanged();
    // The target row's module becomes the selected one (IP, MAC, entry); false when no row is the target.
    bool takeTarget();
    // Reads the selected module (firmware 2002 or later) or says it needs an upgrade first.
    void readTarget();
    // The selection rested after a walk by keys: the row it rests on is read.
    void walkRested();
    // The source row of the first selected row in list order; -1 when none is selected.
    int targetRow() const;
    void showPortOpen();
    // Checks every field of the base group or a port tab before a save; names and focuses the first
    // one that cannot be written. True when all can be written.
    bool checkBaseFields();
    bool checkPortFields(int port);
    void reportBadField(QWidget* input, QLabel* label, const char* messageKey);
    // The form's edits before a read emptied them, put back when the read gets no settings reply.
    void keepFormBeforeRead();
    void restoreFormAfterSilentRead();
    void showFormModule();
    // Rows were listed: the form's values belong to their module again when it is among them.
    void formModuleMayBeListed();
    // A save goes only to the module the form was read from, and only while it is the target;
    // otherwise nothing is sent and the window says to read the module first.
    bool formBelongsToTarget();
    void applyQtTranslations();
    void showPortTexts(int port);
    void applySettings(const ProgramSettings& settings);
    ProgramSettings collectSettings() const;
    // Runs a command on the selected module through the client session (ModuleCommands); a set
    // command gives the settings as sent, which the read-back must hold. False when nothing went out.
    bool runCommand(uint8_t command, const QByteArray& payload, std::optional<ModuleSettings> sent);
    void commandDone(uint8_t command, const QString& module, const ModuleCommandResult& result);
    // The settings reply of a read on the form and the image.
    void showSettingsReply(const QByteArray& reply);
    // The module's settings as the window holds them (SettingsImage): what a set sends.
    ModuleSettings settingsAsSent() const;
    // Runs a click again after the module took new credentials, without asking its questions again.
    void runAnsweredAgain(const std::function<void()>& click);
    // Asks the question of the key (its %1: the selected module); true for Yes.
    bool confirm(const char* key);
    // A Base Save that gives the module a static address another listed module holds asks first.
    bool confirmAddressFree();
    // The credentials dialog, made when first needed, with its answers wired to m_login.
    Tfrm_Log* credentialsDialog();

    std::unique_ptr<Ui::Tfrm_Main> ui;
    MainOptions m_options;
    std::array<PortTab, 3> m_ports;
    QLabel* m_messagePanel = nullptr;
    QLabel* m_searchPanel = nullptr;
    QLabel* m_portPanel = nullptr;
    QTimer* m_replyTimer = nullptr;
    QHash<QLabel*, std::pair<QString, std::function<QString()>>> m_panelTexts; // text shown, composer
    QList<HostAddress> m_localAddresses;
    QElapsedTimer m_localAddressesAge;
    DeviceListFeed* m_feed = nullptr; // the device list: its model, the search and its replies
    QLabel* m_selectionPanel = nullptr;
    bool m_pressChangedSelection = false;
    bool m_walkingByKey = false; // a key that walks the list is being handled
    Clock* m_clock = nullptr;
    Alarm* m_walkSettle = nullptr; // runs from a walk by keys until the selection rests
    QString m_replyTargetIp;
    HostAddress m_replyTarget;   // m_replyTargetIp, read once
    int m_portPanelShowsPort = 0; // the port whose open text was last written by a datagram
    QString m_portOpenText;       // that text
    QString m_replyTargetMac;
    ModuleForm m_form; // the module whose settings the form shows, and the form kept around a read
    std::unique_ptr<QTranslator> m_qtTranslator;
    bool m_endpointOpen = false;
    bool m_frameBuilt = false; // the last command's frame could be built (it had a target)
    std::unique_ptr<DatagramTransport> m_endpoint;
    // The single-module commands on m_endpoint (declared after it, so it goes first).
    std::unique_ptr<ModuleCommands> m_commands;
    uint8_t m_runningCommand = 0;           // the command under way, for the time-out's text
    std::function<void()> m_lastClick;       // the last command button's click, as it was made
    bool m_questionsAnswered = false;        // that click runs again after new credentials: asked already
    std::unique_ptr<ModuleLogin> m_login; // the credentials each module gets
    Tfrm_Log* m_logWired = nullptr;       // the credentials dialog whose answers reach m_login
    std::unique_ptr<IniFile> m_settingsFile;

    QSize m_fittedSize; // the size fitWindowToTexts gave last
    MainKeys* m_keys = nullptr;               // Alt keys, F5, Ctrl+F
    DeviceListMenu* m_listMenu = nullptr;     // the rows' context menu

    WindowOnDemand<Tfrm_About> m_about;
    WindowOnDemand<Tfrm_Log> m_log;
    WindowOnDemand<Tfrm_Upgrade> m_upgrade;

    int m_searchPort = 1901;
    QByteArray m_configUserName;
    QByteArray m_configPassword;
    QString m_selectedDeviceIp;
    QString m_selectedDeviceMac;
    QByteArray m_selectedDeviceEntry; // a copy, so that emptying the list cannot leave it dangling
    SettingsImage m_settingsImage{};
    int m_deviceType = 0;
    bool m_langListFreed = false;
    bool m_fleetJobRunning = false;
    QList<QPointer<QObject>> m_disabledForFleetJob; // the controls the job disabled, enabled again after it
};

} // namespace vyr
