/*
 * Checks how a project URL is turned into two service base URLs and a session key, and which URLs
 * are refused. derive_data fills the table and Qt Test runs derive once for each row. An accepted
 * row names all three results; a refused row holds three empty strings and expects an error
 * instead.
 */
#include "backend_endpoints.h"

#include <QTest>

using namespace tallyfern;

class TestBackendEndpoints : public QObject {
    Q_OBJECT
private slots:
    void derive_data()
    {
        QTest::addColumn<QString>("projectUrl");
        QTest::addColumn<QString>("authBase");  // empty: refused
        QTest::addColumn<QString>("dataBase");
        QTest::addColumn<QString>("sessionKey");

        // The key takes the host up to its first dot: abcdefghijklmnop here, api for
        // api.example.org, 127 for 127.0.0.1.
        QTest::newRow("hosted") << "https://abcdefghijklmnop.supabase.co" << "https://abcdefghijklmnop.supabase.co/auth/v1"
                                << "https://abcdefghijklmnop.supabase.co/rest/v1" << "sb-abcdefghijklmnop-auth-token";
        QTest::newRow("trailing slash") << "https://ref.example.org/" << "https://ref.example.org/auth/v1"
                                        << "https://ref.example.org/rest/v1" << "sb-ref-auth-token";
        // A path in the project URL stays in front of the service paths and does not enter the
        // key.
        QTest::newRow("under a path") << "https://api.example.org/project" << "https://api.example.org/project/auth/v1"
                                      << "https://api.example.org/project/rest/v1" << "sb-api-auth-token";
        QTest::newRow("loopback http") << "http://127.0.0.1:54321" << "http://127.0.0.1:54321/auth/v1"
                                       << "http://127.0.0.1:54321/rest/v1" << "sb-127-auth-token";
        QTest::newRow("localhost http") << "http://localhost:8000" << "http://localhost:8000/auth/v1"
                                        << "http://localhost:8000/rest/v1" << "sb-localhost-auth-token";
        QTest::newRow("plain http elsewhere") << "http://ref.supabase.co" << "" << "" << "";
        QTest::newRow("plain http to a LAN address") << "http://192.168.1.10:8000" << "" << "" << "";
        // Plain http is accepted for loopback only, and a matching start of the host is not
        // enough: this is a DNS name that can resolve anywhere.
        QTest::newRow("http to a name starting with 127") << "http://127.evil.example" << "" << "" << "";
        QTest::newRow("other scheme") << "ftp://ref.supabase.co" << "" << "" << "";
        QTest::newRow("no host") << "https://" << "" << "" << "";
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("query") << "https://ref.supabase.co/?x=1" << "" << "" << "";
        QTest::newRow("user info") << "https://me@ref.supabase.co" << "" << "" << "";
    }
    void derive()
    {
        QFETCH(QString, projectUrl);
        QFETCH(QString, authBase);
        QFETCH(QString, dataBase);
        QFETCH(QString, sessionKey);
        const BackendEndpoints endpoints = BackendEndpoints::fromProjectUrl(projectUrl);
        // Holds in both directions: an error must be set exactly when the row expects no URL.
        QCOMPARE(endpoints.error.isEmpty(), !authBase.isEmpty());
        QCOMPARE(endpoints.authBase.toString(), authBase);
        QCOMPARE(endpoints.dataBase.toString(), dataBase);
        QCOMPARE(endpoints.sessionKey, sessionKey);
    }
};

QTEST_GUILESS_MAIN(TestBackendEndpoints)
#include "test_backend_endpoints.moc"
