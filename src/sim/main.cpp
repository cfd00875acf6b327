// vyrsim: simulated serial-to-Ethernet modules that speak the configuration protocol.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

#include "core/version.h"
#include "net/config_endpoint.h"
#include "net/signal_notifier.h"
#include "sim/extensions.h"
#include "sim/sim_config.h"
#include "sim/simulator.h"

using namespace vyr::sim;

namespace {

// Shown by --help as the application description. It documents the commands, the flags for several
// modules and the module file keys, so it has to change with them.
const char* const Description = R"(Simulates one or many serial-to-Ethernet modules on the search port.

The model. Each module has an address, a MAC, a name, a firmware version, two or three serial
ports, a user name and password, and two upgrade flags; from these it builds its factory
settings (the configuration tool's defaults otherwise). It keeps stored ("flash") and running
settings; it runs with the stored settings read at its last start, which give its address,
name, MAC (the user MAC unless that is all FF) and the credentials that frames must carry.
  search frame FF 01 01 02  every module answers with its 36-byte search reply
  2 reset                   "K", then restart from the stored settings (a new address takes effect)
  3 read                    settings reply of the stored settings (193 bytes for two ports, 256 for three)
  4 store                   stored := running, "K"
  5 / 6, 7, 8 set           running base block / port 0, 1, 2 block := payload, "K"
  10 read temporary         settings reply of the running settings
  11 load defaults          stored and running := factory settings, settings reply
Frames for another MAC and datagrams that are no frame are ignored; a wrong checksum gets the
check-error reply 45 01; wrong credentials "P"; an unknown command, a port the module lacks or a
payload of the wrong size "E". Status replies are FF 01 <command> <letter>. Replies go by
broadcast to the search port (--unicast: back to the sender).

Several modules: --count N numbers them from the first address and MAC; "%n" in the name
becomes the module's number. --factory makes them a fleet out of the carton: distinct MACs, all
on the one address of --ip, the default name, factory settings.
Each module answers from its own address when the host holds it; --own-addresses (in the lab
only) adds the modules' addresses to the host's interface, also a new one after a reset. A module file (--config) gives modules one by one:
  [all]                  # keys for every module below
  ports = 3
  [module]               # one module; address and MAC continue the sequence unless given
  ip = 10.77.1.20
  mac = 02 77 00 00 00 20
  name = Pump-1
  version = 2001
  upgrade-flags = 1,0
  silent = 1
Keys: ip gateway mac name version ports user password upgrade-flags loss delay jitter duplicate
silent.
Flags set the defaults that the file's modules start from.)";

// Reports a command-line or start-up error on standard error, prefixed with the program name, and
// gives exit status 2, so every early return of main ends the same way.
int Fail(const QString& text) {
    std::fprintf(stderr, "vyrsim: %s\n", qPrintable(text));
    return 2;
}

} // namespace

// Builds the module profiles from the flags and an optional module file, starts the simulator and
// then its extensions, and runs the event loop until it quits, either by a caught SIGTERM or
// SIGINT or otherwise.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vyrsim"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(vyr::ProgramVersionText()));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addHelpOption();
    parser.addVersionOption();
    // The flags that set a module key of the same name; --firmware-version sets "version" (--version
    // shows the program's own version).
    const QStringList moduleKeys = {QStringLiteral("ip"),
                                    QStringLiteral("gateway"),
                                    QStringLiteral("mac"),
                                    QStringLiteral("name"),
                                    QStringLiteral("firmware-version"),
                                    QStringLiteral("ports"),
                                    QStringLiteral("user"),
                                    QStringLiteral("password"),
                                    QStringLiteral("upgrade-flags"),
                                    QStringLiteral("loss"),
                                    QStringLiteral("delay"),
                                    QStringLiteral("jitter"),
                                    QStringLiteral("duplicate")};
    parser.addOptions({
        QCommandLineOption("count", "Number of modules (1 to 5000).", "N", "1"),
        QCommandLineOption("factory", "All modules on the address of --ip with the default name (a fleet out of the "
                                      "carton)."),
        QCommandLineOption("own-addresses", "Add the modules' addresses to the host's interface, so that each "
                                            "answers from its own (lab only: needs the right to change addresses)."),
        QCommandLineOption("ip", "Address of the (first) module.", "IP", "192.168.0.7"),
        QCommandLineOption("gateway", "Gateway of every module (default: its address with last number 1).", "IP"),
        QCommandLineOption("mac", "MAC of the (first) module.", "MAC", "02 00 00 00 00 01"),
        QCommandLineOption("name", "Module name; %n is the module's number.", "NAME"),
        QCommandLineOption("firmware-version", "Firmware version the modules report.", "V", "2002"),
        QCommandLineOption("ports", "Serial ports: 2 or 3.", "N", "2"),
        QCommandLineOption("user", "User name frames must carry.", "USER", "admin"),
        QCommandLineOption("password", "Password frames must carry.", "PASSWORD", "qovex"),
        QCommandLineOption("upgrade-flags", "Bytes 17 and 18 of the search reply.", "A,B", "0,0"),
        QCommandLineOption("loss", "Drop each reply with this probability.", "PERCENT", "0"),
        QCommandLineOption("delay", "Send each reply this much later.", "MS", "0"),
        QCommandLineOption("jitter", "And up to this much later again, at random for each reply.", "MS", "0"),
        QCommandLineOption("duplicate", "Send each reply this many extra times.", "N", "0"),
        QCommandLineOption("silent", "Answer nothing."),
        QCommandLineOption("config", "Module file (see above).", "FILE"),
        QCommandLineOption("port", "Search port.", "PORT", "1901"),
        QCommandLineOption("unicast", "Reply to the sender instead of by broadcast."),
        QCommandLineOption("reboot-ms", "A module is silent this long after a reset or a firmware upgrade.", "MS", "0"),
        QCommandLineOption("capture", "Append every received frame to FILE as a line of hex pairs.", "FILE"),
        QCommandLineOption("state-dir", "Write each module's settings to DIR/<MAC>.ini after every change.", "DIR"),
        QCommandLineOption("seed", "Seed of the random numbers that decide losses.", "N", "1"),
        QCommandLineOption("boot-loader",
                           "Boot loader behaviour for upgrade tests: comma-separated items drop-block=N[:always], "
                           "drop-ack=N[:always], loss=PERCENT (of data blocks and acknowledgements, at random), "
                           "seed=N (of those losses), delay=MS, repeat-rrq=N, rrq-from=IP, silent, no-rrq, "
                           "store=DIR, key-file=PATH.",
                           "ITEMS"),
    });
    // process itself answers --help and --version and ends the program on an unknown option, so
    // only the program's own checks follow.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return Fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    bool ok = false;
    const int count = parser.value("count").toInt(&ok);
    // toInt's ok catches text that is no number; the range check then rejects zero, negatives and
    // counts above MaxModuleCount.
    if (!ok || count < 1 || count > MaxModuleCount)
        return Fail(QStringLiteral("--count: 1 to %1").arg(MaxModuleCount));

