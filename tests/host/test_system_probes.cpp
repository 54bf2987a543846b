#include "system_probes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tallyfern;

class TestSystemProbes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void translocated_data();
    void translocated();
    void webAddress_data();
    void webAddress();
    void openUrlStartsOnlyWebAddresses();

private:
    QTemporaryDir m_dir;
    QString callsFile() const { return m_dir.filePath(QStringLiteral("calls")); }
    QByteArray calls() const;
};

void TestSystemProbes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A stand-in browser opener: writes one line per call, each argument in brackets.
    QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The braces put the whole line under one append, and the brackets show where arguments begin
    // and end: arguments a and b would log as [a][b], the single argument "a b" as [a b].
    script.write("#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> '" + callsFile().toLocal8Bit() + "'\n");
    // Closed before anything runs it: this flushes the text, and Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", m_dir.path().toLocal8Bit() + ":/usr/bin:/bin");
}

QByteArray TestSystemProbes::calls() const
{
    QFile file(callsFile());
    // No file yet means no call yet, so a test can poll this from the start.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSystemProbes::translocated_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    QTest::newRow("translocated bundle")
        << "/private/var/folders/x/AppTranslocation/1234/d/Tallyfern.app/Contents/MacOS/tallyfern" << true;
    QTest::newRow("lower-case component") << "/private/var/folders/x/apptranslocation/1/Tallyfern.app" << false;
    QTest::newRow("without the slashes") << "/Applications/AppTranslocationTallyfern.app" << false;
    QTest::newRow("ordinary install") << "/Applications/Tallyfern.app/Contents/MacOS/tallyfern" << false;
    QTest::newRow("unknown path") << "" << false;
}

void TestSystemProbes::translocated()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(isTranslocatedPath(path), expected);
}

void TestSystemProbes::webAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("expected");
    QTest::newRow("https") << "https://app.example.test/login" << true;
    QTest::newRow("http") << "http://localhost:3000/" << true;
    // The scheme is matched by exact case: only lower-case http and https are expected to pass.
    QTest::newRow("scheme in capitals") << "HTTPS://app.example.test/login" << false;
    QTest::newRow("mixed case") << "Http://app.example.test/" << false;
    QTest::newRow("mail") << "mailto:someone@example.test" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading space") << " https://app.example.test/" << false;
    QTest::newRow("option-like") << "--help" << false;
}

void TestSystemProbes::webAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, expected);
    QCOMPARE(isWebAddress(url), expected);
}

void TestSystemProbes::openUrlStartsOnlyWebAddresses()
{
    // Refused addresses first: had any of them started the opener, its line would come before the
    // last one, which is awaited.
    for (const char *refused : {"HTTPS://app.example.test/login", "mailto:someone@example.test",
                                "file:///etc/passwd", ""})
        openUrl(QString::fromUtf8(refused));
    // The space, the semicolon and the command substitution would be split or run if a shell
    // handled the address on the way.
    const QString address = QStringLiteral("https://app.example.test/login?next=a b;$(touch x)");
    openUrl(address);
    // The opener is a separate process, so its log is polled; echo writes the newline last, so a
    // trailing one means the line is complete.
    QTRY_VERIFY_WITH_TIMEOUT(calls().endsWith('\n'), 10000);
    QCOMPARE(calls(), "[" + address.toUtf8() + "]\n");
    QVERIFY(!QFile::exists(QStringLiteral("x")));
}

QTEST_GUILESS_MAIN(TestSystemProbes)
#include "test_system_probes.moc"
