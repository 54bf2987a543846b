// The real program on a StatusNotifierItem host nobody here wrote: xfce4-panel with its systray and
// xfwm4 on a display of the test's own, on the session bus of own_session.sh, signed in to a
// throwaway local backend with a timer running. The item's menu is read and used the way the host
// does, over DBusMenu; the middle click is the host's SecondaryActivate. Screenshots of the bar,
// light and dark, go to the git-ignored screenshots folder.

#include "demo_session.h"
#include "x_windows.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

namespace {

constexpr int barHeight = 26;  // as xfce4-panel.xml sets it
const QColor lightBar(0xee, 0xee, 0xee);
const QColor darkBar(0x21, 0x21, 0x21);

// A property of the host's watcher; an interface made before the watcher exists would stay invalid.
QVariant watcher(const char *property)
{
    return QDBusInterface("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher")
        .property(property);
}

int contrast(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace

class TestSniTrayE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess xvfb, windowManager, bar, app;
    QString itemService;
    QString itemPath;
    QRect item;  // where the host draws the item, found by the running tile's colour

    QImage screen()
    {
        return QImage::fromData(toolOutput("import", {"-window", "root", "png:-"}, env), "PNG");
    }
    QString saveScreenshot(const QString &name)
    {
        QDir().mkpath(QStringLiteral(TALLYFERN_SCREENSHOTS_DIR));
        const QString path = QStringLiteral(TALLYFERN_SCREENSHOTS_DIR "/%1.png").arg(name);
        screen().save(path);
        qInfo().noquote() << "screenshot:" << path;
        return path;
    }
    QRect panel()
    {
        for (const QRect &window : visibleWindows(env))
            if (window.size() == QSize(660, 395))
                return window;
        return {};
    }
    QString dbusmenu(const QStringList &call)
    {
        const QDBusInterface sni(itemService, itemPath, "org.kde.StatusNotifierItem");
        const QString menuPath = sni.property("Menu").value<QDBusObjectPath>().path();
        return QString::fromUtf8(toolOutput("gdbus", QStringList{"call", "--session", "-d", itemService, "-o", menuPath,
                                                                 "-m"} + call));
    }
    // The menu's items as the host reads them, in their order: id and label.
    QList<std::pair<int, QString>> menuItems()
    {
        QList<std::pair<int, QString>> items;
        const QString layout = dbusmenu({"com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]"});
        static const QRegularExpression child(QStringLiteral("\\((\\d+), \\{[^}]*'label': <'([^']*)'>"));
        for (auto it = child.globalMatch(layout); it.hasNext();) {
            const auto match = it.next();
            items.append({match.captured(1).toInt(), match.captured(2)});
        }
        return items;
    }
    QStringList menuLabels()
    {
        QStringList labels;
        for (const auto &[id, label] : menuItems())
            labels << label;
        return labels;
    }
    // Then the pointer leaves, so that no hover highlight or tooltip of the host covers the item.
    void middleClick()
    {
        xdotool({"mousemove", QString::number(item.center().x()), QString::number(item.center().y()), "click", "2",
                 "mousemove", "300", "600"},
                env);
    }
    bool setBarColour(QColor colour)
    {
        QStringList args{"-c", "xfce4-panel", "-p", "/panels/panel-1/background-rgba"};
        for (float part : {colour.redF(), colour.greenF(), colour.blueF(), 1.0f})
            args << "-t" << "double" << "-s" << QString::number(part);
        toolOutput("xfconf-query", args, env);
        return QTest::qWaitFor([&] { return contrast(screen().pixelColor(4, 4), colour) < 6; }, 5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under own_session.sh");
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-s", "0", "-nolisten", "tcp"});
        QVERIFY(xvfb.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 10000);
        env.insert("DISPLAY", ":" + QString::fromLatin1(xvfb.readLine().trimmed()));
        env.remove("QT_QPA_PLATFORM");  // the test's own; the program runs on the display

        const QString channels = env.value("XDG_CONFIG_HOME") + "/xfce4/xfconf/xfce-perchannel-xml";
        QVERIFY(QDir().mkpath(channels));
        QVERIFY(QFile::copy(QStringLiteral(TALLYFERN_PANEL_SETTINGS), channels + "/xfce4-panel.xml"));
        for (auto [process, program] : {std::pair{&windowManager, "xfwm4"}, std::pair{&bar, "xfce4-panel"}}) {
            process->setProcessEnvironment(env);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QString::fromLatin1(program), {});
            QVERIFY(process->waitForStarted());
        }
        QTRY_VERIFY_WITH_TIMEOUT(watcher("IsStatusNotifierHostRegistered").toBool(), 20000);

        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        QVERIFY(storeDemoSession(*backend));
        const QString deployment = backend->writeDeploymentFile(dir.path());
        QVERIFY(!deployment.isEmpty());

        QProcessEnvironment appEnv = env;
        appEnv.insert("TALLYFERN_DEPLOYMENT", deployment);
        app.setProcessEnvironment(appEnv);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(TALLYFERN_BIN), {});
        QVERIFY(app.waitForStarted());
        QStringList items;
        QTRY_VERIFY_WITH_TIMEOUT(!(items = watcher("RegisteredStatusNotifierItems").toStringList()).isEmpty(), 20000);
        // "service/path", or the service alone at the usual path.
        const qsizetype slash = items.first().indexOf('/');
        itemService = slash < 0 ? items.first() : items.first().left(slash);
        itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : items.first().mid(slash);

        QTRY_VERIFY_WITH_TIMEOUT(!programState().isEmpty() && programState() != QLatin1String("signed-out"), 20000);
        commandOutput({"start", "Website redesign"});
        QTRY_COMPARE_WITH_TIMEOUT(programState(), QString("running"), 10000);
        const auto findTile = [this] {
            const QImage shot = screen();
            QRect found;
            for (int y = 0; y < barHeight; ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (contrast(shot.pixelColor(x, y), QColor(0xdf, 0xea, 0x86)) < 40)
                        found |= QRect(x, y, 1, 1);
            item = found;
            return found.width() >= 8;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findTile(), 10000);
    }

    void cleanupTestCase()
    {
        for (QProcess *process : {&app, &bar, &windowManager, &xvfb}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished();
        }
        QCoro::waitFor(programCredentialStore().remove());
    }

    void menuIsTallyfernsOwn()
    {
        const QDBusInterface sni(itemService, itemPath, "org.kde.StatusNotifierItem");
        QVERIFY(sni.property("Menu").value<QDBusObjectPath>().path() != QLatin1String("/NO_DBUSMENU"));
        QCOMPARE(menuLabels(), (QStringList{"Open Tallyfern", "Quit Tallyfern"}));
    }

    // The host's middle click shows the panel below the bar and hides it; the timer runs on.
    void middleClickShowsAndHides()
    {
        middleClick();
        QTRY_VERIFY_WITH_TIMEOUT(panel().isValid(), 10000);
        QTest::qWait(500);  // drawn
        saveScreenshot("sni-xfce4-panel-shown");
        QVERIFY2(panel().top() >= barHeight, qPrintable(QString::number(panel().top())));
        QTRY_COMPARE_WITH_TIMEOUT(menuLabels(), (QStringList{"Hide Tallyfern", "Quit Tallyfern"}), 5000);
        middleClick();
        QTRY_VERIFY_WITH_TIMEOUT(!panel().isValid(), 5000);
        QCOMPARE(programState(), QString("running"));
    }

    void hideFromTheMenu()
    {
        middleClick();
        QTRY_VERIFY_WITH_TIMEOUT(panel().isValid(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(menuLabels().value(0), QString("Hide Tallyfern"), 5000);
        const int hide = menuItems().at(0).first;
        dbusmenu({"com.canonical.dbusmenu.Event", QString::number(hide), "clicked", "<0>", "0"});
        QTRY_VERIFY_WITH_TIMEOUT(!panel().isValid(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(menuLabels(), (QStringList{"Open Tallyfern", "Quit Tallyfern"}), 5000);
        QCOMPARE(programState(), QString("running"));
    }

    // Running tile and paused triangle, each on a light and a dark bar: the item has pixels that stand
    // out from the bar (at least 300 of 765 apart) in every case.
    void glyphReadsOnLightAndDarkBars_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QColor>("barColour");
        QTest::newRow("running, light bar") << true << lightBar;
        QTest::newRow("running, dark bar") << true << darkBar;
        QTest::newRow("paused, dark bar") << false << darkBar;
        QTest::newRow("paused, light bar") << false << lightBar;
    }

    void glyphReadsOnLightAndDarkBars()
    {
        QFETCH(bool, running);
        QFETCH(QColor, barColour);
        if (programState() != QLatin1String(running ? "running" : "paused"))
            commandOutput({running ? "resume" : "stop"});
        QTRY_COMPARE_WITH_TIMEOUT(programState(), QString(running ? "running" : "paused"), 10000);
        QVERIFY(setBarColour(barColour));
        QTest::qWait(500);  // the item redrawn
        const QString path = saveScreenshot(QStringLiteral("sni-xfce4-panel-%1-%2-bar")
                                                .arg(running ? "running" : "paused",
                                                     barColour.lightness() > 128 ? "light" : "dark"));
        const QImage shot = QImage(path).copy(item.adjusted(-2, -2, 2, 2));
        int standingOut = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                standingOut += contrast(shot.pixelColor(x, y), barColour) >= 300;
        QVERIFY2(standingOut >= 10, qPrintable(QString::number(standingOut)));
    }
};

QTEST_MAIN(TestSniTrayE2e)
#include "test_sni_tray_e2e.moc"
