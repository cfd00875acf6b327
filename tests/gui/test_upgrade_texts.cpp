// The texts the upgrade window and the fleet windows make from the client's results, in both
// languages: failure reasons from the outcome and the result code (never the client's English
// reason), the rows of a mass upgrade, its progress line, and the width of its message boxes.
#include <QApplication>
#include <QTest>

#include "client/client_error.h"
#include "core/lang/text_lookup.h"
#include "gui/widgets/failure_reason_text.h"
#include "gui/widgets/gbk.h"
#include "gui/upgrade/upgrade_message_box.h"
#include "gui/upgrade/upgrade_rows.h"

using namespace vyr;

namespace {

// Builds a finished module result with the old version fixed at 2002 and an English client reason
// that names an address. None of the expected texts below contain that reason, so each comparison
// also shows that the reason never reaches what the windows display.
UpgradeModuleResult Ended(int code, Outcome outcome, bool woken, int percent = 0, bool inBootLoader = false) {
    UpgradeModuleResult r;
    r.stage = UpgradeModuleResult::Stage::Done;
    r.code = code;
    r.outcome = outcome;
    r.woken = woken;
    r.percent = percent;
    r.inBootLoader = inBootLoader;
    r.oldVersion = 2002;
    r.reason = QStringLiteral("read running settings: no reply from 10.77.1.11 within 3 s");
    return r;
}

} // namespace

class TestUpgradeTexts : public QObject {
    Q_OBJECT

private slots:
    // Each test function starts with a new language list and frees it in cleanup, so a language
    // flag set by one test does not carry into the next.
    void init() { CreateLangList(QString()); }
    void cleanup() { FreeLangList(); }

