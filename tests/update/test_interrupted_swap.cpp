// An install killed (SIGKILL, injected by strace at a system call) at each step: with the work
// folder made, while unpacking, just before the exchange, just after it while the old copy is removed. Each time a runnable
// program is at the install path, and the next start's clean-up leaves no work folder behind.

#include "install_location.h"
#include "update_fixtures.h"
#include "update_install.h"

#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

class TestInterruptedSwap : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    MinisignKeyPair m_keys;

    QString opt() const { return m_dir.filePath(QStringLiteral("opt")); }
    QString bundle() const { return opt() + QStringLiteral("/tallyfern"); }
    QString program() const { return bundle() + QStringLiteral("/bin/tallyfern"); }

    QStringList besideInstall() const { return QDir(opt()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    static QByteArray script(const char *version) { return QByteArray("#!/bin/sh\necho ") + version + '\n'; }

    // What the installed program says when run; empty when it does not run.
    QString run() const
    {
        QProcess process;
        process.start(program(), {});
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {};
        return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        m_keys = MinisignKeyPair::create(m_dir.filePath(QStringLiteral("keys")));
        QVERIFY2(m_keys.error.isEmpty(), qPrintable(m_keys.error));
        QList<ArchiveEntry> entries{ArchiveEntry::folder("tallyfern/"), ArchiveEntry::file("tallyfern/bin/tallyfern", script("1.0.6"), 0755)};
        for (int i = 0; i < 20; ++i)
            entries << ArchiveEntry::file("tallyfern/share/part" + QByteArray::number(i), QByteArray(1000, 'x'));
        const QByteArray archive = tarGz(entries);
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("release.tar.gz")), archive));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("release.sig")), m_keys.sign(archive, false, QStringLiteral("version:1.0.6")).toLatin1()));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("release.pub")), m_keys.publicKeyBase64.toLatin1()));
    }

    void init()
    {
        QDir(opt()).removeRecursively();
        QVERIFY(writeFile(program(), script("1.0.5")));
        QVERIFY(QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(writeFile(bundle() + QLatin1Char('/') + QLatin1String(kInstallMarker), "installed\n"));
    }

    void killedAtEachStep_data()
    {
        QTest::addColumn<QString>("syscall");  // the call at which the process is killed, before it runs
        QTest::addColumn<int>("when");         // its how-manieth
        QTest::addColumn<QString>("running");  // the version at the install path afterwards

        // mkdir: 1 the work folder, 2 its "new" folder, 3 the first folder unpacked into it.
        QTest::newRow("with the work folder made") << "mkdir" << 2 << "1.0.5";
        QTest::newRow("while unpacking") << "mkdir" << 3 << "1.0.5";
        QTest::newRow("just before the exchange") << "renameat2" << 1 << "1.0.5";
        QTest::newRow("while removing the old copy") << "unlink" << 1 << "1.0.6";
        QTest::newRow("while removing the work folder") << "rmdir" << 1 << "1.0.6";
    }

    void killedAtEachStep()
    {
        QFETCH(QString, syscall);
        QFETCH(int, when);
        QFETCH(QString, running);

        QProcess strace;
        strace.setProcessChannelMode(QProcess::MergedChannels);
        strace.start(QStringLiteral("strace"), {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                                                QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(syscall).arg(when),
                                                UPDATE_INSTALL_CHILD, m_dir.filePath("release.tar.gz"), m_dir.filePath("release.sig"),
                                                m_dir.filePath("release.pub"), bundle()});
        QVERIFY(strace.waitForFinished(60000));
        // strace ends the way the process it ran ended: killed.
        QVERIFY2(strace.exitStatus() == QProcess::CrashExit, strace.readAll().constData());

        // The kill left a work folder beside the install.
        QCOMPARE(besideInstall().size(), 2);

        QCOMPARE(run(), running);
        QVERIFY(QFileInfo::exists(bundle() + QLatin1Char('/') + QLatin1String(kInstallMarker)));
        removeInterruptedUpdates(program());
        QCOMPARE(besideInstall(), QStringList{"tallyfern"});
    }
};

QTEST_GUILESS_MAIN(TestInterruptedSwap)
#include "test_interrupted_swap.moc"
