// The real program updating itself: an install folder of 1.0.5 made by scripts/release, a 1.0.6
// release made, signed and published into the local backend's releases folder by the same script,
// served over loopback HTTPS. The running 1.0.5 replaces itself and the new program starts; a
// release signed with another key is refused and 1.0.5 keeps running, untouched.

#include "local_backend_fixture.h"
#include "update_fixtures.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace tallyfern::test;

namespace {

// Processes whose executable lies below `folder` (their file may have been replaced meanwhile).
QList<qint64> processesRunningFrom(const QString &folder)
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        const QByteArray status = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const bool zombie = status.mid(status.lastIndexOf(')') + 2, 1) == "Z";
        if (exe.startsWith(folder + QLatin1Char('/')) && !zombie)
            pids << pid;
    }
    return pids;
}

}  // namespace

class TestSelfUpdateE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LocalBackendFixture> m_backend;
    MinisignKeyPair m_release;
    MinisignKeyPair m_other;

    QString releases() const { return m_dir.filePath(QStringLiteral("releases")); }
    QString opt() const { return m_dir.filePath(QStringLiteral("opt")); }
    QString installFolder() const { return opt() + QStringLiteral("/tallyfern"); }
    QString log() const { return m_dir.filePath(QStringLiteral("tallyfern.log")); }

    static QString runScript(const QStringList &arguments)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(TALLYFERN_RELEASE_SCRIPT), arguments);
        if (!script.waitForFinished(120000) || script.exitCode() != 0)
            return QStringLiteral("scripts/release %1 failed: %2").arg(arguments.join(' '), QString::fromLocal8Bit(script.readAll()));
        return {};
    }

    QString publish(const MinisignKeyPair &key)
    {
        return runScript({"--binary", TALLYFERN_BINARY, "--version", "1.0.6", "--key", key.secretKeyPath, "--out", releases(),
                          "--base-url", m_backend->projectUrl().toString() + "/storage/v1/object/public/releases",
                          "--notes", "Faster start"});
    }

    // The installed program, started with its log (standard error, inherited by a relaunched
    // program too) going to one file.
    void start(QProcess &program)
    {
        const QString deployment =
            m_backend->writeDeploymentFile(m_dir.path(), {{"updatePublicKey", m_release.publicKeyBase64}});
        QVERIFY(!deployment.isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALLYFERN_DEPLOYMENT"), deployment);
        environment.remove(QStringLiteral("TALLYFERN_MODULE_DIR"));  // the installed copy's own libraries
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tallyfern.update.debug=true"));
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(log(), QIODevice::Append);
        program.start(installFolder() + QStringLiteral("/bin/tallyfern"), {});
        QVERIFY(program.waitForStarted());
    }

    QString logText() const { return QString::fromUtf8(readFile(log())); }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display");
        LocalBackendFixture::Options options = LocalBackendFixture::defaultOptions();
        options.https = true;
        options.releasesDir = releases();
        QVERIFY(QDir().mkpath(releases()));
        m_backend = std::make_unique<LocalBackendFixture>(options);
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
        m_release = MinisignKeyPair::create(m_dir.filePath(QStringLiteral("keys/release")));
        m_other = MinisignKeyPair::create(m_dir.filePath(QStringLiteral("keys/other")));
        QVERIFY2(m_release.error.isEmpty() && m_other.error.isEmpty(), qPrintable(m_release.error + m_other.error));
    }

    void init()
    {
        QDir(opt()).removeRecursively();
        QFile::remove(log());
        const QString installed = runScript({"--binary", TALLYFERN_BINARY, "--version", "1.0.5", "--install-to", installFolder()});
        QVERIFY2(installed.isEmpty(), qPrintable(installed));
    }

    // Whatever a test left running from the install folder ends with it.
    void cleanup()
    {
        for (qint64 pid : processesRunningFrom(opt()))
            ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(processesRunningFrom(opt()).isEmpty(), 10000);
    }

    void replacesItselfAndStartsTheNewVersion()
    {
        QVERIFY2(publish(m_release).isEmpty(), "publishing failed");
        const QStringList published = QDir(releases()).entryList(QDir::Files);
        QVERIFY2(published.contains("latest.json") && published.contains("tallyfern-1.0.6-linux-x86_64.tar.gz.minisig"),
                 qPrintable(published.join(' ')));

        QProcess old;
        start(old);
        // 5 s after start: check, download, verify, install, relaunch; the old program then ends with 0.
        QVERIFY2(old.waitForFinished(60000), qPrintable(logText()));
        QCOMPARE(old.exitStatus(), QProcess::NormalExit);
        QCOMPARE(old.exitCode(), 0);
        const QString text = logText();
        QVERIFY2(text.contains("Update available: 1.0.6 (current 1.0.5). Downloading..."), qPrintable(text));
        QVERIFY2(text.contains("installed version 1.0.6 in " + installFolder()), qPrintable(text));
        const QRegularExpressionMatch relaunched = QRegularExpression("relaunched as process (\\d+) from (\\S+)").match(text);
        QVERIFY2(relaunched.hasMatch(), qPrintable(text));
        QCOMPARE(relaunched.captured(2), installFolder() + QStringLiteral("/bin/tallyfern"));

        // The new process is the one left running, from the new files, and it is 1.0.6: its own
        // check finds nothing newer and it stays.
        const qint64 pid = relaunched.captured(1).toLongLong();
        QCOMPARE(processesRunningFrom(opt()), QList<qint64>{pid});
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)), installFolder() + QStringLiteral("/bin/tallyfern"));
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("the published release 1.0.6 is not newer than 1.0.6"), 20000);
        QCOMPARE(logText().count("Update available"), 1);
        QCOMPARE(processesRunningFrom(opt()), QList<qint64>{pid});
        QVERIFY(QFileInfo::exists(installFolder() + QStringLiteral("/.tallyfern-install")));
        QCOMPARE(QDir(opt()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"tallyfern"});
    }

    void keepsRunningWhenTheReleaseIsSignedByAnotherKey()
    {
        QVERIFY2(publish(m_other).isEmpty(), "publishing failed");
        const QStringList before = treeListing(installFolder());

        QProcess program;
        start(program);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("update check failed: The signature was created with a different key"), 30000);
        QTest::qWait(500);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(processesRunningFrom(opt()), QList<qint64>{program.processId()});
        QCOMPARE(treeListing(installFolder()), before);
        QCOMPARE(QDir(opt()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"tallyfern"});
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdateE2e)
#include "test_self_update_e2e.moc"
