#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

#include "client/address_book.h"
#include "core/net_address/host_address.h"
#include "gui/main_window/device_list_model.h"

class QLabel;
class QTimer;
class QWidget;

namespace vyr {

class Clock;
class DatagramTransport;
class ModuleRefresh;

// What feeds the device list: a search's broadcast, the intake of its replies into the list's model
// (read in one burst, new rows listed together when the answers pause, a flood kept bounded), the
// rows of modules looked for again, the addresses each MAC answered from, and the count texts of
// the status bar. It knows the window only through its Host.
class DeviceListFeed : public QObject {
    Q_OBJECT
public:
    // A status text composed again at each switch of language.
    using Compose = std::function<QString()>;
    struct Host {
        std::function<DatagramTransport*()> endpoint; // the window's, bound to the search port
        std::function<int()> searchPort;
        Clock* clock = nullptr; // the program's clock, for looking modules up again (null: a steady one)
        std::function<void(Compose)> showCount;         // the search panel: "Device Number:" and the count
        std::function<void(Compose)> showMessage;       // the message panel
        std::function<void(const QString&)> messageBox; // a search that could not go out
        std::function<int()> selectedCount;             // selected rows of the list
        QLabel* countsPanel = nullptr;                  // "shown N of M, K selected"
        QList<QWidget*> heldWhilePouring;               // not painted while answers pour in
    };
    // A search is answered at once or not at all; after this time the count is final.
    static constexpr int SearchTimeoutMs = 3000;

    explicit DeviceListFeed(Host host, QObject* parent = nullptr);
    ~DeviceListFeed() override;

    DeviceListModel* model() const { return model_; }
    DeviceListProxy* proxy() const { return proxy_; }
    ModuleRefresh* refresh() const { return refresh_; }
    // The 36-byte entries of the listed rows, in the order of arrival.
    const QList<QByteArray>& entries() const { return entries_; }
    // The closing of the window lets the entries go; the rows stay.
    void forgetEntries() { entries_.clear(); }
    // Every address each MAC of the last search answered from: a MAC heard from two is a conflict.
    const AddressBook& addressBook() const { return book_; }

    // A new search: everything of the last one goes, and the count says "searching".
    void beginSearch();
    // Broadcasts the search frame and reads the answers of the whole LAN at once. False (and the
    // message box says why) when it could not go out.
    bool sendSearch();
    // A search reply, from any address. A MAC already listed changes nothing unless it is being
    // looked for again (refresh), then its row takes the answer.
    void take(const QByteArray& reply, const HostAddress& sender, quint16 senderPort);
    // The replies of one wake-up of the endpoint come between these two: new rows are listed together.
    void beginBatch();
    void endBatch();
    // Looks for listed modules again by MAC (see ModuleRefresh); a module that moved is no conflict.
    void lookAgain(const QList<QByteArray>& macs, int timeoutMs);
    // The row of a MAC ("00 11 22 33 44 55") in the model; -1 when it is not listed.
    int rowOfMac(const QString& mac) const;
    // The port count of a listed module (from a settings reply).
    void setPortCount(const QString& mac, int ports);

    // The search timer ran out: a search that got no answer ends with a count of 0.
    bool expireSearchTimer();
    // The answers paused: the list and the status bar paint again, with the waiting rows.
    bool expirePaintHold();

    // "shown 5 of 12, 3 selected" under the list's filter and selection; empty when neither applies.
    void showCounts();
    // The listed rows (filtered, in the shown order) as CSV, with the columns of vyrctl search --csv.
    QByteArray csv() const;

signals:
    // A listed module answered while it was looked for again: its row took the answer.
    void relisted(const DeviceRow& row);

private:
    void searchTimedOut();
    void flushPendingRows();
    void showDeviceCount();
    // Ties the reply's MAC to its sender; a MAC heard from a second address marks its row and says why.
    void noteAddress(const DeviceRow& row);
    void relist(const DeviceRow& answer);
    // Thousands of modules answer at once: see the .cpp.
    void holdPaint();

    static constexpr int PaintHoldQuietMs = 10;
    static constexpr int PaintHoldLongestMs = 100;

    Host host_;
    DeviceListModel* model_ = nullptr;
    DeviceListProxy* proxy_ = nullptr;
    ModuleRefresh* refresh_ = nullptr;
    QTimer* searchTimer_ = nullptr;
    QTimer* paintHold_ = nullptr;        // runs while answers pour in: the list is not painted
    QElapsedTimer paintHeldSince_;       // a flood still sees the list painted now and then
    QSet<quint64> listedMacs_;           // listed or waiting to be
    AddressBook book_;                   // of the replies since the search started
    std::vector<DeviceRow> pendingRows_; // rows of the answers so far, listed when they pause
    QList<QByteArray> entries_;
    bool inBatch_ = false;
    size_t batchPending_ = 0;        // pending rows when the batch began
    bool batchLimitReached_ = false; // limitReached_ when the batch began
    bool limitReached_ = false;      // replies of new MACs came after the list was full
};

} // namespace vyr
