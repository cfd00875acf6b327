#include "gui/upgrade/frm_upgrade.h"

#include "client/module_session.h"
#include "client/upgrade_check.h"
#include "client/upgrade_preparation.h"
#include "core/upgrade/upgrade_mode.h"
#include "core/upgrade/upgrade_state.h"
#include "core/upgrade/upgrade_target.h"
#include "gui/widgets/about_picture.h"
#include "gui/app/application_title.h"
#include "gui/widgets/dialog_size.h"
#include "gui/widgets/gbk.h"
#include "gui/upgrade/upgrade_message_box.h"
#include "gui/upgrade/upgrade_rows.h"
#include "gui/main_window/typing_limit.h"
#include "gui/upgrade/upgrade_inputs.h"
#include "net/datagram_transport.h"
#include "net/local_addresses.h"
#include "net/upgrade_endpoint.h"
#include "net/upgrade_mode_probe.h"
#include "ui_frm_upgrade.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLayout>
#include <QMessageBox>

#include <unistd.h>

namespace vyr {

namespace {

constexpr int IpTypingLimit = 15;
constexpr int MacTypingLimit = 17;

QList<NetworkAddressEntry> SystemIpv4Addresses() {
    QList<NetworkAddressEntry> out;
    for (const LocalIpv4Address& local : LocalIpv4Addresses()) {
        if (local.loopback)
            continue;
        NetworkAddressEntry entry;
        entry.setIp(local.address);
        entry.setNetmask(local.netmask);
        entry.setBroadcast(local.broadcast);
        out.append(entry);
    }
    return out;
}

// Field texts are ASCII when they are valid; anything else simply fails to convert later.
QByteArray FieldBytes(const QString& text) {
    return text.toLatin1();
}

// The caption with an Alt key: "&Program" where the letter is in it, "升 级(&P)" where it is not.
QString WithAltKey(const QString& text, QChar letter) {
    const qsizetype at = text.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at >= 0)
        return QString(text).insert(at, QLatin1Char('&'));
    return text + QStringLiteral("(&") + letter + QLatin1Char(')');
}

// How long a module may take to answer the search with its new firmware: the fleet upgrade's and
// vyrctl's limit.
const int VerifyTimeoutMs = FleetUpgradeOptions{}.locateTimeoutMs;

} // namespace

std::vector<LocalIpv4> UpgradeWindowInterfaces(const QList<NetworkAddressEntry>& entries) {
    std::vector<LocalIpv4> out;
    for (const NetworkAddressEntry& entry : entries)
        if (entry.ip().protocol() == HostAddress::IPv4Protocol)
            out.push_back({entry.ip().toIPv4Address(), entry.netmask().toIPv4Address()});
    return out;
}

