#include "gui/main_window/device_list_feed.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <utility>

#include "core/protocol/config_frame.h"
#include "core/protocol/search_reply.h"
#include "core/text/terminal_text.h"
#include "gui/main_window/module_refresh.h"
#include "gui/widgets/gbk.h"
#include "gui/widgets/own_texts.h"
#include "net/datagram_transport.h"

namespace vyr {

namespace {

// One CSV cell: quoted when it holds a comma, a quote or surrounding blanks (as vyrctl writes it).
QString CsvCell(QString cell) {
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell != cell.trimmed())
        cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return cell;
}

// "00 11 22 33 44 55" as a number; nullopt for any other text.
std::optional<quint64> MacNumber(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 6)
        return std::nullopt;
    quint64 mac = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2)
            return std::nullopt;
        mac = (mac << 8) | byte;
    }
    return mac;
}

} // namespace

DeviceListFeed::DeviceListFeed(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    model_ = new DeviceListModel(this);
    proxy_ = new DeviceListProxy(this);
    proxy_->setSourceModel(model_);
    searchTimer_ = new QTimer(this);
    searchTimer_->setObjectName(QStringLiteral("tmr_Search"));
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(SearchTimeoutMs);
    connect(searchTimer_, &QTimer::timeout, this, &DeviceListFeed::searchTimedOut);
    paintHold_ = new QTimer(this);
    paintHold_->setObjectName(QStringLiteral("tmr_PaintHold"));
    paintHold_->setSingleShot(true);
    paintHold_->setInterval(PaintHoldQuietMs);
    connect(paintHold_, &QTimer::timeout, this, &DeviceListFeed::expirePaintHold);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(proxy_, signal, this, &DeviceListFeed::showCounts);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &DeviceListFeed::showCounts);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &DeviceListFeed::showCounts);

    ModuleRefresh::Host refreshHost;
    refreshHost.endpoint = host_.endpoint;
    refreshHost.searchPort = [this] { return static_cast<quint16>(host_.searchPort()); };
    refreshHost.clock = host_.clock;
    refresh_ = new ModuleRefresh(std::move(refreshHost), this);
}

DeviceListFeed::~DeviceListFeed() = default;

void DeviceListFeed::beginSearch() {
    // Everything of the last search goes before the search frame leaves.
    host_.showCount([] { return LookupText("lang_Hint_Searching"); });
    pendingRows_.clear();
    model_->clear();
    listedMacs_.clear();
    book_.clear();
    limitReached_ = false;
    entries_.clear();
    searchTimer_->start();
    holdPaint(); // the answers come at once: the emptied list is painted after them
}

bool DeviceListFeed::sendSearch() {
    DatagramTransport* endpoint = host_.endpoint();
    const int port = host_.searchPort();
    // A port another program holds stays unopened: said so, nothing is sent.
    if (!endpoint || !endpoint->isBound() || port < 1 || port > 65535) {
        host_.messageBox(LookupText("lang_Hint_SearchPortNotOpen").arg(port));
        return false;
    }
    const QString error = endpoint->broadcast(SearchFrame(), static_cast<quint16>(port));
    if (!error.isEmpty()) {
        host_.messageBox(error);
        return false;
    }
    // The answers of a whole LAN come at once: they are read before anything is painted.
    endpoint->readBurstNow(std::chrono::milliseconds(searchTimer_->interval()));
    return true;
}

// Runs for every reply of a burst: reads numbers only; texts are made when a row is shown.
void DeviceListFeed::take(const QByteArray& reply, const HostAddress& sender, quint16 senderPort) {
    std::optional<DeviceRow> row = ReadDeviceRow(reply, sender, senderPort);
    if (!row)
        return;
    if (listedMacs_.contains(row->mac)) {
        noteAddress(*row); // a module already listed: nothing changes, unless it answered from elsewhere
        if (refresh_->lookingFor(MacText(row->mac).toLatin1()))
            relist(*row); // unless it is being read again
        return;
    }
    noteAddress(*row);
    if (listedMacs_.size() >= SearchListLimit) {
        // A LAN answering with more MACs than this is a flood of forged replies: the list stays
        // bounded and the count says that the limit was reached.
        if (!limitReached_) {
            limitReached_ = true;
            if (!inBatch_) {
                holdPaint();
                flushPendingRows();
            }
        }
        return;
    }
    listedMacs_.insert(row->mac);
    entries_.append(row->entry);
    pendingRows_.push_back(std::move(*row));
    // Rows of the endpoint's batches wait for the answers to pause (endBatch, holdPaint); a reply
    // handed over on its own is listed at once.
    if (!inBatch_) {
        holdPaint();
        flushPendingRows();
    }
}

void DeviceListFeed::beginBatch() {
    inBatch_ = true;
    batchPending_ = pendingRows_.size();
    batchLimitReached_ = limitReached_;
}

void DeviceListFeed::endBatch() {
    inBatch_ = false;
    // New rows wait for the answers to pause (holdPaint, once per batch); anything else is shown at once.
    if (pendingRows_.size() != batchPending_ || limitReached_ != batchLimitReached_)
        holdPaint();
    if (pendingRows_.empty())
        flushPendingRows();
}

void DeviceListFeed::noteAddress(const DeviceRow& row) {
    const QString macText = MacText(row.mac);
    const QByteArray mac = macText.toLatin1();
    bool ok = false;
    const quint32 from = row.sender.toIPv4Address(&ok);
    if (!book_.observe(mac, row.ip, ok ? from : 0))
        return;
    // One MAC, two addresses: another host answers for this module. Its row says so (the fleet
    // jobs, which take this book, send it nothing).
    const QString addresses = book_.addressList(mac);
    for (DeviceRow& pending : pendingRows_)
        if (pending.mac == row.mac)
            pending.conflict = addresses;
    model_->setConflict(model_->rowOfMac(row.mac), addresses);
    host_.showMessage([macText, addresses] { return LookupText("lang_Hint_MacConflict").arg(macText, addresses); });
}

