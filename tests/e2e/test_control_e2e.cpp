// The command line against the real program on the harness's display and tray host, signed in to a
// throwaway local backend: what it does to the timer shows in the database, in the tray and in
// `status`; bad command lines and refused requests get their documented text and exit status.

#include "instant.h"
#include "local_backend_fixture.h"
#include "session_record.h"
#include "session_store.h"
#include "x_windows.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run cli(const QStringList &args, const QString &program = QStringLiteral(TALLYFERN_BIN))
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

tallyfern::SessionStore credentialStore()
{
    return tallyfern::SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token"));
}

}  // namespace

class TestControlE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    QString userId;
    QString websiteId;
    QTemporaryDir dir;
    QProcess app;
    QProcess follower;
    QRect item;

    QJsonObject currentStatus()
    {
        const Run run = cli({"status", "--json"});
        if (run.status != 0)
            qWarning() << "status --json:" << run.status << run.err;
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    }
    QJsonArray openEntries()
    {
        return backend->query(QStringLiteral("select * from time_entries where user_id = $1 and end_time is null"), {userId});
    }
    bool trayShowsRunning() { return tileShare(item) > 0.2; }
    bool trayShowsStopped() { return tileShare(item) < 0.05; }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        userId = backend->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!userId.isEmpty());
        websiteId = backend->query(QStringLiteral("select id from projects where user_id = $1 and name = 'Website redesign'"),
                                   {userId}).at(0).toObject().value("id").toString();
        // A second project of the same name but for its case.
        QVERIFY(backend->execute(QStringLiteral("insert into projects (user_id, name, billable, color) values ($1, 'mobile APP', false, '#0ea5e9')"),
                                 {userId}));

        // Signed in already, as after an earlier run: the session the auth API hands out, in the
        // credential store the program reads it from.
        const auto session = tallyfern::SessionRecord::fromTokenAnswer(
            backend->signIn(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1")),
            QDateTime::currentMSecsSinceEpoch());
        QVERIFY(session);
        QCoro::waitFor(credentialStore().write(session->toStored()));

        const QString deployment = backend->writeDeploymentFile(dir.path());
        QVERIFY(!deployment.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALLYFERN_DEPLOYMENT"), deployment);
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TALLYFERN_BIN), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(trayItem().isValid(), 20000);
        item = trayItem();
        QTRY_COMPARE_WITH_TIMEOUT(cli({"status"}).status, 0, 20000);  // signed in and loaded
    }

    void cleanupTestCase()
    {
        follower.kill();
        follower.waitForFinished();
        app.terminate();
        app.waitForFinished(10000);
        QCoro::waitFor(credentialStore().remove());
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ownBus");  // a session bus of its own, where no Tallyfern runs
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown subcommand") << QStringList{"frobnicate"} << false << 2
                                            << "tallyfern: unknown command \"frobnicate\"\nTry \"tallyfern --help\".\n";
        QTest::newRow("missing project") << QStringList{"start"} << false << 2
                                         << "tallyfern: start needs a project name\nTry \"tallyfern --help\".\n";
        QTest::newRow("unknown project") << QStringList{"start", "Old brochure"} << false << 1
                                         << "tallyfern: no project named \"Old brochure\"\n";
        QTest::newRow("ambiguous project") << QStringList{"start", "MOBILE app"} << false << 1
                                           << "tallyfern: 2 projects are named \"MOBILE app\": mobile APP, Mobile app (Birch & Co)\n";
        QTest::newRow("no instance") << QStringList{"status"} << true << 1 << "tallyfern: Tallyfern is not running\n";
    }

    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ownBus);
        QFETCH(int, exitStatus);
        QFETCH(QString, message);

        const QJsonObject before = currentStatus();
        const Run run = ownBus ? cli(QStringList{"--", TALLYFERN_BIN} + args, "dbus-run-session")
                               : cli(args);
        QCOMPARE(run.status, exitStatus);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.endsWith(message), qPrintable(run.err));  // dbus-run-session may add its own lines first
        QCOMPARE(currentStatus(), before);
    }

    void commandLineDrivesTheTimer()
    {
        follower.start(QStringLiteral(TALLYFERN_BIN), {"status", "--follow"});
        QVERIFY(follower.waitForStarted());
        QTRY_VERIFY(follower.canReadLine());
        const QString before = currentStatus().value("state").toString();
        QVERIFY2(before != "running", qPrintable(before));
        QVERIFY(trayShowsStopped());

        // Start: one open entry on that project, running in the tray and in status.
        Run run = cli({"start", "website REDESIGN"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().size(), 1, 10000);
        const QJsonObject entry = openEntries().at(0).toObject();
        QCOMPARE(entry.value("project_id").toString(), websiteId);
        QJsonObject now = currentStatus();
        QCOMPARE(now.value("state").toString(), QString("running"));
        QCOMPARE(now.value("entry_id").toString(), entry.value("id").toString());
        QCOMPARE(now.value("project").toString(), QString("Website redesign"));
        QCOMPARE(now.value("client").toString(), QString("Acme Studio"));
        QTRY_VERIFY_WITH_TIMEOUT(trayShowsRunning(), 10000);
        QTest::qWait(2500);

        // Stop: the entry is closed with the seconds tracked; paused with those seconds.
        QCOMPARE(cli({"stop"}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(openEntries().isEmpty(), 10000);
        const QJsonObject row = backend->query(QStringLiteral("select * from time_entries where id = $1"),
                                               {entry.value("id").toString()}).at(0).toObject();
        const qint64 tracked = row.value("duration_seconds").toString().toLongLong();
        QVERIFY2(tracked >= 2 && tracked <= 10, qPrintable(QString::number(tracked)));
        const auto start = tallyfern::parseInstant(row.value("start_time").toString());
        const auto end = tallyfern::parseInstant(row.value("end_time").toString());
        QVERIFY(start && end);
        QCOMPARE(*end - *start, tracked * 1000);
        now = currentStatus();
        QCOMPARE(now.value("state").toString(), QString("paused"));
        QCOMPARE(now.value("entry_id").toString(), entry.value("id").toString());
        QCOMPARE(now.value("elapsed_seconds").toInteger(), tracked);
        QTRY_VERIFY_WITH_TIMEOUT(trayShowsStopped(), 10000);
        QCOMPARE(cli({"stop"}).err, QString("tallyfern: no running timer\n"));
        QTest::qWait(1500);

        // Toggle: what a click on the glyph does while paused, the same entry resumed.
        QCOMPARE(cli({"toggle"}).status, 0);
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().size(), 1, 10000);
        QCOMPARE(openEntries().at(0).toObject().value("id").toString(), entry.value("id").toString());
        now = currentStatus();
        QCOMPARE(now.value("state").toString(), QString("running"));
        QCOMPARE(now.value("entry_id").toString(), entry.value("id").toString());
        QVERIFY(now.value("elapsed_seconds").toInteger() >= tracked);
        QTRY_VERIFY_WITH_TIMEOUT(trayShowsRunning(), 10000);
        QTest::qWait(2500);
        QCOMPARE(cli({"toggle"}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(openEntries().isEmpty(), 10000);
        QTest::qWait(1000);

        // The follower printed a line per change and, while running, one a second.
        QList<QJsonObject> lines;
        for (const QByteArray &line : follower.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        QStringList classes;
        for (const QJsonObject &line : lines)
            if (classes.isEmpty() || classes.last() != line.value("class").toString())
                classes << line.value("class").toString();
        QCOMPARE(classes, (QStringList{before, "running", "paused", "running", "paused"}));
        int runningLines = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].value("class").toString() == "running")
                ++runningLines;
            else if (i > 0)  // a state that does not count is printed once, not every second
                QVERIFY(lines[i] != lines[i - 1]);
        }
        QVERIFY2(runningLines >= 4, qPrintable(QString::number(runningLines)));
        QCOMPARE(lines.last().value("text").toString(), QStringLiteral("0:00:%1").arg(currentStatus().value("elapsed_seconds").toInteger(), 2, 10, QLatin1Char('0')));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);  // for grabbing the screen; the tests run on the harness's display
    TestControlE2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_control_e2e.moc"
