// vyrshots: renders the windows of vyrconfig in Chinese and in English to PNG files, with the device
// list filled, a module read and an upgrade under way, all from injected replies (no network).
//
// usage: vyrshots OUTPUT-FOLDER      (run on the offscreen platform; tools/screenshots/take does)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include "core/net_address/host_address.h"
#include "core/net_address/network_address_entry.h"
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>
#include <QTreeWidget>

#include "client/module_session.h"
#include "core/lang/text_lookup.h"
#include "core/protocol/commands.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/encodings.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "core/settings/base_block.h"
#include "core/settings/port_block.h"
#include "core/settings/settings_image.h"
#include "core/upgrade/upgrade_state.h"
#include "core/upgrade/upgrade_wire.h"
#include "gui/fleet/fleet_windows.h"
#include "gui/widgets/frm_about.h"
#include "gui/fleet/frm_apply.h"
#include "gui/fleet/frm_backup.h"
#include "gui/widgets/frm_log.h"
#include "gui/main_window/frm_main.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/app/main_windows.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"
#include "net/upgrade_endpoint.h"
#include "net/upgrade_mode_probe.h"

using namespace vyr;

namespace {

const vyr::HostAddress Pc(QStringLiteral("10.77.1.1"));

// The window as the operator sees it: a plain title bar with the window's title over its client area.
QImage Framed(QWidget* window) {
    const QPixmap client = window->grab();
    const int bar = 30;
    const int border = 1;
    QImage image(client.width() + 2 * border, client.height() + bar + border, QImage::Format_RGB32);
    image.fill(QColor(120, 128, 140));
    QPainter p(&image);
    p.fillRect(QRect(border, border, client.width(), bar - border), QColor(232, 236, 242));
    QFont font = window->font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(30, 35, 40));
    p.drawText(QRect(border + 10, border, client.width() - 20, bar - border), Qt::AlignVCenter | Qt::AlignLeft,
               window->windowTitle());
    p.drawPixmap(border, bar, client);
    return image;
}

bool Save(QWidget* window, const QString& path) {
    window->show();
    QApplication::processEvents();
    const bool ok = Framed(window).save(path, "PNG", 9);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    window->hide();
    return ok;
}

// A module's settings reply: two or three ports, with plausible values.
QByteArray SettingsReply(int ports, const QByteArray& name = "VYR-3PORT", int baudIndex1 = 10) {
    SettingsImage image{};
    BaseForm base;
    base.locationUrlPort = "6432";
    base.httpServerPort = "80";
    base.staticIp = "10.77.1.12";
    base.gatewayIp = "10.77.1.1";
    base.subnetMask = "255.255.255.0";
    base.modName = name;
    base.userName = "admin";
    base.password = "qovex";
    base.id = "1";
    base.idType = "0";
    base.userMac = "FF FF FF FF FF FF";
    base.addrType = 1;
    BuildBaseSettingsBlock(base, image.data() + BaseBlockOffset);
    for (int port = 0; port < ports; ++port) {
        PortForm form;
        form.baudIndex = port == 1 ? baudIndex1 : 11 - port;
        form.dataBitsIndex = 3;
        form.parityIndex = 0;
        form.stopBitsIndex = 0;
        form.flowControlIndex = 0;
        form.workModeIndex = port == 1 ? 2 : 3; // TCP Client on port 1, TCP Server elsewhere
        form.modbusIndex = 0;
        form.tcpStyleIndex = 0;
        form.localPort = QByteArray::number(23 + 3 * port);
        form.remotePort = QByteArray::number(23 + 3 * port);
        form.remoteIp = "10.77.1.1";
        form.packTime = "10";
        form.packLength = "200";
        form.tcpServerCount = "1";
        BuildPortSettingsBlock(image.data() + PortBlockOffset(port), form.remoteIp, PortFormToValues(form, port));
    }
    return MakeSettingsReply(image, ports == 3 ? DeviceType3Port : DeviceType2Port);
}

void FillMainWindow(Tfrm_Main& main) {
    struct Module {
        const char* ip;
        const char* mac;
        const char* name;
        uint16_t version;
    };
    const Module modules[] = {{"10.77.1.11", "02 77 01 01 00 00", "VYR-2PORT", 2002},
                              {"10.77.1.12", "02 77 01 02 00 00", "VYR-3PORT", 2002},
                              {"10.77.1.13", "02 77 01 03 00 00", "VYR-OLD", 2001}};
    for (const Module& m : modules)
        main.DispatchReply(MakeSearchReply(m.ip, m.mac, m.name, m.version), vyr::HostAddress(QString::fromLatin1(m.ip)),
                           1901);
    auto* list = main.findChild<QTreeView*>(QStringLiteral("lv1"));
    list->setCurrentIndex(list->model()->index(1, 0));
    main.DispatchReply(SettingsReply(3), vyr::HostAddress(QStringLiteral("10.77.1.12")), 1901);
    main.expirePaintHold(); // the answers are in: the window paints again
}

