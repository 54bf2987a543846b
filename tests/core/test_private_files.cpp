// The program's own folders and files are its user's alone under the usual umask 022: new folders
// (missing parents included) 0700, an existing looser one tightened, files written 0600 whether
// new or replacing a looser one.

#include "private_files.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace tallyfern;

namespace {

int modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

}  // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    mode_t m_umask = 0;

private slots:
    void init() { m_umask = ::umask(022); }
    void cleanup() { ::umask(m_umask); }

    void folders_data()
    {
        QTest::addColumn<QString>("existing");  // what is at the path before: "", "folder 0755", "file"
        QTest::addColumn<bool>("made");
        QTest::addColumn<int>("mode");          // of the folder and of each parent made on the way

        QTest::newRow("new, with new parents") << "" << true << 0700;
        QTest::newRow("existing 0755") << "folder 0755" << true << 0700;
        QTest::newRow("existing 0711") << "folder 0711" << true << 0700;
        QTest::newRow("existing 0700") << "folder 0700" << true << 0700;
        QTest::newRow("existing 0500 stays as strict") << "folder 0500" << true << 0500;
        QTest::newRow("a file in the way") << "file" << false << 0644;
    }

    void folders()
    {
        QFETCH(QString, existing);
        QFETCH(bool, made);
        QFETCH(int, mode);
        const QString parent = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        const QString folder = parent + QStringLiteral("/a/b/private");
        if (existing.startsWith(QLatin1String("folder"))) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(existing.mid(7).toInt(nullptr, 8))), 0);
        } else if (existing == QLatin1String("file")) {
            QVERIFY(QDir().mkpath(parent + QStringLiteral("/a/b")));
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        QCOMPARE(makePrivateFolder(folder), made);
        QCOMPARE(modeOf(folder), mode);
        if (existing.isEmpty()) {
            QCOMPARE(modeOf(parent + QStringLiteral("/a")), 0700);
            QCOMPARE(modeOf(parent + QStringLiteral("/a/b")), 0700);
        }
        if (existing.startsWith(QLatin1String("folder")))
            QCOMPARE(modeOf(parent + QStringLiteral("/a")), 0755);  // only what is ours is changed
    }

    void files_data()
    {
        QTest::addColumn<bool>("replacing");  // a 0644 file of an older version is there
        QTest::newRow("new") << false;
        QTest::newRow("replacing a 0644 one") << true;
    }

    void files()
    {
        QFETCH(bool, replacing);
        const QString path = m_dir.filePath(QStringLiteral("record-%1").arg(replacing));
        if (replacing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
            old.close();
            QCOMPARE(modeOf(path), 0644);
        }
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(makePrivate(file));
        QVERIFY(file.write("private") == 7 && file.commit());
        QCOMPARE(modeOf(path), 0600);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
