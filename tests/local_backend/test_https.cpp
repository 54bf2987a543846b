// The local backend over HTTPS with a self-signed certificate: trusted through the certificate
// file (as the deployment setting caCertificates does), refused without it.

#include "http_call.h"
#include "local_backend_fixture.h"

#include <QTest>

using namespace tallyfern::test;

// Starts one backend with HTTPS switched on and fetches its /login page twice, first without and
// then with the fixture's certificate file. Only the second call may get a page. Adding a user and
// signing in then show that the fixture's own calls work over HTTPS too.
class HttpsTest : public QObject {
    Q_OBJECT

private slots:
    void servesHttpsToWhoTrustsItsCertificate()
    {
        auto options = LocalBackendFixture::defaultOptions();
        options.https = true;
        LocalBackendFixture backend(options);
        QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
        QCOMPARE(backend.projectUrl().scheme(), QStringLiteral("https"));
        QVERIFY(!backend.certificatePath().isEmpty());

        const QUrl login(backend.projectUrl().toString() + QStringLiteral("/login"));
        const HttpResult untrusted = httpCall("GET", login);
        // Status 0 with an error text means no HTTP response came at all, unlike a page refused
        // with an HTTP status.
        QCOMPARE(untrusted.status, 0);
        QVERIFY(!untrusted.error.isEmpty());

        const HttpResult trusted = httpCall("GET", login, {}, {}, 30000, backend.certificatePath());
        QVERIFY2(trusted.status == 200, qPrintable(trusted.error));
        QVERIFY(trusted.body.contains("Tallyfern"));

        QVERIFY(!backend.addUser(QStringLiteral("tls@example.com"), QStringLiteral("tls-password")).isEmpty());
        QVERIFY(!backend.signIn(QStringLiteral("tls@example.com"), QStringLiteral("tls-password")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(HttpsTest)
#include "test_https.moc"
