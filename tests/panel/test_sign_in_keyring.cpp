// Signing in against the local backend while the keyring answers every operation with a prompt
// that is dismissed, or that nobody answers (a keyring made on a display nobody looks at): the
// sign-in goes through at once, the panel shows the week and says the session ends with this run,
// and the person is asked once, not at every operation. The Secret Service is a scripted one on a
// private bus of the test's own.

#include "app_root.h"
#include "deployment_settings.h"
#include "fake_secret_service.h"
#include "host_bridge.h"
#include "local_backend_fixture.h"
#include "log_recorder.h"
#include "panel_app.h"
#include "private_bus.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern;
using namespace tallyfern::test;

Q_DECLARE_METATYPE(tallyfern::test::FakeSecretService::Prompts)

class TestSignInKeyring : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime;
    QTemporaryDir m_dataHome;
    FakeSecretService m_fake;
    std::unique_ptr<LocalBackendFixture> m_backend;
    QString m_userId;
    HostBridge m_bridge;

private slots:
    void initTestCase()
    {
        // The bus, before anything in this process connects to a session bus; it ends with the process.
        QVERIFY(m_runtime.isValid() && m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        const QByteArray address = startPrivateBus(m_runtime.filePath("bus"));
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection fake = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake"));
        QVERIFY(fake.isConnected());
        QVERIFY(fake.registerService(QStringLiteral("org.freedesktop.secrets")));
        QVERIFY(fake.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &m_fake,
                                           QDBusConnection::SubPath));

        m_backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
        m_userId = m_backend->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!m_userId.isEmpty());
        m_bridge.setBuiltins({"window|set_resizable", "window|set_size", "window|is_visible", "tray|get_by_id"},
                             [](const QString &, const Caller &) { return true; });
        for (const char *op : {"window|set_resizable", "window|set_size", "tray|get_by_id"})
            m_bridge.addBuiltin(QLatin1String(op), {}, [](const QJsonObject &) { return QJsonValue(); });
        recordLog();
    }

    void signInDoesNotWaitForTheKeyring_data()
    {
        QTest::addColumn<FakeSecretService::Prompts>("prompts");
        QTest::addColumn<int>("promptGivenUpMs");  // by when the program stops waiting for it
        QTest::newRow("prompt dismissed") << FakeSecretService::Prompts::Dismissed << 5000;
        QTest::newRow("prompt never answered") << FakeSecretService::Prompts::Unanswered << 75000;
    }

    void signInDoesNotWaitForTheKeyring()
    {
        QFETCH(FakeSecretService::Prompts, prompts);
        QFETCH(int, promptGivenUpMs);
        m_fake.secret.reset();
        m_fake.prompts = prompts;
        m_fake.promptsShown = 0;
        recordedLog.clear();
        const QString sessions = QStringLiteral("select count(*) from auth.sessions where user_id = $1");
        const QJsonValue sessionsBefore = m_backend->query(sessions, {m_userId}).at(0)["count"];

        DeploymentSettings deployment;
        deployment.projectUrl = m_backend->projectUrl().toString();
        deployment.publishableKey = m_backend->publishableKey();
        AppRoot root(deployment, &m_bridge);
        PanelApp &app = root.panel();
        QTRY_COMPARE(app.view(), PanelApp::View::SignIn);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(app.auth()->signIn("demo@example.com", "demo-pass-1")), std::nullopt);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_backend->query(sessions, {m_userId}).at(0)["count"] != sessionsBefore);  // the grant arrived
        QCOMPARE(app.view(), PanelApp::View::Panel);
        QTRY_VERIFY_WITH_TIMEOUT(!app.loading() && app.week().days.size() == 7, 5000);
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(app.week().days.first().label, QStringLiteral("Mon"));

        // Once the program stops waiting for the prompt, the footer says the session ends with this run.
        QTRY_COMPARE_WITH_TIMEOUT(app.sessionLine(),
                                  QStringLiteral("Signed in for this run only: the keyring did not answer"),
                                  promptGivenUpMs);
        QCOMPARE(m_fake.promptsShown, 1);

        // The week's requests, a week back and forth, and a sign-out ask nothing more.
        app.previousWeek();
        QTRY_VERIFY(!app.loading());
        app.nextWeek();
        QTRY_VERIFY(!app.loading());
        QVERIFY(app.week().days.size() == 7);
        app.signOut();
        QTRY_COMPARE(app.view(), PanelApp::View::SignIn);
        QCOMPARE(app.sessionLine(), QString());
        QCOMPARE(m_fake.promptsShown, 1);
        QCOMPARE(recordedLog.filter("no credential store answered").size(), 1);
        QVERIFY(recordedLog.filter("taking it over").isEmpty());

        QVERIFY(m_fake.secret == std::nullopt);  // nothing was stored past the prompt
        if (prompts != FakeSecretService::Prompts::Dismissed)
            return;  // the rest would only wait another minute for the same

        // A new sign-in may ask once more, and only once.
        QCOMPARE(QCoro::waitFor(app.auth()->signIn("demo@example.com", "demo-pass-1")), std::nullopt);
        QTRY_VERIFY(!app.sessionLine().isEmpty());
        QCOMPARE(m_fake.promptsShown, 2);
        QTest::qWait(200);
        QCOMPARE(m_fake.promptsShown, 2);
    }
};

QTEST_MAIN(TestSignInKeyring)
#include "test_sign_in_keyring.moc"
