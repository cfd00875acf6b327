// The upgrade window: the checks before a start, busy and idle states, browsing, and the execution of
// the exchange's actions against a recording endpoint, with the time-out timer driven by hand.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include "client/module_session.h"
#include "clipping.h"
#include "core/lang/text_lookup.h"
#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_key.h"
#include "core/upgrade/upgrade_state.h"
#include "core/upgrade/upgrade_wire.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/widgets/gbk.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"
#include "net/upgrade_endpoint.h"
#include "net/upgrade_mode_probe.h"

using namespace vyr;

namespace {

// One datagram the window sent, tagged with the binding whose transport sent it, so tests can
// check both where it went and which socket it left from.
struct Sent {
    UpgradeBinding binding;
    vyr::HostAddress address;
    quint16 port;
    QByteArray bytes;
};

// Matches the MAC text preset in init, so wake-ups, BOOTP requests and search replies built from
// it all refer to the target.
const MacBytes TargetMac = {0x02, 0x77, 0x01, 0x01, 0x00, 0x00};

// A module's 36-byte search reply with the two upgrade flags and its firmware version, carrying 10.77.1.11.
QByteArray SearchReply(const MacBytes& mac, quint8 flag17, quint8 flag18, quint16 version = 2002) {
    // The MAC fills bytes 9 to 14 and the flags sit at 17 and 18. The version goes low byte first
    // into bytes 15 and 16: 2002 is 0x07D2, so byte 15 is 0xD2 and byte 16 is 0x07.
    QByteArray reply(36, '\0');
    reply[0] = char(0xFF);
    reply[1] = 36;
    reply[2] = 1;
    reply.replace(5, 4, QByteArray::fromHex("0A4D010B"));
    for (int i = 0; i < 6; ++i)
        reply[9 + i] = char(mac[i]);
    reply[15] = char(version & 0xFF);
    reply[16] = char(version >> 8);
    reply[17] = char(flag17);
    reply[18] = char(flag18);
    return reply;
}

// Builds one local interface entry from dotted address text and a prefix length, for the window's
// local address source.
vyr::NetworkAddressEntry Local(const char* ip, int prefix) {
    vyr::NetworkAddressEntry entry;
    entry.setIp(vyr::HostAddress(QString::fromLatin1(ip)));
    entry.setPrefixLength(prefix);
    return entry;
}

// The bytes differ from their neighbours, so a block cut from the wrong offset fails the
// comparison. Worked: byte 0 is 3, byte 1 is 10, and byte 37 is 262 & 0xFF = 6.
QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

} // namespace

class TestUpgradeWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and data row. It writes a 1000-byte image, builds a new
    // window on the temporary folder with the target preset, and wires the recording transports,
    // local address, clocks and message hook before show.
    void init() {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath("firmware.bin");
        writeImage(Pattern(1000));
        m_window =
            std::make_unique<Tfrm_Upgrade>(m_dir.path(), UpgradeFieldTexts{"10.77.1.11", "02 77 01 01 00 00", m_image});
        m_refusedBinding = -1;
        m_opened = 0;
        m_sent.clear();
        // Every binding is a recording transport; what it sends is kept here, as they go at a close.
        m_window->endpoint().setTransportFactory([this](const TransportOptions&, QObject* parent) {
            auto* transport = new FakeTransport(parent);
            // The endpoint opens its four bindings in order, so the running count modulo 4 gives
            // each transport its binding index. A second start within one test reuses indices 0 to
            // 3 for the new transports.
            const int binding = m_opened++ % 4;
            // Only the transport whose index equals m_refusedBinding fails its bind with a
            // permission error; the value -1 refuses none.
            if (binding == m_refusedBinding) {
                transport->bindError = QStringLiteral("Permission denied");
                transport->bindErrorIsPermission = true;
            }
            auto record = [this, binding](const QByteArray& bytes, const vyr::HostAddress& address, quint16 port) {
                m_sent.append({UpgradeBinding(binding), address, port, bytes});
            };
            m_transports[binding] = transport;
            m_recorders[binding] = record;
            return transport;
        });
        // Each datagramSent drains that binding's transport into m_sent, so m_sent keeps every
        // datagram in the order the window sent them.
        connect(&m_window->endpoint(), &UpgradeEndpoint::datagramSent, this, [this](UpgradeBinding binding) {
            FakeTransport* transport = m_transports[int(binding)];
            for (const SentDatagram& d : transport->takeSent())
                m_recorders[int(binding)](d.bytes, d.address, d.port);
        });
        m_window->setLocalAddressSource([] { return QList<vyr::NetworkAddressEntry>{Local("10.77.1.1", 24)}; });
        m_window->setFleetClock(&m_clock);
        m_messages.clear();
        m_window->setMessageBoxHook([this](const QString& text) { m_messages.append(text); });
        // The search before each start goes through the main window's endpoint: a recording one here,
        // listening for a time the test ends by hand.
        m_search = std::make_unique<FakeTransport>();
        m_search->bind(1901);
        m_window->setSearchTransport([this] { return m_search.get(); }, [] { return 1901; });
        auto clock = std::make_unique<FakeClock>();
        m_probeClock = clock.get();
        // The probe takes ownership of its clock; the raw pointer is kept so endSearch can advance
        // it.
        m_window->modeProbe().setClock(std::move(clock));
        m_modeShownAtWakeUp = false;
        // Qt calls slots in the order they were connected, so the recorder above has already
        // appended the wake-up. A size of at most 1 therefore marks the first datagram, and the
        // mode line is sampled at that moment.
        connect(&m_window->endpoint(), &UpgradeEndpoint::datagramSent, this, [this](UpgradeBinding binding) {
            if (binding == UpgradeBinding::WakeUp && m_sent.size() <= 1)
                m_modeShownAtWakeUp = modeLine()->isVisible() && !modeLine()->text().isEmpty();
        });
        m_window->show();
    }
    void cleanup() {
        m_window.reset();
        m_search.reset();
        FreeLangList();
    }

    void checksBeforeTheStart_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("local");   // address/prefix of this computer
        QTest::addColumn<QString>("infoKey"); // expected status key; empty: unchanged
        QTest::addColumn<bool>("segmentMessage");
        QTest::addColumn<bool>("started");
        // Each row sets the target fields, the image and this computer's address, then checks the
        // status key, the segment message, whether anything went out, and the Program and Exit
        // buttons.
        QTest::newRow("IP without MAC") << "10.77.1.11"
                                        << "" << true << "10.77.1.1/24"
                                        << "lang_Hint_UpNoClient" << false << false;
        QTest::newRow("MAC without IP") << ""
                                        << "02 77 01 01 00 00" << true << "10.77.1.1/24"
                                        << "lang_Hint_UpNoClient" << false << false;
        QTest::newRow("target but no file") << "10.77.1.11"
                                            << "02 77 01 01 00 00" << false << "10.77.1.1/24"
                                            << "lang_Hint_UpNoFileName" << false << false;
        // A target outside the local segment raises the segment message, leaves the status line as
        // it was and sends nothing.
        QTest::newRow("other segment") << "192.168.2.7"
                                       << "02 77 01 01 00 00" << true << "192.168.1.5/24"
                                       << "" << true << false;
        QTest::newRow("same third octet, other network") << "10.0.1.5"
                                                         << "02 77 01 01 00 00" << true << "192.168.1.20/24"
                                                         << "" << true << false;
        QTest::newRow("inside a /16") << "10.0.2.7"
                                      << "02 77 01 01 00 00" << true << "10.0.1.5/16"
                                      << "lang_Hint_UpSearching" << false << true;
        // Three parts take the segment-message path rather than the bad-IP status of the next row.
        QTest::newRow("not an address") << "10.77.1"
                                        << "02 77 01 01 00 00" << true << "10.77.1.1/24"
                                        << "" << true << false;
        QTest::newRow("number above 255") << "10.77.1.300"
                                          << "02 77 01 01 00 00" << true << "10.77.1.1/24"
                                          << "lang_Hint_UpBadIP" << false << false;
        QTest::newRow("not a MAC") << "10.77.1.11"
                                   << "02 77 01 01 00" << true << "10.77.1.1/24"
                                   << "lang_Hint_Upfailed" << false << false;
        QTest::newRow("MAC with colons") << "10.77.1.11"
                                         << "02:77:01:01:00:00" << true << "10.77.1.1/24"
                                         << "lang_Hint_UpSearching" << false << true;
        QTest::newRow("all good") << "10.77.1.11"
                                  << "02 77 01 01 00 00" << true << "10.77.1.1/24"
                                  << "lang_Hint_UpSearching" << false << true;
    }
    void checksBeforeTheStart() {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(bool, withFile);
        QFETCH(QString, local);
        QFETCH(QString, infoKey);
        QFETCH(bool, segmentMessage);
        QFETCH(bool, started);
        const QStringList parts = local.split('/');
        m_window->setLocalAddressSource(
            [parts] { return QList<vyr::NetworkAddressEntry>{Local(parts[0].toLatin1(), parts[1].toInt())}; });
        edit("edt_IP")->setText(ip);
        edit("edt_MAC")->setText(mac);
        edit("edt_BinFileName")->setText(withFile ? m_image : QString());
        info()->setText("before");

        // When a check stops the start no probe runs, so program() returns right after its click
        // and these rows skip the search steps.
        program();

        QCOMPARE(info()->text(), infoKey.isEmpty() ? QStringLiteral("before") : LookupText(infoKey.toLatin1()));
        QCOMPARE(m_messages.size(), segmentMessage ? 1 : 0);
        if (segmentMessage)
            QCOMPARE(m_messages.first(), LookupText("lang_Hint_UpNoSamNetwork"));
        // A start shows as the wake-up landing in m_sent; while busy, Program and Exit are both
        // disabled.
        QCOMPARE(!m_sent.isEmpty(), started);
        QCOMPARE(button("btn_Program")->isEnabled(), !started);
        QCOMPARE(button("btn_Exit")->isEnabled(), !started);
    }

    void startWakesTheModuleAndStaysBusy() {
        program();
        QVERIFY(m_window->endpoint().isOpen());
        const QList<quint16> ports{9, 67, 69, 40300};
        // Each binding is bound exactly once, on its own port, in opening order: 9, 67, 69, 40300.
        for (int b = 0; b < 4; ++b)
            QCOMPARE(m_transports[b]->bindCalls, QList<quint16>{ports[b]});
        QCOMPARE(m_sent.size(), 1);
        const Sent wake = m_sent.first();
        QCOMPARE(wake.binding, UpgradeBinding::WakeUp);
        QCOMPARE(wake.address, vyr::HostAddress::Broadcast);
        QCOMPARE(wake.port, quint16(9));
        // The only datagram so far is the wake-up, broadcast to port 9 and built from the target
        // MAC.
        QCOMPARE(wake.bytes, BuildWakeUpPacket(TargetMac));
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpSearching"));
        // Busy: neither Exit, nor Escape, nor the window manager's close leaves the window.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        // close() returns false while busy, and the window stays visible after Escape too.
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
    }

    void wholeTransferEndsInSuccess() {
        program();
        deliver(UpgradeBinding::Bootp, "0.0.0.0", BuildBootpRequest(0x1234, TargetMac));
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpReady"));
        QCOMPARE(m_sent.last().port, quint16(68));
        // The server address in the reply is ours on the target's segment.
        QCOMPARE(m_sent.last().bytes.mid(BootpSiaddrOffset, 4), QByteArray("\x0a\x4d\x01\x01", 4));

        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        // Worked: the 1000-byte image goes out as block 1 with bytes 0 to 511, and after Ack(1) as
        // block 2 with the remaining 488.
        QCOMPARE(m_sent.last().bytes, BuildDataPacket(1, Pattern(1000).left(512)));
        QCOMPARE(m_sent.last().port, quint16(13633));
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpProgress") + "100%");
        QCOMPARE(progress()->value(), 100);

        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(1));
        QCOMPARE(m_sent.last().bytes, BuildDataPacket(2, Pattern(1000).mid(512)));
        QVERIFY(!button("btn_Exit")->isEnabled());

        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(2));
        // The last block is acknowledged: the module must answer the search with its new version.
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpVerifying"));
        QVERIFY(!button("btn_Exit")->isEnabled());
        QVERIFY(button("btn_Cancel")->isEnabled());
        QVERIFY(m_window->fleetSession());
        // Driving the fleet session's timeouts by hand sends exactly one search. The reply with
        // version 2003 from the target's own address lets the session confirm the upgrade.
        m_window->fleetSession()->handleTimeouts();
        const QList<SentDatagram> search = m_search->takeSent();
        QCOMPARE(search.size(), 1);
        QCOMPARE(search.first().bytes, QByteArray::fromHex("FF010102"));
        m_search->deliver(SearchReply(TargetMac, 1, 0, 2003), vyr::HostAddress("10.77.1.11"), 1901);
        // Up to ten steps of 100 ms on the fleet clock, stopping as soon as the session is gone;
        // the checks after the loop need it to end within that second.
        for (int step = 0; step < 10 && m_window->fleetSession(); ++step) {
            m_clock.advanceMs(100);
        }
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpSuccess"));
        // Success returns the window to idle: progress back to 0, with Program and Exit enabled.
        QCOMPARE(progress()->value(), 0);
        QVERIFY(button("btn_Program")->isEnabled());
        QVERIFY(button("btn_Exit")->isEnabled());
        // The endpoint stays open after success until Exit.
        QVERIFY(m_window->endpoint().isOpen());
        click("btn_Exit");
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(!m_window->isVisible());
    }

    void timerDrivesResendsAndTheTimeOut() {
        program();
        // No read request within the first wait: time-out.
        expireFirstWait();
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpTimeOut"));
        // The time-out closes the endpoint at once and frees Exit.
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(button("btn_Exit")->isEnabled());

        // Started again, a lost block is sent again unchanged until the budget is spent.
        program();
        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        const QByteArray block1 = m_sent.last().bytes;
        // Each of the UpgradeResendBudget ticks resends block 1 byte for byte. The tick after the
        // budget is spent ends in a time-out with Program enabled again.
        for (int i = 0; i < UpgradeResendBudget; ++i) {
            m_window->tmr_TmrOutTimer();
            QCOMPARE(m_sent.last().bytes, block1);
        }
        m_window->tmr_TmrOutTimer();
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpTimeOut"));
        QVERIFY(button("btn_Program")->isEnabled());
    }

    void failuresEndBeforeAnythingIsSent_data() {
        QTest::addColumn<int>("refusedBinding");
        QTest::addColumn<QString>("file");     // in the test's folder; empty: the image written in init()
        QTest::addColumn<QString>("expected"); // the reason shown; "@/" stands for the test's folder
        QTest::addColumn<QString>("chinese");
        // This row's texts stay empty because the refused-port branch checks a prefix instead; the
        // rest of that reason depends on whether the tests run as root.
        QTest::newRow("BOOTP port refused: names the port and setcap") << 1 << ""
                                                                       << "" << "";
        QTest::newRow("file missing") << -1 << "missing.bin"
                                      << "Cannot read the image file: the firmware image @/missing.bin does not exist"
                                      << QString::fromUtf8("无法读取固件文件：@/missing.bin 不存在");
        QTest::newRow("file is a FIFO")
            << -1 << "fifo.bin"
            << "Cannot read the image file: the firmware image @/fifo.bin is a FIFO (named pipe), not a file"
            << QString::fromUtf8("无法读取固件文件：@/fifo.bin 不是普通文件（文件夹、管道或设备）");
        QTest::newRow("file is a folder")
            << -1 << "folder.bin"
            << "Cannot read the image file: the firmware image @/folder.bin is a folder, not a file"
            << QString::fromUtf8("无法读取固件文件：@/folder.bin 不是普通文件（文件夹、管道或设备）");
    }
    void failuresEndBeforeAnythingIsSent() {
        CreateLangList(QString());
        LangList()->UseChinese = false;
        QFETCH(int, refusedBinding);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QFETCH(QString, chinese);
        m_refusedBinding = refusedBinding;
        // m_dir lives as long as the test object, so the folder and the FIFO remain from one data
        // row to the next. mkpath accepts an existing folder, and mkfifo runs only when the FIFO
        // is absent because it fails on an existing path.
        QVERIFY(QDir(m_dir.path()).mkpath("folder.bin"));
        if (!QFileInfo::exists(m_dir.filePath("fifo.bin")))
            QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath("fifo.bin")).constData(), 0600), 0);
        if (!file.isEmpty())
            edit("edt_BinFileName")->setText(m_dir.filePath(file));
        program();
        // Every row ends in the failed status with nothing sent, the endpoint closed, and Program
        // and Exit enabled.
        QCOMPARE(info()->text(), LookupText("lang_Hint_Upfailed"));
        QVERIFY(m_sent.isEmpty());
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(button("btn_Program")->isEnabled());
        QVERIFY(button("btn_Exit")->isEnabled());
        auto* reason = m_window->findChild<QLabel*>("lbl_Reason");
        QVERIFY(reason->isVisible());
        // A refused port: which one, and how to grant the permission unless the tests run as root
        // (where it cannot help). A file: nothing was sent, not even the search for the form.
        if (refusedBinding >= 0) {
            QVERIFY2(reason->text().startsWith("No permission to use port 67."), qPrintable(reason->text()));
            QCOMPARE(reason->text().contains("setcap"), geteuid() != 0);
        } else {
            // The "@/" placeholder is replaced with the real temporary path before the comparison.
            QCOMPARE(reason->text(), QString(expected).replace("@/", m_dir.path() + '/'));
            QVERIFY(m_search->takeSent().isEmpty());
            // In Chinese the reason is the window's own text, with the path given.
            LangList()->UseChinese = true;
            m_window->applyTexts();
            // The English reason names the kind of file, while the FIFO and folder rows share one
            // Chinese text.
            QCOMPARE(reason->text(), QString(chinese).replace("@/", m_dir.path() + '/'));
        }
    }

    void cipherFollowsTheModulesOwnReply_data() {
        QTest::addColumn<QList<QByteArray>>("entries");
        QTest::addColumn<int>("flag17");
        QTest::addColumn<int>("flag18");
        QTest::addColumn<bool>("plain");
        // Each row gives the device list and the flags the module itself answers with in
        // program(); only that answer decides the form.
        QTest::newRow("flags 0: enciphered") << QList<QByteArray>{} << 0 << 0 << false;
        QTest::newRow("flags 0, listed too: enciphered")
            << QList<QByteArray>{SearchReply(TargetMac, 0, 0)} << 0 << 0 << false;
        QTest::newRow("flag 17: plain") << QList<QByteArray>{} << 1 << 0 << true;
        QTest::newRow("flag 18: plain") << QList<QByteArray>{} << 0 << 1 << true;
        // The list says plain, the module itself says enciphered: the module is right.
        QTest::newRow("listed plain, answers enciphered")
            << QList<QByteArray>{SearchReply(TargetMac, 1, 0)} << 0 << 0 << false;
    }
    void cipherFollowsTheModulesOwnReply() {
        QFETCH(QList<QByteArray>, entries);
        QFETCH(int, flag17);
        QFETCH(int, flag18);
        QFETCH(bool, plain);
        m_window->setDeviceList(entries, entries.isEmpty() ? QByteArray() : entries.first());
        // program() delivers a search reply with these flags from the target's own address, then
        // ends the listen time.
        program(quint8(flag17), quint8(flag18));
        // Which form goes out is on show before the module is woken.
        QVERIFY(m_modeShownAtWakeUp);
        QCOMPARE(modeLine()->text(), LookupText(plain ? "lang_Hint_UpPlain" : "lang_Hint_UpCiphered"));
        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        QByteArray expected = Pattern(1000).left(512);
        // In the enciphered form, the expected block 1 is the first 512 image bytes run through
        // PC1, keyed with DefaultUpgradeKey from a new state. In the plain form, the bytes go
        // unchanged.
        if (!plain) {
            Pc1State cipher;
            Pc1SetKey(cipher, DefaultUpgradeKey);
            Pc1CryptBuffer(cipher, reinterpret_cast<uint8_t*>(expected.data()), int(expected.size()));
        }
        QCOMPARE(m_sent.last().bytes, BuildDataPacket(1, expected));
    }

    // No image, plain or not, to a module whose flags are unknown or disputed.
    void unknownOrDisputedFlagsSendNothing_data() {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<QString>("infoKey");
        QTest::newRow("no answer") << QList<QByteArray>{} << QStringList{} << "lang_Hint_UpModeUnknown";
        // A reply that carries the target MAC but comes from another address is not taken as the
        // target's answer.
        QTest::newRow("only a forged answer from another address")
            << QList<QByteArray>{SearchReply(TargetMac, 1, 0)} << QStringList{"10.77.1.66"}
            << "lang_Hint_UpModeUnknown";
        // Two answers from the right address with different flags leave the mode disputed.
        QTest::newRow("answers that disagree")
            << QList<QByteArray>{SearchReply(TargetMac, 0, 0), SearchReply(TargetMac, 1, 0)}
            << QStringList{"10.77.1.11", "10.77.1.11"} << "lang_Hint_UpModeDisputed";
        // This MAC differs from the target's in its fourth byte, so the answer belongs to another
        // module.
        QTest::newRow("another module's answer") << QList<QByteArray>{SearchReply({2, 0x77, 1, 2, 0, 0}, 0, 0)}
                                                 << QStringList{"10.77.1.11"} << "lang_Hint_UpModeUnknown";
    }
    void unknownOrDisputedFlagsSendNothing() {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QStringList, senders);
        QFETCH(QString, infoKey);
        // The list holding the target does not stand in for its answer.
        m_window->setDeviceList({SearchReply(TargetMac, 0, 0)}, {});
        // Clicking directly instead of calling program() lets each row deliver its own replies
        // before the listen time ends.
        click("btn_Program");
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpAskMode"));
        QVERIFY(!button("btn_Exit")->isEnabled());
        QVERIFY(button("btn_Cancel")->isEnabled());
        for (int i = 0; i < replies.size(); ++i)
            m_search->deliver(replies[i], vyr::HostAddress(senders[i]), 1901);
        // Ending the listen time settles the mode from what arrived; without one agreeing answer
        // from the target, nothing is woken.
        endSearch();
        QCOMPARE(info()->text(), LookupText(infoKey.toLatin1()));
        QVERIFY(m_sent.isEmpty());
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(!modeLine()->isVisible());
        QVERIFY(button("btn_Program")->isEnabled());
        QVERIFY(button("btn_Exit")->isEnabled());
        QVERIFY(!button("btn_Cancel")->isEnabled());
    }

    void cancelWhileBusy_data() {
        QTest::addColumn<bool>("woken");
        QTest::newRow("while asking the module") << false;
        QTest::newRow("while waiting for the boot loader") << true;
    }
    void cancelWhileBusy() {
        QFETCH(bool, woken);
        QVERIFY(!button("btn_Cancel")->isEnabled()); // nothing to cancel while idle
        // When woken, program() completes the search and wakes the module, so the endpoint is
        // open. Otherwise the click only starts the mode probe and the endpoint stays closed.
        if (woken)
            program();
        else
            click("btn_Program");
        QCOMPARE(m_window->endpoint().isOpen(), woken);
        click("btn_Cancel");
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpCancelled"));
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(!m_window->modeProbe().isRunning());
        QVERIFY(button("btn_Program")->isEnabled());
        QVERIFY(button("btn_Exit")->isEnabled());
        QVERIFY(!button("btn_Cancel")->isEnabled());
        auto* reason = m_window->findChild<QLabel*>("lbl_Reason");
        // The boot-loader reason shows only when the module had already been woken.
        QCOMPARE(reason->isVisible(), woken);
        if (woken)
            QCOMPARE(reason->text(), LookupText("lang_Hint_UpInBootLoader"));
        // Nothing more goes out: a late answer or timer changes nothing.
        const qsizetype sent = m_sent.size();
        // After the cancel, a late search answer, the end of the listen time and a timer tick must
        // neither send anything nor change the status.
        m_search->deliver(SearchReply(TargetMac, 0, 0), vyr::HostAddress("10.77.1.11"), 1901);
        endSearch();
        m_window->tmr_TmrOutTimer();
        QCOMPARE(m_sent.size(), sent);
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpCancelled"));
    }

    // Cancel while the module is being found again: nothing more is sent, and the window says the
    // upgrade was not verified.
    void cancelWhileFindingTheModuleAgain() {
        CreateLangList(QString());
        LangList()->UseChinese = false;
        program();
        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(1));
        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(2));
        QVERIFY(m_window->fleetSession());
        // handleTimeouts sends the single search of the session that finds the module again; the
        // cancel then ends that session.
        m_window->fleetSession()->handleTimeouts();
        QCOMPARE(m_search->takeSent().size(), 1);
        click("btn_Cancel");
        QCOMPARE(info()->text(), QStringLiteral(" Upgrade cancelled."));
        QCOMPARE(m_window->findChild<QLabel*>("lbl_Reason")->text(),
                 QStringLiteral("The image was delivered; whether the module took it was not verified."));
        QVERIFY(button("btn_Exit")->isEnabled());
        QVERIFY(!m_window->fleetSession());
        QCoreApplication::processEvents();
        // Advancing the fleet clock by 5 s, with events processed on both sides, would fire any
        // timer left from the session; no further search goes out.
        m_clock.advanceMs(5000);
        QCoreApplication::processEvents();
        QVERIFY(m_search->takeSent().isEmpty());
    }

    // A forged BOOTP request and an old acknowledgement during a transfer change nothing.
    void strangersAndOldAcknowledgementsChangeNothing() {
        // A 3000-byte image gives six blocks, five of 512 bytes and a last one of 440, so the
        // transfer is still running after Ack(3).
        writeImage(Pattern(3000));
        program();
        // The forged request carries a MAC that differs from the target's in its fourth byte.
        deliver(UpgradeBinding::Bootp, "0.0.0.0", BuildBootpRequest(0x99, {0x02, 0x77, 0x01, 0x09, 0x00, 0x00}));
        QCOMPARE(m_sent.size(), 1); // the wake-up only: another MAC's request is not answered
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpSearching"));
        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(1));
        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(2));
        // Only the first four bytes of the packet sent after Ack(2) are compared, since the block
        // content is not under test here.
        QCOMPARE(m_sent.last().bytes.left(4), QByteArray::fromHex("00030003"));
        const qsizetype sent = m_sent.size();
        const QString status = info()->text();
        // Acks 0 to 2 are at or below the last acknowledged block, so none of them sends anything
        // or moves the status; Ack(3) then releases the next block.
        for (int old : {0, 1, 2})
            deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(quint16(old)));
        QCOMPARE(m_sent.size(), sent);
        QCOMPARE(info()->text(), status);
        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(3));
        QCOMPARE(m_sent.last().bytes.left(4), QByteArray::fromHex("00030004"));
    }

    void failureReasonsInTheWindowsLanguage_data() {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("English") << false << "No permission to use port 67.";
        QTest::newRow("Chinese") << true << QString::fromUtf8("无权使用端口67。");
    }
    void failureReasonsInTheWindowsLanguage() {
        QFETCH(bool, chinese);
        QFETCH(QString, reasonPart);
        CreateLangList(QString());
        LangList()->UseChinese = chinese;
        m_window->applyTexts();
        // Binding 1 is the one bound to port 67, so its refusal yields the port-67 reason.
        m_refusedBinding = 1;
        program();
        auto* reason = m_window->findChild<QLabel*>("lbl_Reason");
        QVERIFY2(reason->text().startsWith(reasonPart), qPrintable(reason->text()));
        // A language switch translates the reason too.
        LangList()->UseChinese = !chinese;
        m_window->applyTexts();
        // After the switch, the reason no longer contains the first language's words but still
        // names port 67.
        QVERIFY2(!reason->text().contains(reasonPart), qPrintable(reason->text()));
        QVERIFY(reason->text().contains("67"));
    }

    void languageSwitchRetranslatesTheStatusLine() {
        CreateLangList(QString());
        LangList()->UseChinese = false;
        m_window->applyTexts();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Firmware Upgrade"));
        QCOMPARE(button("btn_Program")->text(), QStringLiteral("&Program"));
        program();
        expireFirstWait();
        QCOMPARE(info()->text(), QStringLiteral(" Upgrade time out!"));
        LangList()->UseChinese = true;
        m_window->applyTexts();
        QCOMPARE(info()->text(), QStringLiteral(" 升级超时！"));
        QCOMPARE(m_window->findChild<QLabel*>("lbl_IP")->text(), QStringLiteral("目标IP地址："));
        // A progress text with its percentage matches no row and stays as written.
        LangList()->UseChinese = false;
        program();
        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        // The progress status is the looked-up text with a percentage appended. It matches no key,
        // so the language switch leaves it as written.
        QCOMPARE(info()->text(), QStringLiteral(" Upgrade progress...100%"));
        LangList()->UseChinese = true;
        m_window->applyTexts();
        QCOMPARE(info()->text(), QStringLiteral(" Upgrade progress...100%"));
        QCOMPARE(m_window->findChild<QToolButton*>("btn_Browse")->text(), QStringLiteral("..."));
    }

    void noCaptionOrStatusTextIsCut_data() {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("created in Chinese, switched to English") << false;
        QTest::newRow("created in English, switched to Chinese") << true;
    }
    void noCaptionOrStatusTextIsCut() {
        QFETCH(bool, chinese);
        CreateLangList(QString());
        // The window is built and shown in the other language, then switched, so its layout was
        // first sized for the other language's texts.
        LangList()->UseChinese = !chinese;
        Tfrm_Upgrade window(m_dir.path(), {});
        window.show();
        LangList()->UseChinese = chinese;
        window.applyTexts();
        QApplication::processEvents();
        QCOMPARE(testing::ClippedCaptions(&window), QStringList());
        const char* statusKeys[] = {"lang_Hint_UpNoClient", "lang_Hint_UpNoFileName", "lang_Hint_UpSearching",
                                    "lang_Hint_UpReady",    "lang_Hint_UpSuccess",    "lang_Hint_Upfailed",
                                    "lang_Hint_UpTimeOut"};
        auto* line = window.findChild<QLabel*>("lbl_Info");
        const QSize size = window.size();
        // Each status text in turn must fit without clipping and without the window growing; the
        // size is taken once, before the loop.
        for (const char* key : statusKeys) {
            line->setText(LookupText(key));
            QApplication::processEvents();
            QCOMPARE(testing::ClippedCaptions(&window), QStringList());
            QCOMPARE(window.size(), size);
        }
        line->setText(LookupText("lang_Hint_UpProgress") + "100%");
        QCOMPARE(testing::ClippedCaptions(&window), QStringList());
    }

    void browseTakesTheChosenFileOnly() {
        QString filterSeen;
        QString answer;
        // The chooser records the filter it was given and returns whatever answer holds at click
        // time, since both are captured by reference.
        m_window->setFileChooser([&](QWidget*, const QString& filter) {
            filterSeen = filter;
            return answer;
        });
        answer = QString(); // cancelled
        // A chooser that returns no file leaves the path set in init unchanged.
        QTest::mouseClick(m_window->findChild<QToolButton*>("btn_Browse"), Qt::LeftButton);
        QCOMPARE(edit("edt_BinFileName")->text(), m_image);
        QVERIFY(filterSeen.contains("*.bin"));
        answer = "/tmp/new.bin";
        QTest::mouseClick(m_window->findChild<QToolButton*>("btn_Browse"), Qt::LeftButton);
        QCOMPARE(edit("edt_BinFileName")->text(), QStringLiteral("/tmp/new.bin"));
    }

    void openingPresetsTheTargetOnlyWithASelection() {
        // An empty selection keeps the fields from the constructor. A given IP and MAC replace
        // both, while the file name stays.
        m_window->presetTarget(QString(), QString());
        QCOMPARE(m_window->fieldTexts().ip, QStringLiteral("10.77.1.11"));
        QCOMPARE(m_window->fieldTexts().mac, QStringLiteral("02 77 01 01 00 00"));
        m_window->presetTarget("10.77.1.12", "02 77 01 02 00 00");
        QCOMPARE(m_window->fieldTexts().ip, QStringLiteral("10.77.1.12"));
        QCOMPARE(m_window->fieldTexts().mac, QStringLiteral("02 77 01 02 00 00"));
        QCOMPARE(m_window->fieldTexts().fileName, m_image);
    }

