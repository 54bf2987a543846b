// The real program updating itself: an install folder of 1.0.5 made by scripts/release, a 1.0.6
// release made, signed and published into the local backend's releases folder by the same script,
// served over loopback HTTPS. The running 1.0.5, started from a folder holding planted libraries,
// replaces itself and the new program starts, neither loading them; a release signed with another
// key is refused and 1.0.5 keeps running, untouched; a genuine 1.0.0 offered as 9.9.9 is refused
// and not tried again at the next start.

#include "local_backend_fixture.h"
#include "update_fixtures.h"

#include <QDirIterator>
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
    QString planted() const { return m_dir.filePath(QStringLiteral("planted")); }
    QString plantedRan() const { return planted() + QStringLiteral("/planted-library-ran"); }
    static QString buildFolder() { return QFileInfo(QStringLiteral(TALLYFERN_BINARY)).absolutePath() + QStringLiteral("/.."); }

    static QString runScript(const QStringList &arguments)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(TALLYFERN_RELEASE_SCRIPT), arguments);
        if (!script.waitForFinished(120000) || script.exitCode() != 0)
            return QStringLiteral("scripts/release %1 failed: %2").arg(arguments.join(' '), QString::fromLocal8Bit(script.readAll()));
        return {};
    }

    QString publish(const MinisignKeyPair &key, const QString &version = QStringLiteral("1.0.6"))
    {
        return runScript({"--build", buildFolder(), "--version", version, "--key", key.secretKeyPath, "--out", releases(),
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
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        program.setProcessEnvironment(environment);
        // Where a user may well start it from: a folder of someone else's files (a cloned
        // repository, /tmp) holding libraries named like the ones the program and its update use.
        program.setWorkingDirectory(planted());
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(log(), QIODevice::Append);
        program.start(installFolder() + QStringLiteral("/bin/tallyfern"), {});
        QVERIFY(program.waitForStarted());
    }

    QString logText() const { return QString::fromUtf8(readFile(log())); }

    // Every ELF file in a release archive searches for libraries only below its own folder.
    static void checkLibrarySearchPaths(const QString &archive)
    {
        QTemporaryDir unpacked;
        QProcess tar;
        tar.start(QStringLiteral("tar"), {"-xzf", archive, "-C", unpacked.path()});
        QVERIFY(tar.waitForFinished(60000) && tar.exitCode() == 0);
        int elfFiles = 0;
        QDirIterator it(unpacked.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!readFile(file).startsWith("\x7f" "ELF"))
                continue;
            ++elfFiles;
            QProcess readelf;
            readelf.start(QStringLiteral("readelf"), {"-d", file});
            QVERIFY(readelf.waitForFinished(30000) && readelf.exitCode() == 0);
            const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
            const QRegularExpression searchPath(QStringLiteral("\\((?:RUNPATH|RPATH)\\).*\\[(.*)\\]"));
            for (auto match = searchPath.globalMatch(dynamic); match.hasNext();) {
                for (const QString &entry : match.next().captured(1).split(QLatin1Char(':')))
                    QVERIFY2(entry == QLatin1String("$ORIGIN") || entry.startsWith(QLatin1String("$ORIGIN/")),
                             qPrintable(QStringLiteral("%1: entry \"%2\"").arg(file, entry)));
            }
        }
        QCOMPARE(elfFiles, 3);  // the program and its two on-demand libraries
    }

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

        // Stand-ins that leave a mark when loaded, under the names of a library the program links
        // and of the one its update unpacking loads.
        QVERIFY(writeFile(planted() + QStringLiteral("/planted.c"),
                          "#include <fcntl.h>\n#include <unistd.h>\n"
                          "__attribute__((constructor)) static void planted(void) {\n"
                          "  int fd = open(\"planted-library-ran\", O_WRONLY | O_CREAT | O_APPEND, 0644);\n"
                          "  if (fd >= 0) { (void)!write(fd, \"ran\\n\", 4); close(fd); }\n}\n"));
        for (const char *name : {"libXss.so.1", "libarchive.so.13"}) {
            QProcess cc;
            cc.setProcessChannelMode(QProcess::MergedChannels);
            cc.start(QStringLiteral("cc"), {"-shared", "-fPIC", "-o", planted() + QLatin1Char('/') + QLatin1String(name), planted() + "/planted.c"});
            QVERIFY(cc.waitForFinished(60000));
            QVERIFY2(cc.exitCode() == 0, cc.readAll().constData());
        }
    }

    void init()
    {
        QDir(opt()).removeRecursively();
        QFile::remove(log());
        QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
        QFile::remove(plantedRan());
        const QString installed = runScript({"--build", buildFolder(), "--version", "1.0.5", "--install-to", installFolder()});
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
        checkLibrarySearchPaths(releases() + QStringLiteral("/tallyfern-1.0.6-linux-x86_64.tar.gz"));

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
        // Neither program, nor the update's unpacking, loaded a library from the working directory.
        QVERIFY2(!QFileInfo::exists(plantedRan()), readFile(plantedRan()).constData());
        QVERIFY(!readFile(QStringLiteral("/proc/%1/maps").arg(pid)).contains(QFile::encodeName(planted())));
    }

    // A genuine, signed 1.0.0 published under a latest.json that says 9.9.9: refused, 1.0.5 keeps
    // running, and the next start does not download it again.
    void refusesAnOfferAboveItsSignedVersion()
    {
        QVERIFY2(publish(m_release, QStringLiteral("1.0.0")).isEmpty(), "publishing failed");
        QByteArray latest = readFile(releases() + QStringLiteral("/latest.json"));
        QVERIFY(latest.contains("\"version\": \"1.0.0\""));
        QVERIFY(writeFile(releases() + QStringLiteral("/latest.json"), latest.replace("\"version\": \"1.0.0\"", "\"version\": \"9.9.9\"")));
        const QStringList before = treeListing(installFolder());

        for (int run = 1; run <= 2; ++run) {
            QProcess program;
            start(program);
            const QString expected = run == 1
                ? QStringLiteral("update check failed: the release offered as 9.9.9 is signed as version 1.0.0")
                : QStringLiteral("the release 9.9.9 failed before; waiting for a different one");
            QTRY_VERIFY2_WITH_TIMEOUT(logText().contains(expected), qPrintable(logText()), 30000);
            QCOMPARE(program.state(), QProcess::Running);
            QCOMPARE(treeListing(installFolder()), before);
            program.terminate();
            QVERIFY(program.waitForFinished(10000));
        }
        QCOMPARE(logText().count("Update available: 9.9.9"), 1);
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
