// Every message a single-module command leaves in the status bar fits its panel at the window's
// default size, in both languages, for the widest address a module can have.
#include <QLabel>

#include "client/module_commands.h"
#include "core/protocol/commands.h"
#include "gui/main_window/command_texts.h"
#include "gui/widgets/gbk.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

// The longest text a dotted IPv4 address can have: 15 characters.
const QString Widest = QStringLiteral("255.255.255.255");

ModuleCommandResult Done() {
    return {};
}

// The reply bytes come from hex. The code defaults to ResultModuleError, and the password row
// passes ResultCredentials instead.
ModuleCommandResult Answered(const char* hex, int code = ResultModuleError) {
    ModuleCommandResult r;
    r.code = code;
    r.reply = QByteArray::fromHex(hex);
    return r;
}

ModuleCommandResult ReadBackDiffers() {
    ModuleCommandResult r;
    r.code = ResultModuleError;
    // A read-back mismatch carries its own text, which goes into the status message.
    r.mismatch = QStringLiteral("LocalPort1 is 4000, expected 4001");
    return r;
}

ModuleCommandResult Conflict() {
    ModuleCommandResult r;
    r.code = ResultConflict;
    // notSent marks a command held back because of a MAC conflict, and reason gives the long
    // explanation.
    r.notSent = true;
    r.reason = QStringLiteral("read settings 02 77 01 05 00 00: 02 77 01 05 00 00 answered from 10.77.1.15 and "
                              "10.77.1.16: another host answers for this MAC, so nothing goes to it");
    return r;
}

ModuleCommandResult NoReply() {
    ModuleCommandResult r;
    r.code = ResultNoReply;
    return r;
}

// Room for text in a panel: its contents less the indent a framed label leaves on the left.
int Room(const QLabel* panel) {
    // A negative indent means the label uses half the width of an 'x', so that case is computed
    // the same way here.
    const int indent = panel->indent() >= 0 ? panel->indent() : panel->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    return panel->contentsRect().width() - indent;
}

} // namespace

class TestStatusFit : public QObject {
    Q_OBJECT
private slots:
    void commandMessagesFitTheMessagePanel_data();
    void commandMessagesFitTheMessagePanel();
};

void TestStatusFit::commandMessagesFitTheMessagePanel_data() {
    QTest::addColumn<bool>("chinese");
    for (const bool chinese : {false, true})
        QTest::newRow(chinese ? "Chinese" : "English") << chinese;
}

void TestStatusFit::commandMessagesFitTheMessagePanel() {
    QFETCH(bool, chinese);
    MainFixture f;
    // The locale is set before makeMain, so the window starts in the chosen language.
    f.chineseLocale = chinese;
    auto w = f.makeMain();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* panel = Find<QLabel>(w.get(), "MessagePanel");
    const int room = Room(panel);
    // A room of over 100 px shows that the panel was laid out before anything is measured against
    // it.
    QVERIFY(room > 100);

    // Each command's outcomes, with the longest command name where the name is shown.
    struct Row {
        const char* name;
        uint8_t command;
        ModuleCommandResult result;
    };
    const Row rows[] = {
        {"read", CmdReadSettings, Done()},
        {"read running", CmdReadTemporary, Done()},
        {"defaults", CmdLoadDefaults, Done()},
        {"base save", CmdSetBase, Done()},
        {"port save", CmdSetPort2, Done()},
        {"store", CmdStoreSettings, Done()},
        {"reset", CmdReset, Done()},
        {"read back differs", CmdStoreSettings, ReadBackDiffers()},
        {"check error", CmdReadTemporary, Answered("450A")},
        {"other error", CmdReadTemporary, Answered("FF010045")},
        {"password refused", CmdReadTemporary, Answered("FF010050", ResultCredentials)},
        {"no reply", CmdReadTemporary, NoReply()},
        {"no reply to a save", CmdSetPort2, NoReply()},
        {"no reply to defaults", CmdLoadDefaults, NoReply()},
        {"no reply to a store", CmdStoreSettings, NoReply()},
        {"no reply to a reset", CmdReset, NoReply()},
        {"MAC in conflict", CmdReadTemporary, Conflict()},
    };
    QStringList texts;
    for (const Row& row : rows)
        texts << CommandResultText(row.command, Widest, row.result);
    // A save whose form holds another module's settings names the module by address and MAC.
    texts << LookupText("lang_Hint_ReadFirst").arg(Widest + QStringLiteral("  02 77 01 05 00 00"));

    const QFontMetrics metrics = panel->fontMetrics();
    QStringList cut;
    // widest is only reported in the log; the pass or fail result depends on the cut list.
    int widest = 0;
    for (const QString& text : texts) {
        const int width = metrics.horizontalAdvance(text);
        widest = std::max(widest, width);
        // A text exactly as wide as the room still fits; only wider texts are listed as cut, with
        // their width.
        if (width > room)
            cut << QStringLiteral("%1 px: %2").arg(width).arg(text);
    }
    qInfo("the panel has %d px for text, the widest message takes %d px", room, widest);
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("room %1 px\n").arg(room) + cut.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestStatusFit)
#include "test_status_fit.moc"
