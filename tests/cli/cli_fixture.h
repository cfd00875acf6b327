#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "fake_module.h"

namespace vyr::test {

// Runs vyrctl command lines against a FakeModule, with output in strings and a settings folder of
// its own.
class CliTest : public ::testing::Test {
protected:
    int run(QStringList args) {
        outText.clear();
        errText.clear();
        module.received.clear();
        QTextStream out(&outText);
        QTextStream err(&errText);
        CliContext context;
        context.out = &out;
        context.err = &err;
        context.environment = environment;
        context.programDir = programDir.path();
        context.makeTransport = [this] {
            auto transport = std::make_unique<FakeTransport>();
            module.attach(transport.get());
            return transport;
        };
        args << QStringLiteral("--config-dir") << configDir.path() << QStringLiteral("--timeout")
             << QStringLiteral("0.3");
        const int code = RunCli(context, args);
        module.detach();
        return code;
    }

    // The command byte of every frame received (1 for the search frame).
    QList<int> commands() const {
        QList<int> list;
        for (const QByteArray& frame : module.received)
            list.append(frame.size() == 4 ? frame[2] : static_cast<uint8_t>(frame[2]));
        return list;
    }

    FakeModule module;
    QMap<QString, QString> environment;
    QTemporaryDir configDir;
    QTemporaryDir programDir;
    QString outText;
    QString errText;
    const QString mac = QStringLiteral("027701010000");
};

} // namespace vyr::test
