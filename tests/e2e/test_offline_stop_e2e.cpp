// The real program, its network cut by the fault proxy, stops a timer and is killed (SIGKILL)
// before the stop could go out. Started again with the network back, it delivers the stop from
// its outbox file, and the entry is not taken up again as running.

#include "demo_session.h"
#include "fault_proxy.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

namespace {

// Checks that a stop made offline outlives the process, by running the program twice over one data
// folder. The program's traffic goes through an in-process proxy, while the test reads rows
// through the backend fixture and so can still see them when the proxy is offline. Commands are
// separate short runs of the same executable, whose exit code and output come back in this struct.
// The setup must come first: it stores the session and fills the environment that the program and
// the commands share.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

}  // namespace

class TestOfflineStopE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    // Declared after the backend, so it is destroyed before the server it forwards to.
    std::unique_ptr<FaultProxy> proxy;
    QString userId;
    // Holds the deployment file and the data folder; both runs of the program use it, which is how
    // the outbox file reaches the second one.
    QTemporaryDir dir;
    QProcessEnvironment env;
    QProcess app;

    Run cli(const QStringList &args)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALLYFERN_BIN), args);
        // The proxy runs in this process: wait without blocking its event loop.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
            process.kill();
        // An exit code means nothing after a crash, so a crash gives -1 and fails the comparisons
        // with 0.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
    // Output that is not JSON gives an empty string, which matches no expected state, so a
    // retrying check just asks again.
    QString state()
    {
        return QJsonDocument::fromJson(cli({"status", "--json"}).out.toUtf8()).object().value("state").toString();
    }
    QJsonObject entry(const QString &id)
    {
        return backend->query(QStringLiteral("select * from time_entries where id = $1"), {id}).at(0).toObject();
    }
    QString queueFile() const
    {
        return dir.filePath(QStringLiteral("data/com.tallyfern.desktop/outbox/outbox-%1.json").arg(userId));
    }
    // Ready means that a status command exits with 0, not merely that the process exists. The 30 s
    // limit is tested between commands, so a slow one can overrun it.
    bool startApp()
    {
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TALLYFERN_BIN), {});
        return app.waitForStarted() && QTest::qWaitFor([&] { return cli({"status"}).status == 0; }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        userId = backend->addUser(QStringLiteral("offline@example.com"), QStringLiteral("offline-pass-1"));
        QVERIFY(!userId.isEmpty());
        QVERIFY(backend->execute(QStringLiteral("insert into projects (user_id, name, color) values ($1, 'Acme', '#735b85')"),
                                 {userId}));
        proxy = std::make_unique<FaultProxy>(backend->projectUrl(), 13);

        // Signed in already, as after an earlier run.
        const auto session = tallyfern::SessionRecord::fromTokenAnswer(
            backend->signIn(QStringLiteral("offline@example.com"), QStringLiteral("offline-pass-1")),
            QDateTime::currentMSecsSinceEpoch());
        QVERIFY(session);
        QCoro::waitFor(programCredentialStore().write(session->toStored()));

        // The program gets the proxy's address in place of the backend's own, so setOffline cuts
        // off the program alone.
        const QString deployment = backend->writeDeploymentFile(dir.path(), {}, proxy->url());
        QVERIFY(!deployment.isEmpty());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALLYFERN_DEPLOYMENT"), deployment);
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    }

    void stopKeptAcrossAKillIsDeliveredAndNotResumed()
    {
        QVERIFY(startApp());
        QCOMPARE(cli({"start", "Acme"}).status, 0);
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("running"), 10000);
        const QJsonArray open = backend->query(
            QStringLiteral("select id from time_entries where user_id = $1 and end_time is null"), {userId});
        QCOMPARE(open.size(), 1);
        const QString id = open.at(0).toObject().value("id").toString();

        QTest::qWait(3000);
        proxy->setOffline(true);
        const Run stop = cli({"stop"});
        QCOMPARE(stop.status, 0);
        QCOMPARE(state(), QStringLiteral("paused"));
        // The file has to be on disk before the kill, as nothing held only in memory survives it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(queueFile()), 5000);
        // isNull holds for a JSON null but not for an absent value, so this also proves that the
        // row exists.
        QVERIFY(entry(id).value("end_time").isNull());  // nothing reached the backend

        app.kill();  // SIGKILL: no chance to send anything on the way out
        // The same QProcess is started again below, which it refuses while the old process still
        // runs.
        QVERIFY(app.waitForFinished(10000));
        QVERIFY(entry(id).value("end_time").isNull());
        QVERIFY(QFile::exists(queueFile()));

        proxy->setOffline(false);
        QVERIFY(startApp());
        QTRY_VERIFY_WITH_TIMEOUT(!entry(id).value("end_time").isNull(), 20000);
        const qint64 stored = entry(id).value("duration_seconds").toString().toLongLong();
        // At least the 3 s waited before the stop; the upper bound leaves room for the command
        // runs around it.
        QVERIFY2(stored >= 3 && stored < 15, qPrintable(QString::number(stored)));
        QCOMPARE(state(), QStringLiteral("paused"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(queueFile()), 5000);
    }

    void cleanupTestCase()
    {
        app.terminate();
        app.waitForFinished(10000);
        QCoro::waitFor(programCredentialStore().remove());
    }
};

QTEST_MAIN(TestOfflineStopE2e)
#include "test_offline_stop_e2e.moc"