// Answers the frames a fleet job sent through the main window's recording endpoint, as the two
// configurable modules of FillMainWindow would, until the job ends.
void AnswerFleetJob(Tfrm_Main& main, FleetRunner& runner) {
    auto* endpoint = static_cast<FakeTransport*>(main.endpoint());
    const QByteArray twoPort = SettingsReply(2, "VYR-2PORT", 6);
    const QByteArray threePort = SettingsReply(3);
    for (int step = 0; step < 1000 && runner.running(); ++step) {
        QApplication::processEvents();
        for (const SentDatagram& sent : endpoint->takeSent()) {
            const std::optional<ParsedFrame> frame = ParseConfigFrame(sent.bytes);
            if (!frame)
                continue;
            const QByteArray mac = BytesToMac(frame->mac.data());
            const bool second = mac == "02 77 01 02 00 00";
            const vyr::HostAddress from(second ? QStringLiteral("10.77.1.12") : QStringLiteral("10.77.1.11"));
            if (frame->command == CmdReadTemporary || frame->command == CmdReadSettings)
                endpoint->deliver(second ? threePort : twoPort, from, 1901);
            else
                endpoint->deliver(MakeResultReply(StatusDone), from, 1901);
        }
    }
}

// The fleet windows on the three listed modules: a preview of two ticked fields of the form, and a
// backup.
void FillFleetWindows(MainWindows& windows, const QString& backupDir) {
    auto* list = windows.main->findChild<QTreeView*>(QStringLiteral("lv1"));
    list->selectAll();
    // The first selected row is the target: the form is read from it.
    static_cast<FakeTransport*>(windows.main->endpoint())->takeSent();
    windows.main->DispatchReply(SettingsReply(2, "VYR-2PORT", 6), vyr::HostAddress(QStringLiteral("10.77.1.11")), 1901);
    Tfrm_Apply* apply = windows.fleet->apply();
    apply->takeSelection();
    auto* fields = apply->findChild<QTreeWidget*>(QStringLiteral("lv_Fields"));
    for (int i = 0; i < fields->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = fields->topLevelItem(i);
        const QString name = item->data(0, Qt::UserRole).toString(); // the field's key name
        if (name == QLatin1String("ModName") || name == QLatin1String("BaudRate1"))
            item->setCheckState(0, Qt::Checked);
    }
    apply->btn_PreviewClick();
    AnswerFleetJob(*windows.main, apply->runner());
    Tfrm_Backup* backup = windows.fleet->backup();
    backup->takeSelection();
    backup->findChild<QLineEdit*>(QStringLiteral("edt_Folder"))->setText(backupDir);
    backup->btn_BackupClick();
    AnswerFleetJob(*windows.main, backup->runner());
}

// A search answered by 5000 modules (two pairs share an IP), three of them selected.
void FillFiveThousand(Tfrm_Main& main) {
    main.findChild<QPushButton*>(QStringLiteral("btn_Search"))->click();
    QList<ReceivedDatagram> batch;
    for (int i = 0; i < 5000; ++i) {
        const int host = i < 4 ? 20 + i / 2 : 30 + i; // modules 0-1 and 2-3 share their IPs
        const QByteArray ip = "10.78." + QByteArray::number(host / 250) + '.' + QByteArray::number(host % 250 + 1);
        const QByteArray mac = "02 77 00 00 " + QByteArray::number(0x100 + i / 256 % 256, 16).right(2).toUpper() + ' ' +
                               QByteArray::number(0x100 + i % 256, 16).right(2).toUpper();
        const QByteArray name = "LINE" + QByteArray::number(i / 100 + 1) + "-" + QByteArray::number(i % 100 + 1);
        const vyr::HostAddress sender(QString::fromLatin1(ip));
        batch.append({MakeSearchReply(ip, mac, name, static_cast<uint16_t>(i % 7 == 0 ? 2001 : 2002)), sender, 1901});
    }
    if (auto* transport = static_cast<FakeTransport*>(main.endpoint()))
        transport->deliverBatch(batch);
    main.expirePaintHold();
    auto* list = main.findChild<QTreeView*>(QStringLiteral("lv1"));
    QItemSelectionModel* selection = list->selectionModel();
    for (int row : {1, 2, 4})
        selection->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    main.setModulePortCount(QStringLiteral("02 77 00 00 00 01"), 3);
    main.expirePaintHold();
}

