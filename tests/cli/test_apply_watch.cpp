// apply --watch and Ctrl-C: once the operator presses it, no further module starts; the module in
// work finishes (set, store and read back) and the modules of the round that had not started are
// reported cancelled.
#include "cli_fixture.h"

#include "cli/exit_codes.h"
#include "core/protocol/commands.h"

#include <QFile>
#include <QTimer>

#include <csignal>

namespace vyr::test {
namespace {

class ApplyWatchTest : public CliTest {
protected:
    QString file(const QString& name, const QByteArray& text) {
        const QString path = configDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
};

TEST_F(ApplyWatchTest, CtrlCStartsNothingNewAndTheModuleInWorkFinishes) {
    // Two modules appear in the same round; with one job at a time the second waits for the first.
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12");
    const QString profile = file(QStringLiteral("p.ini"), "[Port0]\nBaudRate0=9600\n");
    const QString targets = file(QStringLiteral("t.csv"), "MAC\n02:77:01:01:00:00\n02:77:02:02:00:00\n");
    // Ctrl-C as the first module's settings are read: the watch's own handler must catch it.
    std::signal(SIGINT, SIG_DFL);
    bool interrupted = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (interrupted)
            return;
        for (const QByteArray& frame : module.received)
            if (frame.size() > 4 && static_cast<uint8_t>(frame[2]) == CmdReadTemporary) {
                interrupted = true;
                std::raise(SIGINT);
            }
    });
    press.start(0);
    const int code =
        run({QStringLiteral("apply"), profile, QStringLiteral("--targets"), targets, QStringLiteral("--watch"),
             QStringLiteral("--yes"), QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--store")});
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(code, ExitNoReply);
    // The module kept from starting is reported at once; the summary counts in the order of the rows.
    EXPECT_EQ(outText.toStdString(), "watching for 2 modules; Ctrl-C stops\n"
                                     "02 77 02 02 00 00  10.77.2.12       cancelled  (stopped before it started)\n"
                                     "02 77 01 01 00 00  10.77.1.11       changed  BaudRate0: 115200 -> 9600\n"
                                     "2 modules: 1 changed, 1 cancelled\n");
    EXPECT_EQ(errText, QStringLiteral("vyrctl apply: stopping: the modules in work finish first (Ctrl-C again ends "
                                      "at once)\n"));
    // Read, set, store and the stored settings read back went to the first module; nothing to the second.
    EXPECT_EQ(commands(), (QList<int>{CmdSearch, CmdReadTemporary, CmdSetPort0, CmdStoreSettings, CmdReadSettings}));
}

} // namespace
} // namespace vyr::test
