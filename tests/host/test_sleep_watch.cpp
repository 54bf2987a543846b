// The sleep and shutdown signals as logind sends them, on a bus of the test's own, where a second
// connection plays logind: only logind's name is heard, and only on the way down.

#include "sleep_watch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace tallyfern;

class TestSleepWatch : public QObject {
    Q_OBJECT

    static void send(QDBusConnection from, const QString &name, bool starting)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"), name);
        signal << starting;
        QVERIFY(from.send(signal));
    }

private slots:
    void heardOnlyFromLogindOnTheWayDown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("starting");
        QTest::addColumn<bool>("fromLogind");
        QTest::addColumn<int>("heard");
        QTest::newRow("sleep") << "PrepareForSleep" << true << true << 1;
        QTest::newRow("shutdown") << "PrepareForShutdown" << true << true << 1;
        QTest::newRow("back from sleep") << "PrepareForSleep" << false << true << 0;
        QTest::newRow("another peer") << "PrepareForSleep" << true << false << 0;
    }
    void heardOnlyFromLogindOnTheWayDown()
    {
        QFETCH(QString, name);
        QFETCH(bool, starting);
        QFETCH(bool, fromLogind);
        QFETCH(int, heard);
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the harness's session bus");
        QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        SleepWatch watch(QDBusConnection::sessionBus());
        QSignalSpy spy(&watch, &SleepWatch::aboutToSleepOrShutDown);
        send(fromLogind ? logind : other, name, starting);
        send(logind, QStringLiteral("PrepareForSleep"), true);  // a marker that is surely heard
        QTRY_COMPARE(spy.count(), heard + 1);
        QTest::qWait(200);  // time for a wrongly heard first signal to show
        QCOMPARE(spy.count(), heard + 1);
        logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    }
};

QTEST_GUILESS_MAIN(TestSleepWatch)
#include "test_sleep_watch.moc"
