/*
 * Runs ModuleSession's asynchronous search to its end. search binds the port and starts the search
 * with a completion callback. That callback stores the modules, sets a local flag and quits the
 * nested loop that is running. waitFor then runs local event loops until the flag is set.
 */
#include "cli/blocking_session.h"

#include "cli/exit_codes.h"

#include <QEventLoop>

namespace vyr {

void BlockingSession::open() {
    const QString error = session_.open();
    // An empty error text means the port was bound.
    if (!error.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("cannot open search port %1: %2 (is another configuration program "
                                                 "running? --port chooses another)")
                                      .arg(session_.options().port)
                                      .arg(error));
}

// done is read through a reference, so the callback's write is seen here. If the callback already
// ran before the first exec, the loop is never entered. A loop that returns before done is set is
// simply started again.
void BlockingSession::waitFor(const bool& done) {
    // The only event loop of the command: it runs until the piece of work it waits for has ended.
    while (!done) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
}

QList<FoundModule> BlockingSession::search(const std::function<int(const FoundModule&)>& onNew,
                                           const std::function<void()>& afterBatch) {
    open();
    bool done = false;
    QList<FoundModule> found;
    session_.search(
        timeoutMs(), onNew,
        [&](const QList<FoundModule>& modules) {
            found = modules;
            done = true;
            if (loop_)
                loop_->quit();
        },
        afterBatch);
    waitFor(done);
    return found;
}

} // namespace vyr