    // The flags fill these defaults; both the module file and the numbered sequence start every
    // module from them.
    vyr::sim::ModuleProfile defaults;
    const bool factory = parser.isSet("factory");
    // One module, or a factory fleet that all share one address, takes the plain name; otherwise
    // %n gives each numbered module its own name. --name, when given, replaces this in the loop
    // below.
    defaults.name = count == 1 || factory ? "VYR-SX1900-K" : "VYR-SX1900-%n";
    for (const QString& key : moduleKeys) {
        // Flags with a default value always give parser.value text, so ip, mac, firmware-version,
        // ports, user, password, upgrade-flags, loss, delay, jitter and duplicate are always
        // applied, with their default text when not given. gateway and name have no default and
        // are applied only when given, so an unset name keeps the one chosen above.
        if (parser.isSet(key) || !parser.value(key).isEmpty()) {
            const QString moduleKey = key == QLatin1String("firmware-version") ? QStringLiteral("version") : key;
            const QString error = SetModuleKey(defaults, moduleKey, parser.value(key).toUtf8());
            // mid drops as many characters as the module key has and puts the flag in front, so an
            // error about version is shown as one about --firmware-version.
            if (!error.isEmpty())
                return Fail(QStringLiteral("--%1%2").arg(key, error.mid(moduleKey.size()))); // named by the flag
        }
    }
    // Set on the defaults, so every module starts silent when the flag is given.
    defaults.faults.silent = parser.isSet("silent");

