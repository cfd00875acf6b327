// The upgrade window's multi-module mode against modules behind fake transports: the rows, each
// module's form from its own search replies, a module whose flags are unknown refused (never woken),
// modules sharing an address one at a time, each found again with its old and new version, Cancel,
// the main window's replies handed to the job while it runs, and both languages.
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <deque>
#include <optional>

#include "clipping.h"
#include "core/lang/text_lookup.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/search_reply.h"
#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_key.h"
#include "core/upgrade/upgrade_wire.h"
#include "fake_boot_loaders.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/widgets/gbk.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"
#include "net/upgrade_endpoint.h"
#include "net/upgrade_mode_probe.h"

using namespace vyr;
using vyr::test::FakeBootLoader;
using vyr::test::FakeBootLoaders;
using namespace std::chrono_literals;

namespace {

QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + i / 512) & 0xFF);
    return bytes;
}

vyr::NetworkAddressEntry Local(const char* ip, int prefix) {
    vyr::NetworkAddressEntry entry;
    entry.setIp(vyr::HostAddress(QString::fromLatin1(ip)));
    entry.setPrefixLength(prefix);
    return entry;
}

} // namespace

class TestUpgradeFleet : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_imagePath;
    QByteArray m_image = Pattern(3000);
    std::unique_ptr<Tfrm_Upgrade> m_window;
    FakeTransport m_search;
    FakeClock m_clock; // the fleet session's and the upgrade endpoint's
    FakeBootLoaders m_fleet;
    std::deque<FakeBootLoader>& m_modules = m_fleet.modules;
    QStringList& m_log = m_fleet.log;
    QList<bool> m_jobRunning;
    bool m_running = false;
    QStringList m_questions; // what the window asked before it started
    bool m_answer = true;

    QTreeWidget* list() { return m_window->findChild<QTreeWidget*>(QStringLiteral("lv_Modules")); }
    QLabel* status() { return m_window->findChild<QLabel*>(QStringLiteral("lbl_Info")); }
    QPushButton* button(const char* name) { return m_window->findChild<QPushButton*>(QLatin1String(name)); }
    QProgressBar* bar() { return m_window->findChild<QProgressBar*>(QStringLiteral("pb1")); }

    // "MAC | IP | name | version | image | result" of each row.
    QStringList rows() {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < list()->columnCount(); ++c)
                cells << list()->topLevelItem(i)->text(c);
            out << cells.join(QStringLiteral(" | "));
        }
        return out;
    }

    bool network() { return m_fleet.network(m_search, m_window->endpoint(), m_clock.nowMs()); }

    // Runs until the window is idle again: the event loop, the modules, and when all is quiet the
    // clocks moved on by 100 ms. `each` runs at every step.
    void runUntilIdle(const std::function<void()>& each = {}) {
        for (int step = 0; step < 20000 && !button("btn_Exit")->isEnabled(); ++step) {
            QCoreApplication::processEvents();
            if (each)
                each();
            if (network())
                continue;
            m_clock.advanceMs(100);
        }
        QVERIFY(button("btn_Exit")->isEnabled());
    }

    void add(const char* mac, const char* ip, uint8_t flag17 = 0, bool answersSearch = true) {
        FakeBootLoader& m = m_fleet.add(mac, ip, flag17);
        m.name = "VYR";
        m.answersSearch = answersSearch;
    }
    QList<FoundModule> selection() const { return m_fleet.found(); }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_imagePath = m_dir.filePath(QStringLiteral("firmware.bin"));
        QFile file(m_imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_image);
        file.close();
        m_modules.clear();
        m_log.clear();
        m_jobRunning.clear();
        m_running = false;
        m_search.bind(1901);
        CreateLangList(QString());
        m_window = std::make_unique<Tfrm_Upgrade>(m_dir.path(), UpgradeFieldTexts{"", "", m_imagePath});
        m_window->endpoint().setTransportFactory([](const TransportOptions&, QObject* parent) { return new FakeTransport(parent); });
        m_window->endpoint().setClock(m_clock);
        m_window->setLocalAddressSource([] { return QList<vyr::NetworkAddressEntry>{Local("10.77.1.1", 24)}; });
        m_window->setFleetClock(&m_clock);
        m_questions.clear();
        m_answer = true;
        m_window->setConfirmHook([this](const QString& question) {
            m_questions << question;
            return m_answer;
        });
        FleetHost host;
        host.selectedModules = [this] { return selection(); };
        host.endpoint = [this] { return &m_search; };
        host.sessionOptions = [] {
            SessionOptions options;
            options.port = 1901;
            return options;
        };
        host.jobRunning = [this] { return m_running; };
        host.setJobRunning = [this](bool running) {
            m_running = running;
            m_jobRunning << running;
        };
        m_window->setFleetHost(host);
        LangList()->UseChinese = false;
        m_window->applyTexts();
        m_window->show();
    }
    void cleanup() {
        m_window.reset();
        m_search.close();
        FreeLangList();
    }

    void eachModuleInItsOwnFormFlagsUnknownRefusedSameAddressInTurn() {
        add("02 77 01 00 00 01", "10.77.1.11");           // enciphered
        add("02 77 01 00 00 02", "10.77.1.12", 1);        // plain
        add("02 77 01 00 00 03", "10.77.1.13", 0, false); // flags unknown: never answers a search
        add("02 77 01 00 00 04", "10.77.1.12");           // shares 10.77.1.12 with the second
        QList<QList<QByteArray>> upgraded;
        m_window->setUpgradedHook([&](const QList<QByteArray>& macs) { upgraded << macs; });
        m_window->takeModules(selection());
        QVERIFY(m_window->multiMode());
        QVERIFY(!m_window->findChild<QGroupBox*>(QStringLiteral("grp1"))->isVisible());
        QVERIFY(list()->isVisible());
        QCOMPARE(rows(), QStringList({"02 77 01 00 00 01 | 10.77.1.11 | VYR | 2002 |  | waiting",
                                      "02 77 01 00 00 02 | 10.77.1.12 | VYR | 2002 |  | waiting",
                                      "02 77 01 00 00 03 | 10.77.1.13 | VYR | 2002 |  | waiting",
                                      "02 77 01 00 00 04 | 10.77.1.12 | VYR | 2002 |  | waiting"}));
        QCOMPARE(status()->text(), QStringLiteral(" Selected modules: 4"));

        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        QVERIFY(!button("btn_Exit")->isEnabled());
        // Two modules share 10.77.1.12: the operator is told before anything starts.
        QCOMPARE(m_questions, QStringList({"2 modules share IP 10.77.1.12: their replies cannot be told apart, so they "
                                           "are worked on one at a time and every change is read back. Keep other "
                                           "configuration programs away from them meanwhile.\n\n"
                                           "Upgrade the firmware of 4 modules? Each module restarts in its boot "
                                           "loader and takes the image; one that is interrupted stays in its boot "
                                           "loader until it is upgraded again."}));
        QCOMPARE(m_jobRunning, QList<bool>({true}));
        QStringList seenWhileRunning;
        QStringList statuses;
        int barBeforeAnyUpgraded = 0; // the most the bar showed before a module was upgraded
        runUntilIdle([&] {
            if (m_running && seenWhileRunning.isEmpty() && m_log.contains(QStringLiteral("wake 01")))
                seenWhileRunning = rows();
            if (!rows().join('\n').contains(QStringLiteral("upgraded:")))
                barBeforeAnyUpgraded = std::max(barBeforeAnyUpgraded, bar()->value());
            if (statuses.isEmpty() || statuses.last() != status()->text())
                statuses << status()->text();
        });
        // The status line counts finished modules with their share; the refused one is finished first.
        QCOMPARE(statuses.first(), QStringLiteral(" 0 of 4 finished, 0%: 0 upgraded, 0 failed, 0 not sent"));
        QVERIFY2(statuses.contains(QStringLiteral(" 1 of 4 finished, 25%: 0 upgraded, 0 failed, 1 not sent")),
                 qPrintable(statuses.join('\n')));
        QVERIFY2(statuses.contains(QStringLiteral(" 3 of 4 finished, 75%: 2 upgraded, 0 failed, 1 not sent")),
                 qPrintable(statuses.join('\n')));
        // Rows while the first module was being upgraded: its form shown, the unknown one refused.
        QVERIFY2(seenWhileRunning.value(0).contains(QStringLiteral(" | enciphered | upgrading ")),
                 qPrintable(seenWhileRunning.join('\n')));

        QCOMPARE(
            rows(),
            QStringList(
                {"02 77 01 00 00 01 | 10.77.1.11 | VYR | 2002 | enciphered | upgraded: version 2002 -> 2003",
                 "02 77 01 00 00 02 | 10.77.1.12 | VYR | 2002 | plain | upgraded: version 2002 -> 2003",
                 "02 77 01 00 00 03 | 10.77.1.13 | VYR | 2002 |  | not sent: its upgrade flags are unknown (no reply)",
                 "02 77 01 00 00 04 | 10.77.1.12 | VYR | 2002 | enciphered | upgraded: version 2002 -> "
                 "2003"}));
        QCOMPARE(status()->text(), QStringLiteral(" Finished: 3 upgraded, 0 failed, 1 not sent"));
        // The bar moved while the images went out, and ends at the share upgraded: the module not sent
        // leaves its quarter empty.
        QVERIFY2(barBeforeAnyUpgraded > 0, qPrintable(QString::number(barBeforeAnyUpgraded)));
        QCOMPARE(bar()->text(), QStringLiteral("75%"));
        QCOMPARE(m_jobRunning, QList<bool>({true, false}));
        // Every image arrived as the file is, in its module's own form; the refused one was never woken.
        QCOMPARE(m_modules[0].stored, m_image);
        QCOMPARE(m_modules[1].stored, m_image);
        QVERIFY(m_modules[2].stored.isNull());
        QVERIFY(!m_log.contains(QStringLiteral("wake 03")));
        QCOMPARE(m_modules[3].stored, m_image);
        // The main window reads again the rows of the upgraded modules, and only theirs, once at the end.
        QCOMPARE(upgraded, QList<QList<QByteArray>>({{"02 77 01 00 00 01", "02 77 01 00 00 02", "02 77 01 00 00 04"}}));
        // The two modules of 10.77.1.12 one after the other: the second woken only once the first is done.
        const qsizetype stored02 = m_log.indexOf(QStringLiteral("stored 02"));
        const qsizetype wake04 = m_log.indexOf(QStringLiteral("wake 04"));
        QVERIFY2(stored02 >= 0 && wake04 > stored02, qPrintable(m_log.join(", ")));
        // The reason in the exchange's words is the row's tip.
        QVERIFY(list()->topLevelItem(2)->toolTip(5).contains(QStringLiteral("nothing was sent")));

        // The other language, retranslated in place; nothing cut.
        LangList()->UseChinese = true;
        m_window->applyTexts();
        QTest::qWait(0);
        QCOMPARE(list()->topLevelItem(0)->text(4), QStringLiteral("加密"));
        QCOMPARE(list()->topLevelItem(1)->text(4), QStringLiteral("不加密"));
        QCOMPARE(list()->topLevelItem(0)->text(5), QStringLiteral("已升级：版本 2002 → 2003"));
        QCOMPARE(list()->headerItem()->text(5), QStringLiteral("结果"));
        QCOMPARE(status()->text(), QStringLiteral(" 结束：3 已升级，0 失败，1 未发送"));
        QCOMPARE(testing::ClippedCaptions(m_window.get()), QStringList());
        LangList()->UseChinese = false;
        m_window->applyTexts();
        QCOMPARE(testing::ClippedCaptions(m_window.get()), QStringList());
    }

    // The first Cancel wakes no further module and lets those in transfer finish; only a second, after a
    // warning that names how many would stay in their boot loader, abandons them.
    void cancelInTwoSteps_data() {
        QTest::addColumn<bool>("secondCancel");
        QTest::addColumn<bool>("abandon"); // the answer to the warning
        QTest::addColumn<QStringList>("endRows");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("bar");
        const QStringList upgraded{
            "02 77 01 00 00 01 | 10.77.1.11 | VYR | 2002 | enciphered | upgraded: version 2002 -> 2003",
            "02 77 01 00 00 02 | 10.77.1.12 | VYR | 2002 | enciphered | upgraded: version 2002 -> 2003",
            "02 77 01 00 00 05 | 10.77.1.12 | VYR | 2002 | enciphered | cancelled"};
        QTest::newRow("one Cancel: those in transfer finish")
            << false << false << upgraded << " Finished: 2 upgraded, 0 failed, 1 not sent" << "66%";
        QTest::newRow("second Cancel, No to the warning")
            << true << false << upgraded << " Finished: 2 upgraded, 0 failed, 1 not sent" << "66%";
        QTest::newRow("second Cancel, Yes to the warning")
            << true << true
            << QStringList{"02 77 01 00 00 01 | 10.77.1.11 | VYR | 2002 | enciphered | failed: cancelled during the "
                           "transfer; it stays in its boot loader",
                           "02 77 01 00 00 02 | 10.77.1.12 | VYR | 2002 | enciphered | failed: cancelled during the "
                           "transfer; it stays in its boot loader",
                           "02 77 01 00 00 05 | 10.77.1.12 | VYR | 2002 | enciphered | cancelled"}
            << " Finished: 0 upgraded, 2 failed, 1 not sent" << "0%";
    }
    void cancelInTwoSteps() {
        QFETCH(bool, secondCancel);
        QFETCH(bool, abandon);
        QFETCH(QStringList, endRows);
        QFETCH(QString, summary);
        QFETCH(QString, bar);
        m_image = Pattern(20000);
        QFile file(m_imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(m_image);
        file.close();
        add("02 77 01 00 00 01", "10.77.1.11");
        add("02 77 01 00 00 02", "10.77.1.12");
        add("02 77 01 00 00 05", "10.77.1.12"); // waits for 10.77.1.12
        m_window->takeModules(selection());
        QCOMPARE(m_window->size(), QSize(780, 400));
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        QCOMPARE(m_questions.size(), 1);
        QStringList afterFirst;
        QStringList afterSecond;
        QString reasonAfterFirst;
        // Where the Cancel button is in the window, and the window's size: a second click at the same
        // place must find the button again.
        const auto cancelPlace = [this] {
            QPushButton* cancel = button("btn_Cancel");
            return std::pair(QRect(cancel->mapTo(m_window.get(), QPoint(0, 0)), cancel->size()), m_window->size());
        };
        std::pair<QRect, QSize> placeBefore;
        std::pair<QRect, QSize> placeAfter;
        runUntilIdle([&] {
            if (afterFirst.isEmpty() && m_modules[0].received.size() >= 1024 && m_modules[1].received.size() >= 1024) {
                QApplication::processEvents();
                placeBefore = cancelPlace();
                QTest::mouseClick(button("btn_Cancel"), Qt::LeftButton);
                QApplication::processEvents();
                placeAfter = cancelPlace();
                afterFirst = rows();
                reasonAfterFirst = m_window->findChild<QLabel*>(QStringLiteral("lbl_Reason"))->text();
                return;
            }
            if (secondCancel && !afterFirst.isEmpty() && afterSecond.isEmpty()) {
                m_answer = abandon;
                QTest::mouseClick(button("btn_Cancel"), Qt::LeftButton);
                afterSecond = rows();
            }
        });
        QVERIFY(!afterFirst.isEmpty());
        // After the first Cancel: the waiting module is cancelled at once, the two in transfer go on.
        QVERIFY2(afterFirst[0].contains(QStringLiteral("| enciphered | upgrading ")), qPrintable(afterFirst[0]));
        QVERIFY2(afterFirst[1].contains(QStringLiteral("| enciphered | upgrading ")), qPrintable(afterFirst[1]));
        QCOMPARE(afterFirst[2], QStringLiteral("02 77 01 00 00 05 | 10.77.1.12 | VYR | 2002 | enciphered | cancelled"));
        QCOMPARE(reasonAfterFirst, QStringLiteral("Cancelling: no further module is woken; 2 modules under way finish "
                                                  "their upgrade. Cancel again to abandon them."));
        QVERIFY(placeBefore.first.isValid());
        // Neither the start nor the first Cancel resized the window.
        QCOMPARE(placeBefore.second, QSize(780, 400));
        QCOMPARE(placeAfter, placeBefore);
        if (secondCancel) {
            QCOMPARE(m_questions.size(), 2);
            QCOMPARE(m_questions[1], QStringLiteral("Abandon the modules under way? 2 modules would stay in their boot "
                                                    "loader until they are upgraded again."));
            if (abandon) {
                QCOMPARE(afterSecond, endRows);
            } else {
                QVERIFY2(afterSecond[0].contains(QStringLiteral("| upgrading ")), qPrintable(afterSecond[0]));
            }
        }
        QCOMPARE(rows(), endRows);
        QCOMPARE(status()->text(), summary);
        // A run that upgraded no module ends with an empty bar, not a full one.
        QCOMPARE(this->bar()->text(), bar);
        QVERIFY(!m_log.contains(QStringLiteral("wake 05")));
        QCOMPARE(m_modules[0].stored.isNull(), abandon);
        QCOMPARE(m_jobRunning, QList<bool>({true, false}));
        QVERIFY(m_window->findChild<QLabel*>(QStringLiteral("lbl_Reason"))->text().isEmpty());
    }

    // The modules under way may finish while the warning is open: its Yes then finds no job to abandon,
    // and every row keeps how its module ended.
    void jobEndingWhileTheWarningIsOpenAbandonsNothing() {
        add("02 77 01 00 00 01", "10.77.1.11");
        add("02 77 01 00 00 02", "10.77.1.12");
        add("02 77 01 00 00 05", "10.77.1.12"); // waits for 10.77.1.12
        m_window->takeModules(selection());
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        m_window->setConfirmHook([this](const QString& question) {
            m_questions << question;
            // The question is open while the event loop runs on: the transfers end meanwhile.
            for (int step = 0; step < 20000 && !button("btn_Exit")->isEnabled(); ++step) {
                QCoreApplication::processEvents();
                if (!network())
                    m_clock.advanceMs(100);
            }
            return true;
        });
        bool cancelled = false;
        runUntilIdle([&] {
            if (!cancelled && m_modules[0].received.size() >= 512 && m_modules[1].received.size() >= 512) {
                cancelled = true;
                QTest::mouseClick(button("btn_Cancel"), Qt::LeftButton);
                QTest::mouseClick(button("btn_Cancel"), Qt::LeftButton);
            }
        });
        QVERIFY(cancelled);
        QCOMPARE(m_questions.size(), 2);
        QCOMPARE(m_questions[1], QStringLiteral("Abandon the modules under way? 2 modules would stay in their boot "
                                                "loader until they are upgraded again."));
        QCOMPARE(rows(), QStringList({"02 77 01 00 00 01 | 10.77.1.11 | VYR | 2002 | enciphered | upgraded: version 2002 -> 2003",
                                      "02 77 01 00 00 02 | 10.77.1.12 | VYR | 2002 | enciphered | upgraded: version 2002 -> 2003",
                                      "02 77 01 00 00 05 | 10.77.1.12 | VYR | 2002 | enciphered | cancelled"}));
        QCOMPARE(status()->text(), QStringLiteral(" Finished: 2 upgraded, 0 failed, 1 not sent"));
        QCOMPARE(m_modules[0].stored, m_image);
        QCOMPARE(m_jobRunning, QList<bool>({true, false}));
    }

    // The warning counts the modules in transfer when it is asked; while it is open the job moves on,
    // and Yes abandons only what is still in transfer then: a module that finished stays upgraded, and
    // one whose image was delivered is still found again.
    void warningAnsweredAfterTheJobMovedOn_data() {
        QTest::addColumn<bool>("secondStalls"); // otherwise it restarts slowly after its image
        QTest::addColumn<QStringList>("endRows");
        QTest::addColumn<QString>("summary");
        QTest::newRow("one finished, one still in transfer")
            << true
            << QStringList{"02 77 01 00 00 01 | 10.77.1.11 | VYR | 2002 | enciphered | upgraded: version 2002 -> 2003",
                           "02 77 01 00 00 02 | 10.77.1.12 | VYR | 2002 | enciphered | failed: cancelled during the "
                           "transfer; it stays in its boot loader"}
            << " Finished: 1 upgraded, 1 failed, 0 not sent";
        QTest::newRow("both delivered, one not yet found again")
            << false
            << QStringList{"02 77 01 00 00 01 | 10.77.1.11 | VYR | 2002 | enciphered | upgraded: version 2002 -> 2003",
                           "02 77 01 00 00 02 | 10.77.1.12 | VYR | 2002 | enciphered | upgraded: version 2002 -> 2003"}
            << " Finished: 2 upgraded, 0 failed, 0 not sent";
    }
    void warningAnsweredAfterTheJobMovedOn() {
        QFETCH(bool, secondStalls);
        QFETCH(QStringList, endRows);
        QFETCH(QString, summary);
        add("02 77 01 00 00 01", "10.77.1.11");
        add("02 77 01 00 00 02", "10.77.1.12");
        m_modules[1].restartMs = secondStalls ? 0 : 20000;
        m_window->takeModules(selection());
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        m_window->setConfirmHook([&](const QString& question) {
            m_questions << question;
            // While the question is open: the first module is upgraded and found again; the second
            // stalls in its transfer, or has its image and restarts slowly.
            m_modules[1].holdsBlocks = secondStalls;
            for (int step = 0; step < 2000 && !(rows()[0].contains(QStringLiteral("upgraded")) &&
                                                (secondStalls || !m_modules[1].stored.isNull()));
                 ++step) {
                QCoreApplication::processEvents();
                if (!network())
                    m_clock.advanceMs(100);
            }
            m_modules[1].holdsBlocks = false;
            return true;
        });
        bool cancelled = false;
        runUntilIdle([&] {
            if (!cancelled && m_modules[0].received.size() >= 512 && m_modules[1].received.size() >= 512) {
                cancelled = true;
                QTest::mouseClick(button("btn_Cancel"), Qt::LeftButton);
                QTest::mouseClick(button("btn_Cancel"), Qt::LeftButton);
            }
        });
        QVERIFY(cancelled);
        QCOMPARE(m_questions.size(), 2);
        QCOMPARE(m_questions[1], QStringLiteral("Abandon the modules under way? 2 modules would stay in their boot "
                                                "loader until they are upgraded again."));
        QCOMPARE(rows(), endRows);
        QCOMPARE(status()->text(), summary);
        QCOMPARE(m_modules[0].stored, m_image);
        QCOMPARE(m_modules[1].stored.isNull(), secondStalls);
    }

    void questionNamesTheCountAndNoSendsNothing() {
        add("02 77 01 00 00 01", "10.77.1.11");
        add("02 77 01 00 00 02", "10.77.1.12");
        m_window->takeModules(selection());
        m_answer = false;
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        QCOMPARE(m_questions, QStringList({"Upgrade the firmware of 2 modules? Each module restarts in its boot loader "
                                           "and takes the image; one that is interrupted stays in its boot loader "
                                           "until it is upgraded again."}));
        LangList()->UseChinese = true;
        m_window->applyTexts();
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        QCOMPARE(m_questions.last(), QString::fromUtf8("升级2个模块的固件？每个模块将重启进入引导程序并接收固件；中途中断的"
                                                       "模块会停留在引导程序中，直到再次升级。"));
        QVERIFY(button("btn_Exit")->isEnabled());
        QVERIFY(m_search.takeSent().isEmpty());
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(m_jobRunning.isEmpty());
    }

    // The single upgrade counts only when the module answers the search again by its MAC, from the
    // address its boot loader was given, with another version, within 30 s.
    void singleUpgradeCountsOnlyWhenVerified_data() {
        QTest::addColumn<bool>("keepsVersion");
        QTest::addColumn<int>("restartMs");
        QTest::addColumn<QString>("impostorIp");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("new version from its address")
            << false << 0 << "" << " Upgrade successful.please restore factory default."
            << "Verified: the module answers at 10.77.1.11 with its new version, 2002 -> 2003."
            << QString::fromUtf8("已核实：模块在10.77.1.11以新版本应答，版本 2002 → 2003。");
        QTest::newRow("restarts in 20 s") << false << 20000 << "" << " Upgrade successful.please restore factory default."
                                          << "Verified: the module answers at 10.77.1.11 with its new version, 2002 -> 2003."
                                          << QString::fromUtf8("已核实：模块在10.77.1.11以新版本应答，版本 2002 → 2003。");
        QTest::newRow("back with its old version")
            << true << 0 << "" << " Upgrade failed!"
            << "Not upgraded: the image was delivered, but the module still answers with version 2002."
            << QString::fromUtf8("未升级：固件已送达，但模块仍以版本2002应答。");
        QTest::newRow("never found again")
            << false << 40000 << "" << " Upgrade time out!"
            << "The image was delivered, but the module did not answer a search from 10.77.1.11 within 30 s."
            << QString::fromUtf8("固件已送达，但模块在30秒内未从10.77.1.11应答搜索。");
        QTest::newRow("its MAC answers from a second address")
            << false << 0 << "10.77.1.14" << " Upgrade failed!"
            << "The image went to 10.77.1.11, but afterwards its MAC answered from another address too: another host "
               "answers for this MAC, so the upgrade cannot be verified."
            << QString::fromUtf8("固件已发往10.77.1.11，但之后该MAC地址从另一个地址也有应答：另有主机冒用此MAC，无法核实升级。");
    }
    void singleUpgradeCountsOnlyWhenVerified() {
        QFETCH(bool, keepsVersion);
        QFETCH(int, restartMs);
        QFETCH(QString, impostorIp);
        QFETCH(QString, info);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        add("02 77 01 00 00 01", "10.77.1.11", 1);
        m_modules[0].keepsVersion = keepsVersion;
        m_modules[0].restartMs = restartMs;
        m_modules[0].impostorIp = impostorIp.toLatin1();
        m_window->setSearchTransport([this] { return &m_search; }, [] { return 1901; });
        auto probeClock = std::make_unique<FakeClock>();
        FakeClock* probe = probeClock.get();
        m_window->modeProbe().setClock(std::move(probeClock));
        QList<QList<QByteArray>> upgraded;
        m_window->setUpgradedHook([&](const QList<QByteArray>& macs) { upgraded << macs; });
        m_window->presetTarget(QStringLiteral("10.77.1.11"), QStringLiteral("02 77 01 00 00 01"));
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        QStringList statuses;
        runUntilIdle([&] {
            probe->advance(100ms);
            if (statuses.isEmpty() || statuses.last() != status()->text())
                statuses << status()->text();
        });
        QCOMPARE(m_modules[0].stored, m_image);
        QVERIFY2(statuses.contains(QStringLiteral(" Image delivered; waiting for the module to answer with its new "
                                                  "version...")),
                 qPrintable(statuses.join('\n')));
        QCOMPARE(status()->text(), info);
        auto* reason = m_window->findChild<QLabel*>(QStringLiteral("lbl_Reason"));
        QCOMPARE(reason->text(), english);
        // The main window's replies went to the check while it ran, and came back.
        QCOMPARE(m_jobRunning, QList<bool>({true, false}));
        QCOMPARE(upgraded.size(), info.contains(QStringLiteral("successful")) ? 1 : 0);
        LangList()->UseChinese = true;
        m_window->applyTexts();
        QCOMPARE(reason->text(), chinese);
    }

    // The window grows and can be maximised; its list takes the room; it opens at its described size.
    void windowResizesAndItsListGrows() {
        add("02 77 01 00 00 01", "10.77.1.11");
        m_window->takeModules(selection());
        QApplication::processEvents();
        QVERIFY(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(m_window->maximumSize().width() > 5000);
        const QSize opened = m_window->size();
        QCOMPARE(opened, QSize(780, 400));
        const int listHeight = list()->height();
        m_window->resize(opened + QSize(300, 200));
        QApplication::processEvents();
        QCOMPARE(m_window->size(), opened + QSize(300, 200));
        QVERIFY2(list()->height() >= listHeight + 150, qPrintable(QString::number(list()->height())));
        // Alt keys on its push buttons, in both languages.
        QCOMPARE(button("btn_Program")->text(), QStringLiteral("&Program"));
        QCOMPARE(button("btn_Cancel")->text(), QStringLiteral("&Cancel"));
        QCOMPARE(button("btn_Exit")->text(), QStringLiteral("E&xit"));
        LangList()->UseChinese = true;
        m_window->applyTexts();
        QCOMPARE(button("btn_Program")->text(), QString::fromUtf8("升 级(&P)"));
        QCOMPARE(button("btn_Cancel")->text(), QString::fromUtf8("取 消(&C)"));
        QCOMPARE(button("btn_Exit")->text(), QString::fromUtf8("退 出(&X)"));
        QCOMPARE(testing::ClippedCaptions(m_window.get()), QStringList());
    }

    // A window the operator maximised or made larger stays so when a run ends, in both modes: the
    // next click lands where it aimed. Opened again, it takes the described size.
    void operatorSizeOutlastsARun_data() {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("maximise"); // otherwise made larger by hand
        QTest::newRow("Upgrade selected, maximised") << true << true;
        QTest::newRow("Upgrade selected, made larger") << true << false;
        QTest::newRow("Firmware upgrade, maximised") << false << true;
        QTest::newRow("Firmware upgrade, made larger") << false << false;
    }
    void operatorSizeOutlastsARun() {
        QFETCH(bool, multi);
        QFETCH(bool, maximise);
        add("02 77 01 00 00 01", "10.77.1.11", 1);
        add("02 77 01 00 00 02", "10.77.1.12", 1);
        auto probeClock = std::make_unique<FakeClock>();
        FakeClock* probe = probeClock.get();
        m_window->modeProbe().setClock(std::move(probeClock));
        m_window->setSearchTransport([this] { return &m_search; }, [] { return 1901; });
        if (multi)
            m_window->takeModules(selection());
        else
            m_window->presetTarget(QStringLiteral("10.77.1.11"), QStringLiteral("02 77 01 00 00 01"));
        QCOMPARE(m_window->width(), multi ? 780 : 342); // the described width
        if (maximise)
            m_window->showMaximized();
        else
            m_window->resize(QSize(790, 560));
        QApplication::processEvents();
        const QRect before = m_window->geometry();
        QVERIFY(before.height() >= 560);
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        runUntilIdle([&] { probe->advance(100ms); });
        QCOMPARE(m_modules[0].stored, m_image);
        QApplication::processEvents();
        QCOMPARE(m_window->isMaximized(), maximise);
        QCOMPARE(m_window->geometry(), before);
        // A language switch after the run keeps it too.
        LangList()->UseChinese = true;
        m_window->applyTexts();
        QCOMPARE(m_window->geometry(), before);
    }

    // Each opening, from either menu item, puts the window where it was last: a dialog is otherwise
    // placed anew over its parent, elsewhere each time (its width differs between the two modes).
    void opensWhereItWasLast() {
        add("02 77 01 00 00 01", "10.77.1.11");
        m_window->hide();
        QList<QPoint> places;
        const auto noteAndExit = [&](std::optional<QPoint> moveTo) {
            QTimer::singleShot(0, this, [&, moveTo] {
                QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
                if (moveTo) {
                    // The operator drags it elsewhere (the window system moves it).
                    m_window->windowHandle()->setFramePosition(*moveTo);
                    QVERIFY(QTest::qWaitFor([&] { return m_window->pos() == *moveTo; }));
                }
                places << m_window->pos();
                QTest::mouseClick(button("btn_Exit"), Qt::LeftButton);
            });
        };
        noteAndExit(std::nullopt);
        m_window->openForSelected();
        noteAndExit(std::nullopt);
        m_window->openFromMenu(QStringLiteral("10.77.1.11"), QStringLiteral("02 77 01 00 00 01"));
        noteAndExit(QPoint(41, 57));
        m_window->openForSelected();
        noteAndExit(std::nullopt);
        m_window->openFromMenu(QString(), QString());
        noteAndExit(std::nullopt);
        m_window->openForSelected();
        QCOMPARE(places.size(), 5);
        QCOMPARE(places[1], places[0]);
        QCOMPARE(places.mid(2), QList<QPoint>({QPoint(41, 57), QPoint(41, 57), QPoint(41, 57)}));
    }

    void noToModulesSharingAnIpSendsNothing() {
        add("02 77 01 02 00 00", "10.77.1.12");
        add("02 77 01 05 00 00", "10.77.1.12");
        m_window->takeModules(selection());
        m_answer = false;
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        QCOMPARE(m_questions.size(), 1);
        QVERIFY(button("btn_Exit")->isEnabled());
        QVERIFY(m_search.takeSent().isEmpty());
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(m_jobRunning.isEmpty());
        QCOMPARE(rows(), QStringList({"02 77 01 02 00 00 | 10.77.1.12 | VYR | 2002 |  | waiting",
                                      "02 77 01 05 00 00 | 10.77.1.12 | VYR | 2002 |  | waiting"}));
    }

    void unreadableImageSendsNothing() {
        add("02 77 01 00 00 01", "10.77.1.11");
        m_window->takeModules(selection());
        m_window->findChild<QLineEdit*>(QStringLiteral("edt_BinFileName"))->setText(m_dir.filePath("missing.bin"));
        QTest::mouseClick(button("btn_Program"), Qt::LeftButton);
        QVERIFY(button("btn_Exit")->isEnabled());
        QVERIFY(m_search.takeSent().isEmpty());
        QVERIFY(!m_window->endpoint().isOpen());
        QVERIFY(m_jobRunning.isEmpty());
        QCOMPARE(status()->text(), LookupText("lang_Hint_Upfailed"));
        QVERIFY(
            m_window->findChild<QLabel*>(QStringLiteral("lbl_Reason"))->text().contains(QStringLiteral("missing.bin")));
    }

    void describedMenuItemOpensTheSingleModuleWindow() {
        add("02 77 01 00 00 01", "10.77.1.11");
        m_window->takeModules(selection());
        QVERIFY(m_window->multiMode());
        // The described item: the target fields again, no module list, nothing else changed.
        bool singleWhileOpen = false;
        QTimer::singleShot(0, this, [&] {
            singleWhileOpen =
                !m_window->multiMode() && m_window->findChild<QGroupBox*>(QStringLiteral("grp1"))->isVisible() &&
                !list()->isVisible() &&
                m_window->findChild<QLineEdit*>(QStringLiteral("edt_IP"))->text() == QStringLiteral("10.77.1.11");
            QTest::mouseClick(button("btn_Exit"), Qt::LeftButton);
        });
        m_window->openFromMenu(QStringLiteral("10.77.1.11"), QStringLiteral("02 77 01 00 00 01"));
        QVERIFY(singleWhileOpen);
    }
};

QTEST_MAIN(TestUpgradeFleet)
#include "test_upgrade_fleet.moc"
