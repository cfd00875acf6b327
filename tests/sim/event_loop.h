#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>

// The tests' one QCoreApplication, made on first use, and a loop that runs it until a condition
// holds or 60 s have passed (a bound on waiting, never a timing check: a loaded machine running the
// sanitized build may need many seconds for thousands of rounds).
inline QCoreApplication& TestApp() {
    static int argc = 1;
    static char name[] = "sim_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

template <typename Done> bool SpinUntil(Done done) {
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        TestApp().processEvents(QEventLoop::AllEvents, 20);
    return done();
}
