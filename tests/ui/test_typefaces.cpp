// The embedded typefaces, checked on rendered pixels: Geist really renders three different weights
// and the display face is Manrope. The sample is written to screenshots/typefaces.png.

#include "typefaces.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

using namespace tallyfern;

namespace {

const QString sample = QStringLiteral("Tallyfern 09:41:27 Hamburgefonstiv $1,234.50");
constexpr QSize sampleSize(760, 48);

QImage render(const QFont &font)
{
    QImage image(sampleSize, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(8, 0), sampleSize), Qt::AlignVCenter | Qt::AlignLeft, sample);
    return image;
}

// How much black the text puts down: heavier weights cover more of the same area.
qint64 ink(const QImage &image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            sum += 255 - line[x];
    }
    return sum;
}

QFont face(const QString &family, int weight)
{
    QFont font(family);
    font.setPixelSize(28);
    font.setWeight(QFont::Weight(weight));
    return font;
}

}  // namespace

class TestTypefaces : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(Typefaces::load()); }

    void familiesAreRegistered()
    {
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains("Geist"));
        QVERIFY(families.contains("Manrope ExtraLight"));
        QCOMPARE(QGuiApplication::font().family(), "Geist");
    }

    void everyCharacterComesFromTheFace_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("resolved");
        for (int weight : {100, 200, 300, 400, 500, 600, 700, 800, 900})
            QTest::addRow("Geist %d", weight) << Typefaces::sans() << weight << "Geist";
        for (int weight : {200, 300, 400, 500, 600, 700, 800})
            QTest::addRow("Manrope %d", weight) << Typefaces::display() << weight << "Manrope ExtraLight";
    }

    // Laid-out text uses the embedded face at the asked weight for every character, Latin and
    // Latin-extended alike: no glyph falls back to another face.
    void everyCharacterComesFromTheFace()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(QString, resolved);
        const QFont font = face(family, weight);
        QCOMPARE(QFontInfo(font).family(), resolved);
        QCOMPARE(QFontInfo(font).weight(), weight);

        QTextLayout layout(sample + QStringLiteral(" Łódź Őrség Ţară çà"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        for (const QGlyphRun &run : runs) {
            QCOMPARE(run.rawFont().familyName().toLower(), resolved.toLower());
            QCOMPARE(run.rawFont().weight(), weight);
        }
    }

    // Figures line up in columns: every digit has the same advance, in both faces.
    void figuresAreTabular_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        for (int weight : {400, 500, 600})
            QTest::addRow("Geist %d", weight) << Typefaces::sans() << weight;
        QTest::addRow("Manrope 600") << Typefaces::display() << 600;
    }

    void figuresAreTabular()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        const QRawFont raw = QRawFont::fromFont(face(family, weight));
        QVERIFY(raw.isValid());
        const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("0123456789"));
        QCOMPARE(glyphs.size(), 10);
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        for (const QPointF &advance : advances)
            QCOMPARE(advance.x(), advances.first().x());
    }

    void renderedWeightsDiffer()
    {
        const QImage regular = render(face(Typefaces::sans(), 400));
        const QImage medium = render(face(Typefaces::sans(), 500));
        const QImage semiBold = render(face(Typefaces::sans(), 600));
        const QImage display = render(face(Typefaces::display(), 600));
        const QImage fallback = render(face(QStringLiteral("sans-serif"), 400));

        QVERIFY(regular != medium);
        QVERIFY(medium != semiBold);
        // Each step up in weight puts down clearly more ink (at least 5 % more).
        QVERIFY2(ink(medium) > ink(regular) * 105 / 100,
                 qPrintable(QStringLiteral("400: %1, 500: %2").arg(ink(regular)).arg(ink(medium))));
        QVERIFY2(ink(semiBold) > ink(medium) * 105 / 100,
                 qPrintable(QStringLiteral("500: %1, 600: %2").arg(ink(medium)).arg(ink(semiBold))));
        // Manrope and Geist draw different shapes; Geist is not the system's fallback face.
        QVERIFY(display != semiBold);
        QVERIFY(regular != fallback);

        QImage sheet(sampleSize.width(), sampleSize.height() * 5, QImage::Format_Grayscale8);
        QPainter painter(&sheet);
        int y = 0;
        for (const QImage &row : {regular, medium, semiBold, display, fallback}) {
            painter.drawImage(0, y, row);
            y += sampleSize.height();
        }
        painter.end();
        QDir().mkpath(TALLYFERN_SCREENSHOTS_DIR);
        QVERIFY(sheet.save(TALLYFERN_SCREENSHOTS_DIR "/typefaces.png"));
    }
};

QTEST_MAIN(TestTypefaces)
#include "test_typefaces.moc"
