#pragma once
#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/net_address/host_address.h"
#include "gui/main_window/selected_module.h"

namespace vyr {

// One row of the device list: the search reply's fields as numbers, read without building a text
// (a burst of thousands of replies must cost little per datagram); texts are made when a row is
// shown, sorted by text, filtered or exported.
struct DeviceRow {
    QByteArray entry; // the 36-byte search reply
    quint32 ip = 0;   // bytes 5..8, first octet first
    quint64 mac = 0;  // bytes 9..14 as one number, the first byte highest
    uint16_t version = 0;
    uint8_t upgradeFlag17 = 0;
    uint8_t upgradeFlag18 = 0;
    HostAddress sender;
    quint16 senderPort = 0;
    int portCount = 0; // 0 = not known
    QString conflict;  // the addresses its MAC answered from, when more than one; empty otherwise
};

// Reads a search reply of 36 bytes or more into a row; nullopt when it is shorter.
std::optional<DeviceRow> ReadDeviceRow(const QByteArray& reply, const HostAddress& sender, quint16 senderPort);

// "00 11 22 33 44 55" of a MAC number.
QString MacText(quint64 mac);
// "10.77.1.2" of an address number.
QString IpText(quint32 ip);

// The modules found by the last search, in the order their replies arrived. The described columns
// first (Device IP, Device Name, MAC, Version), then the port count (known once a settings reply of
// the module was seen) and a marker for modules that share their IP with another listed module.
class DeviceListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColumnIp, ColumnName, ColumnMac, ColumnVersion, ColumnPorts, ColumnSameIp, ColumnCount };
    // The value a column sorts by: numbers for the IP, MAC, version and port count.
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Appends the rows with one insertion; rows sharing an IP mark each other.
    void append(std::vector<DeviceRow>&& rows);
    void clear();
    // The module of a listed row answered again (it was read again after a change): the row takes the
    // new reply's fields (address, name, version, flags) and keeps what the list learned of it (port
    // count, conflict). Rows sharing the old or the new IP gain or lose the marker.
    void replace(int row, const DeviceRow& answer);
    const DeviceRow& at(int row) const { return rows_[static_cast<size_t>(row)]; }
    // The row of a MAC, -1 when not listed.
    int rowOfMac(quint64 mac) const { return macRows_.value(mac, -1); }
    bool sharesIp(int row) const { return ipRows_.value(at(row).ip).count > 1; }
    void setPortCount(int row, int ports);
    // Marks the row of a MAC that answered from several addresses (listed in the text): it is
    // shown in the conflict colour, and its tooltip says why no command goes to it.
    void setConflict(int row, const QString& addresses);
    // The column titles follow the language (TextLookup at each call); tells the view they changed.
    void retranslate();
    // Text of one cell as shown (and exported).
    QString text(int row, int column) const;
    SelectedModule module(int row) const;

private:
    std::vector<DeviceRow> rows_;
    QHash<quint64, int> macRows_;
    struct IpRows {
        int count = 0;
        int firstRow = -1;
    };
    QHash<quint32, IpRows> ipRows_;
};

// Sorting by any column (numbers as numbers) and a filter text matched against every column,
// case-insensitively. Unsorted (sort column -1) the rows keep their arrival order.
class DeviceListProxy final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit DeviceListProxy(QObject* parent = nullptr);
    void setFilterText(const QString& text);
    QString filterText() const { return filter_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString filter_;
};

} // namespace vyr
