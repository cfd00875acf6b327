// The program's icon: compiled in at every size a window system asks for, and drawn (not empty).
#include <QImage>
#include <QTest>

#include "gui/app/program_icon.h"

class TestProgramIcon : public QObject {
    Q_OBJECT

private slots:
    void hasEverySize_data() {
        QTest::addColumn<int>("size");
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void hasEverySize() {
        QFETCH(int, size);
        const QIcon icon = vyr::ProgramIcon();
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The tile's corners are transparent, its middle is not.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
    }
};

QTEST_MAIN(TestProgramIcon)
#include "test_program_icon.moc"
