#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "fake_module.h"
#include "net/fake_clock.h"

namespace vyr::test {

// What a command gets as its transport: forwards to a FakeTransport that the test keeps, so the
// frames a command sent can still be read after the command (and this forwarder) has ended.
class ForwardingTransport final : public DatagramTransport {
public:
    explicit ForwardingTransport(FakeTransport& target) : target_(target) {
        connect(&target_, &DatagramTransport::datagramReceived, this, &DatagramTransport::datagramReceived);
        connect(&target_, &DatagramTransport::datagramsReceived, this, &DatagramTransport::datagramsReceived);
    }
    QString bind(quint16 port) override { return target_.bind(port); }
    void close() override { target_.close(); }
    bool isBound() const override { return target_.isBound(); }
    quint16 localPort() const override { return target_.localPort(); }
    QString broadcast(const QByteArray& bytes, quint16 port) override { return target_.broadcast(bytes, port); }
    QString sendTo(const QByteArray& bytes, const vyr::HostAddress& address, quint16 port) override {
        return target_.sendTo(bytes, address, port);
    }

private:
    FakeTransport& target_;
};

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
        FakeTransport transport;
        module.attach(&transport);
        context.makeTransport = [&transport] { return std::make_unique<ForwardingTransport>(transport); };
        // Virtual time: the command's waits (searches listening, requests timing out) pass as soon as
        // the fake module has answered what it was sent.
        FakeClock clock;
        clock.runInVirtualTime();
        context.clock = &clock;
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
