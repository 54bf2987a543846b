// The local store: durable text values, one file per key, and a closed store that keeps nothing.

#include "local_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace tallyfern;

class TestLocalStore : public QObject {
    Q_OBJECT
private slots:
    void setGetRemove_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("preference record") << "brightloom-theme" << R"({"state":{"mode":"dark"},"version":0})";
        QTest::newRow("empty value") << "k" << "";
        QTest::newRow("non-ASCII") << "clé" << "Grüße — 時間";
        QTest::newRow("slashes in the key") << "../../etc/x" << "stays inside";
        QTest::newRow("dot key") << "." << "a";
        QTest::newRow("dot-dot key") << ".." << "b";
    }

    void setGetRemove()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString folder = dir.filePath("store");
        LocalStore store(folder);
        QVERIFY(store.isOpen());
        QCOMPARE(store.get(key), std::nullopt);

        QVERIFY(store.set(key, value));
        QCOMPARE(store.get(key), std::optional<QString>(value));
        // Durable: a store opened afresh on the same folder reads it back.
        QCOMPARE(LocalStore(folder).get(key), std::optional<QString>(value));
        // One plain file inside the folder, nothing left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);

        QVERIFY(store.remove(key));
        QCOMPARE(store.get(key), std::nullopt);
        QVERIFY(store.remove(key));  // removing what is not there is not an error
    }

    void replaceKeepsOnlyTheNewValue()
    {
        QTemporaryDir dir;
        LocalStore store(dir.path());
        QVERIFY(store.set("k", QString(10000, QLatin1Char('x'))));
        QVERIFY(store.set("k", "short"));
        QCOMPARE(store.get("k"), std::optional<QString>("short"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void keysAreSeparate()
    {
        QTemporaryDir dir;
        LocalStore store(dir.path());
        QVERIFY(store.set("a", "1"));
        QVERIFY(store.set("A", "2"));
        QVERIFY(store.set("a/b", "3"));
        QCOMPARE(store.get("a"), std::optional<QString>("1"));
        QCOMPARE(store.get("A"), std::optional<QString>("2"));
        QCOMPARE(store.get("a/b"), std::optional<QString>("3"));
    }

    void emptyKeyIsRefused()
    {
        QTemporaryDir dir;
        LocalStore store(dir.path());
        QVERIFY(!store.set("", "x"));
        QCOMPARE(store.get(""), std::nullopt);
    }

    // A folder that cannot be created (its parent is a file) leaves the store closed.
    void unopenableFolder()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LocalStore store(dir.filePath("file/store"));
        QVERIFY(!store.isOpen());
        QVERIFY(!store.set("k", "v"));
        QCOMPARE(store.get("k"), std::nullopt);

        LocalStore closed;
        QVERIFY(!closed.isOpen());
        QVERIFY(!closed.set("k", "v"));
    }

    void standardFolderIsPerUser()
    {
        QVERIFY(LocalStore::standardFolder().startsWith(QDir::homePath() + QLatin1Char('/')));
    }

    // Preferences and idle records are the user's alone, whatever the umask; a folder and record an
    // older version left open to others are closed when next written.
    void privateUnderUmask()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("store");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QFile old(folder + "/old");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        const mode_t previous = ::umask(022);
        LocalStore store(folder);
        const bool written = store.set("old", "now private") && store.set("new", "private");
        ::umask(previous);
        QVERIFY(written);
        const auto mode = [](const QString &path) {
            struct stat status;
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
        };
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(folder + "/old"), 0600);
        QCOMPARE(mode(folder + "/new"), 0600);
    }
};

QTEST_GUILESS_MAIN(TestLocalStore)
#include "test_local_store.moc"
