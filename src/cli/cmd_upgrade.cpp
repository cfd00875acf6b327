#include "cli/cmd_upgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <unistd.h>

#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "client/module_target.h"
#include "core/lang/text_lookup.h"
#include "core/protocol/encodings.h"
#include "core/upgrade/upgrade_key.h"
#include "core/upgrade/upgrade_mode.h"
#include "core/upgrade/upgrade_target.h"
#include "net/upgrade_endpoint.h"
#include "net/upgrade_mode_probe.h"

namespace vyr {

namespace {

constexpr int BarWidth = 40;

QString EndName(UpgradeEnd end) {
    switch (end) {
    case UpgradeEnd::Success:
        return QStringLiteral("success");
    case UpgradeEnd::TimeOut:
        return QStringLiteral("time-out");
    case UpgradeEnd::Failure:
        break;
    }
    return QStringLiteral("failure");
}

// The status texts in English, from the built-in table, without the leading space.
QString StatusText(const QByteArray& key, const QByteArray& suffix) {
    return QString::fromUtf8(TextLookupIn(key, false) + suffix).trimmed();
}

} // namespace

QString UpgradeCommand::help() const {
    return QStringLiteral(
        "Usage: vyrctl upgrade --ip IP --mac MAC FILE [--plain|--cipher] [--key-file PATH] [options]\n"
        "\n"
        "Loads the firmware image FILE into the module with the given MAC: wakes its boot loader with a\n"
        "broadcast, gives it the address IP by BOOTP and serves FILE as \"firmware.bin\" by TFTP in 512-byte\n"
        "blocks. IP must lie in the subnet of one of this computer's interfaces.\n"
        "\n"
        "The image goes enciphered (PC1 with the upgrade key) or plain: --cipher and --plain choose; without\n"
        "either, the module's search reply decides (a search runs first; plain when either upgrade flag is\n"
        "set). Only replies sent from the address they carry count; when none answers for the MAC, or two\n"
        "disagree, nothing is sent. Which form goes out is printed before the module is woken. The key is\n"
        "--key-file, else upgrade.key in the settings folder, else the built-in key.\n"
        "\n"
        "The exchange binds UDP ports 9, 67, 69 and 40300; ports below 1024 need root or\n"
        "  sudo setcap cap_net_bind_service=+ep $(command -v vyrctl)\n"
        "\n"
        "Progress: a bar on a terminal, one line per percent otherwise, JSON lines with --json (events\n"
        "\"mode\", \"status\" once per percent, and \"end\").\n"
        "\n"
        "Examples:\n"
        "  vyrctl upgrade --ip 192.168.0.7 --mac \"00 1A 2B 3C 4D 5E\" firmware.bin\n"
        "  vyrctl upgrade --ip 192.168.0.7 --mac 001A2B3C4D5E firmware.bin --plain --json\n"
        "\n"
        "Exits with 0 when the module acknowledged the final block, 3 when it stopped answering (no read\n"
        "request within 10 s, or one block resent nine times in a row), 1 when the upgrade failed (the\n"
        "reason is printed), 2 for bad input (nothing was sent).\n");
}

UpgradeMode UpgradeCommand::probeMode(const ParsedArguments& args, const MacBytes& mac) {
    session(args).open();
    ModuleSession& s = clientSession(args);
    UpgradeModeProbe probe;
    QEventLoop loop;
    std::optional<UpgradeMode> mode;
    QObject::connect(&probe, &UpgradeModeProbe::decided, [&](const UpgradeMode& m) {
        mode = m;
        loop.quit();
    });
    probe.start(s.transport(), s.options().port, mac, s.options().timeoutMs);
    if (!mode)
        loop.exec();
    if (!probe.sendError().isEmpty())
        throw CliError(ExitModuleError, QStringLiteral("the search could not be sent: %1").arg(probe.sendError()));
    return *mode;
}

int UpgradeCommand::run(const ParsedArguments& args) {
    expectPositional(args, 1);
    const QByteArray ip = args.values.value(QStringLiteral("ip")).toLatin1();
    const QString macText = args.values.value(QStringLiteral("mac"));
    if (ip.isEmpty() || macText.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("--ip and --mac name the module; both are needed"));
    // The MAC forms every command takes: 00 11 22 33 44 55, 001122334455, 00:11:22:33:44:55.
    const QByteArray mac = CanonicalMac(macText);
    if (mac.isEmpty())
        throw CliError(ExitUsage, QStringLiteral("--mac: '%1' is not a MAC (00 11 22 33 44 55, 001122334455 or "
                                                 "00:11:22:33:44:55)")
                                      .arg(macText));
    if (args.flags.contains(QStringLiteral("plain")) && args.flags.contains(QStringLiteral("cipher")))
        throw CliError(ExitUsage, QStringLiteral("--plain and --cipher exclude each other"));

    // Everything that can be refused is refused before anything is sent.
    QByteArray ipText;
    try {
        ipText = Ipv4Text(IpToNetworkValue(ip));
        TargetMacBytes(mac);
    } catch (const ConversionError& e) {
        throw CliError(ExitUsage, QString::fromStdString(e.what()));
    }
    // The address fields take the low byte of each number; a number above 255 is a typing error
    // (10.77.1.300 would give the module 10.77.1.44).
    if (!Ipv4OctetsInRange(ip))
        throw CliError(ExitUsage, QStringLiteral("--ip: '%1' has a number above 255").arg(QString::fromLatin1(ip)));
    const QString path = args.positional.front();
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists())
        throw CliError(ExitUsage, QStringLiteral("the firmware image %1 does not exist").arg(path));
    if (!info.isFile())
        throw CliError(ExitUsage, QStringLiteral("the firmware image %1 is not a file").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw CliError(ExitUsage,
                       QStringLiteral("cannot read the firmware image %1: %2").arg(path, file.errorString()));
    if (!UpgradeImageFits(file.size()))
        throw CliError(ExitUsage, QStringLiteral("the image %1 has %2 bytes; block numbers allow at most %3 bytes")
                                      .arg(path)
                                      .arg(file.size())
                                      .arg(qint64(MaxUpgradeBlocks) * UpgradeBlockSize - 1));
    const QByteArray image = file.readAll();
    if (image.size() != file.size())
        throw CliError(ExitUsage,
                       QStringLiteral("cannot read the firmware image %1: %2").arg(path, file.errorString()));
    const std::vector<LocalIpv4> locals = UpgradeLocalInterfaces();
    if (!SameNetworkSegment(ipText, locals))
        throw CliError(ExitUsage, QStringLiteral("%1 is not in the subnet of any interface of this computer: put the "
                                                 "module and the computer on the same network segment")
                                      .arg(QString::fromLatin1(ipText)));
    Pc1Key key{};
    try {
        const QString keyFile = args.values.value(QStringLiteral("key-file"));
        key = keyFile.isEmpty() ? LoadUpgradeKey(settingsFolder(args)) : LoadUpgradeKeyFile(keyFile);
    } catch (const UpgradeKeyError& e) {
        throw CliError(ExitUsage, QString::fromStdString(e.what()));
    }

    bool plain = args.flags.contains(QStringLiteral("plain"));
    QString modeSource = plain ? QStringLiteral("--plain") : QStringLiteral("--cipher");
    int ignoredReplies = 0;
    if (!plain && !args.flags.contains(QStringLiteral("cipher"))) {
        // Like the window: the upgrade flags of the module's own search replies.
        const UpgradeMode mode = probeMode(args, TargetMacBytes(mac));
        const QString macShown = QString::fromLatin1(mac);
        const QString forged = mode.ignored == 0 ? QString()
                                                 : QStringLiteral(" (%1 reply(ies) for it came from another address "
                                                                  "than the one they carry and were ignored)")
                                                       .arg(mode.ignored);
        if (mode.outcome == UpgradeMode::Outcome::NoReply)
            throw CliError(ExitNoReply, QStringLiteral("no module with MAC %1 answered the search%2, so it is unknown "
                                                       "whether it takes the image enciphered; nothing was sent. Give "
                                                       "--plain or --cipher if you know")
                                            .arg(macShown, forged));
        if (mode.outcome == UpgradeMode::Outcome::Disputed)
            throw CliError(ExitModuleError,
                           QStringLiteral("the search replies for MAC %1 disagree on whether the image "
                                          "goes enciphered; nothing was sent. Give --plain or --cipher "
                                          "if you know")
                               .arg(macShown));
        plain = mode.plain();
        ignoredReplies = mode.ignored;
        modeSource = QStringLiteral("upgrade flags of %1").arg(QString::fromLatin1(Ipv4Text(mode.moduleIp)));
    }

    const bool json = args.global.json;
    const bool terminal = !json && isatty(STDOUT_FILENO);
    if (LangList() == nullptr)
        CreateLangList(QString());

    UpgradeEndpoint endpoint;
    QEventLoop loop;
    int exitCode = ExitModuleError;
    bool ended = false;
    QString lastLine;
    int blocksSent = 0;
    QElapsedTimer transfer; // from the first data packet to the end
    const int totalBlocks = static_cast<int>(UpgradeBlockCount(image.size()));
    auto printStatus = [&](const QString& text, int percent) {
        if (json) {
            out() << JsonLineText(name(), {{QStringLiteral("event"), QStringLiteral("status")},
                                           {QStringLiteral("text"), text},
                                           {QStringLiteral("percent"), percent}});
        } else if (terminal) {
            const int filled = percent * BarWidth / 100;
            out() << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(BarWidth - filled, QLatin1Char('.'))
                  << "] " << text << QStringLiteral("   ");
        } else if (text != lastLine) {
            out() << text << '\n';
        }
        lastLine = text;
        out().flush();
    };
    // Which form goes out, before the module is woken.
    if (json)
        out() << JsonLineText(
            QStringLiteral("upgrade"),
            QJsonObject{{QStringLiteral("event"), QStringLiteral("mode")},
                        {QStringLiteral("image"), plain ? QStringLiteral("plain") : QStringLiteral("enciphered")},
                        {QStringLiteral("source"), modeSource},
                        {QStringLiteral("ignoredReplies"), ignoredReplies}});
    else
        out() << QStringLiteral("Image goes %1 (%2%3)\n")
                     .arg(plain ? QStringLiteral("plain") : QStringLiteral("enciphered"), modeSource,
                          ignoredReplies == 0 ? QString()
                                              : QStringLiteral("; %1 reply(ies) from another address than the one "
                                                               "they carry ignored")
                                                    .arg(ignoredReplies));
    out().flush();
    int percent = 0;
    int shownPercent = -1;
    QObject::connect(&endpoint, &UpgradeEndpoint::progressChanged, [&](int p) { percent = p; });
    QObject::connect(&endpoint, &UpgradeEndpoint::statusChanged, [&](const QByteArray& key, const QByteArray& suffix) {
        if (key == "lang_Hint_UpProgress") {
            percent = suffix.chopped(suffix.endsWith('%') ? 1 : 0).toInt();
            // One line or event per percent, however many blocks it takes.
            if (percent == shownPercent)
                return;
            shownPercent = percent;
        } else {
            shownPercent = -1;
        }
        printStatus(StatusText(key, suffix), percent);
    });
    QElapsedTimer traceClock;
    traceClock.start();
    QObject::connect(&endpoint, &UpgradeEndpoint::datagramSent, [&](UpgradeBinding binding, const QByteArray& payload) {
        if (args.global.trace) {
            // The endpoint reports what it sends; what it receives drives its state machine only.
            static const char* const names[] = {"wake-up (port 9)", "BOOTP reply", "TFTP", "TFTP data"};
            err() << QStringLiteral("%1 > %2: %3\n")
                         .arg(QString::number(traceClock.elapsed() / 1000.0, 'f', 3), 9)
                         .arg(QLatin1String(names[static_cast<int>(binding)]),
                              QString::fromLatin1(payload.toHex(' ').toUpper()));
            err().flush();
        }
        if (binding == UpgradeBinding::Data)
            if (blocksSent++ == 0)
                transfer.start();
    });
    QObject::connect(&endpoint, &UpgradeEndpoint::finished, [&](UpgradeEnd end, const QString& reason) {
        exitCode = end == UpgradeEnd::Success ? ExitDone : end == UpgradeEnd::TimeOut ? ExitNoReply : ExitModuleError;
        if (terminal)
            out() << '\n';
        if (json) {
            QJsonObject event{{QStringLiteral("event"), QStringLiteral("end")},
                              {QStringLiteral("result"), EndName(end)},
                              {QStringLiteral("exitCode"), exitCode},
                              {QStringLiteral("blocks"), totalBlocks},
                              {QStringLiteral("packetsSent"), blocksSent}};
            if (transfer.isValid())
                event.insert(QStringLiteral("transferMs"), transfer.nsecsElapsed() / 1e6);
            if (!reason.isEmpty())
                event.insert(QStringLiteral("reason"), reason);
            out() << JsonLineText(name(), event);
        }
        out().flush();
        if (end != UpgradeEnd::Success)
            err() << "vyrctl upgrade: " << EndName(end)
                  << (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) << '\n';
        err().flush();
        ended = true;
        loop.quit();
    });

    UpgradeStartInput input;
    input.targetIp = ipText;
    input.targetMac = mac;
    input.plainImage = plain;
    input.key = key;
    input.image = image;
    input.serverAddress = BootpServerAddress(ipText, locals);
    endpoint.start(input);
    // A start refused at once (a port that cannot be bound) has ended already.
    if (!ended)
        loop.exec();
    endpoint.close();
    return exitCode;
}

} // namespace vyr
