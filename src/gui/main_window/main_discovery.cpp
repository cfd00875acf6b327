// Device discovery, the device list and the selection of a module.
#include <QHostAddress>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include <QUrl>
#include <utility>

#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "gui/main_window/module_refresh.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

constexpr int SearchTag = 1;
constexpr int OpenPageTag = 2;

// The address of a module's web page: "http://" + IP + ":" + HTTP port, built from its parts. An
// empty QUrl when the IP is no IPv4 address or the port text no port number, so that nothing but a
// plain http address of the module is ever opened.
QUrl WebPageUrl(const QString& ipText, const QString& portText) {
    const QHostAddress host(ipText);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const int port = portText.toInt();
    if (host.protocol() != QAbstractSocket::IPv4Protocol || !digits.match(portText).hasMatch() || port < 1 ||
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
        setPanel(m_searchPanel, LookupText("lang_Hint_Searching"));
        m_pendingRows.clear();
        m_deviceModel->clear();
        m_listedMacs.clear();
        m_addressBook.clear();
        m_listLimitReached = false;
        m_selectedDeviceMac.clear();
        m_selectedDeviceIp.clear();
        m_deviceEntries.clear();
        m_selectedDeviceEntry.clear();
        // The form's values stay, but belong to no listed module: a save needs a read first.
        m_form.detach();
        showFormModule();
        emit moduleSelectionChanged();
        m_searchTimer->start();
        holdPaint(); // the answers come at once: the emptied list is painted after them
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
    AddSearchReply(reply, QHostAddress(), 0);
}

// Runs for every reply of a burst: reads numbers only; texts are made when a row is shown.
void Tfrm_Main::AddSearchReply(const QByteArray& reply, const QHostAddress& sender, quint16 senderPort) {
    std::optional<DeviceRow> row = ReadDeviceRow(reply, sender, senderPort);
    if (!row)
        return;
    if (m_listedMacs.contains(row->mac)) {
        noteAddress(*row); // a module already listed: nothing changes, unless it answered from elsewhere
        if (m_refresh->lookingFor(MacText(row->mac).toLatin1()))
            relistModule(*row); // unless it is being read again
        return;
    }
    noteAddress(*row);
    if (m_listedMacs.size() >= SearchListLimit) {
        // A LAN answering with more MACs than this is a flood of forged replies: the list stays
        // bounded and the count says that the limit was reached.
        if (!m_listLimitReached) {
            m_listLimitReached = true;
            if (!m_inBatch) {
                holdPaint();
                flushPendingRows();
            }
        }
        return;
    }
    m_listedMacs.insert(row->mac);
    m_deviceEntries.append(row->entry);
    m_pendingRows.push_back(std::move(*row));
    // Rows of the endpoint's batches wait for the answers to pause (DispatchBatch, holdPaint); a
    // reply handed over on its own is listed at once.
    if (!m_inBatch) {
        holdPaint();
        flushPendingRows();
    }
}

void Tfrm_Main::noteAddress(const DeviceRow& row) {
    const QString macText = MacText(row.mac);
    const QByteArray mac = macText.toLatin1();
    bool ok = false;
    const quint32 from = row.sender.toIPv4Address(&ok);
    if (!m_addressBook.observe(mac, row.ip, ok ? from : 0))
        return;
    // One MAC, two addresses: another host answers for this module. Its row says so (the fleet
    // jobs, which take this book, send it nothing).
    const QString addresses = m_addressBook.addressList(mac);
    for (DeviceRow& pending : m_pendingRows)
        if (pending.mac == row.mac)
            pending.conflict = addresses;
    m_deviceModel->setConflict(m_deviceModel->rowOfMac(row.mac), addresses);
    setPanel(m_messagePanel,
             [macText, addresses] { return LookupText("lang_Hint_MacConflict").arg(macText, addresses); });
}

void Tfrm_Main::flushPendingRows() {
    if (m_pendingRows.empty() && !m_listLimitReached)
        return;
    if (!m_pendingRows.empty())
        m_deviceModel->append(std::exchange(m_pendingRows, {}));
    showDeviceCount();
}

void Tfrm_Main::showDeviceCount() {
    // The incompatibility text would be overwritten by the count at once; only the count is shown.
    const int count = m_deviceModel->rowCount();
    const bool limit = m_listLimitReached;
    setPanel(m_searchPanel, [count, limit] {
        return LookupText("lang_Hint_DevNum") + QString::number(count) +
               (limit ? LookupText("lang_Hint_ListLimit") : QString());
    });
}

void Tfrm_Main::searchTimedOut() {
    // A search that got no answer ends with a count of 0; a count already shown stays.
    if (m_deviceModel->rowCount() == 0 && m_pendingRows.empty())
        setPanel(m_searchPanel, [] { return LookupText("lang_Hint_DevNum") + QString::number(0); });
}

// Thousands of modules answer a search within a few tens of milliseconds. A paint in between keeps
// the endpoint from reading for milliseconds, and a small receive buffer (208 KiB on a stock desktop)
// overflows meanwhile; so does listing rows batch by batch. So while answers keep coming the search
// list and the status bar (what a search changes) are not painted and the rows of the endpoint's
// batches wait: they are listed, and painted, when the answers pause for PaintHoldQuietMs, and under
// an endless flood at least every PaintHoldLongestMs. Only those two are held, so that the paint
// that ends the hold is a small one (the whole window took milliseconds to paint).
void Tfrm_Main::holdPaint() {
    if (!m_paintHold->isActive()) {
        m_paintHeldSince.start();
        for (QWidget* held : {static_cast<QWidget*>(ui->grp_SearchList), static_cast<QWidget*>(ui->stat)})
            held->setUpdatesEnabled(false);
    }
    if (m_paintHeldSince.elapsed() < PaintHoldLongestMs || !m_paintHold->isActive())
        m_paintHold->start();
}

bool Tfrm_Main::expirePaintHold() {
    const bool held = !ui->grp_SearchList->updatesEnabled() || !m_pendingRows.empty();
    m_paintHold->stop();
    flushPendingRows();
    for (QWidget* released : {static_cast<QWidget*>(ui->grp_SearchList), static_cast<QWidget*>(ui->stat)})
        if (!released->updatesEnabled())
            released->setUpdatesEnabled(true);
    return held;
}

bool Tfrm_Main::expireSearchTimer() {
    if (!m_searchTimer->isActive())
        return false;
    m_searchTimer->stop();
    searchTimedOut();
    return true;
}

int Tfrm_Main::targetRow() const {
    const QItemSelectionModel* selection = ui->lv1->selectionModel();
    if (!selection || !selection->hasSelection())
        return -1;
    int first = -1;
    for (const QModelIndex& index : selection->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first < 0 ? -1 : m_deviceProxy->mapToSource(m_deviceProxy->index(first, 0)).row();
}

void Tfrm_Main::selectionChanged() {
    m_pressChangedSelection = true;
    // Rows added to or taken from a selection behind its first row leave the target as it is; a new
    // first row reads as a click does.
    const int row = targetRow();
    const QString mac = row >= 0 ? MacText(m_deviceModel->at(row).mac) : QString();
    if (mac != m_selectedDeviceMac || mac.isEmpty())
        lv1Click();
    emit moduleSelectionChanged();
}

void Tfrm_Main::lv1Click() {
    m_selectedDeviceIp.clear();
    m_selectedDeviceMac.clear();
    const int row = targetRow();
    if (m_deviceModel->rowCount() == 0 || row < 0)
        return;
    const DeviceRow& target = m_deviceModel->at(row);
    m_selectedDeviceIp = IpText(target.ip);
    m_selectedDeviceMac = MacText(target.mac);
    // After a failed closing the entries are gone while the rows stay; the entry is then left as it was.
    if (row < m_deviceEntries.size())
        m_selectedDeviceEntry = m_deviceEntries.at(row);

    if (target.version >= MinimumConfigVersion)
        ui->btn_Read->click();
    else
        showMessage(LookupText("lang_Hint_UpPleaseUpgrade"));
}

} // namespace vyr
