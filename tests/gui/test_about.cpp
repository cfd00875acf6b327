// The About window: version label, picture (built in or About.jpg), the website label's click.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "clipping.h"
#include "core/lang/text_lookup.h"
#include "core/version.h"
#include "gui/widgets/frm_about.h"

using namespace vyr;

// Each test builds its own Tfrm_About on m_dir, so a picture written by one data row reaches only
// the window built right after it. Cleanup deletes About.jpg and frees the language list, so the
// next test starts with the built-in picture and the default language again.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    // A folder that could not be made would leave every path below without meaning, so each test
    // stops here before building a window.
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() {
        QFile::remove(QDir(m_dir.path()).filePath("About.jpg"));
        FreeLangList();
    }

    void versionLabelCarriesTheProgramVersion() {
        Tfrm_About about(m_dir.path());
        const QString version = QString::fromLatin1(ProgramVersionText());
        QVERIFY(!version.isEmpty());
        // The expected label is a space and a capital V before the version text, so an empty
        // version would pass as " V" if the check above did not refuse it.
        QCOMPARE(about.findChild<QLabel*>("lbl_version")->text(), " V" + version);
        // The language step leaves the version label alone.
        about.applyTexts();
        QCOMPARE(about.findChild<QLabel*>("lbl_version")->text(), " V" + version);
    }

    void picture_data() {
        QTest::addColumn<QByteArray>("fileBytes"); // empty: no About.jpg
        QTest::addColumn<QSize>("shown");
        // 100 by 100 is the size the window shows whenever About.jpg is missing or not read as a
        // JPEG, and every refused row expects it.
        QTest::newRow("no file: built-in picture") << QByteArray() << QSize(100, 100);
        QTest::newRow("JPEG of its own size") << Jpeg(QSize(150, 80)) << QSize(150, 80);
        QTest::newRow("not a picture: built-in kept") << QByteArray("this is not a JPEG") << QSize(100, 100);
        // The bytes form a readable PNG, yet the test expects the built-in picture: the file
        // counts only as a JPEG.
        QTest::newRow("a PNG under the JPEG name: built-in kept") << Png(QSize(60, 60)) << QSize(100, 100);
        // The first 40 bytes of a valid JPEG, so a file cut off in transfer must not replace the
        // picture either.
        QTest::newRow("cut-off JPEG: built-in kept") << Jpeg(QSize(150, 80)).left(40) << QSize(100, 100);
    }
    void picture() {
        QFETCH(QByteArray, fileBytes);
        QFETCH(QSize, shown);
        // An empty column means no file is written at all, which is the first row's case.
        if (!fileBytes.isEmpty()) {
            QFile file(QDir(m_dir.path()).filePath("About.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileBytes);
        }
        Tfrm_About about(m_dir.path());
        auto* picture = about.findChild<QLabel*>("img_About");
        // Both the pixmap and the label must have the picture's own size: a 150 by 80 JPEG resizes
        // the label instead of being scaled into the 100 by 100 place.
        QCOMPARE(picture->pixmap().size(), shown);
        QCOMPARE(picture->size(), shown);
    }

    void websiteUrl_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("opened"); // empty: nothing is opened
        // The rows expect an address to be opened only with an http or https scheme and a host,
        // after the spaces around it are trimmed. The expected address goes through QUrl, so HTTP
        // and http give the same address. Any other scheme, no scheme, no host or an empty caption
        // opens nothing.
        QTest::newRow("http") << "http://www.example.com"
                              << "http://www.example.com";
        QTest::newRow("https with path") << "https://example.com/en/"
                                         << "https://example.com/en/";
        QTest::newRow("spaces around") << "  http://example.com  "
                                       << "http://example.com";
        QTest::newRow("upper-case scheme") << "HTTP://example.com"
                                           << "http://example.com";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("no scheme") << "www.example.com"
                                   << "";
        QTest::newRow("http without host") << "http://"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void websiteUrl() {
        QFETCH(QString, caption);
        QFETCH(QString, opened);
        Tfrm_About about(m_dir.path());
        QList<QUrl> urls;
        // The opener takes the place of the browser, so each click is recorded in urls instead of
        // leaving the test.
        about.setUrlOpener([&urls](const QUrl& url) { urls.append(url); });
        auto* website = about.findChild<QLabel*>("lbl_About_Website");
        // The caption is set directly, so the click must act on the label's current text rather
        // than on the address the language table holds.
        website->setText(caption);
        QTest::mouseClick(website, Qt::LeftButton);
        if (opened.isEmpty()) {
            QVERIFY(urls.isEmpty());
        } else {
            QCOMPARE(urls.size(), 1);
            QCOMPARE(urls.first(), QUrl(opened));
        }
    }

    void websiteLabelLooksLikeALink() {
        Tfrm_About about(m_dir.path());
        auto* website = about.findChild<QLabel*>("lbl_About_Website");
        QVERIFY(website->font().underline());
        QCOMPARE(website->cursor().shape(), Qt::PointingHandCursor);
        // The OK button must be able to take focus so the dialog can be closed from the keyboard.
        QCOMPARE(about.findChild<QPushButton*>("btn_About_Yes")->focusPolicy() != Qt::NoFocus, true);
    }

    void languageSwitchChangesTextsAndTheAddressOpened() {
        // A language list from an empty path. UseChinese is set before the window is built, so the
        // first checks see the Chinese texts it was built with.
        CreateLangList(QString());
        LangList()->UseChinese = true;
        Tfrm_About about(m_dir.path());
        QList<QUrl> urls;
        about.setUrlOpener([&urls](const QUrl& url) { urls.append(url); });
        auto* website = about.findChild<QLabel*>("lbl_About_Website");
        QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
        QCOMPARE(about.findChild<QPushButton*>("btn_About_Yes")->text(), QStringLiteral("确 认"));
        // This click happens while Chinese is chosen and records the first address. The second
        // click, after the switch back, records the second.
        QTest::mouseClick(website, Qt::LeftButton);

        LangList()->UseChinese = false;
        about.applyTexts();
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.findChild<QLabel*>("lbl_About_Contact")->text(), QStringLiteral("Contact Us:"));
        QCOMPARE(about.findChild<QPushButton*>("btn_About_Yes")->text(), QStringLiteral("OK"));
        QTest::mouseClick(website, Qt::LeftButton);

        QCOMPARE(urls.size(), 2);
        // Each recorded address must equal the website text of its language, and the two must
        // differ. This shows that the click reads the address of the current language and not the
        // one the window was built with.
        QCOMPARE(urls[0].toString(), QString::fromLatin1(TextLookupIn("lang_About_Website", true)));
        QCOMPARE(urls[1].toString(), QString::fromLatin1(TextLookupIn("lang_About_Website", false)));
        QVERIFY(urls[0] != urls[1]);
    }

    void noCaptionIsCutInEitherLanguage() {
        CreateLangList(QString());
        // Each window is built in one language, switched to the other and then back. Each language
        // is therefore checked twice, once on a window built in it and once on a window built in
        // the other.
        for (bool startChinese : {true, false}) {
            LangList()->UseChinese = startChinese;
            Tfrm_About about(m_dir.path());
            about.show();
            for (bool chinese : {!startChinese, startChinese}) {
                LangList()->UseChinese = chinese;
                about.applyTexts();
                // Lets the layout settle on the new texts before the captions are measured, since
                // ClippedCaptions compares against the widgets' current sizes.
                QApplication::processEvents();
                QCOMPARE(testing::ClippedCaptions(&about), QStringList());
            }
        }
    }

    void okCloses() {
        Tfrm_About about(m_dir.path());
        about.show();
        QTest::mouseClick(about.findChild<QPushButton*>("btn_About_Yes"), Qt::LeftButton);
        // Clicking OK hides the window. The object is still alive, so isVisible can be read.
        QVERIFY(!about.isVisible());
    }

private:
    // Fills an image of the given size with one colour and encodes it in memory. QImage::save
    // picks the writer by the format name, so "JPG" gives JPEG bytes and "PNG" gives PNG bytes.
    static QByteArray Encoded(const QSize& size, const char* format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    static QByteArray Jpeg(const QSize& size) { return Encoded(size, "JPG"); }
    static QByteArray Png(const QSize& size) { return Encoded(size, "PNG"); }

    // One temporary folder for the whole test object, made when the object is created and shared
    // by every test, which is why cleanup removes About.jpg.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
