/*
 * Relocates modules by MAC through a session on the window's bound search endpoint: refresh queues
 * each new MAC in pending_ and has the session locate it; located files each answer under found_
 * or missing_ and, once pending_ empties, drops the session and emits finished.
 */
#include "gui/main_window/module_refresh.h"

#include "net/datagram_transport.h"

namespace vyr {

ModuleRefresh::ModuleRefresh(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {}

ModuleRefresh::~ModuleRefresh() = default;

bool ModuleRefresh::refresh(const QList<QByteArray>& macs, int timeoutMs) {
    DatagramTransport* endpoint = host_.endpoint ? host_.endpoint() : nullptr;
    const quint16 port = host_.searchPort ? host_.searchPort() : 0;
    // Needs the endpoint bound to the current search port; otherwise nothing is queued and no
    // session is made.
    if (!endpoint || !endpoint->isBound() || endpoint->localPort() != port)
        return false;
    if (!session_) {
        SessionOptions options;
        options.port = port;
        // The session shares the window's endpoint: bound already, so it does not bind again.
        session_ = std::make_unique<ModuleSession>(*endpoint, options, host_.clock);
        session_->open();
    }
    for (const QByteArray& mac : macs) {
        if (mac.isEmpty() || pending_.contains(mac))
            continue;
        pending_.insert(mac);
        session_->locate(mac, timeoutMs,
                         [this, mac](const std::optional<FoundModule>& module) { located(mac, module.has_value()); });
    }
    return true;
}

void ModuleRefresh::located(const QByteArray& mac, bool found) {
    pending_.remove(mac);
    (found ? found_ : missing_).append(mac);
    if (!pending_.isEmpty())
        return;
    // Called from inside the session: it goes later.
    if (session_)
        session_.release()->deleteLater();
    // Emptied before the signal, so a slot that calls refresh again starts with clean lists.
    const QList<QByteArray> foundNow = std::exchange(found_, {});
    const QList<QByteArray> missingNow = std::exchange(missing_, {});
    emit finished(foundNow, missingNow);
}

} // namespace vyr
