// The upgrade window: the checks before a start, busy and idle states, browsing, and the execution of
// the exchange's actions against a recording endpoint, with the time-out timer driven by hand.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <unistd.h>

#include "clipping.h"
#include "core/lang/text_lookup.h"
#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_key.h"
#include "core/upgrade/upgrade_state.h"
#include "core/upgrade/upgrade_wire.h"
#include "gui/gbk.h"
#include "gui/frm_upgrade.h"
#include "net/fake_transport.h"
#include "net/upgrade_endpoint.h"

using namespace vyr;

namespace {

struct Sent {
    UpgradeBinding binding;
    QHostAddress address;
    quint16 port;
    QByteArray bytes;
};

const MacBytes TargetMac = {0x02, 0x77, 0x01, 0x01, 0x00, 0x00};

// A module's 36-byte search reply with the two upgrade flags.
QByteArray SearchReply(const MacBytes& mac, quint8 flag17, quint8 flag18) {
    QByteArray reply(36, '\0');
    reply[0] = char(0xFF);
    reply[1] = 36;
    reply[2] = 1;
    for (int i = 0; i < 6; ++i)
        reply[9 + i] = char(mac[i]);
    reply[15] = char(2002 & 0xFF);
    reply[16] = char(2002 >> 8);
    reply[17] = char(flag17);
    reply[18] = char(flag18);
    return reply;
}

QNetworkAddressEntry Local(const char* ip, int prefix) {
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(QString::fromLatin1(ip)));
    entry.setPrefixLength(prefix);
    return entry;
}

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
        m_window->endpoint().setTransportFactory([this](QObject* parent) {
            auto* transport = new FakeTransport(parent);
            const int binding = m_opened++ % 4;
            if (binding == m_refusedBinding) {
                transport->bindError = QStringLiteral("Permission denied");
                transport->bindErrorIsPermission = true;
            }
            auto record = [this, binding](const QByteArray& bytes, const QHostAddress& address, quint16 port) {
                m_sent.append({UpgradeBinding(binding), address, port, bytes});
            };
            m_transports[binding] = transport;
            m_recorders[binding] = record;
            return transport;
        });
        connect(&m_window->endpoint(), &UpgradeEndpoint::datagramSent, this, [this](UpgradeBinding binding) {
            FakeTransport* transport = m_transports[int(binding)];
            for (const SentDatagram& d : transport->takeSent())
                m_recorders[int(binding)](d.bytes, d.address, d.port);
        });
        m_window->setLocalAddressSource([] { return QList<QNetworkAddressEntry>{Local("10.77.1.1", 24)}; });
        m_messages.clear();
        m_window->setMessageBoxHook([this](const QString& text) { m_messages.append(text); });
        m_window->show();
    }
    void cleanup() {
        m_window.reset();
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
        QTest::newRow("IP without MAC") << "10.77.1.11"
                                        << "" << true << "10.77.1.1/24"
                                        << "lang_Hint_UpNoClient" << false << false;
        QTest::newRow("MAC without IP") << ""
                                        << "02 77 01 01 00 00" << true << "10.77.1.1/24"
                                        << "lang_Hint_UpNoClient" << false << false;
        QTest::newRow("target but no file") << "10.77.1.11"
                                            << "02 77 01 01 00 00" << false << "10.77.1.1/24"
                                            << "lang_Hint_UpNoFileName" << false << false;
        QTest::newRow("other segment") << "192.168.2.7"
                                       << "02 77 01 01 00 00" << true << "192.168.1.5/24"
                                       << "" << true << false;
        QTest::newRow("same third octet, other network") << "10.0.1.5"
                                                         << "02 77 01 01 00 00" << true << "192.168.1.20/24"
                                                         << "" << true << false;
        QTest::newRow("inside a /16") << "10.0.2.7"
                                      << "02 77 01 01 00 00" << true << "10.0.1.5/16"
                                      << "lang_Hint_UpSearching" << false << true;
        QTest::newRow("not an address") << "10.77.1"
                                        << "02 77 01 01 00 00" << true << "10.77.1.1/24"
                                        << "" << true << false;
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
            [parts] { return QList<QNetworkAddressEntry>{Local(parts[0].toLatin1(), parts[1].toInt())}; });
        edit("edt_IP")->setText(ip);
        edit("edt_MAC")->setText(mac);
        edit("edt_BinFileName")->setText(withFile ? m_image : QString());
        info()->setText("before");

        click("btn_Program");

        QCOMPARE(info()->text(), infoKey.isEmpty() ? QStringLiteral("before") : LookupText(infoKey.toLatin1()));
        QCOMPARE(m_messages.size(), segmentMessage ? 1 : 0);
        if (segmentMessage)
            QCOMPARE(m_messages.first(), LookupText("lang_Hint_UpNoSamNetwork"));
        QCOMPARE(!m_sent.isEmpty(), started);
        QCOMPARE(button("btn_Program")->isEnabled(), !started);
        QCOMPARE(button("btn_Exit")->isEnabled(), !started);
    }

    void startWakesTheModuleAndStaysBusy() {
        click("btn_Program");
        QVERIFY(m_window->endpoint().isOpen());
        const QList<quint16> ports{9, 67, 69, 40300};
        for (int b = 0; b < 4; ++b)
            QCOMPARE(m_transports[b]->bindCalls, QList<quint16>{ports[b]});
        QCOMPARE(m_sent.size(), 1);
        const Sent wake = m_sent.first();
        QCOMPARE(wake.binding, UpgradeBinding::WakeUp);
        QCOMPARE(wake.address, QHostAddress::Broadcast);
        QCOMPARE(wake.port, quint16(9));
        QCOMPARE(wake.bytes, BuildWakeUpPacket(TargetMac));
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpSearching"));
        // Busy: neither Exit, nor Escape, nor the window manager's close leaves the window.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
    }

    void wholeTransferEndsInSuccess() {
        click("btn_Program");
        deliver(UpgradeBinding::Bootp, "0.0.0.0", BuildBootpRequest(0x1234, TargetMac));
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpReady"));
        QCOMPARE(m_sent.last().port, quint16(68));
        // The server address in the reply is ours on the target's segment.
        QCOMPARE(m_sent.last().bytes.mid(BootpSiaddrOffset, 4), QByteArray("\x0a\x4d\x01\x01", 4));

        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        QCOMPARE(m_sent.last().bytes, BuildDataPacket(1, Pattern(1000).left(512)));
        QCOMPARE(m_sent.last().port, quint16(13633));
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpProgress") + "100%");
        QCOMPARE(progress()->value(), 100);

        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(1));
        QCOMPARE(m_sent.last().bytes, BuildDataPacket(2, Pattern(1000).mid(512)));
        QVERIFY(!button("btn_Exit")->isEnabled());

        deliver(UpgradeBinding::Data, "10.77.1.11", BuildAck(2));
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpSuccess"));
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
        click("btn_Program");
        // No read request within the first wait: time-out.
        expireFirstWait();
        QCOMPARE(info()->text(), LookupText("lang_Hint_UpTimeOut"));
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(button("btn_Exit")->isEnabled());

        // Started again, a lost block is sent again unchanged until the budget is spent.
        click("btn_Program");
        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        const QByteArray block1 = m_sent.last().bytes;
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
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("BOOTP port refused: names the port and setcap") << 1 << false << "67";
        QTest::newRow("file missing") << -1 << true << "missing.bin";
    }
    void failuresEndBeforeAnythingIsSent() {
        QFETCH(int, refusedBinding);
        QFETCH(bool, missingFile);
        QFETCH(QString, reasonPart);
        m_refusedBinding = refusedBinding;
        if (missingFile)
            edit("edt_BinFileName")->setText(m_dir.filePath("missing.bin"));
        click("btn_Program");
        QCOMPARE(info()->text(), LookupText("lang_Hint_Upfailed"));
        QVERIFY(m_sent.isEmpty());
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(button("btn_Program")->isEnabled());
        QVERIFY(button("btn_Exit")->isEnabled());
        auto* reason = m_window->findChild<QLabel*>("lbl_Reason");
        QVERIFY(reason->isVisible());
        QVERIFY2(reason->text().contains(reasonPart), qPrintable(reason->text()));
        // How to grant the permission, unless the tests run as root (where it cannot help).
        if (refusedBinding >= 0)
            QCOMPARE(reason->text().contains("setcap"), geteuid() != 0);
    }

    void cipherFollowsTheListedModuleWithTheTargetMac_data() {
        QTest::addColumn<QList<QByteArray>>("entries");
        QTest::addColumn<int>("selected"); // index into entries, -1: none
        QTest::addColumn<bool>("plain");
        const MacBytes other = {0x02, 0x77, 0x01, 0x02, 0x00, 0x00};
        QTest::newRow("no list: plain") << QList<QByteArray>{} << -1 << true;
        QTest::newRow("target listed, flags 0: enciphered")
            << QList<QByteArray>{SearchReply(TargetMac, 0, 0)} << -1 << false;
        QTest::newRow("target listed, a flag set: plain")
            << QList<QByteArray>{SearchReply(TargetMac, 0, 1)} << -1 << true;
        QTest::newRow("another module selected, target listed plain")
            << QList<QByteArray>{SearchReply(other, 0, 0), SearchReply(TargetMac, 1, 0)} << 0 << true;
        QTest::newRow("target not listed: the selected module decides")
            << QList<QByteArray>{SearchReply(other, 0, 0)} << 0 << false;
    }
    void cipherFollowsTheListedModuleWithTheTargetMac() {
        QFETCH(QList<QByteArray>, entries);
        QFETCH(int, selected);
        QFETCH(bool, plain);
        m_window->setDeviceList(entries, selected < 0 ? QByteArray() : entries[selected]);
        click("btn_Program");
        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
        QByteArray expected = Pattern(1000).left(512);
        if (!plain) {
            Pc1State cipher;
            Pc1SetKey(cipher, DefaultUpgradeKey);
            Pc1CryptBuffer(cipher, reinterpret_cast<uint8_t*>(expected.data()), int(expected.size()));
        }
        QCOMPARE(m_sent.last().bytes, BuildDataPacket(1, expected));
    }

    void languageSwitchRetranslatesTheStatusLine() {
        CreateLangList(QString());
        LangList()->UseChinese = false;
        m_window->applyTexts();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Firmware Upgrade"));
        QCOMPARE(button("btn_Program")->text(), QStringLiteral("Program"));
        click("btn_Program");
        expireFirstWait();
        QCOMPARE(info()->text(), QStringLiteral(" Upgrade time out!"));
        LangList()->UseChinese = true;
        m_window->applyTexts();
        QCOMPARE(info()->text(), QStringLiteral(" 升级超时！"));
        QCOMPARE(m_window->findChild<QLabel*>("lbl_IP")->text(), QStringLiteral("目标IP地址："));
        // A progress text with its percentage matches no row and stays as written.
        LangList()->UseChinese = false;
        click("btn_Program");
        deliver(UpgradeBinding::Tftp, "10.77.1.11", BuildReadRequest());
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
        m_window->setFileChooser([&](QWidget*, const QString& filter) {
            filterSeen = filter;
            return answer;
        });
        answer = QString(); // cancelled
        QTest::mouseClick(m_window->findChild<QToolButton*>("btn_Browse"), Qt::LeftButton);
        QCOMPARE(edit("edt_BinFileName")->text(), m_image);
        QVERIFY(filterSeen.contains("*.bin"));
        answer = "/tmp/new.bin";
        QTest::mouseClick(m_window->findChild<QToolButton*>("btn_Browse"), Qt::LeftButton);
        QCOMPARE(edit("edt_BinFileName")->text(), QStringLiteral("/tmp/new.bin"));
    }

    void openingPresetsTheTargetOnlyWithASelection() {
        m_window->presetTarget(QString(), QString());
        QCOMPARE(m_window->fieldTexts().ip, QStringLiteral("10.77.1.11"));
        QCOMPARE(m_window->fieldTexts().mac, QStringLiteral("02 77 01 01 00 00"));
        m_window->presetTarget("10.77.1.12", "02 77 01 02 00 00");
        QCOMPARE(m_window->fieldTexts().ip, QStringLiteral("10.77.1.12"));
        QCOMPARE(m_window->fieldTexts().mac, QStringLiteral("02 77 01 02 00 00"));
        QCOMPARE(m_window->fieldTexts().fileName, m_image);
    }

private:
    void writeImage(const QByteArray& bytes) {
        QFile file(m_image);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QLineEdit* edit(const char* name) { return m_window->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return m_window->findChild<QPushButton*>(name); }
    QLabel* info() { return m_window->findChild<QLabel*>("lbl_Info"); }
    QProgressBar* progress() { return m_window->findChild<QProgressBar*>("pb1"); }
    void deliver(UpgradeBinding binding, const char* sender, const QByteArray& bytes) {
        auto* transport = static_cast<FakeTransport*>(m_window->endpoint().transport(binding));
        QVERIFY(transport);
        transport->deliver(bytes, QHostAddress(QString::fromLatin1(sender)), 68);
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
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
    FakeTransport* m_transports[4] = {};
    std::function<void(const QByteArray&, const QHostAddress&, quint16)> m_recorders[4];
    QList<Sent> m_sent;
    QStringList m_messages;
};

QTEST_MAIN(TestUpgradeWindow)
#include "test_upgrade_window.moc"