    void failureReasonsByOutcomeAndCode_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // Each row pairs an outcome and a result code with the text expected in English and in
        // Chinese; only these two inputs go into FailedResultText.
        QTest::newRow("no reply") << int(Outcome::Failed) << int(ResultNoReply) << "failed: no reply"
                                  << QString::fromUtf8("失败：无应答");
        QTest::newRow("module error") << int(Outcome::Failed) << int(ResultModuleError)
                                      << "failed: the module answered with an error, or did not keep what was sent"
                                      << QString::fromUtf8("失败：模块应答错误，或未保存所发送的内容");
        QTest::newRow("refused value") << int(Outcome::Failed) << int(ResultUsage)
                                       << "failed: a value was refused; nothing was sent"
                                       << QString::fromUtf8("失败：数值无效，未发送");
        QTest::newRow("password") << int(Outcome::Failed) << int(ResultCredentials)
                                  << "failed: wrong user name or password"
                                  << QString::fromUtf8("失败：用户名或密码错误");
        QTest::newRow("old firmware") << int(Outcome::Failed) << int(ResultFirmware) << "failed: firmware below 2002"
                                      << QString::fromUtf8("失败：固件低于2002");
        QTest::newRow("conflict") << int(Outcome::Failed) << int(ResultConflict)
                                  << "failed: its MAC answered from two addresses: another host answers for it, so "
                                     "nothing goes to it"
                                  << QString::fromUtf8("失败：该MAC地址从两个IP地址应答：另有主机冒用此MAC，因此不向其发送任何内容");
        // Same code as the "module error" row, but with outcome NotUpgraded: the outcome alone
        // turns the text into the old-version message.
        QTest::newRow("not upgraded") << int(Outcome::NotUpgraded) << int(ResultModuleError)
                                      << "failed: the image was delivered, but the module came back with its old version"
                                      << QString::fromUtf8("失败：固件已送达，但模块重启后仍为原版本");
        // A cancellation gives the bare word even though its code is ResultNoReply, so the
        // no-reply text does not appear.
        QTest::newRow("cancelled") << int(Outcome::Cancelled) << int(ResultNoReply) << "cancelled"
                                   << QString::fromUtf8("已取消");
        // A code of no known kind falls back to printing its number, here 9, in both languages.
        QTest::newRow("a code of no kind known") << int(Outcome::Failed) << 9 << "failed: error code 9"
                                                 << QString::fromUtf8("失败：错误代码9");
        // A successful outcome gives an empty string in both languages, so callers can show
        // nothing.
        QTest::newRow("success") << int(Outcome::Changed) << int(ResultDone) << ""
                                 << "";
    }
    void failureReasonsByOutcomeAndCode() {
        QFETCH(int, outcome);
        QFETCH(int, code);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // Both languages are checked on the same inputs by flipping the flag between calls, so the
        // text is chosen by the flag at call time.
        LangList()->UseChinese = false;
        QCOMPARE(FailedResultText(Outcome(outcome), code), english);
        LangList()->UseChinese = true;
        QCOMPARE(FailedResultText(Outcome(outcome), code), chinese);
    }

    // Rows of a mass upgrade: the client's English reason never shows in the row.
    void upgradeRowsInBothLanguages_data() {
        QTest::addColumn<UpgradeModuleResult>("result");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // Worked: oldVersion 2002 from Ended and newVersion 2003 set here give "2002 -> 2003".
        UpgradeModuleResult upgraded = Ended(ResultDone, Outcome::Upgraded, true, 100);
        upgraded.newVersion = 2003;
        QTest::newRow("upgraded") << upgraded << "upgraded: version 2002 -> 2003"
                                  << QString::fromUtf8("已升级：版本 2002 → 2003");
        QTest::newRow("back with its old version")
            << Ended(ResultModuleError, Outcome::NotUpgraded, true, 100)
            << "failed: the image was delivered, but the module came back with its old version"
            << QString::fromUtf8("失败：固件已送达，但模块重启后仍为原版本");
        QTest::newRow("its MAC from a second address")
            << Ended(ResultConflict, Outcome::Failed, true, 100)
            << "failed: its MAC answered from two addresses: another host answers for it, so nothing goes to it"
            << QString::fromUtf8("失败：该MAC地址从两个IP地址应答：另有主机冒用此MAC，因此不向其发送任何内容");
        // The failure table turns ResultNoReply with Failed into "no reply", but a row for a woken
        // module at 100% says the image was delivered and not found again, so the row text also
        // weighs woken and percent.
        QTest::newRow("never found again") << Ended(ResultNoReply, Outcome::Failed, true, 100)
                                           << "failed: image delivered, but not found again"
                                           << QString::fromUtf8("失败：固件已送达，但之后未能重新找到模块");
        // Cancelled at 21% with inBootLoader set is reported as a failure, not a cancellation,
        // because the module stays in its boot loader.
        QTest::newRow("abandoned by the second Cancel")
            << Ended(ResultModuleError, Outcome::Cancelled, true, 21, true)
            << "failed: cancelled during the transfer; it stays in its boot loader"
            << QString::fromUtf8("失败：升级中途取消，模块停留在引导程序中");
        QTest::newRow("cancelled after delivery") << Ended(ResultNoReply, Outcome::Cancelled, true, 100)
                                                  << "cancelled after the image was delivered: not verified"
                                                  << QString::fromUtf8("已取消：固件已送达，但未核实新版本");
        // A module cancelled before it was woken gets the bare "cancelled", like the failure
        // table.
        QTest::newRow("never woken") << Ended(ResultNoReply, Outcome::Cancelled, false) << "cancelled"
                                     << QString::fromUtf8("已取消");
    }
    void upgradeRowsInBothLanguages() {
        QFETCH(UpgradeModuleResult, result);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        LangList()->UseChinese = false;
        QCOMPARE(UpgradeRowText(result), english);
        LangList()->UseChinese = true;
        QCOMPARE(UpgradeRowText(result), chinese);
    }

    // Twelve modules, three ended (two upgraded, one failed), one of them refused before its
    // wake-up: finished modules and their share, failures as failures.
    void progressCountsFinishedModules() {
        // The nine default results and the one still Upgrading count as unfinished. Worked: the
        // three Ended entries give 3 of 12, which is 25%, split 2 upgraded, 1 failed, 0 not sent.
        QList<UpgradeModuleResult> results(12);
        results[0] = Ended(ResultDone, Outcome::Upgraded, true, 100);
        results[1] = Ended(ResultNoReply, Outcome::Failed, true, 40);
        results[2] = Ended(ResultDone, Outcome::Upgraded, true, 100);
        results[3].stage = UpgradeModuleResult::Stage::Upgrading;
        LangList()->UseChinese = false;
        QCOMPARE(UpgradeProgressText(results), QStringLiteral(" 3 of 12 finished, 25%: 2 upgraded, 1 failed, 0 not sent"));
        LangList()->UseChinese = true;
        QCOMPARE(UpgradeProgressText(results), QString::fromUtf8(" 已结束 3/12，25%：2 已升级，1 失败，0 未发送"));
        // A module cancelled before its wake-up counts as finished and as "not sent". Worked: 4 of
        // 12 is 33.3, shown as 33%.
        results[4] = Ended(ResultNoReply, Outcome::Cancelled, false);
        LangList()->UseChinese = false;
        QCOMPARE(UpgradeProgressText(results), QStringLiteral(" 4 of 12 finished, 33%: 2 upgraded, 1 failed, 1 not sent"));
        // The summary uses the same three counts but leaves out the finished share.
        QCOMPARE(UpgradeSummaryText(results), QStringLiteral(" Finished: 2 upgraded, 1 failed, 1 not sent"));
    }

    void messageBoxIsAsWideAsItsTitle() {
        const QString title = QStringLiteral("VYR-SX1900-KM3 Configuration Tool, firmware upgrade of the selected modules");
        QMessageBox box(QMessageBox::Question, title, QStringLiteral("Go?"), QMessageBox::Yes | QMessageBox::No);
        // WidenForTitle runs before show. processEvents lets the layout settle before the width is
        // compared with the title's advance in the box's own font, and the width is printed if the
        // check fails.
        WidenForTitle(box);
        box.show();
        QApplication::processEvents();
        QVERIFY2(box.width() > box.fontMetrics().horizontalAdvance(title),
                 qPrintable(QString::number(box.width())));
    }
};

QTEST_MAIN(TestUpgradeTexts)
#include "test_upgrade_texts.moc"
