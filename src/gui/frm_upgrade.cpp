/*
 * Modal dialog for choosing a target module and a .bin file to program. Before it sets itself
 * busy, btn_ProgramClick checks that a target and a file are given and that the IP lies in a
 * subnet of a local interface. The message box, file chooser and local address list are
 * replaceable function members. While busy, Exit, Escape and closing the window are all refused.
 */
#include "gui/frm_upgrade.h"

#include "gui/about_picture.h"
#include "gui/dialog_text.h"
#include "gui/typing_limit.h"
#include "ui_frm_upgrade.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QTimer>

namespace vyr {

namespace {

// Long enough for a dotted IPv4 address such as 255.255.255.255.
constexpr int IpTypingLimit = 15;
// Long enough for six two-digit hex groups with separators.
constexpr int MacTypingLimit = 17;

QList<QNetworkAddressEntry> SystemIpv4Addresses()
{
    QList<QNetworkAddressEntry> out;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        // Only interfaces that are up and not loopback count. Each one's IPv4 entries are kept
        // with their prefix lengths.
        if (!(nic.flags() & QNetworkInterface::IsUp) || (nic.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                out.append(entry);
    }
    return out;
}

bool InSegment(const QString& targetIp, const QList<QNetworkAddressEntry>& local)
{
    QHostAddress target;
    if (!target.setAddress(targetIp.trimmed()) || target.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    for (const QNetworkAddressEntry& entry : local)
        if (target.isInSubnet(entry.ip(), entry.prefixLength()))
            return true;
    return false;
}

} // namespace

// The running upgrade exchange and what executes its actions.
struct Tfrm_Upgrade::Exchange {
    // Parented to the dialog, which destroys it; the struct only points to it.
    QTimer* timer = nullptr;
};

Tfrm_Upgrade::Tfrm_Upgrade(const QString& settingsDir, const UpgradeFieldTexts& stored, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrm_Upgrade>()), m_exchange(std::make_unique<Exchange>()),
      m_settingsDir(settingsDir)
{
    ui->setupUi(this);
    // Fixed border and no title-bar buttons: the window is left only through Exit.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    TypingLimit::Install(ui->edt_IP, IpTypingLimit);
    TypingLimit::Install(ui->edt_MAC, MacTypingLimit);
    ui->btn_Program->setIcon(TickIcon());
    ui->btn_Exit->setIcon(CrossIcon());
    ui->pb1->setRange(0, 100);
    ui->pb1->setValue(0);

    m_exchange->timer = new QTimer(this);
    m_exchange->timer->setObjectName(QStringLiteral("tmr_TmrOut"));
    m_exchange->timer->setInterval(10000);

    m_messageBox = [this](const QString& text) {
        QMessageBox::information(this, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    };
    m_chooseFile = [](QWidget* parentWidget, const QString& filter) {
        return QFileDialog::getOpenFileName(parentWidget, QString(), QString(), filter);
    };
    // A null hook gives an empty list in btn_ProgramClick, and every target is then refused as
    // off-segment.
    m_localAddresses = SystemIpv4Addresses;

    // FillUpgradeDialog, then ApplyUpgradeTexts.
    ui->edt_IP->setText(stored.ip);
    ui->edt_MAC->setText(stored.mac);
    ui->edt_BinFileName->setText(stored.fileName);
    applyTexts();
    // The fitted size, but never smaller than 342×248.
    setFixedSize(sizeHint().expandedTo(QSize(342, 248)));

    connect(ui->btn_Browse, &QToolButton::clicked, this, &Tfrm_Upgrade::btn_BrowseClick);
    connect(ui->btn_Program, &QPushButton::clicked, this, &Tfrm_Upgrade::btn_ProgramClick);
    connect(ui->btn_Exit, &QPushButton::clicked, this, &Tfrm_Upgrade::btn_ExitClick);
    connect(m_exchange->timer, &QTimer::timeout, this, &Tfrm_Upgrade::tmr_TmrOutTimer);
}

Tfrm_Upgrade::~Tfrm_Upgrade() = default;

void Tfrm_Upgrade::applyTexts()
{
    setWindowTitle(UiText("lang_Upgrade_Title"));
    ui->grp1->setTitle(UiText("lang_Upgrade_grpClnt"));
    ui->grp2->setTitle(UiText("lang_Upgrade_grpFileName"));
    ui->btn_Program->setText(UiText("lang_Upgrade_btnProgram"));
    ui->btn_Exit->setText(UiText("lang_Upgrade_btnExit"));
    ui->lbl_IP->setText(UiText("lang_Upgrade_lblClientIP"));
    ui->lbl_MAC->setText(UiText("lang_Upgrade_lblClientMAC"));
    ui->lbl_Info->setText(UiRetranslate(ui->lbl_Info->text()));
}

UpgradeFieldTexts Tfrm_Upgrade::fieldTexts() const
{
    return {ui->edt_IP->text(), ui->edt_MAC->text(), ui->edt_BinFileName->text()};
}

void Tfrm_Upgrade::setDeviceList(const QList<QByteArray>& deviceEntries, const QByteArray& selectedEntry)
{
    m_deviceEntries = deviceEntries;
    m_selectedEntry = selectedEntry;
}

void Tfrm_Upgrade::presetTarget(const QString& selectedIp, const QString& selectedMac)
{
    // With no selected module, the stored IP and MAC stay.
    if (selectedIp.isEmpty())
        return;
    ui->edt_IP->setText(selectedIp);
    ui->edt_MAC->setText(selectedMac);
}

int Tfrm_Upgrade::openFromMenu(const QString& selectedIp, const QString& selectedMac)
{
    presetTarget(selectedIp, selectedMac);
    return exec();
}

void Tfrm_Upgrade::btn_BrowseClick()
{
    const QString chosen = m_chooseFile ? m_chooseFile(this, QStringLiteral("*.bin (*.bin)")) : QString();
    if (!chosen.isEmpty())
        ui->edt_BinFileName->setText(chosen);
}

// Checks run in this order: target, file, segment. Only the first that fails is reported; the
// first two go to the info label and the third to a message box.
void Tfrm_Upgrade::btn_ProgramClick()
{
    const QString targetIp = ui->edt_IP->text();
    const QString targetMac = ui->edt_MAC->text();
    if (targetIp.isEmpty() || targetMac.isEmpty()) {
        ui->lbl_Info->setText(UiText("lang_Hint_UpNoClient"));
        return;
    }
    if (ui->edt_BinFileName->text().isEmpty()) {
        ui->lbl_Info->setText(UiText("lang_Hint_UpNoFileName"));
        return;
    }
    if (!InSegment(targetIp, m_localAddresses ? m_localAddresses() : QList<QNetworkAddressEntry>())) {
        if (m_messageBox)
            m_messageBox(UiText("lang_Hint_UpNoSamNetwork"));
        return;
    }
    setBusy(true);
}

void Tfrm_Upgrade::btn_ExitClick()
{
    // Exit leaves the dialog ready for its next opening: Program enabled, the timer stopped,
    // progress back at zero.
    ui->btn_Program->setEnabled(true);
    m_exchange->timer->stop();
    ui->pb1->setValue(0);
    accept();
}

void Tfrm_Upgrade::tmr_TmrOutTimer() {}

void Tfrm_Upgrade::setBusy(bool busy)
{
    ui->btn_Program->setEnabled(!busy);
    ui->btn_Exit->setEnabled(!busy);
}

// Exit being enabled is the busy flag that setBusy maintains.
bool Tfrm_Upgrade::idle() const { return ui->btn_Exit->isEnabled(); }

void Tfrm_Upgrade::reject()
{
    // Escape acts as Exit, and only while Exit is available.
    if (idle())
        btn_ExitClick();
}

void Tfrm_Upgrade::closeEvent(QCloseEvent* event)
{
    // Closing from the system menu is ignored while busy, as Escape is.
    if (idle())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace vyr
