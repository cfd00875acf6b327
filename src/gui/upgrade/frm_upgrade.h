#pragma once
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "client/fleet_upgrade_job.h"
#include "core/net_address/network_address_entry.h"
#include "gui/fleet/fleet_runner.h"
#include "gui/widgets/kept_place.h"
#include "gui/widgets/window_on_demand.h"

namespace Ui {
class Tfrm_Upgrade;
}

namespace vyr {

class Clock;
class DatagramTransport;
class ModuleSession;
class UpgradeEndpoint;
class UpgradeModeProbe;
class UpgradePreparation;
struct PreparedUpgrade;
struct UpgradeCheck;
struct UpgradeRefusal;
struct LocalIpv4;
class Tfrm_Main;
struct UpgradePorts;

// The three upgrade window fields as program.ini keeps them (System: UpgradeIP, UpgradeMAC,
// UpgradeFileName).
struct UpgradeFieldTexts {
    QString ip;
    QString mac;
    QString fileName;
};

// The fields as the window shows them from program.ini's bytes: GBK as text, cut where a line edit
// cuts (32767 characters). Until the operator edits them, the window gives them back so, opened or
// not, and program.ini is written from them.
UpgradeFieldTexts UpgradeFieldsAsShown(const QByteArray& ip, const QByteArray& mac, const QByteArray& fileName);

// The firmware upgrade window: the operator names the target module and the image file, starts the
// upgrade and follows it in the status line and progress bar. The window only executes what the
// upgrade exchange decides; it is left only through Exit, and Exit is disabled while an upgrade runs.
//
// Opened by "Upgrade selected..." it runs in its multi-module mode: the modules selected in the main
// window are its rows, one image goes to all of them through a fleet upgrade (each module's form from
// its own search replies, modules sharing an address one at a time, each found again afterwards),
// and each row shows the form, the progress and the result with the old and new version.
class Tfrm_Upgrade : public QDialog {
    Q_OBJECT
public:
    // settingsDir: the settings folder (upgrade.key); stored: the fields as read from program.ini.
    Tfrm_Upgrade(const QString& settingsDir, const UpgradeFieldTexts& stored, QWidget* parent = nullptr);
    ~Tfrm_Upgrade() override;

    // ApplyUpgradeTexts: title, group and button captions, field labels, and the status line
    // re-translated by its current text.
    void applyTexts();

    // The field texts as they stand, for program.ini at program end.
    UpgradeFieldTexts fieldTexts() const;

    // The main list's modules (36-byte search replies) and the selected one (empty: none). Kept for
    // the caller's sake only: whether the image goes enciphered is asked of the module itself at each
    // start (a listed entry does not say from which address it came).
    void setDeviceList(const QList<QByteArray>& deviceEntries, const QByteArray& selectedEntry);

    // Where the search before each start goes: the main window's configuration endpoint (bound to
    // the search port) and that port, asked at the start. Without one the module cannot be asked and
    // nothing is sent.
    using SearchTransportSource = std::function<DatagramTransport*()>;
    using SearchPortSource = std::function<int()>;
    void setSearchTransport(SearchTransportSource transport, SearchPortSource port);

    // From the main menu: a non-empty selectedIp presets the target fields, then the window is shown
    // modally in its single-module mode. Returns the dialog's result.
    int openFromMenu(const QString& selectedIp, const QString& selectedMac);

    // What the multi-module mode takes from the main window: the selected modules, the endpoint the
    // searches go through, the search port, and the switch that hands its replies to the job.
    void setFleetHost(FleetHost host);
    // "Upgrade selected...": the selected modules become the rows and the window is shown modally in
    // its multi-module mode. Returns the dialog's result.
    int openForSelected();
    // The step before showing: the rows of the multi-module mode (tests call it instead of opening).
    void takeModules(const QList<FoundModule>& modules);
    bool multiMode() const { return m_multi; }
    // The fleet upgrade of the multi-module mode while it runs (null otherwise), and the session on the
    // main window's endpoint (the fleet upgrade's, or the one that finds a single upgraded module
    // again); tests move its clock (setFleetClock) and deliver the modules' answers.
    FleetUpgradeJob* fleetJob() const { return m_job.get(); }
    ModuleSession* fleetSession() const { return m_session.get(); }
    void setFleetClock(Clock* clock) { m_fleetClock = clock; }
    // The preset step alone (without showing).
    void presetTarget(const QString& selectedIp, const QString& selectedMac);

    // The time-out timer's event, as its expiry runs it (tests drive the exchange without waiting).
    void tmr_TmrOutTimer();

