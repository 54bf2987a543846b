// The real program on the harness's X display with its tray host, driven by real pointer events.
// TALLYFERN_E2E_SCALE runs the program at that Qt scale factor; X and xdotool count physical pixels,
// so every expectation here is in physical pixels whatever the program's own units.

#include "display_test_main.h"
#include "start_image.h"
#include "x_windows.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

class TestTrayE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void itemShowsStartImage();
    void leftClickSendsOneEvent();
    void heldButtonSendsAtRelease();
    void middleAndDoubleClicks();
    void openFromMenuPlacesPanelUnderItem();
    void quitFromMenuExitsWithZero();

private:
    QList<QJsonObject> clicks();
    QRect openMenu();

    QProcess m_app;
    QByteArray m_errors;
    QRect m_item;
    const int m_scale = qEnvironmentVariableIntValue("TALLYFERN_E2E_SCALE") > 1
                            ? qEnvironmentVariableIntValue("TALLYFERN_E2E_SCALE") : 1;
    // Qt keeps a window's position in whole units of its own: at scale 2 an odd physical position is
    // known to within one pixel.
    int tolerance() const { return m_scale - 1; }
    bool near(double actual, double expected) const { return qAbs(actual - expected) <= tolerance(); }
};

// Every control-tray-click the program has reported so far (its debug line on standard error).
QList<QJsonObject> TestTrayE2e::clicks()
{
    m_errors += m_app.readAllStandardError();
    QList<QJsonObject> found;
    const QByteArray marker = "control-tray-click ";
    for (const QByteArray &line : m_errors.split('\n')) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            found << QJsonDocument::fromJson(line.mid(at + marker.size())).object();
    }
    return found;
}

void TestTrayE2e::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the virtual display of scripts/harness");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tallyfern.host.debug=true"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(m_scale));
    m_app.setProcessEnvironment(environment);
    m_app.start(QStringLiteral(TALLYFERN_BINARY), QStringList());
    QVERIFY(m_app.waitForStarted());

    // The item: our small window embedded in the tray host.
    QTRY_VERIFY_WITH_TIMEOUT((m_item = trayItem()).isValid(), 15000);
    QCOMPARE(m_item.height(), 22);  // trayer's slot
}

void TestTrayE2e::cleanupTestCase()
{
    if (m_app.state() != QProcess::NotRunning) {
        m_app.kill();
        m_app.waitForFinished();
    }
}

void TestTrayE2e::itemShowsStartImage()
{
    if (m_scale != 1)
        QSKIP("the 22 × 22 image is drawn at scale 1 only; it is scaled into the slot otherwise");
    QCOMPARE(m_item.size(), QSize(22, 22));
    QTest::qWait(300);  // let the tray host paint
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, m_item.x(), m_item.y(), m_item.width(), m_item.height())
                             .toImage();
    const QImage expected = startImage();
    int white = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            const bool isWhite = shown.pixel(x, y) == qRgb(255, 255, 255);
            QCOMPARE(isWhite, expected.pixel(x, y) == qRgba(255, 255, 255, 255));
            white += isWhite;
        }
    QCOMPARE(white, 85);
}

void TestTrayE2e::leftClickSendsOneEvent()
{
    const QPoint pointer = m_item.topLeft() + QPoint(5, 11);
    click(pointer);
    QTRY_COMPARE_WITH_TIMEOUT(clicks().size(), 1, 5000);
    QTest::qWait(500);
    const QList<QJsonObject> sent = clicks();
    QCOMPARE(sent.size(), 1);
    const QJsonObject payload = sent.first();
    QCOMPARE(payload.keys(), (QStringList{"rect_h", "rect_w", "rect_x", "rect_y", "x", "y"}));
    QCOMPARE(payload["x"].toDouble(), double(pointer.x()));
    QCOMPARE(payload["y"].toDouble(), double(pointer.y()));
    QVERIFY2(near(payload["rect_x"].toDouble(), m_item.x()) && near(payload["rect_y"].toDouble(), m_item.y()) &&
                 near(payload["rect_w"].toDouble(), m_item.width()) &&
                 near(payload["rect_h"].toDouble(), m_item.height()),
             QJsonDocument(payload).toJson(QJsonDocument::Compact).constData());
}

void TestTrayE2e::heldButtonSendsAtRelease()
{
    const qsizetype before = clicks().size();
    press(m_item.center(), 1);
    QTest::qWait(500);
    QCOMPARE(clicks().size(), before);
    release(1);
    QTRY_COMPARE_WITH_TIMEOUT(clicks().size(), before + 1, 5000);
}

void TestTrayE2e::middleAndDoubleClicks()
{
    const qsizetype before = clicks().size();
    click(m_item.center(), 2);
    QTest::qWait(500);
    QCOMPARE(clicks().size(), before);
    // The pair's first click is a click like any other; the double click itself adds nothing.
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    QTest::qWait(800);
    QCOMPARE(clicks().size(), before + 1);
}

// The menu opens while the right button is still down, and stays open after its release.
QRect TestTrayE2e::openMenu()
{
    const QHash<QString, QRect> before = visibleWindows();
    press(m_item.center(), 3);
    QString menuId;
    QRect menu;
    const auto appeared = [&] {
        const QHash<QString, QRect> now = visibleWindows();
        for (auto it = now.begin(); it != now.end(); ++it)
            if (!before.contains(it.key())) {
                menuId = it.key();
                menu = it.value();
            }
        return menu.isValid();
    };
    (void)QTest::qWaitFor(appeared, 5000);  // checked below, after the button is released
    release(3);
    QTest::qWait(300);
    if (!visibleWindows().contains(menuId))
        return {};
    return menu;  // empty when no menu appeared or it closed at the release
}

void TestTrayE2e::openFromMenuPlacesPanelUnderItem()
{
    const qsizetype clicksBefore = clicks().size();
    const QRect menu = openMenu();
    QVERIFY(menu.isValid());
    QCOMPARE(clicks().size(), clicksBefore);  // a right click is no tray click

    // Two items of equal height: "Open Tallyfern" on top, "Quit Tallyfern" below.
    click(QPoint(menu.center().x(), menu.top() + menu.height() / 4));
    const QSize panelSize(660 * m_scale, 395 * m_scale);
    QRect panel;
    QString panelId;
    const auto shown = [&] {
        const QHash<QString, QRect> windows = visibleWindows();
        for (auto it = windows.begin(); it != windows.end(); ++it)
            if (it.value().size() == panelSize) {
                panel = it.value();
                panelId = it.key();
            }
        return panel.isValid();
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromLatin1(xdotool({"getwindowfocus"}).trimmed()), panelId, 5000);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(near(panel.top(), m_item.y() + m_item.height() + 8), qPrintable(QString::number(panel.top())));
    // Centred under the item where the screen allows, else 8 pixels inside its right edge.
    const int wanted = m_item.x() + m_item.width() / 2 - panelSize.width() / 2;
    QVERIFY2(near(panel.left(), qMin(wanted, screen.right() + 1 - panelSize.width() - 8)),
             qPrintable(QString::number(panel.left())));
    QVERIFY(screen.contains(panel));
}

void TestTrayE2e::quitFromMenuExitsWithZero()
{
    const QRect menu = openMenu();
    QVERIFY(menu.isValid());
    click(QPoint(menu.center().x(), menu.bottom() - menu.height() / 4));
    QVERIFY(m_app.waitForFinished(10000));
    QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app.exitCode(), 0);
}

TALLYFERN_DISPLAY_TEST_MAIN(TestTrayE2e)
#include "test_tray_e2e.moc"