// Drives the upgrade window to the middle of a transfer with a recording transport.
void StartUpgrade(Tfrm_Upgrade& upgrade, const QString& image) {
    upgrade.endpoint().setTransportFactory([](const TransportOptions&, QObject* parent) { return new FakeTransport(parent); });
    upgrade.setLocalAddressSource([] {
        vyr::NetworkAddressEntry entry;
        entry.setIp(Pc);
        entry.setPrefixLength(24);
        return QList<vyr::NetworkAddressEntry>{entry};
    });
    upgrade.findChild<QLineEdit*>(QStringLiteral("edt_IP"))->setText(QStringLiteral("10.77.1.12"));
    upgrade.findChild<QLineEdit*>(QStringLiteral("edt_MAC"))->setText(QStringLiteral("02 77 01 02 00 00"));
    upgrade.findChild<QLineEdit*>(QStringLiteral("edt_BinFileName"))->setText(image);
    // The search before the start: the module answers with its upgrade flags (0: enciphered).
    auto* search = new FakeTransport(&upgrade);
    search->bind(1901);
    upgrade.setSearchTransport([search] { return search; }, [] { return 1901; });
    auto clock = std::make_unique<FakeClock>();
    FakeClock* probeClock = clock.get();
    upgrade.modeProbe().setClock(std::move(clock));
    upgrade.findChild<QPushButton*>(QStringLiteral("btn_Program"))->click();
    const vyr::HostAddress module(QStringLiteral("10.77.1.12"));
    search->deliver(MakeSearchReply("10.77.1.12", "02 77 01 02 00 00", "VYR-H2", 2002), module, 1901);
    probeClock->advance(std::chrono::milliseconds(UpgradeModeProbe::DefaultListenMs));
    auto deliver = [&](UpgradeBinding binding, const QByteArray& bytes) {
        if (auto* transport = static_cast<FakeTransport*>(upgrade.endpoint().transport(binding)))
            transport->deliver(bytes, module, 13633);
    };
    deliver(UpgradeBinding::Tftp, BuildReadRequest());
    for (uint16_t block = 1; block <= 8; ++block)
        deliver(UpgradeBinding::Data, BuildAck(block));
}

// The upgrade window's multi-module mode on four modules, from injected replies: the forms decided,
// one module upgrading, one refused (it does not answer the search, so its form is unknown), one
// waiting for the module that shares its address.
void StartUpgradeSelected(Tfrm_Upgrade& upgrade, const QString& image, FakeClock& clock) {
    upgrade.endpoint().setTransportFactory([](const TransportOptions&, QObject* parent) { return new FakeTransport(parent); });
    upgrade.endpoint().setClock(clock);
    upgrade.setLocalAddressSource([] {
        vyr::NetworkAddressEntry entry;
        entry.setIp(Pc);
        entry.setPrefixLength(24);
        return QList<vyr::NetworkAddressEntry>{entry};
    });
    auto* search = new FakeTransport(&upgrade);
    search->bind(1901);
    FleetHost host;
    host.endpoint = [search] { return search; };
    host.sessionOptions = [] { return SessionOptions{}; };
    upgrade.setFleetHost(host);
    upgrade.setFleetClock(&clock);
    // The question before the start is answered Yes (a message box would wait for a click).
    upgrade.setConfirmHook([](const QString&) { return true; });
    struct Row {
        const char* ip;
        const char* mac;
        const char* name;
        uint8_t flag17;
        bool answers;
    };
    const Row rows[] = {{"10.77.1.11", "02 77 01 01 00 00", "VYR-H1", 0, true},
                        {"10.77.1.12", "02 77 01 02 00 00", "VYR-H2", 1, true},
                        {"10.77.1.13", "02 77 01 03 00 00", "VYR-H3", 0, false},
                        {"10.77.1.12", "02 77 01 04 00 00", "VYR-H4", 0, true}};
    QList<FoundModule> modules;
    for (const Row& r : rows)
        modules.append({ParseSearchReply(MakeSearchReply(r.ip, r.mac, r.name, 2002, r.flag17)),
                        vyr::HostAddress(QString::fromLatin1(r.ip))});
    upgrade.takeModules(modules);
    upgrade.findChild<QLineEdit*>(QStringLiteral("edt_BinFileName"))->setText(image);
    upgrade.findChild<QPushButton*>(QStringLiteral("btn_Program"))->click();
    QCoreApplication::processEvents();
    for (const Row& r : rows)
        if (r.answers)
            search->deliver(MakeSearchReply(r.ip, r.mac, r.name, 2002, r.flag17),
                            vyr::HostAddress(QString::fromLatin1(r.ip)), 1901);
    clock.advanceMs(2000);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const vyr::HostAddress first(QStringLiteral("10.77.1.11"));
    auto deliver = [&](UpgradeBinding binding, const QByteArray& bytes) {
        if (auto* transport = static_cast<FakeTransport*>(upgrade.endpoint().transport(binding)))
            transport->deliver(bytes, first, 13633);
    };
    deliver(UpgradeBinding::Tftp, BuildReadRequest());
    for (uint16_t block = 1; block <= 8; ++block)
        deliver(UpgradeBinding::Data, BuildAck(block));
    QCoreApplication::processEvents();
}

