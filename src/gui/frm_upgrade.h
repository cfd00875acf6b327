#pragma once
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class Tfrm_Upgrade;
}

namespace vyr {

class UpgradeEndpoint;
struct LocalIpv4;
struct UpgradePorts;

// The three upgrade window fields as program.ini keeps them (System: UpgradeIP, UpgradeMAC,
// UpgradeFileName).
struct UpgradeFieldTexts {
    QString ip;
    QString mac;
    QString fileName;
};

// The firmware upgrade window: the operator names the target module and the image file, starts the
// upgrade and follows it in the status line and progress bar. The window only executes what the
// upgrade exchange decides; it is left only through Exit, and Exit is disabled while an upgrade runs.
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

    // The main list's modules (36-byte search replies) and the selected one (empty: none). The cipher
    // decision at start takes the upgrade flags of the listed module whose MAC equals the target MAC,
    // else those of the selected module, else sends the image plain.
    void setDeviceList(const QList<QByteArray>& deviceEntries, const QByteArray& selectedEntry);

    // From the main menu: a non-empty selectedIp presets the target fields, then the window is shown
    // modally. Returns the dialog's result.
    int openFromMenu(const QString& selectedIp, const QString& selectedMac);
    // The preset step alone (without showing).
    void presetTarget(const QString& selectedIp, const QString& selectedMac);

    // The time-out timer's event, as its expiry runs it (tests drive the exchange without waiting).
    void tmr_TmrOutTimer();

    // Seams for tests and the screenshot tool.
    using MessageBoxHook = std::function<void(const QString& text)>;
    void setMessageBoxHook(MessageBoxHook hook) { m_messageBox = std::move(hook); }
    using FileChooser = std::function<QString(QWidget* parent, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // The four-binding endpoint that runs the exchange (tests give it fake transports).
    UpgradeEndpoint& endpoint();
    // The ports of the exchange (the real ones by default; the lab and tests may use others).
    void setUpgradePorts(const UpgradePorts& ports);
    // This computer's IPv4 addresses with their netmasks, first address first.
    using LocalAddressSource = std::function<QList<QNetworkAddressEntry>()>;
    void setLocalAddressSource(LocalAddressSource source) { m_localAddresses = std::move(source); }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void btn_BrowseClick();
    void btn_ProgramClick();
    void btn_ExitClick();
    void startUpgrade(const QByteArray& targetIp, const QByteArray& targetMac, const std::vector<LocalIpv4>& locals);
    void setBusy(bool busy);
    void fitSize();
    void showFailureReason(const QString& reason);
    bool idle() const;

    std::unique_ptr<Ui::Tfrm_Upgrade> ui;
    std::unique_ptr<UpgradeEndpoint> m_endpoint;
    std::unique_ptr<UpgradePorts> m_ports;
    QString m_settingsDir;
    QList<QByteArray> m_deviceEntries;
    QByteArray m_selectedEntry;
    MessageBoxHook m_messageBox;
    FileChooser m_chooseFile;
    LocalAddressSource m_localAddresses;
};

} // namespace vyr