void DeviceListFeed::flushPendingRows() {
    if (pendingRows_.empty() && !limitReached_)
        return;
    if (!pendingRows_.empty())
        model_->append(std::exchange(pendingRows_, {}));
    showDeviceCount();
}

void DeviceListFeed::showDeviceCount() {
    // The incompatibility text would be overwritten by the count at once; only the count is shown.
    const int count = model_->rowCount();
    const bool limit = limitReached_;
    host_.showCount([count, limit] {
        return LookupText("lang_Hint_DevNum") + QString::number(count) +
               (limit ? LookupText("lang_Hint_ListLimit") : QString());
    });
}

void DeviceListFeed::searchTimedOut() {
    // A search that got no answer ends with a count of 0; a count already shown stays.
    if (model_->rowCount() == 0 && pendingRows_.empty())
        host_.showCount([] { return LookupText("lang_Hint_DevNum") + QString::number(0); });
}

bool DeviceListFeed::expireSearchTimer() {
    if (!searchTimer_->isActive())
        return false;
    searchTimer_->stop();
    searchTimedOut();
    return true;
}

// Thousands of modules answer a search within a few tens of milliseconds. A paint in between keeps
// the endpoint from reading for milliseconds, and a small receive buffer (208 KiB on a stock desktop)
// overflows meanwhile; so does listing rows batch by batch. So while answers keep coming the search
// list and the status bar (what a search changes) are not painted and the rows of the endpoint's
// batches wait: they are listed, and painted, when the answers pause for PaintHoldQuietMs, and under
// an endless flood at least every PaintHoldLongestMs. Only those are held, so that the paint that
// ends the hold is a small one (the whole window took milliseconds to paint).
void DeviceListFeed::holdPaint() {
    if (!paintHold_->isActive()) {
        paintHeldSince_.start();
        for (QWidget* held : std::as_const(host_.heldWhilePouring))
            held->setUpdatesEnabled(false);
    }
    if (paintHeldSince_.elapsed() < PaintHoldLongestMs || !paintHold_->isActive())
        paintHold_->start();
}

bool DeviceListFeed::expirePaintHold() {
    bool held = !pendingRows_.empty();
    for (QWidget* widget : std::as_const(host_.heldWhilePouring))
        held = held || !widget->updatesEnabled();
    paintHold_->stop();
    flushPendingRows();
    for (QWidget* released : std::as_const(host_.heldWhilePouring))
        if (!released->updatesEnabled())
            released->setUpdatesEnabled(true);
    return held;
}

void DeviceListFeed::lookAgain(const QList<QByteArray>& macs, int timeoutMs) {
    // A module the client made move (a reset with a new address) answers from elsewhere: no conflict.
    for (const QByteArray& mac : macs)
        book_.expectMove(mac, 0);
    refresh_->refresh(macs, timeoutMs);
}

void DeviceListFeed::relist(const DeviceRow& answer) {
    const int row = model_->rowOfMac(answer.mac);
    if (row < 0) {
        // Still waiting to be listed: the waiting row takes the answer.
        for (DeviceRow& pending : pendingRows_)
            if (pending.mac == answer.mac)
                pending = answer;
        return;
    }
    model_->replace(row, answer);
    if (row < entries_.size())
        entries_[row] = answer.entry;
    emit relisted(answer);
}

int DeviceListFeed::rowOfMac(const QString& mac) const {
    const std::optional<quint64> number = MacNumber(mac);
    return number ? model_->rowOfMac(*number) : -1;
}

void DeviceListFeed::setPortCount(const QString& mac, int ports) {
    model_->setPortCount(rowOfMac(mac), ports);
}

void DeviceListFeed::showCounts() {
    if (!host_.countsPanel)
        return;
    const int shown = proxy_->rowCount();
    const int listed = model_->rowCount();
    const int selected = host_.selectedCount ? host_.selectedCount() : 0;
    QStringList parts;
    if (!proxy_->filterText().isEmpty())
        parts << OwnText("lang_Hint_ShownOf").arg(shown).arg(listed);
    if (selected > 0)
        parts << OwnText("lang_Hint_SelectedCount").arg(selected);
    host_.countsPanel->setText(parts.isEmpty() ? QString()
                                               : QLatin1Char(' ') + parts.join(OwnText("lang_Hint_CountsJoint")));
}

QByteArray DeviceListFeed::csv() const {
    QString csv = QStringLiteral("IP,Name,MAC,Version,Ports,UpgradeFlag17,UpgradeFlag18,SharedIP\n");
    for (int shown = 0; shown < proxy_->rowCount(); ++shown) {
        const int row = proxy_->mapToSource(proxy_->index(shown, 0)).row();
        const DeviceRow& r = model_->at(row);
        const QStringList cells = {
            model_->text(row, DeviceListModel::ColumnIp),
            TerminalSafeText(model_->text(row, DeviceListModel::ColumnName)),
            model_->text(row, DeviceListModel::ColumnMac),
            model_->text(row, DeviceListModel::ColumnVersion),
            model_->text(row, DeviceListModel::ColumnPorts),
            QString::number(r.upgradeFlag17),
            QString::number(r.upgradeFlag18),
            model_->sharesIp(row) ? QStringLiteral("yes") : QStringLiteral("no"),
        };
        QStringList quoted;
        for (const QString& cell : cells)
            quoted << CsvCell(cell);
        csv += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return csv.toUtf8();
}

} // namespace vyr