bool Shoot(const QString& outDir, bool chinese) {
    const QString suffix = chinese ? QStringLiteral("zh") : QStringLiteral("en");
    QTemporaryDir settings;
    MainOptions options;
    options.settingsFolder = settings.path();
    QProcessEnvironment env;
    env.insert(QStringLiteral("LANG"), chinese ? QStringLiteral("zh_CN.UTF-8") : QStringLiteral("en_US.UTF-8"));
    options.environment = env;
    options.hooks.makeTransport = [] { return std::make_unique<FakeTransport>(); };
    options.hooks.messageBox = [](const QString&) {};
    options.hooks.inputBox = [](const QString&, const QString&, const QString& text) { return text; };
    options.hooks.openUrl = [](const QUrl&) { return true; };
    options.hooks.localAddresses = [] { return QList<vyr::HostAddress>{Pc}; };

    MainWindows windows = CreateMainWindows(std::move(options));
    // The locale chose the language; make sure, whatever the machine's settings say.
    if (LangList() && LangList()->UseChinese != chinese) {
        LangList()->UseChinese = chinese;
        windows.main->ApplyLanguage();
    }
    FillMainWindow(*windows.main);

    // A fixed path, so that the pictures do not change from one run to the next.
    QDir().mkpath(QStringLiteral("/tmp/vyrshots"));
    QFile image(QStringLiteral("/tmp/vyrshots/firmware-2003.bin"));
    if (!image.open(QIODevice::WriteOnly))
        return false;
    image.write(QByteArray(10000, '\x5a'));
    image.close();
    StartUpgrade(*windows.upgrade, image.fileName());

    bool ok = Save(windows.main.get(), QDir(outDir).filePath("main-" + suffix + ".png"));
    ok &= Save(windows.about.get(), QDir(outDir).filePath("about-" + suffix + ".png"));
    ok &= Save(windows.log.get(), QDir(outDir).filePath("user-password-" + suffix + ".png"));
    ok &= Save(windows.upgrade.get(), QDir(outDir).filePath("upgrade-" + suffix + ".png"));
    {
        FakeClock clock;
        Tfrm_Upgrade selected(settings.path(), UpgradeFieldTexts{}, windows.main.get());
        StartUpgradeSelected(selected, image.fileName(), clock);
        ok &= Save(&selected, QDir(outDir).filePath("upgrade-selected-" + suffix + ".png"));
    }
    // The fleet windows last: they select every row of the main window's list. A fixed folder, so that the
    // pictures do not change from one run to the next.
    const QString backups = QStringLiteral("/tmp/vyrshots/backups");
    FillFleetWindows(windows, backups);
    ok &= Save(windows.fleet->apply(), QDir(outDir).filePath("apply-selected-" + suffix + ".png"));
    ok &= Save(windows.fleet->backup(), QDir(outDir).filePath("backup-selected-" + suffix + ".png"));
    FillFiveThousand(*windows.main);
    ok &= Save(windows.main.get(), QDir(outDir).filePath("main-5000-" + suffix + ".png"));
    image.remove();
    QDir(backups).removeRecursively();
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setApplicationName(QStringLiteral("vyrconfig"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: vyrshots OUTPUT-FOLDER\n";
        return 2;
    }
    QDir().mkpath(args[1]);
    const bool ok = Shoot(args[1], true) && Shoot(args[1], false);
    return ok ? 0 : 1;
}
