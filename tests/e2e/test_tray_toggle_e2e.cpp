// Closing the panel on an XEmbed tray while a timer runs: the real program on the harness's display
// and trayer, signed in to a throwaway local backend. Every click on the item is a glyph click
// then, so the middle click, the menu's first item and Escape are the ways to hide the panel.

#include "demo_session.h"
#include "x_windows.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

namespace {

// The panel's window while it is on the screen, else an empty rectangle.
QRect panel()
{
    for (const QRect &window : visibleWindows())
        if (window.size() == QSize(660, 395))
            return window;
    return {};
}

}  // namespace

class TestTrayToggleE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    QTemporaryDir dir;
    QProcess app;
    QRect item;

    // Opens the item's menu with a right click and chooses its first item.
    void chooseFirstMenuItem()
    {
        const QHash<QString, QRect> before = visibleWindows();
        click(item.center(), 3);
        QRect menu;
        const auto appeared = [&] {
            const QHash<QString, QRect> now = visibleWindows();
            for (auto it = now.begin(); it != now.end(); ++it)
                if (!before.contains(it.key()) && it.value().size() != QSize(660, 395))
                    menu = it.value();
            return menu.isValid();
        };
        QVERIFY(QTest::qWaitFor(appeared, 5000));
        // Two items of equal height: the first on top.
        click(QPoint(menu.center().x(), menu.top() + menu.height() / 4));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        QVERIFY(storeDemoSession(*backend));

        QVERIFY(startProgram(app, *backend, dir.path()));
        QTRY_VERIFY_WITH_TIMEOUT((item = trayItem()).isValid(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!programState().isEmpty() && programState() != QLatin1String("signed-out"), 20000);
        commandOutput({"start", "Website redesign"});
        QTRY_COMPARE_WITH_TIMEOUT(programState(), QString("running"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tileShare(item) > 0.2, 10000);
    }

    void cleanupTestCase()
    {
        app.terminate();
        app.waitForFinished(10000);
        QCoro::waitFor(programCredentialStore().remove());
    }

    // Shown under the item, 8 pixels below its bottom edge; hidden again; the timer runs on.
    void middleClickShowsAndHides()
    {
        QVERIFY(!panel().isValid());
        click(item.center(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(panel().isValid(), 10000);
        QCOMPARE(panel().top(), item.bottom() + 1 + 8);
        // A second press within the double-click time (400 ms here) is a double click, not a click.
        QTest::qWait(600);
        click(item.center(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!panel().isValid(), 5000);
        QCOMPARE(programState(), QString("running"));
    }

    // "Open Tallyfern" while hidden, "Hide Tallyfern" while shown: the same first item.
    void firstMenuItemShowsAndHides()
    {
        chooseFirstMenuItem();
        QTRY_VERIFY_WITH_TIMEOUT(panel().isValid(), 10000);
        chooseFirstMenuItem();
        QTRY_VERIFY_WITH_TIMEOUT(!panel().isValid(), 5000);
        QCOMPARE(programState(), QString("running"));
    }

    void escapeHides()
    {
        click(item.center(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(panel().isValid(), 10000);
        const QString id = visibleWindows().key(panel());
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromLatin1(xdotool({"getwindowfocus"}).trimmed()), id, 5000);
        xdotool({"key", "Escape"});
        QTRY_VERIFY_WITH_TIMEOUT(!panel().isValid(), 5000);
        QCOMPARE(programState(), QString("running"));
    }
};

QTEST_MAIN(TestTrayToggleE2e)
#include "test_tray_toggle_e2e.moc"
