#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

#include "client/module_session.h"

namespace vyr {

class Clock;
class DatagramTransport;

// Finds listed modules again by MAC after something changed them (a reset, an apply, a restore, an
// upgrade), without a full search: a client session on the window's endpoint searches until each
// MAC answered or its time ran out (ModuleSession::locate). The answers reach the window's own
// dispatcher too, which lists what they say; this object tells which MACs are being looked for and
// which were found.
class ModuleRefresh : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<DatagramTransport*()> endpoint; // the window's, bound to the search port
        std::function<quint16()> searchPort;
        Clock* clock = nullptr; // null: a steady clock
    };
    explicit ModuleRefresh(Host host, QObject* parent = nullptr);
    ~ModuleRefresh() override;

    // Looks for each MAC ("00 11 22 33 44 55") until it answers or timeoutMs have passed. A MAC
    // looked for already is not asked for twice. False when the endpoint is not open (then nothing
    // is looked for and finished is not emitted).
    bool refresh(const QList<QByteArray>& macs, int timeoutMs);
    bool lookingFor(const QByteArray& mac) const { return pending_.contains(mac); }
    bool running() const { return !pending_.isEmpty(); }

signals:
    // Every MAC looked for answered or ran out of time.
    void finished(const QList<QByteArray>& found, const QList<QByteArray>& missing);

private:
    void located(const QByteArray& mac, bool found);

    Host host_;
    std::unique_ptr<ModuleSession> session_;
    QSet<QByteArray> pending_;
    QList<QByteArray> found_;
    QList<QByteArray> missing_;
};

} // namespace vyr
