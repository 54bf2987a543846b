// The local store: durable text values, one file per key, and a closed store that keeps nothing.

#include "local_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestLocalStore)
#include "test_local_store.moc"
