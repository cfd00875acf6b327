#pragma once
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

#include "client/module_session.h"
#include "client/module_settings.h"

class QEventLoop;

namespace vyr {

// The client's module session for the search command: binds the search port and runs the search
// on the event loop until it has ended. Work on modules goes through the fleet job (RunModuleCommand).
class BlockingSession {
public:
    explicit BlockingSession(ModuleSession& session) : session_(session) {}

    ModuleSession& session() { return session_; }
    int timeoutMs() const { return session_.options().timeoutMs; }

    // Binds the search port. Throws CliError (ExitUsage) when it cannot be bound.
    void open();

    // The search as ModuleSession::search, until it ends.
    QList<FoundModule> search(const std::function<int(const FoundModule&)>& onNew = {},
                              const std::function<void()>& afterBatch = {});

private:
    void waitFor(const bool& done);

    ModuleSession& session_;
    QEventLoop* loop_ = nullptr;
};

} // namespace vyr