    std::vector<ModuleProfile> profiles;
    // A file that cannot be opened or parsed ends the program, with the file name put in front of
    // the reason.
    if (parser.isSet("config")) {
        QFile file(parser.value("config"));
        if (!file.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        QString error;
        profiles = ParseModuleFile(file.readAll(), defaults, &error);
        if (!error.isEmpty())
            return Fail(QStringLiteral("%1: %2").arg(file.fileName(), error));
    }
    // Without a module file, or with one that yields no module, count modules are made in sequence
    // from the first address and MAC.
    if (profiles.empty())
        profiles = ModuleSequence(defaults, count, factory);

    SimOptions options;
    // Read as unsigned, so negative or non-numeric text fails toUInt; 0 and values above 65535 are
    // rejected before the narrowing cast.
    const uint port = parser.value("port").toUInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return Fail(QStringLiteral("--port: 1 to 65535"));
    options.searchPort = static_cast<quint16>(port);
    options.unicast = parser.isSet("unicast");
    // Negative or non-numeric text is rejected; the default text gives 0.
    options.rebootMs = parser.value("reboot-ms").toInt(&ok);
    if (!ok || options.rebootMs < 0)
        return Fail(QStringLiteral("--reboot-ms: milliseconds"));
    options.capturePath = parser.value("capture");
    options.stateDir = parser.value("state-dir");
    options.ownAddresses = parser.isSet("own-addresses");
    // Any unsigned number is taken; this seed is for the modules' replies, while the boot loader's
    // losses take their own seed=N item.
    options.seed = parser.value("seed").toUInt(&ok);
    if (!ok)
        return Fail(QStringLiteral("--seed: a number"));

    Simulator simulator(options, profiles);
    // The extensions are installed only after start succeeds; an error from either step ends the
    // program with status 2.
    QString error = simulator.start();
    if (error.isEmpty())
        error = InstallExtensions(simulator, parser.value("boot-loader"));
    if (!error.isEmpty())
        return Fail(error);
    int buffer = 0;
    // The receive buffer size is known only when the search port's transport is a ConfigEndpoint;
    // otherwise the start-up line shows 0.
    if (auto* endpoint = qobject_cast<vyr::ConfigEndpoint*>(simulator.transport(options.searchPort)))
        buffer = endpoint->receiveBufferSize();
    // SIGTERM and SIGINT end the program between two datagrams, never inside the handling of one: a
    // boot loader that is storing an image finishes writing it, and the capture and state files are
    // closed whole.
    vyr::SignalNotifier stopSignals({SIGTERM, SIGINT});
    // Stays 0 unless a watched signal arrives, so the message after exec can tell a stop by signal
    // from any other end of the loop.
    int stoppedBy = 0;
    // stoppedBy is captured by reference; it lives until main returns, after exec, so the
    // reference is valid at every call.
    QObject::connect(&stopSignals, &vyr::SignalNotifier::caught, &app, [&stoppedBy](int signalNumber) {
        stoppedBy = signalNumber;
        QCoreApplication::quit();
    });
    std::fprintf(stderr, "vyrsim: %zu module(s) listening on port %u (receive buffer %d bytes)\n", profiles.size(),
                 static_cast<unsigned>(options.searchPort), buffer);
    // quit gives status 0, so a stop by SIGTERM or SIGINT still exits with 0.
    const int status = QCoreApplication::exec();
    // Only SIGTERM and SIGINT are watched, so any value that is not SIGTERM is named SIGINT.
    if (stoppedBy != 0)
        std::fprintf(stderr, "vyrsim: stopped by %s\n", stoppedBy == SIGTERM ? "SIGTERM" : "SIGINT");
    return status;
}