private:
    // Truncate makes the file exactly the new bytes, whatever size the earlier image had.
    void writeImage(const QByteArray& bytes) {
        QFile file(m_image);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QLineEdit* edit(const char* name) { return m_window->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return m_window->findChild<QPushButton*>(name); }
    QLabel* info() { return m_window->findChild<QLabel*>("lbl_Info"); }
    QProgressBar* progress() { return m_window->findChild<QProgressBar*>("pb1"); }
    // Delivers bytes to a binding's transport as if sent from port 68. The cast holds because the
    // factory in init makes only these transports, and a null transport fails the test.
    void deliver(UpgradeBinding binding, const char* sender, const QByteArray& bytes) {
        auto* transport = static_cast<FakeTransport*>(m_window->endpoint().transport(binding));
        QVERIFY(transport);
        transport->deliver(bytes, vyr::HostAddress(QString::fromLatin1(sender)), 68);
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QLabel* modeLine() { return m_window->findChild<QLabel*>("lbl_Mode"); }
    // Program, and the module answers the search before it with these upgrade flags (from its own
    // address; plain unless told otherwise); the listening time then ends.
    void program(quint8 flag17 = 1, quint8 flag18 = 0) {
        const qsizetype sentBefore = m_sent.size();
        click("btn_Program");
        // When a check stops the start, no probe runs and the helper returns right after the
        // click.
        if (!m_window->modeProbe().isRunning())
            return;
        const QList<SentDatagram> search = m_search->takeSent();
        QCOMPARE(search.size(), 1);
        QCOMPARE(search.last().bytes, QByteArray::fromHex("FF010102")); // the search frame
        QVERIFY(search.last().broadcast);
        QCOMPARE(search.last().port, quint16(1901));
        QCOMPARE(m_sent.size(), sentBefore); // nothing woken before the answer
        m_search->deliver(SearchReply(TargetMac, flag17, flag18), vyr::HostAddress("10.77.1.11"), 1901);
        endSearch();
    }
    // Advancing the probe clock by its default listen time ends the listen window at once.
    void endSearch() { m_probeClock->advance(std::chrono::milliseconds(UpgradeModeProbe::DefaultListenMs)); }
    // The first wait runs in ten steps of a second (the wake-up goes again at each).
    void expireFirstWait() {
        for (int step = 0; step < 10; ++step)
            m_window->tmr_TmrOutTimer();
    }

    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<Tfrm_Upgrade> m_window;
    int m_refusedBinding = -1;
    int m_opened = 0;
    // Indexed by binding and replaced each time the endpoint opens; m_recorders holds the matching
    // recorder for each index.
    FakeTransport* m_transports[4] = {};
    std::function<void(const QByteArray&, const vyr::HostAddress&, quint16)> m_recorders[4];
    QList<Sent> m_sent;
    QStringList m_messages;
    std::unique_ptr<FakeTransport> m_search;
    FakeClock* m_probeClock = nullptr;
    FakeClock m_clock; // the session that finds the module again after its upgrade
    // Set by the second datagramSent handler in init, at the first datagram only.
    bool m_modeShownAtWakeUp = false;
};

QTEST_MAIN(TestUpgradeWindow)
#include "test_upgrade_window.moc"
