// Device discovery, the device list and the selection of a module.
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "gui/frm_main.h"
#include "gui/gbk.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

enum DeviceColumn { ColumnIp = 0, ColumnName = 1, ColumnMac = 2, ColumnVersion = 3 };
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
        qDeleteAll(m_pendingRows);
        m_pendingRows.clear();
        ui->lv1->clear();
        m_listedMacs.clear();
        m_listLimitReached = false;
        m_selectedDeviceMac.clear();
        m_selectedDeviceIp.clear();
        m_deviceEntries.clear();
        m_selectedDeviceEntry.clear();
        m_searchTimer->start();
        holdPaint(); // the answers come at once: the emptied list is painted after them
        SendSearchFrame();
    } else if (tag == OpenPageTag) {
        // The ARP cache is not flushed: that needs root here and nothing depends on it.
        if (ui->lv1->selectedItems().isEmpty()) {
            setPanel(m_messagePanel, LookupText("lang_Hint_NoTarget"));
            return;
        }
        // An empty, zero or otherwise unusable HTTP port is named instead of doing nothing.
        const QUrl url = WebPageUrl(m_selectedDeviceIp, ui->edt_HTTPServerPort->text().trimmed());
        if (url.isEmpty()) {
            reportBadField(ui->edt_HTTPServerPort, ui->lbl_HTTPServerPort, "lang_Hint_FieldNotOpened");
            return;
        }
        m_options.hooks.openUrl(url);
    }
}

void Tfrm_Main::AddSearchReply(const QByteArray& reply) {
    SearchReplyInfo info;
    try {
        info = ParseSearchReply(reply);
    } catch (const ConversionError&) {
        return;
    }
    const QString mac = FromGbk(info.macText);
    if (m_listedMacs.contains(mac))
        return; // a module already listed: nothing changes, not even the count
    if (m_listedMacs.size() >= SearchListLimit) {
        // A LAN answering with more MACs than this is a flood of forged replies: the list stays
        // bounded and the count says that the limit was reached.
        if (!m_listLimitReached) {
            m_listLimitReached = true;
            holdPaint();
            if (!m_inBatch)
                flushPendingRows();
        }
        return;
    }
    m_listedMacs.insert(mac);

    m_deviceEntries.append(reply.left(SearchReplySize));
    auto* item = new QTreeWidgetItem;
    item->setText(ColumnIp, FromGbk(info.ipText));
    item->setText(ColumnName, FromGbk(info.name));
    item->setText(ColumnMac, mac);
    item->setText(ColumnVersion, QString::number(info.version));
    // Within one wake-up of the endpoint the rows are listed together at its end.
    m_pendingRows.append(item);
    holdPaint();
    if (!m_inBatch)
        flushPendingRows();
}

void Tfrm_Main::flushPendingRows() {
    if (m_pendingRows.isEmpty() && !m_listLimitReached)
        return;
    if (!m_pendingRows.isEmpty())
        ui->lv1->addTopLevelItems(m_pendingRows);
    m_pendingRows.clear();
    showDeviceCount();
}

void Tfrm_Main::showDeviceCount() {
    // The incompatibility text would be overwritten by the count at once; only the count is shown.
    const int count = ui->lv1->topLevelItemCount();
    const bool limit = m_listLimitReached;
    setPanel(m_searchPanel, [count, limit] {
        return LookupText("lang_Hint_DevNum") + QString::number(count) +
               (limit ? LookupText("lang_Hint_ListLimit") : QString());
    });
}

void Tfrm_Main::searchTimedOut() {
    // A search that got no answer ends with a count of 0; a count already shown stays.
    if (ui->lv1->topLevelItemCount() == 0 && m_pendingRows.isEmpty())
        setPanel(m_searchPanel, [] { return LookupText("lang_Hint_DevNum") + QString::number(0); });
}

// Thousands of modules answer a search within a few tens of milliseconds. A paint of the window in
// between keeps the endpoint from reading for milliseconds, and a small receive buffer (208 KiB on
// a stock desktop) overflows meanwhile; so does listing rows batch by batch, as the list lays out
// all its rows again after each insertion. So while answers keep coming the window is not painted
// and the rows of the endpoint's batches wait: they are listed, and the window painted, when the
// answers pause for PaintHoldQuietMs, and under an endless flood at least every PaintHoldLongestMs.
void Tfrm_Main::holdPaint() {
    if (!m_paintHold->isActive()) {
        m_paintHeldSince.start();
        setUpdatesEnabled(false);
    }
    if (m_paintHeldSince.elapsed() < PaintHoldLongestMs || !m_paintHold->isActive())
        m_paintHold->start();
}

bool Tfrm_Main::expirePaintHold() {
    const bool held = !updatesEnabled() || !m_pendingRows.isEmpty();
    m_paintHold->stop();
    flushPendingRows();
    if (!updatesEnabled())
        setUpdatesEnabled(true);
    return held;
}

bool Tfrm_Main::expireSearchTimer() {
    if (!m_searchTimer->isActive())
        return false;
    m_searchTimer->stop();
    searchTimedOut();
    return true;
}

void Tfrm_Main::selectionChanged() {
    m_pressChangedSelection = true;
    lv1Click();
}

void Tfrm_Main::lv1Click() {
    m_selectedDeviceIp.clear();
    m_selectedDeviceMac.clear();
    const QList<QTreeWidgetItem*> selected = ui->lv1->selectedItems();
    if (ui->lv1->topLevelItemCount() == 0 || selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    const int row = ui->lv1->indexOfTopLevelItem(item);
    m_selectedDeviceIp = item->text(ColumnIp);
    m_selectedDeviceMac = item->text(ColumnMac);
    // After a failed closing the entries are gone while the rows stay; the entry is then left as it was.
    if (row >= 0 && row < m_deviceEntries.size())
        m_selectedDeviceEntry = m_deviceEntries.at(row);

    bool ok = false;
    const int version = item->text(ColumnVersion).toInt(&ok);
    if (ok && version >= MinimumConfigVersion)
        ui->btn_Read->click();
    else
        showMessage(LookupText("lang_Hint_UpPleaseUpgrade"));
}

} // namespace vyr
