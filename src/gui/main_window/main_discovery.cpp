// Device discovery, the device list and the selection of a module.
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include <QUrl>
#include <utility>

#include "core/net_address/host_address.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "gui/main_window/frm_main.h"
#include "net/clock.h"
#include "gui/widgets/gbk.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

constexpr int SearchTag = 1;
constexpr int OpenPageTag = 2;

// The address of a module's web page: "http://" + IP + ":" + HTTP port, built from its parts. An
// empty QUrl when the IP is no IPv4 address or the port text no port number, so that nothing but a
// plain http address of the module is ever opened.
QUrl WebPageUrl(const QString& ipText, const QString& portText) {
    const HostAddress host(ipText);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const int port = portText.toInt();
    if (host.protocol() != HostAddress::IPv4Protocol || !digits.match(portText).hasMatch() || port < 1 ||
        port > 65535)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPort(port);
    return url.isValid() ? url : QUrl();
}

} // namespace

void Tfrm_Main::btn_SearchClick(QObject* button) {
    const int tag = button->property("Tag").toInt();
    if (tag == SearchTag) {
        // Everything of the last search goes before the search frame leaves.
        m_feed->beginSearch();
        m_selectedDeviceMac.clear();
        m_selectedDeviceIp.clear();
        m_selectedDeviceEntry.clear();
        // The form's values stay, but belong to no listed module until theirs is listed again; the
        // message of the last command was about the old list.
        m_form.unlist();
        showFormModule();
        setPanel(m_messagePanel, QString());
        emit moduleSelectionChanged();
        // The host's addresses are asked for now, not while thousands of answers pour in.
        localAddresses();
        SendSearchFrame();
    } else if (tag == OpenPageTag) {
        // The ARP cache is not flushed: that needs root here and nothing depends on it.
        if (targetRow() < 0) {
            setPanel(m_messagePanel, LookupText("lang_Hint_NoTarget"));
            return;
        }
        // An empty, zero or otherwise unusable HTTP port is named instead of doing nothing.
        const QUrl url = WebPageUrl(m_selectedDeviceIp, ui->edt_HTTPServerPort->text().trimmed());
        if (url.isEmpty()) {
            reportBadField(ui->edt_HTTPServerPort, ui->lbl_HTTPServerPort, "lang_Hint_FieldNotOpened");
            return;
        }
        // Without a browser the window says so (the platform says it only on standard error).
        if (!m_options.hooks.openUrl(url)) {
            const QString page = url.toString();
            setPanel(m_messagePanel, [page] { return LookupText("lang_Hint_NoBrowser").arg(page); });
        }
    }
}

void Tfrm_Main::AddSearchReply(const QByteArray& reply) {
    AddSearchReply(reply, HostAddress(), 0);
}

void Tfrm_Main::AddSearchReply(const QByteArray& reply, const HostAddress& sender, quint16 senderPort) {
    m_feed->take(reply, sender, senderPort);
}

int Tfrm_Main::targetRow() const {
    const QItemSelectionModel* selection = ui->lv1->selectionModel();
    if (!selection || !selection->hasSelection())
        return -1;
    int first = -1;
    for (const QModelIndex& index : selection->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first < 0 ? -1 : m_feed->proxy()->mapToSource(m_feed->proxy()->index(first, 0)).row();
}

void Tfrm_Main::selectionChanged() {
    m_pressChangedSelection = true;
    // Rows added to or taken from a selection behind its first row leave the target as it is; a new
    // first row reads as a click does.
    const int row = targetRow();
    const QString mac = row >= 0 ? MacText(m_feed->model()->at(row).mac) : QString();
    if (mac != m_selectedDeviceMac || mac.isEmpty()) {
        if (m_walkingByKey && takeTarget())
            m_walkSettle->start(WalkSettleMs); // each further key starts the wait again
        else
            lv1Click();
    }
    emit moduleSelectionChanged();
}

void Tfrm_Main::lv1Click() {
    m_walkSettle->stop(); // a click reads at once
    if (takeTarget())
        readTarget();
}

void Tfrm_Main::walkRested() {
    if (targetRow() >= 0 && !m_selectedDeviceMac.isEmpty())
        readTarget();
}

bool Tfrm_Main::takeTarget() {
    m_selectedDeviceIp.clear();
    m_selectedDeviceMac.clear();
    const int row = targetRow();
    if (m_feed->model()->rowCount() == 0 || row < 0)
        return false;
    const DeviceRow& target = m_feed->model()->at(row);
    m_selectedDeviceIp = IpText(target.ip);
    m_selectedDeviceMac = MacText(target.mac);
    // After a failed closing the entries are gone while the rows stay; the entry is then left as it was.
    if (row < m_feed->entries().size())
        m_selectedDeviceEntry = m_feed->entries().at(row);
    return true;
}

void Tfrm_Main::readTarget() {
    const DeviceRow& target = m_feed->model()->at(targetRow());
    if (target.version >= MinimumConfigVersion)
        ui->btn_Read->click();
    else
        showMessage(LookupText("lang_Hint_UpPleaseUpgrade"));
}

} // namespace vyr
