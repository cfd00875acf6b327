// The English window's Chinese caption ("中文(&L)") comes from the built-in caption font, and is drawn
// pixel for pixel as the system's CJK font draws it by fallback.
#include <QAction>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "gui/widgets/cjk_caption_font.h"
#include "main_fixture.h"

using namespace vyr;
using namespace vyr::test;

namespace {

const QString SystemCjkFamily = QStringLiteral("WenQuanYi Micro Hei");

// The family of each glyph run of the text laid out in the font, in the order of the text.
QStringList RunFamilies(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families.append(run.rawFont().familyName());
    return families;
}

QImage Drawn(const QFont& font, const QString& text) {
    QImage image(120, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 120, 30), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
    return image;
}

// The font without the caption family: what the window drew before, the CJK glyphs by fallback.
QFont WithoutCaption(QFont font) {
    QStringList families = font.families();
    families.removeAll(CjkCaptionFamily());
    font.setFamilies(families);
    return font;
}

} // namespace

class TestCjkCaptionFont : public QObject {
    Q_OBJECT
private slots:
    void englishMenuBarTakesTheChineseFromTheBuiltInFont();
    void drawnAsTheSystemFontDrawsIt_data();
    void drawnAsTheSystemFontDrawsIt();
};

void TestCjkCaptionFont::englishMenuBarTakesTheChineseFromTheBuiltInFont() {
    QCOMPARE(CjkCaptionFamily(), QStringLiteral("vyrconfig CJK caption"));
    MainFixture f;
    std::unique_ptr<Tfrm_Main> w = f.makeMain();
    QCOMPARE(Find<QAction>(w.get(), "mniEnglish1")->text(), QStringLiteral("中文(&L)"));
    const QFont font = Find<QMenuBar>(w.get(), "mm1")->font();
    QCOMPARE(RunFamilies(font, QStringLiteral("中文")), QStringList{QStringLiteral("vyrconfig CJK caption")});
    // Latin text keeps the menu bar's own font.
    QVERIFY(!RunFamilies(font, QStringLiteral("Device")).contains(QStringLiteral("vyrconfig CJK caption")));
}

void TestCjkCaptionFont::drawnAsTheSystemFontDrawsIt_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("language item") << QStringLiteral("中文(&L)");
    QTest::newRow("both characters, other order") << QStringLiteral("文中");
}

void TestCjkCaptionFont::drawnAsTheSystemFontDrawsIt() {
    QFETCH(QString, text);
    if (!QFontDatabase::families().contains(SystemCjkFamily))
        QSKIP("no WenQuanYi Micro Hei (fonts-wqy-microhei): nothing to compare with");
    MainFixture f;
    std::unique_ptr<Tfrm_Main> w = f.makeMain();
    const QFont font = Find<QMenuBar>(w.get(), "mm1")->font();
    const QFont before = WithoutCaption(font);
    // The comparison is with the system's CJK font itself.
    QVERIFY(RunFamilies(before, QStringLiteral("中文")).contains(SystemCjkFamily));
    const QImage drawn = Drawn(font, text);
    QVERIFY(drawn != Drawn(QFont(), QString()));  // something was drawn
    QCOMPARE(drawn, Drawn(before, text));
}

QTEST_MAIN(TestCjkCaptionFont)
#include "test_cjk_caption_font.moc"