Tfrm_Upgrade::Tfrm_Upgrade(const QString& settingsDir, const UpgradeFieldTexts& stored, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrm_Upgrade>()), m_endpoint(std::make_unique<UpgradeEndpoint>()),
      m_preparation(std::make_unique<UpgradePreparation>()), m_ports(std::make_unique<UpgradePorts>()),
      m_settingsDir(settingsDir) {
    ui->setupUi(this);
    // No close button: the window is left only through Exit. It can be resized and maximised; the
    // module list takes the room it gains.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->setStretchFactor(ui->grp3, 1);
    setModal(true);
    TypingLimit::Install(ui->edt_IP, IpTypingLimit);
    TypingLimit::Install(ui->edt_MAC, MacTypingLimit);
    ui->btn_Program->setIcon(TickIcon());
    ui->btn_Exit->setIcon(CrossIcon());
    ui->pb1->setRange(0, 100);
    ui->pb1->setValue(0);
    ui->lbl_Reason->hide();
    ui->lbl_Mode->hide();
    ui->grp3->hide();
    // Addresses, name, version and form as wide as they are; the result takes the rest and wraps.
    ui->lv_Modules->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->lv_Modules->header()->setSectionResizeMode(ui->lv_Modules->columnCount() - 1, QHeaderView::Stretch);
    ui->lv_Modules->setWordWrap(true);
    ui->btn_Cancel->setEnabled(false);

    m_messageBox = [this](const QString& text) {
        ShowUpgradeMessageBox(this, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
    };
    m_confirm = [this](const QString& text) {
        return ShowUpgradeMessageBox(this, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    m_chooseFile = [](QWidget* parentWidget, const QString& filter) {
        return QFileDialog::getOpenFileName(parentWidget, QString(), QString(), filter);
    };
    m_localAddresses = SystemIpv4Addresses;

    // FillUpgradeDialog, then ApplyUpgradeTexts.
    ui->edt_IP->setText(stored.ip);
    ui->edt_MAC->setText(stored.mac);
    ui->edt_BinFileName->setText(stored.fileName);
    applyTexts();

    connect(ui->btn_Browse, &QToolButton::clicked, this, &Tfrm_Upgrade::btn_BrowseClick);
    connect(ui->btn_Program, &QPushButton::clicked, this, &Tfrm_Upgrade::btn_ProgramClick);
    connect(ui->btn_Exit, &QPushButton::clicked, this, &Tfrm_Upgrade::btn_ExitClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &Tfrm_Upgrade::btn_CancelClick);
    connect(m_preparation.get(), &UpgradePreparation::asking, this, &Tfrm_Upgrade::askingModule);
    connect(m_preparation.get(), &UpgradePreparation::refused, this, &Tfrm_Upgrade::upgradeRefused);
    connect(m_preparation.get(), &UpgradePreparation::prepared, this, &Tfrm_Upgrade::startUpgrade);
    // The exchange reports through the status line, the progress bar and the button states only.
    // (In the multi-module mode the fleet upgrade follows the exchanges, one per row.)
    connect(m_endpoint.get(), &UpgradeEndpoint::statusChanged, this,
            [this](const QByteArray& key, const QByteArray& suffix) {
                if (!m_multi)
                    ui->lbl_Info->setText(LookupText(key.constData()) + QString::fromLatin1(suffix));
            });
    connect(m_endpoint.get(), &UpgradeEndpoint::progressChanged, this, [this](int percent) {
        if (!m_multi)
            ui->pb1->setValue(percent);
    });
    connect(m_endpoint.get(), &UpgradeEndpoint::finished, this, [this](UpgradeEnd end, const QString& reason) {
        if (m_multi)
            return;
        // The final block was acknowledged: it counts once the module answers with its new version.
        if (end == UpgradeEnd::Success && m_single)
            return verifyUpgrade();
        setBusy(false);
        // The status line keeps the table's text, so the language step can still translate it; why a
        // failure happened (a refused port and how to grant it, an unreadable file) is shown below.
        if (end == UpgradeEnd::Failure)
            showUpgradeFailure(reason);
        else
            showFailureReason(QString());
    });
}

Tfrm_Upgrade::~Tfrm_Upgrade() = default;

UpgradeEndpoint& Tfrm_Upgrade::endpoint() {
    return *m_endpoint;
}

UpgradeModeProbe& Tfrm_Upgrade::modeProbe() {
    return m_preparation->modeProbe();
}

void Tfrm_Upgrade::setSearchTransport(SearchTransportSource transport, SearchPortSource port) {
    m_searchTransport = std::move(transport);
    m_searchPort = std::move(port);
}

void Tfrm_Upgrade::setUpgradePorts(const UpgradePorts& ports) {
    *m_ports = ports;
}

void Tfrm_Upgrade::applyTexts() {
    setWindowTitle(LookupText("lang_Upgrade_Title"));
    ui->grp1->setTitle(LookupText("lang_Upgrade_grpClnt"));
    ui->grp2->setTitle(LookupText("lang_Upgrade_grpFileName"));
    ui->btn_Program->setText(WithAltKey(LookupText("lang_Upgrade_btnProgram"), QLatin1Char('P')));
    ui->btn_Exit->setText(WithAltKey(LookupText("lang_Upgrade_btnExit"), QLatin1Char('X')));
    ui->btn_Cancel->setText(WithAltKey(LookupText("lang_Upgrade_btnCancel"), QLatin1Char('C')));
    if (!m_modeKey.isEmpty())
        ui->lbl_Mode->setText(LookupText(m_modeKey.constData()));
    if (m_reasonText)
        showFailureReason(m_reasonText());
    ui->lbl_IP->setText(LookupText("lang_Upgrade_lblClientIP"));
    ui->lbl_MAC->setText(LookupText("lang_Upgrade_lblClientMAC"));
    if (m_multi && m_fleetStatus)
        ui->lbl_Info->setText(m_fleetStatus());
    else if (m_singleStatus)
        ui->lbl_Info->setText(m_singleStatus());
    else
        ui->lbl_Info->setText(RetranslateText(ui->lbl_Info->text()));
    applyFleetTexts();
    fitSize();
}

void Tfrm_Upgrade::fitSize(bool toDefault) {
    // The status line wraps and keeps room for two lines, so the longest status text of either
    // language fits without the window changing size while an upgrade runs.
    const int lines = 2;
    ui->lbl_Info->setMinimumHeight(lines * ui->lbl_Info->fontMetrics().lineSpacing() + 2 * ui->lbl_Info->margin());
    // In the multi-module mode the line below keeps its room while empty: the first Cancel's note
    // appears there without growing the window or moving the Cancel button from under the pointer.
    ui->lbl_Reason->setMinimumHeight(
        m_multi ? lines * ui->lbl_Reason->fontMetrics().lineSpacing() + 2 * ui->lbl_Reason->margin() : 0);
    ui->lbl_Reason->setVisible(m_multi || !ui->lbl_Reason->text().isEmpty());
    const QSize designed = m_multi ? QSize(780, 400) : QSize(342, 248);
    setMinimumSize(0, 0);
    if (QLayout* box = layout()) {
        box->invalidate();
        box->activate();
    }
    // What the texts of the current language need, never below the designed size: the window never
    // gets smaller than that (nothing is cut), and opens at it; the operator may make it larger.
    QSize needed = sizeHint().expandedTo(designed);
    // In the multi-module mode the height at the window's width: a wrapped label's own hint guesses a
    // narrow width and many lines. The list of rows gives up what the texts need; it takes what is left.
    // (Labels wrap only once they have text: before, the layout's least height.)
    if (m_multi)
        needed.setHeight(qMax(designed.height(), hasHeightForWidth() ? layout()->minimumHeightForWidth(needed.width())
                                                                      : layout()->totalMinimumSize().height()));
    else if (hasHeightForWidth())
        needed.setHeight(qMax(needed.height(), heightForWidth(needed.width())));
    setMinimumSize(needed);
    // A maximised window stays so, also at the end of a run: its next click must land where it aimed.
    if (isMaximized() || isFullScreen())
        return;
    // Until the operator sizes the window it follows its texts (a language switch back gives the same
    // size again); a size of the operator's is kept, grown only where the texts need more. Only the
    // size given here counts as the window's own: a size of the operator's stays the operator's.
    const bool operatorSized = isVisible() && size() != m_fittedSize;
    if (toDefault || !operatorSized) {
        resize(needed);
        m_fittedSize = needed;
    } else {
        resize(size().expandedTo(needed));
    }
}

void Tfrm_Upgrade::showUpgradeFailure(const QString& reason) {
    // The reason in the window's language, made again at a language switch.
    const std::optional<UpgradeEndpoint::BindRefusal> refusal = m_endpoint->lastBindRefusal();
    m_reasonText = [refusal, reason] {
        if (refusal && refusal->permissionDenied) {
            QString text = LookupText("lang_Hint_UpPortDenied").arg(refusal->port);
            // The capability helps only where it is missing; root has it already.
            if (geteuid() != 0)
                text += QLatin1Char(' ') + LookupText("lang_Hint_UpGrantPort")
                                               .arg(QStringLiteral("sudo setcap cap_net_bind_service=+ep ") +
                                                    QCoreApplication::applicationFilePath());
            return text;
        }
        if (refusal && refusal->error.contains(QLatin1String("in use")))
            return LookupText("lang_Hint_UpPortInUse").arg(refusal->port);
        return LookupText("lang_Hint_UpNetError").arg(reason);
    };
    showFailureReason(m_reasonText());
}

void Tfrm_Upgrade::showFailureReason(const QString& reason) {
    if (reason.isEmpty())
        m_reasonText = nullptr;
    ui->lbl_Reason->setText(reason);
    ui->lbl_Info->setToolTip(reason);
    fitSize();
}

UpgradeFieldTexts UpgradeFieldsAsShown(const QByteArray& ip, const QByteArray& mac, const QByteArray& fileName) {
    constexpr qsizetype LineEditLongest = 32767; // QLineEdit's maxLength when none is set
    return {FromGbk(ip).left(LineEditLongest), FromGbk(mac).left(LineEditLongest),
            FromGbk(fileName).left(LineEditLongest)};
}

UpgradeFieldTexts Tfrm_Upgrade::fieldTexts() const {
    return {ui->edt_IP->text(), ui->edt_MAC->text(), ui->edt_BinFileName->text()};
}

void Tfrm_Upgrade::setDeviceList(const QList<QByteArray>& deviceEntries, const QByteArray& selectedEntry) {
    m_deviceEntries = deviceEntries;
    m_selectedEntry = selectedEntry;
}

void Tfrm_Upgrade::presetTarget(const QString& selectedIp, const QString& selectedMac) {
    if (selectedIp.isEmpty())
        return;
    ui->edt_IP->setText(selectedIp);
    ui->edt_MAC->setText(selectedMac);
}

int Tfrm_Upgrade::openFromMenu(const QString& selectedIp, const QString& selectedMac) {
    if (m_multi && idle())
        setMode(false);
    else
        fitSize(true);
    presetTarget(selectedIp, selectedMac);
    return exec();
}

void Tfrm_Upgrade::btn_BrowseClick() {
    const QString chosen = m_chooseFile ? m_chooseFile(this, QStringLiteral("*.bin (*.bin)")) : QString();
    if (!chosen.isEmpty())
        ui->edt_BinFileName->setText(chosen);
}

void Tfrm_Upgrade::btn_ProgramClick() {
    if (m_multi) {
        startFleet();
        return;
    }
    UpgradeRequest request;
    request.ip = FieldBytes(ui->edt_IP->text());
    request.mac = FieldBytes(ui->edt_MAC->text());
    request.imagePath = ui->edt_BinFileName->text();
    request.key.settingsFolder = m_settingsDir;
    request.interfaces = UpgradeWindowInterfaces(m_localAddresses ? m_localAddresses() : QList<NetworkAddressEntry>());
    // Enciphered or plain is asked of the module itself before anything wakes it: a wrong guess makes
    // its boot loader store a different image.
    DatagramTransport* search = m_searchTransport ? m_searchTransport() : nullptr;
    const int port = m_searchPort ? m_searchPort() : 0;
    m_preparation->start(request, search, port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0,
                         UpgradeModeProbe::DefaultListenMs);
}

void Tfrm_Upgrade::askingModule() {
    showFailureReason(QString());
    m_singleStatus = nullptr;
    m_modeKey.clear();
    ui->lbl_Mode->hide();
    setBusy(true);
    ui->lbl_Info->setText(LookupText("lang_Hint_UpAskMode"));
}

void Tfrm_Upgrade::upgradeRefused(const UpgradeRefusal& refusal) {
    using Kind = UpgradeRefusal::Kind;
    setBusy(false);
    switch (refusal.kind) {
    case Kind::NoTarget:
        ui->lbl_Info->setText(LookupText("lang_Hint_UpNoClient"));
        return;
    case Kind::NoImageName:
        ui->lbl_Info->setText(LookupText("lang_Hint_UpNoFileName"));
        return;
    case Kind::IpAbove255:
        ui->lbl_Info->setText(LookupText("lang_Hint_UpBadIP"));
        return;
    case Kind::BadIp: // not an address: in no segment
    case Kind::OtherSubnet:
        if (m_messageBox)
            m_messageBox(LookupText("lang_Hint_UpNoSamNetwork"));
        return;
    case Kind::NoReply:
    case Kind::SearchNotSent:
        ui->lbl_Info->setText(LookupText("lang_Hint_UpModeUnknown"));
        return;
    case Kind::Disputed:
        ui->lbl_Info->setText(LookupText("lang_Hint_UpModeDisputed"));
        return;
    default:
        break;
    }
    // The image, its key or the MAC: the upgrade fails before anything is sent, and says why.
    m_modeKey.clear();
    ui->lbl_Mode->hide();
    ui->pb1->setValue(0);
    ui->lbl_Info->setText(LookupText("lang_Hint_Upfailed"));
    const QString path = ui->edt_BinFileName->text();
    const QString mac = ui->edt_MAC->text();
    m_reasonText = [refusal, path, mac] { return UpgradeRefusalText(refusal, path, mac); };
    showFailureReason(m_reasonText());
}

void Tfrm_Upgrade::startUpgrade(const PreparedUpgrade& upgrade) {
    showFailureReason(QString());
    m_singleStatus = nullptr;
    m_single = std::make_unique<PreparedUpgrade>(upgrade);
    // Shown before the module is woken, and for the whole upgrade.
    m_modeKey = upgrade.form.plain ? "lang_Hint_UpPlain" : "lang_Hint_UpCiphered";
    ui->lbl_Mode->setText(LookupText(m_modeKey.constData()));
    ui->lbl_Mode->show();
    fitSize();
    setBusy(true);
    // The address as typed: the exchange answers only a read request sent from that text.
    m_endpoint->start(upgrade.startInput(*m_ports, true));
}

void Tfrm_Upgrade::btn_CancelClick() {
    if (idle())
        return;
    if (m_multi) {
        // The job's end makes the window idle.
        cancelFleet();
        return;
    }
    if (m_session) {
        // The image was delivered: stop waiting for the module's new version, and say it was not verified.
        endVerification();
        setBusy(false);
        ui->pb1->setValue(0);
        ui->lbl_Info->setText(LookupText("lang_Hint_UpCancelled"));
        m_reasonText = [] { return LookupText("lang_Hint_UpUnverified"); };
        showFailureReason(m_reasonText());
        return;
    }
    const bool woken = m_endpoint->isOpen();
    m_preparation->cancel();
    m_endpoint->close(); // stops the timer; the exchange is abandoned
    setBusy(false);
    ui->pb1->setValue(0);
    ui->lbl_Info->setText(LookupText("lang_Hint_UpCancelled"));
    // Once woken, the module waits in its boot loader for an image; say so.
    if (woken) {
        m_reasonText = [] { return LookupText("lang_Hint_UpInBootLoader"); };
        showFailureReason(m_reasonText());
    }
}

void Tfrm_Upgrade::verifyUpgrade() {
    const PreparedUpgrade upgrade = *m_single;
    ui->pb1->setValue(100);
    DatagramTransport* search = m_searchTransport ? m_searchTransport() : nullptr;
    const int port = m_searchPort ? m_searchPort() : 0;
    if (!search || !search->isBound() || port <= 0 || port > 65535) {
        setBusy(false);
        ui->pb1->setValue(0);
        ui->lbl_Info->setText(LookupText("lang_Hint_Upfailed"));
        m_reasonText = [] { return LookupText("lang_Hint_UpNoCheck"); };
        showFailureReason(m_reasonText());
        return;
    }
    SessionOptions options;
    options.port = static_cast<quint16>(port);
    // A session on the main window's endpoint (bound already), which hands its replies over meanwhile.
    m_session = std::make_unique<ModuleSession>(*search, options, m_fleetClock);
    m_session->open();
    if (const AddressBook* book = m_host.addressBook ? m_host.addressBook() : nullptr)
        m_session->knowAddresses(*book);
    if (m_host.setJobRunning)
        m_host.setJobRunning(true);
    m_singleStatus = [] { return LookupText("lang_Hint_UpVerifying"); };
    ui->lbl_Info->setText(m_singleStatus());
    // The rule of vyrctl and the fleet upgrade: found again by its MAC, from the address its boot loader
    // was given, with a version other than the one it answered with before it was woken.
    const QByteArray ip = upgrade.target.ip;
    const int oldVersion = upgrade.form.version;
    CheckUpgradedModule(*m_session, upgrade.target.mac, ip, oldVersion, VerifyTimeoutMs,
                        [this, ip, oldVersion](const UpgradeCheck& check) {
                            if (!m_session)
                                return; // cancelled, or the window closed meanwhile
                            endVerification(false);
                            verified(check, ip, oldVersion);
                        });
}

void Tfrm_Upgrade::endVerification(bool cancel) {
    if (m_multi || !m_session)
        return;
    // The session goes from the event loop (its callback may be on the stack); a Cancel or Exit ends
    // its searches first.
    ModuleSession* session = m_session.release();
    if (cancel)
        session->cancelAll();
    session->deleteLater();
    if (m_host.setJobRunning)
        m_host.setJobRunning(false);
    m_singleStatus = nullptr;
}

void Tfrm_Upgrade::verified(const UpgradeCheck& check, const QByteArray& ip, int oldVersion) {
    setBusy(false);
    ui->pb1->setValue(0);
    const QString address = QString::fromLatin1(ip);
    if (check.outcome == Outcome::Upgraded) {
        ui->lbl_Info->setText(LookupText("lang_Hint_UpSuccess"));
        const int newVersion = check.found ? check.found->info.version : 0;
        m_reasonText = [oldVersion, newVersion, address] {
            return LookupText("lang_Hint_UpVerified").arg(oldVersion).arg(newVersion).arg(address);
        };
        showFailureReason(m_reasonText());
        if (m_upgraded && m_single)
            m_upgraded({m_single->target.mac});
        return;
    }
    if (check.code == ResultConflict) {
        ui->lbl_Info->setText(LookupText("lang_Hint_Upfailed"));
        m_reasonText = [address] { return LookupText("lang_Hint_UpConflict").arg(address); };
    } else if (check.outcome == Outcome::NotUpgraded) {
        ui->lbl_Info->setText(LookupText("lang_Hint_Upfailed"));
        const int version = check.found ? check.found->info.version : oldVersion;
        m_reasonText = [version] { return LookupText("lang_Hint_UpNotUpgraded").arg(version); };
    } else {
        ui->lbl_Info->setText(LookupText("lang_Hint_UpTimeOut"));
        m_reasonText = [address] { return LookupText("lang_Hint_UpNotFound").arg(address).arg(VerifyTimeoutMs / 1000); };
    }
    showFailureReason(m_reasonText());
}

void Tfrm_Upgrade::tmr_TmrOutTimer() {
    m_endpoint->timerExpired();
}

void Tfrm_Upgrade::btn_ExitClick() {
    endVerification();
    m_endpoint->close(); // also stops the time-out timer
    ui->btn_Program->setEnabled(true);
    ui->pb1->setValue(0);
    accept();
}

void Tfrm_Upgrade::setBusy(bool busy) {
    ui->btn_Program->setEnabled(!busy);
    ui->btn_Exit->setEnabled(!busy);
    ui->btn_Cancel->setEnabled(busy);
}

bool Tfrm_Upgrade::idle() const {
    return ui->btn_Exit->isEnabled();
}

void Tfrm_Upgrade::reject() {
    // Escape acts as Exit, and only while Exit is available.
    if (idle())
        btn_ExitClick();
}

void Tfrm_Upgrade::setVisible(bool visible) {
    if (visible)
        m_place.beforeShow(this);
    QDialog::setVisible(visible);
}

void Tfrm_Upgrade::hideEvent(QHideEvent* event) {
    m_place.atHide(this, event);
    QDialog::hideEvent(event);
}

void Tfrm_Upgrade::closeEvent(QCloseEvent* event) {
    if (idle())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace vyr
