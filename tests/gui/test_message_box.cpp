// Message boxes keep what must be read in one piece on one line: a MAC and a menu path.
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextLayout>

#include "core/lang/text_lookup.h"
#include "gui/widgets/gbk.h"
#include "gui/widgets/message_box.h"

using namespace vyr;

namespace {

// The lines a label of this width and font breaks its text into.
QStringList Lines(const QString& text, const QFont& font, int width) {
    // The layout uses the label's own font, so line breaks match what the box draws.
    QTextLayout layout(text, font);
    QTextOption option;
    // WordWrap breaks only at break opportunities, so no-break spaces and word joiners keep their
    // pieces together.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Every line is given the full width. The loop ends when createLine returns an invalid
        // line because the text is used up.
        line.setLineWidth(width);
        // textStart and textLength give each line's part of the original string.
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void unbrokenTexts_data();
    void unbrokenTexts();
    void boxesBreakNoMacOrMenuPath_data();
    void boxesBreakNoMacOrMenuPath();
};

void TestMessageBox::unbrokenTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Only the single spaces inside a six-pair MAC turn into U+00A0; the double space before it
    // stays as it is.
    QTest::newRow("a MAC") << "Reset 10.77.1.2  00 11 22 33 44 55 now?"
                           << QStringLiteral("Reset 10.77.1.2  00\u00A011\u00A022\u00A033\u00A044\u00A055 now?");
    // Lower-case hex digits and a MAC wrapped in parentheses are matched too.
    QTest::newRow("two MACs, lower case")
        << "(02 77 01 05 00 00) and 02 77 01 04 0a 0b."
        << QStringLiteral("(02\u00A077\u00A001\u00A005\u00A000\u00A000) and 02\u00A077\u00A001\u00A004\u00A00a\u00A00b.");
    // With only five pairs the text is no MAC and is returned unchanged.
    QTest::newRow("five pairs are no MAC") << "00 11 22 33 44 and more" << "00 11 22 33 44 and more";
    // U+2060, the word joiner, between '-' and '>' prevents a break after the hyphen.
    QTest::newRow("a menu path") << "please upgrade: Device->Firmware upgrade"
                                 << QStringLiteral("please upgrade: Device-\u2060>Firmware upgrade");
}

void TestMessageBox::unbrokenTexts() {
    QFETCH(QString, text);
    QTEST(UnbrokenText(text), "shown");
}

void TestMessageBox::boxesBreakNoMacOrMenuPath_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("whole"); // what must stand on one line
    const QString taken = QStringLiteral("%1 is the address of another listed module (%2). Give it to %3 too? Two "
                                         "modules on one address cannot be told apart.");
    QTest::newRow("address question") << false
                                      << taken.arg(QStringLiteral("10.77.1.15"), QStringLiteral("02 77 01 05 00 00"),
                                                   QStringLiteral("10.77.1.14  02 77 01 04 00 00"))
                                      << QStringList{"02 77 01 05 00 00", "02 77 01 04 00 00"};
    // An empty text column means that the upgrade hint is looked up in the chosen language.
    QTest::newRow("firmware 2001") << false << QString() << QStringList{"Device->Firmware"};
    QTest::newRow("firmware 2001, in Chinese") << true << QString() << QStringList{"备->固"};
}

void TestMessageBox::boxesBreakNoMacOrMenuPath() {
    QFETCH(bool, chinese);
    QFETCH(QString, text);
    QFETCH(QStringList, whole);
    // The language list is rebuilt for each row. UseChinese is switched on only for the lookup and
    // reset before the box is built.
    CreateLangList(QString());
    LangList()->UseChinese = chinese;
    if (text.isEmpty())
        text = LookupText("lang_Hint_UpPleaseUpgrade");
    LangList()->UseChinese = false;
    QMessageBox box(QMessageBox::Question, QStringLiteral("VYR-SX1900-KM3 V1.0.0.1"), UnbrokenText(text),
                    QMessageBox::Yes | QMessageBox::No);
    // FitTitle adjusts the box for its title before it is shown and measured.
    FitTitle(box);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    // The lines as the box's label draws them, with the ordinary spaces and hyphens put back.
    QStringList lines = Lines(label->text(), label->font(), label->contentsRect().width());
    for (QString& line : lines)
        line = line.replace(QChar(0x00A0), QLatin1Char(' ')).remove(QChar(0x2060)).trimmed();
    for (const QString& piece : whole) {
        bool found = false;
        for (const QString& line : lines)
            found |= line.contains(piece);
        // On failure, the message lists every drawn line, so the break can be seen.
        QVERIFY2(found, qPrintable(piece + QStringLiteral(" is broken over the lines:\n") + lines.join('\n')));
    }
}

QTEST_MAIN(TestMessageBox)
#include "test_message_box.moc"
