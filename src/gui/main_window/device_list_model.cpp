/*
 * Turns search replies into DeviceRow numbers and lists them in arrival order, with two indexes:
 * macRows_ from MAC to row and ipRows_ from IP to a count and first row. data serves texts built
 * on demand by text(), a red colour and tooltip for rows with a conflict, and numeric SortRole
 * values. DeviceListProxy sorts by those values and filters by matching text against every column.
 * Every change to rows_ must keep both indexes in step, because rowOfMac and sharesIp read only
 * the indexes.
 */
#include "gui/main_window/device_list_model.h"

#include <QBrush>

#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "gui/widgets/gbk.h"

namespace vyr {

namespace {

const std::array<const char*, DeviceListModel::ColumnCount> ColumnKeys = {
    "lang_Lv_DevIP", "lang_Lv_DevName", "lang_Lv_MAC", "lang_Lv_Version", "lang_Lv_Ports", "lang_Lv_SameIp"};
} // namespace

std::optional<DeviceRow> ReadDeviceRow(const QByteArray& reply, const HostAddress& sender, quint16 senderPort) {
    const std::optional<SearchReplyFields> fields = ReadSearchReply(reply);
    if (!fields)
        return std::nullopt;
    DeviceRow row;
    // Bytes past SearchReplySize are dropped, so entry always holds exactly one reply's bytes.
    row.entry = reply.size() == SearchReplySize ? reply : reply.left(SearchReplySize);
    row.ip = fields->ip;
    row.mac = fields->mac;
    row.version = fields->version;
    row.upgradeFlag17 = fields->upgradeFlag17;
    row.upgradeFlag18 = fields->upgradeFlag18;
    row.sender = sender;
    row.senderPort = senderPort;
    return row;
}

// Byte i comes from shift 8*(5-i): 0x001122334455 gives "00 11 22 33 44 55". The spaces at
// positions 2, 5, 8, 11 and 14 remain from the fill.
QString MacText(quint64 mac) {
    static const char hex[] = "0123456789ABCDEF";
    QString text(17, QLatin1Char(' '));
    for (int i = 0; i < 6; ++i) {
        const int byte = static_cast<int>((mac >> (8 * (5 - i))) & 0xFF);
        text[3 * i] = QLatin1Char(hex[byte >> 4]);
        text[3 * i + 1] = QLatin1Char(hex[byte & 0xF]);
    }
    return text;
}

QString IpText(quint32 ip) {
    return QStringLiteral("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF);
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString DeviceListModel::text(int row, int column) const {
    const DeviceRow& r = at(row);
    switch (column) {
    case ColumnIp:
        return IpText(r.ip);
    case ColumnName:
        return FromGbk(SearchReplyName(r.entry));
    case ColumnMac:
        return MacText(r.mac);
    case ColumnVersion:
        return QString::number(r.version);
    case ColumnPorts:
        return r.portCount > 0 ? QString::number(r.portCount) : QString();
    case ColumnSameIp:
        return sharesIp(row) ? LookupText("lang_Lv_SameIpMark") : QString();
    default:
        return {};
    }
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    // An index past the rows, for example one held by a view during a reset, yields an empty value
    // instead of reading past rows_.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(index.row(), index.column());
    // A row without a conflict returns no value, so the view uses its default colour and shows no
    // tooltip.
    if (role == Qt::ToolTipRole || role == Qt::ForegroundRole) {
        const DeviceRow& r = at(index.row());
        if (r.conflict.isEmpty())
            return {};
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::red);
        return LookupText("lang_Hint_MacConflict").arg(MacText(r.mac), r.conflict).trimmed();
    }
    if (role != SortRole)
        return {};
    const DeviceRow& r = at(index.row());
    switch (index.column()) {
    case ColumnIp:
        return QVariant::fromValue(r.ip);
    case ColumnMac:
        return QVariant::fromValue(r.mac);
    case ColumnVersion:
        return QVariant::fromValue(static_cast<uint>(r.version));
    case ColumnPorts:
        return QVariant::fromValue(r.portCount);
    case ColumnSameIp:
        return QVariant::fromValue(sharesIp(index.row()) ? 1 : 0);
    default:
        return text(index.row(), index.column());
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return LookupText(ColumnKeys[static_cast<size_t>(section)]);
}

void DeviceListModel::append(std::vector<DeviceRow>&& rows) {
    if (rows.empty())
        return;
    const int first = rowCount();
    // Rows already listed whose IP a new row shares gain the marker.
    int firstMarked = -1;
    int lastMarked = -1;
    // An empty batch returned above, so first + size - 1 is never below first.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    for (DeviceRow& row : rows) {
        const int at = static_cast<int>(rows_.size());
        IpRows& sharing = ipRows_[row.ip];
        // The marker changes only when an IP's count reaches 2 and its first row is older than
        // this batch. Example: rows 0..4 listed with row 2 at IP X, then a batch adds rows 5 and 6
        // at X. At row 5 the count becomes 2 and row 2 is marked; at row 6 the count is 3 and
        // nothing more changes. New rows are painted by the insertion itself.
        if (++sharing.count == 1) {
            sharing.firstRow = at;
        } else if (sharing.count == 2 && sharing.firstRow < first) {
            firstMarked = firstMarked < 0 ? sharing.firstRow : std::min(firstMarked, sharing.firstRow);
            lastMarked = std::max(lastMarked, sharing.firstRow);
        }
        // A MAC appended twice maps to its later row.
        macRows_.insert(row.mac, at);
        rows_.push_back(std::move(row));
    }
    endInsertRows();
    if (firstMarked >= 0)
        emit dataChanged(index(firstMarked, ColumnSameIp), index(lastMarked, ColumnSameIp));
}

void DeviceListModel::clear() {
    // An empty model sends no reset.
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    macRows_.clear();
    ipRows_.clear();
    endResetModel();
}

void DeviceListModel::replace(int row, const DeviceRow& answer) {
    // An out-of-range row or a different MAC is ignored, so a stale row number cannot overwrite
    // another module.
    if (row < 0 || row >= rowCount() || answer.mac != at(row).mac)
        return;
    DeviceRow& r = rows_[static_cast<size_t>(row)];
    if (answer.ip != r.ip) {
        IpRows& left = ipRows_[r.ip];
        if (--left.count == 0) {
            ipRows_.remove(r.ip);
        } else if (left.firstRow == row) {
            for (int other = 0; other < rowCount(); ++other)
                if (other != row && at(other).ip == r.ip) {
                    left.firstRow = other;
                    break;
                }
        }
        IpRows& joined = ipRows_[answer.ip];
        // The first row of the new IP is the lowest row that holds it.
        if (++joined.count == 1 || row < joined.firstRow)
            joined.firstRow = row;
    }
    // What the list learned of the module outlives the new reply.
    const int portCount = r.portCount;
    const QString conflict = r.conflict;
    r = answer;
    r.portCount = portCount;
    r.conflict = conflict;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    // The marker of the rows that shared the old address, or share the new one.
    emit dataChanged(index(0, ColumnSameIp), index(rowCount() - 1, ColumnSameIp));
}

void DeviceListModel::setPortCount(int row, int ports) {
    if (row < 0 || row >= rowCount() || rows_[static_cast<size_t>(row)].portCount == ports)
        return;
    rows_[static_cast<size_t>(row)].portCount = ports;
    emit dataChanged(index(row, ColumnPorts), index(row, ColumnPorts));
}

// A row of -1, as rowOfMac gives for a MAC not yet listed, is ignored.
void DeviceListModel::setConflict(int row, const QString& addresses) {
    if (row < 0 || row >= rowCount())
        return;
    rows_[static_cast<size_t>(row)].conflict = addresses;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// The marker's text comes from LookupText, so the same-IP column repaints along with the titles.
void DeviceListModel::retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!rows_.empty())
        emit dataChanged(index(0, ColumnSameIp), index(rowCount() - 1, ColumnSameIp));
}

// Builds the selected module from the row's numbers as texts, with the name decoded as the list
// shows it.
SelectedModule DeviceListModel::module(int row) const {
    const DeviceRow& r = at(row);
    SelectedModule m;
    m.entry = r.entry;
    m.ip = IpText(r.ip);
    m.mac = MacText(r.mac);
    m.name = text(row, ColumnName);
    m.version = r.version;
    m.upgradeFlag17 = r.upgradeFlag17;
    m.upgradeFlag18 = r.upgradeFlag18;
    m.sender = r.sender;
    m.senderPort = r.senderPort;
    m.portCount = r.portCount;
    return m;
}

DeviceListProxy::DeviceListProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(DeviceListModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    // Rows of equal keys keep their arrival order; the filter and the order follow new rows.
    setDynamicSortFilter(true);
}

void DeviceListProxy::setFilterText(const QString& text) {
    const QString trimmed = text.trimmed();
    // Only a trimmed text that differs re-runs the filter. invalidateRowsFilter re-filters rows
    // without re-sorting them.
    if (trimmed == filter_)
        return;
    filter_ = trimmed;
    invalidateRowsFilter();
}

// An empty filter accepts every row. Otherwise a row passes if any column's shown text contains
// the filter, including the decoded name and the same-IP marker.
bool DeviceListProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (filter_.isEmpty() || sourceParent.isValid())
        return true;
    const auto* model = static_cast<const DeviceListModel*>(sourceModel());
    for (int column = 0; column < DeviceListModel::ColumnCount; ++column)
        if (model->text(sourceRow, column).contains(filter_, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace vyr