    // Seams for tests and the screenshot tool.
    using MessageBoxHook = std::function<void(const QString& text)>;
    void setMessageBoxHook(MessageBoxHook hook) { m_messageBox = std::move(hook); }
    // Asks the operator (yes or no) before a job on several modules; a test or the script driver
    // answers instead of a message box.
    using ConfirmHook = std::function<bool(const QString& text)>;
    void setConfirmHook(ConfirmHook hook) { m_confirm = std::move(hook); }
    // After an upgrade: the MACs of the modules that were upgraded and answered with their new version
    // (the main window reads their rows again).
    using UpgradedHook = std::function<void(const QList<QByteArray>& macs)>;
    void setUpgradedHook(UpgradedHook hook) { m_upgraded = std::move(hook); }
    using FileChooser = std::function<QString(QWidget* parent, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // The four-binding endpoint that runs the exchange (tests give it fake transports).
    UpgradeEndpoint& endpoint();
    // The search for the upgrade flags before each start (tests give it a fake clock).
    UpgradeModeProbe& modeProbe();
    // The ports of the exchange (the real ones by default; the lab and tests may use others).
    void setUpgradePorts(const UpgradePorts& ports);
    // This computer's IPv4 addresses with their netmasks, first address first.
    using LocalAddressSource = std::function<QList<NetworkAddressEntry>()>;
    void setLocalAddressSource(LocalAddressSource source) { m_localAddresses = std::move(source); }

    // Opens again where it was last, in either mode.
    void setVisible(bool visible) override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void btn_BrowseClick();
    void btn_ProgramClick();
    void btn_ExitClick();
    void btn_CancelClick();
    void askingModule();
    void upgradeRefused(const UpgradeRefusal& refusal);
    void startUpgrade(const PreparedUpgrade& upgrade);
    void showUpgradeFailure(const QString& reason);
    void setBusy(bool busy);
    void setMode(bool multi);
    void startFleet();
    void showFleetRow(int row);
    void fleetEnded();
    void setFleetStatus(std::function<QString()> text);
    void applyFleetTexts();
    // toDefault: the size the texts need (at least the designed one); otherwise the window only grows
    // when its texts need more.
    void fitSize(bool toDefault = false);
    void verifyUpgrade();
    void endVerification(bool cancel = true);
    void verified(const UpgradeCheck& check, const QByteArray& ip, int oldVersion);
    void showFleetProgress();
    void showFleetBar();
    void cancelFleet();
    void showFailureReason(const QString& reason);
    bool idle() const;

    std::unique_ptr<Ui::Tfrm_Upgrade> ui;
    std::unique_ptr<UpgradeEndpoint> m_endpoint;
    std::unique_ptr<UpgradePreparation> m_preparation;
    SearchTransportSource m_searchTransport;
    SearchPortSource m_searchPort;
    // The mode line's key (empty: hidden), so that a language switch retranslates it.
    QByteArray m_modeKey;
    // Makes the failure reason in the current language (empty function: none shown).
    std::function<QString()> m_reasonText;
    std::unique_ptr<UpgradePorts> m_ports;
    QString m_settingsDir;
    QList<QByteArray> m_deviceEntries;
    QByteArray m_selectedEntry;
    MessageBoxHook m_messageBox;
    ConfirmHook m_confirm;
    UpgradedHook m_upgraded;
    FileChooser m_chooseFile;
    LocalAddressSource m_localAddresses;
    // The single upgrade that runs or ran last, and its status line while the module is found again.
    std::unique_ptr<PreparedUpgrade> m_single;
    std::function<QString()> m_singleStatus;
    KeptPlace m_place;
    QSize m_fittedSize; // the size fitSize gave the window last (a different size is the operator's)

    // The multi-module mode.
    bool m_multi = false;
    FleetHost m_host;
    QList<FoundModule> m_modules;
    QList<UpgradeModuleResult> m_results; // one per row, as the job reports them
    std::unique_ptr<ModuleSession> m_session;
    std::unique_ptr<FleetUpgradeJob> m_job;
    Clock* m_fleetClock = nullptr;
    std::function<QString()> m_fleetStatus; // the status line in the current language
};

// Adds "Upgrade selected..." after "Firmware upgrade" in the main window's device menu; it opens the
// upgrade window in its multi-module mode and follows the main window's language.
void AddUpgradeSelectedItem(Tfrm_Main* main, WindowOnDemand<Tfrm_Upgrade> upgrade);

} // namespace vyr
