// A resumed entry keeps counting across the program's end: the real program, signed in to a
// throwaway local backend, resumes a paused 30-minute entry, is killed (as by a crash or a power
// cut) and started again, then quits cleanly and is started again; the stop stores every second
// since the resume, and none twice.

#include "demo_session.h"
#include "x_windows.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

namespace {

int cli(const QStringList &args, QString *out = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(TALLYFERN_BIN), args);
    if (!process.waitForFinished(60000))
        process.kill();
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QJsonObject currentStatus()
{
    QString out;
    if (cli({"status", "--json"}, &out) != 0)
        return {};
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

}  // namespace

class TestResumeRestartE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    QString userId;
    QString entryId;
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess app;

    bool startProgram()
    {
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TALLYFERN_BIN), {});
        return app.waitForStarted();
    }
    QString state() { return currentStatus().value("state").toString(); }
    qint64 elapsed() { return currentStatus().value("elapsed_seconds").toInteger(-1); }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        userId = backend->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!userId.isEmpty());
        // The entry stopped last (the seed's latest ends a minute ago or earlier): 30 minutes, ended
        // 20 seconds ago; the program offers it paused.
        const QJsonArray inserted = backend->query(
            QStringLiteral("insert into time_entries (user_id, project_id, start_time, end_time, duration_seconds) "
                           "select $1, id, now() - interval '30 minutes 20 seconds', now() - interval '20 seconds', 1800 "
                           "from projects where user_id = $1 and name = 'Website redesign' returning id"),
            {userId});
        QCOMPARE(inserted.size(), 1);
        entryId = inserted.at(0).toObject().value("id").toString();

        const auto session = tallyfern::SessionRecord::fromTokenAnswer(
            backend->signIn(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1")),
            QDateTime::currentMSecsSinceEpoch());
        QVERIFY(session);
        QCoro::waitFor(programCredentialStore().write(session->toStored()));
        const QString deployment = backend->writeDeploymentFile(dir.path());
        QVERIFY(!deployment.isEmpty());
        env.insert(QStringLiteral("TALLYFERN_DEPLOYMENT"), deployment);
        // The program's own files (the resume record among them) in a folder of this test's.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("paused"), 30000);
        QCOMPARE(currentStatus().value("entry_id").toString(), entryId);
    }

    void cleanupTestCase()
    {
        app.terminate();
        app.waitForFinished(10000);
        QCoro::waitFor(programCredentialStore().remove());
    }

    void resumedTimeSurvivesKillAndQuit()
    {
        QCOMPARE(cli({"resume"}), 0);
        QElapsedTimer sinceResume;
        sinceResume.start();
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("running"), 10000);
        QTest::qWait(60000);

        // Killed with no chance to write anything: the record written at the resume is all it has.
        app.kill();
        QVERIFY(app.waitForFinished(10000));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("running"), 30000);
        QCOMPARE(currentStatus().value("entry_id").toString(), entryId);
        QVERIFY2(elapsed() >= 1860, qPrintable(QString::number(elapsed())));

        // A clean quit and a new start: the same count goes on.
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("running"), 30000);
        QVERIFY2(elapsed() >= 1860, qPrintable(QString::number(elapsed())));

        QCOMPARE(cli({"stop"}), 0);
        // Never more than the time since the resume: a restart counts nothing twice.
        const qint64 upperBound = 1800 + sinceResume.elapsed() / 1000 + 2;
        QTRY_VERIFY_WITH_TIMEOUT(
            backend->query(QStringLiteral("select 1 from time_entries where id = $1 and end_time is not null"), {entryId})
                .size() == 1,
            10000);
        const qint64 stored = backend->query(QStringLiteral("select duration_seconds from time_entries where id = $1"),
                                             {entryId})
                                  .at(0)
                                  .toObject()
                                  .value("duration_seconds")
                                  .toString()
                                  .toLongLong();
        QVERIFY2(stored >= 1860 && stored <= upperBound,
                 qPrintable(QStringLiteral("stored %1 s, expected 1860..%2").arg(stored).arg(upperBound)));
        QCOMPARE(backend->query(QStringLiteral("select 1 from time_entries where user_id = $1 and end_time is null"),
                                {userId})
                     .size(),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestResumeRestartE2e)
#include "test_resume_restart_e2e.moc"
