// The self-update facility over loopback HTTPS: the check's answers for every kind of reply, the
// conditions under which it sends nothing at all, a download and install from the local backend's
// releases folder, and an offer that failed not taken again at the next start.

#include "app_manifest.h"
#include "install_location.h"
#include "local_backend_fixture.h"
#include "scripted_http_server.h"
#include "update_fixtures.h"
#include "updater.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslKey>
#include <QTest>
#include <sys/stat.h>

using namespace tallyfern;
using namespace tallyfern::test;

// Needed for HttpAnswer to be a column type in check_data(). The macro specialises a Qt template,
// so it has to stand outside the namespaces.
Q_DECLARE_METATYPE(tallyfern::test::HttpAnswer)

namespace {

// The path under the project URL at which the updater asks for the manifest. The scripted servers
// answer it with the manifest and treat other paths as a request for the archive, so a changed
// endpoint would make the tests serve an archive where a manifest is wanted.
const QByteArray kLatest = "/storage/v1/object/public/releases/latest.json";

// Builds a multi-platform manifest whose Linux and macOS entries share one URL and one signature,
// so the same test can run on either system. The default signature is for tests that end before an
// archive is verified; those that go on to install pass one made by m_keys.
QByteArray manifest(const QString &version, const QString &archiveUrl, const QString &signature = QStringLiteral("U0lH"))
{
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("version"), version},
                             {QStringLiteral("notes"), QStringLiteral("Fixes")},
                             {QStringLiteral("pub_date"), QStringLiteral("2024-03-01T10:00:00Z")},
                             {QStringLiteral("platforms"),
                              QJsonObject{{QStringLiteral("linux-x86_64"),
                                           QJsonObject{{QStringLiteral("url"), archiveUrl}, {QStringLiteral("signature"), signature}}},
                                          {QStringLiteral("darwin-x86_64"),
                                           QJsonObject{{QStringLiteral("url"), archiveUrl}, {QStringLiteral("signature"), signature}}}}},
                         })
        .toJson();
}

}  // namespace

// The certificate, the TLS settings and the signing keys are made once and shared by the tests,
// while init() rebuilds the install folder and clears the memory file each time. A test may
// therefore damage its installation, but must not change the shared members.
class TestUpdater : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Signs the archives; its public half goes into the AppManifest as the release key, so a
    // signature made here is one the updater can verify.
    MinisignKeyPair m_keys;
    // The server's side of TLS. The updater's side is set by the certificate path handed to its
    // constructor.
    QSslConfiguration m_tls;

    // The program sits one level below `opt`, so a test can look for leftovers beside the install
    // folder and init() can remove both at once.
    QString installFolder() const { return m_dir.filePath(QStringLiteral("opt/tallyfern")); }
    QString executable() const { return installFolder() + QStringLiteral("/bin/tallyfern"); }
    // Kept outside `opt`, as the memory has to outlive a replaced install folder; init() therefore
    // deletes it separately.
    QString memoryFile() const { return m_dir.filePath(QStringLiteral("data/update-memory.json")); }

    // The running program's version is the one stamped in this test's binary unless given.
    AppManifest manifestFor(const QString &projectUrl, const QString &publicKey, const QString &running = {}) const
    {
        DeploymentSettings deployment;
        deployment.projectUrl = projectUrl;
        deployment.updatePublicKey = publicKey;
        AppManifest manifest = AppManifest::build(deployment);
        // Both version members have to change together, or the text that is reported and the
        // version that is compared would differ.
        if (!running.isEmpty()) {
            manifest.versionText = running;
            // The optional is dereferenced unchecked, so running must be a valid semantic version.
            manifest.version = *SemanticVersion::parse(running);
        }
        return manifest;
    }

    // Each call builds a fresh Updater over the same executable and memory file, which is how a
    // test stands in for a program restart. With trusted false the certificate path is empty, so
    // the self-signed server is unknown to the updater.
    std::unique_ptr<Updater> updater(const QString &projectUrl, UpdaterOptions options = {}, bool trusted = true,
                                     const QString &running = {})
    {
        return std::make_unique<Updater>(manifestFor(projectUrl, m_keys.publicKeyBase64, running),
                                         trusted ? m_dir.filePath(QStringLiteral("cert.pem")) : QString(), executable(),
                                         memoryFile(), std::move(options));
    }

    // Signs the archive together with a text that names a version. That version may differ on
    // purpose from the one in the manifest, which is how remembersAFailedOffer() gets a genuine
    // release offered under a wrong number.
    QString signedAs(const QByteArray &archive, const QString &version) const
    {
        return m_keys.sign(archive, false, QStringLiteral("version:%1\tfile:tallyfern.tar.gz").arg(version));
    }

private slots:
    void initTestCase()
    {
        QProcess openssl;
        // Merges stderr into the output, so the readAll() below shows openssl's own complaint when
        // it fails.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // The servers are reached by IP address, and a client matches that against the
        // subjectAltName, so the common name alone would not be enough. `-nodes` leaves the key
        // unencrypted, so QSslKey can read it without a passphrase.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", m_dir.filePath("key.pem"), "-out",
                                  m_dir.filePath("cert.pem")});
        // Also false when openssl cannot be started, so a machine without it fails here. The
        // minute leaves room for a slow key generation.
        QVERIFY(openssl.waitForFinished(60000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());
        QFile key(m_dir.filePath("key.pem"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        m_tls = QSslConfiguration::defaultConfiguration();
        // value(0) gives a null certificate instead of crashing if the file holds none.
        m_tls.setLocalCertificate(QSslCertificate::fromPath(m_dir.filePath("cert.pem")).value(0));
        m_tls.setPrivateKey(QSslKey(&key, QSsl::Rsa));
        // On the server's side this means that no certificate is asked of the client. It does not
        // loosen the updater's own check of the server, which refusesAnUntrustedServer() depends
        // on.
        m_tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_keys = MinisignKeyPair::create(m_dir.filePath(QStringLiteral("keys")));
        QVERIFY2(m_keys.error.isEmpty(), qPrintable(m_keys.error));
    }

    // Qt Test calls this before each test function and again before each data row, so a row that
    // installs a new program or removes the marker does not affect the next one.
    void init()
    {
        // Removes the parent and not just the install folder, so that anything an earlier install
        // left beside it is gone too.
        QDir(m_dir.filePath(QStringLiteral("opt"))).removeRecursively();
        QVERIFY(writeFile(executable(), "program 1.0.5"));
        // The marker is what lets the program update itself; without it check() answers "no
        // update", as sendsNothing() shows.
        QVERIFY(writeFile(installFolder() + QLatin1Char('/') + QLatin1String(kInstallMarker), "installed\n"));
        // A failure remembered for 1.0.6 by one test would make check() withhold the same offer in
        // another. The result is ignored, since the file may not exist.
        QFile::remove(memoryFile());
    }

    void check_data()
    {
        QTest::addColumn<HttpAnswer>("answer");
        QTest::addColumn<QString>("offered");  // the offered version; empty: no offer
        QTest::addColumn<QString>("error");    // the start of the failure; empty: none

        // These rows end with the check, so the archive is never asked for and its address only
        // has to be an absolute HTTPS URL.
        const QString archive = QStringLiteral("https://127.0.0.1:1/tallyfern.tar.gz");
        // Captures archive by reference, which is fine because the rows are built before the
        // function returns.
        const auto ok = [&](const char *version) { return HttpAnswer::json(200, manifest(QLatin1String(version), archive)); };
        const QString invalid = QStringLiteral("Could not fetch a valid release JSON from the remote");

        QTest::newRow("newer") << ok("1.0.6") << "1.0.6" << "";
        QTest::newRow("newer with v") << ok("v1.0.6") << "1.0.6" << "";
        QTest::newRow("newer pre-release") << ok("1.0.6-beta.1") << "1.0.6-beta.1" << "";
        // Equal but for the build metadata, and still offered: the updater follows compareReleases
        // and not the plain Semantic Versioning order.
        QTest::newRow("rebuilt, build metadata") << ok("1.0.5+2") << "1.0.5+2" << "";
        QTest::newRow("same") << ok("1.0.5") << "" << "";
        QTest::newRow("same with v") << ok("v1.0.5") << "" << "";
        // The beta of 1.0.5 comes before 1.0.5 itself, so offering it would be a downgrade.
        QTest::newRow("older pre-release") << ok("1.0.5-beta.1") << "" << "";
        // 204 is the server's way of saying there is no update, so the empty body must not be
        // parsed as a manifest.
        QTest::newRow("no content") << HttpAnswer::json(204, "") << "" << "";
        // The body is valid JSON, yet the error is about the failed fetch: the status is judged
        // before the content.
        QTest::newRow("server error") << HttpAnswer::json(500, "{}") << "" << invalid;
        QTest::newRow("not found") << HttpAnswer::json(404, "{\"message\":\"Object not found\"}") << "" << invalid;
        // Only the beginning is given, as the rest comes from the JSON parser; check() compares
        // with startsWith.
        QTest::newRow("not JSON") << HttpAnswer::json(200, "<html>") << "" << "failed to deserialize update response: ";
        QTest::newRow("only another platform")
            << HttpAnswer::json(200, "{\"version\": \"1.0.6\", \"platforms\": {\"windows-x86_64\": {\"url\": \"https://x.example/a\", \"signature\": \"S\"}}}")
            << "" << "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found";
        QTest::newRow("dropped") << HttpAnswer::drop() << "" << "failed to check for updates: ";
        // 3 << 20 is 3145728 bytes, or 3 MiB of spaces. The expected text is a transfer error and
        // not a parse error, so the answer has to be refused for its size before it is read as
        // JSON.
        QTest::newRow("huge") << HttpAnswer::json(200, QByteArray(3 << 20, ' ')) << "" << "failed to check for updates: the answer";
    }

    void check()
    {
        QFETCH(HttpAnswer, answer);
        QFETCH(QString, offered);
        QFETCH(QString, error);
        ScriptedHttpServer server(m_tls, [&](const HttpRequest &) { return answer; });
        auto facility = updater(server.url());

        // Waits in an event loop until the coroutine has finished, so network events are still
        // handled while the test stands here.
        const auto result = QCoro::waitFor(facility->check());

        // One request whatever the answer: a dropped connection or a 500 is reported and not
        // retried.
        QCOMPARE(server.count(kLatest), 1);
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        // The version is the one stamped in the test binary, so these tests expect that to be
        // 1.0.5; currentVersion below relies on it as well.
        QCOMPARE(request.header("user-agent"), QByteArray("tallyfern-updater/1.0.5"));
        if (!error.isEmpty()) {
            QVERIFY(std::holds_alternative<QString>(result));
            QVERIFY2(std::get<QString>(result).startsWith(error), qPrintable(std::get<QString>(result)));
            return;
        }
        // The message shows the updater's error text if there is one, and get_if keeps it from
        // throwing when the variant holds a value.
        QVERIFY2(std::holds_alternative<QJsonValue>(result), qPrintable(std::get_if<QString>(&result) ? *std::get_if<QString>(&result) : ""));
        const QJsonValue offer = std::get<QJsonValue>(result);
        // "No update" is a JSON null and not an error, so a caller has three outcomes to tell
        // apart: an error text, null and an offer object.
        if (offered.isEmpty()) {
            QVERIFY(offer.isNull());
            return;
        }
        QCOMPARE(offer[QLatin1String("version")].toString(), offered);
        QCOMPARE(offer[QLatin1String("currentVersion")].toString(), QStringLiteral("1.0.5"));
        QCOMPARE(offer[QLatin1String("body")].toString(), QStringLiteral("Fixes"));
        // The manifest says 10:00:00Z; the offer always writes milliseconds, so the date gains
        // `.000`.
        QCOMPARE(offer[QLatin1String("date")].toString(), QStringLiteral("2024-03-01T10:00:00.000Z"));
        // The number that downloadAndInstall() takes to find this offer again.
        QVERIFY(offer[QLatin1String("rid")].isDouble());
        // rawJson is the manifest as it was sent. In the row "newer with v" it still holds
        // `v1.0.6`, while the offer's version is `1.0.6`.
        QCOMPARE(offer[QLatin1String("rawJson")].toObject(), QJsonDocument::fromJson(answer.body).object());
    }

    // Conditions under which no request leaves at all.
    void sendsNothing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");  // the start of it; empty: answered "no update"
        // A missing marker is a normal state and is answered like "no update"; the other two
        // setups are configuration errors and give a text.
        QTest::newRow("no marker") << "no marker" << "";
        QTest::newRow("plain HTTP endpoint") << "http" << "the update endpoint must use HTTPS: http://127.0.0.1:";
        QTest::newRow("no release key") << "no key" << "no release key is configured";
    }

    void sendsNothing()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        // Both servers publish 9.0.0, so a request that did get out would produce an offer as well
        // as an entry in the request list.
        ScriptedHttpServer https(m_tls, [](const HttpRequest &) { return HttpAnswer::json(200, manifest("9.0.0", "https://a.example/a")); });
        ScriptedHttpServer http([](const HttpRequest &) { return HttpAnswer::json(200, manifest("9.0.0", "https://a.example/a")); });
        if (setup == QLatin1String("no marker"))
            QVERIFY(QFile::remove(installFolder() + QLatin1Char('/') + QLatin1String(kInstallMarker)));
        // Each setup spoils a single condition and leaves the others in order, so the answer can
        // only be due to that one.
        Updater facility(manifestFor(setup == QLatin1String("http") ? http.url() : https.url(),
                                     setup == QLatin1String("no key") ? QString() : m_keys.publicKeyBase64),
                         m_dir.filePath(QStringLiteral("cert.pem")), executable(), memoryFile());
        // ignoreMessage also demands the message: the test fails if the line is not logged. It is
        // therefore registered only for the setup that logs it.
        if (error.isEmpty())
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^the program does not update itself: .* holds no "
                                                               "\\.tallyfern-install file"));

        const auto result = QCoro::waitFor(facility.check());

        // Both servers are counted, so an updater that turned the HTTP address into HTTPS or the
        // reverse would not go unnoticed.
        QCOMPARE(https.requests().size() + http.requests().size(), 0);
        if (error.isEmpty()) {
            QVERIFY(std::holds_alternative<QJsonValue>(result) && std::get<QJsonValue>(result).isNull());
        } else {
            QVERIFY(std::holds_alternative<QString>(result));
            QVERIFY2(std::get<QString>(result).startsWith(error), qPrintable(std::get<QString>(result)));
        }
    }

    // Installed by the system's package manager: /usr/bin/tallyfern beside /usr/lib/tallyfern, no
    // marker. A newer release is published, yet nothing is fetched, not even the manifest, and one
    // line says where updates come from.
    void packageInstallNeverDownloads()
    {
        // Lies outside `opt`, so the installation made by init() with its marker stays apart and
        // cannot be taken for this one.
        const QString usr = m_dir.filePath(QStringLiteral("usr"));
        QVERIFY(writeFile(usr + QStringLiteral("/bin/tallyfern"), "program 1.0.5"));
        QVERIFY(writeFile(usr + QStringLiteral("/lib/tallyfern/libtallyfern-panel-view.so"), "view"));
        ScriptedHttpServer server(m_tls, [](const HttpRequest &) { return HttpAnswer::json(200, manifest("9.0.0", "https://a.example/a")); });
        Updater facility(manifestFor(server.url(), m_keys.publicKeyBase64), m_dir.filePath(QStringLiteral("cert.pem")),
                         usr + QStringLiteral("/bin/tallyfern"), memoryFile());

        // The handler below has to be a plain function pointer, so the lambda cannot capture and
        // the list must be static. It is cleared because a static keeps its content between runs.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (QLatin1String(context.category) == QLatin1String("tallyfern.update"))
                logged << text;
        });
        const auto result = QCoro::waitFor(facility.check());
        // No check has offered anything, so the rid 1 is made up. The call has to return an error
        // and still send nothing.
        const QString installError = QCoro::waitFor(facility.downloadAndInstall(1));
        // Restored before the checks, because a failing QVERIFY returns at once and would leave
        // the handler in place for the tests that follow.
        qInstallMessageHandler(previous);

        QVERIFY(std::holds_alternative<QJsonValue>(result) && std::get<QJsonValue>(result).isNull());
        QVERIFY(!installError.isEmpty());
        QCOMPARE(server.requests().size(), 0);
        // Two calls but one line: the explanation is logged once for an Updater and not again at
        // each attempt.
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().startsWith(QStringLiteral("the program does not update itself: %1 holds no .tallyfern-install file").arg(usr))
                     && logged.first().contains(QLatin1String("updates come from the system's packages")),
                 qPrintable(logged.first()));
    }

    void refusesAnUntrustedServer()
    {
        ScriptedHttpServer server(m_tls, [](const HttpRequest &) { return HttpAnswer::json(200, manifest("1.0.6", "https://a.example/a")); });
        // The false leaves out the certificate path; everything else is as in a check that
        // succeeds.
        auto facility = updater(server.url(), {}, false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^failed to check for updates: "));
        const auto result = QCoro::waitFor(facility->check());
        QVERIFY(std::holds_alternative<QString>(result));
        QVERIFY2(std::get<QString>(result).startsWith(QLatin1String("failed to check for updates: ")),
                 qPrintable(std::get<QString>(result)));
        // The TLS handshake fails before any HTTP is sent, so the server does not even see a
        // request.
        QCOMPARE(server.requests().size(), 0);
    }

    // A download larger than the cap is cut off; nothing is written beside or into the install.
    void refusesADownloadOverTheCap()
    {
        // Random bytes: compression must not bring the archive under the cap.
        QByteArray program(40000, Qt::Uninitialized);
        // Fills the buffer in 32-bit units: 40000 / 4 = 10000 of them. The size has to stay a
        // multiple of 4, or the last bytes would remain uninitialised.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(program.data()), program.size() / 4);
        const QByteArray archive = tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::file("tallyfern/bin/tallyfern", program)});
        // Makes sure the archive is still far over the cap of 1000 bytes after compression;
        // otherwise the test could pass for the wrong reason.
        QVERIFY(archive.size() > 30000);
        const QString signature = m_keys.sign(archive);
        // Starts without a script because the manifest has to contain the server's own URL, which
        // is known only once the server exists.
        ScriptedHttpServer server(m_tls, {});
        server.setScript([&](const HttpRequest &request) {
            if (request.path() == kLatest)
                return HttpAnswer::json(200, manifest("1.0.6", server.url() + QStringLiteral("/r.tar.gz"), signature));
            return HttpAnswer::json(200, archive);
        });
        UpdaterOptions options;
        // Only the archive is meant to meet this cap: the check before it has to succeed, and the
        // error below must be the one from the download.
        options.limits.downloadBytes = 1000;
        auto facility = updater(server.url(), options);
        // Taken before the check, so a change made by either step would show in the comparison at
        // the end.
        const QStringList before = treeListing(installFolder());

        const auto offer = QCoro::waitFor(facility->check());
        QVERIFY(std::holds_alternative<QJsonValue>(offer) && std::get<QJsonValue>(offer).isObject());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^update to 1.0.6 not installed: "));
        const QString error = QCoro::waitFor(facility->downloadAndInstall(std::get<QJsonValue>(offer)[QLatin1String("rid")].toInt()));

        QVERIFY2(error.startsWith(QLatin1String("failed to download the update: the answer")) && error.contains("larger than 1000 bytes"),
                 qPrintable(error));
        QCOMPARE(treeListing(installFolder()), before);
        // Hidden entries are listed too, so a dot-folder left from unpacking would be found beside
        // `tallyfern`.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("opt"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"tallyfern"});
    }

    // The whole way through the local backend over HTTPS: the manifest and the signed archive from
    // its releases folder, installed over the 1.0.5 folder.
    void installsFromTheLocalBackend()
    {
        const QString releases = m_dir.filePath(QStringLiteral("releases"));
        const QByteArray archive = tarGz({ArchiveEntry::folder("tallyfern/"),
                                          ArchiveEntry::file("tallyfern/bin/tallyfern", "program 1.0.6", 0755)});
        LocalBackendFixture::Options options = LocalBackendFixture::defaultOptions();
        options.releasesDir = releases;
        options.https = true;
        // The folder exists before the backend starts, but it is filled only afterwards, because
        // the manifest needs the URL the backend ends up with.
        QVERIFY(QDir().mkpath(releases));
        LocalBackendFixture backend(options);
        QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
        const QString base = backend.projectUrl().toString() + QStringLiteral("/storage/v1/object/public/releases/");
        QVERIFY(writeFile(releases + QStringLiteral("/tallyfern-1.0.6.tar.gz"), archive));
        // The version is given twice, in the manifest and in the signed text. They have to agree
        // or the install is refused, as remembersAFailedOffer() shows.
        QVERIFY(writeFile(releases + QStringLiteral("/latest.json"),
                          manifest(QStringLiteral("1.0.6"), base + QStringLiteral("tallyfern-1.0.6.tar.gz"), signedAs(archive, "1.0.6"))));
        // Trusts the backend's own certificate here, not the one made in initTestCase().
        Updater facility(manifestFor(backend.projectUrl().toString(), m_keys.publicKeyBase64), backend.certificatePath(),
                         executable(), memoryFile());

        const auto offer = QCoro::waitFor(facility.check());
        QVERIFY(std::holds_alternative<QJsonValue>(offer));
        const int rid = std::get<QJsonValue>(offer)[QLatin1String("rid")].toInt();
        const QString error = QCoro::waitFor(facility.downloadAndInstall(rid));

        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(readFile(executable()), QByteArray("program 1.0.6"));
        // An install uses up its offer. A second call with the same rid is refused instead of
        // downloading and installing again.
        QCOMPARE(QCoro::waitFor(facility.downloadAndInstall(rid)), QStringLiteral("no update with the rid %1 is pending").arg(rid));
    }

    // An offer that failed is not downloaded, installed and restarted into again at the next start;
    // a different offer is. Each start is a new Updater on the same memory file.
    void remembersAFailedOffer_data()
    {
        QTest::addColumn<QString>("offered");  // latest.json's version
        QTest::addColumn<QString>("signedAs");
        QTest::addColumn<QString>("error");      // part of the first install's; empty: it installs
        QTest::addColumn<QString>("nextStart");  // the version the program started next reports

        // A genuine, signed 1.0.0 offered as 9.9.9: it would install 1.0.0, and 1.0.0 would be
        // offered "9.9.9" again at every start.
        QTest::newRow("offered 9.9.9, signed 1.0.0") << "9.9.9" << "1.0.0" << "the release offered as 9.9.9 is signed as version 1.0.0"
                                                     << "1.0.5";
        // Published and signed as 1.0.6, but the program in it was stamped 1.0.5.
        QTest::newRow("installed program reports another version") << "1.0.6" << "1.0.6" << "" << "1.0.5";
    }

    void remembersAFailedOffer()
    {
        QFETCH(QString, offered);
        QFETCH(QString, signedAs);
        QFETCH(QString, error);
        QFETCH(QString, nextStart);
        // archive, signature and published are captured by reference in the server's script, so
        // assigning to them later changes what is served, without a new server.
        QByteArray archive = tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::file("tallyfern/bin/tallyfern", "program", 0755)});
        // The fetched column signedAs hides the method of that name, hence `this->`.
        QString signature = this->signedAs(archive, signedAs);
        QString published = offered;
        ScriptedHttpServer server(m_tls, {});
        server.setScript([&](const HttpRequest &request) {
            if (request.path() == kLatest)
                return HttpAnswer::json(200, manifest(published, server.url() + QStringLiteral("/r.tar.gz"), signature));
            return HttpAnswer::json(200, archive);
        });
        // Turns an error text into a JSON string, so a failed check is neither null nor an object
        // with a version, and the comparisons below fail instead of std::get throwing.
        const auto offerOf = [](const std::variant<QJsonValue, QString> &result) {
            return std::holds_alternative<QJsonValue>(result) ? std::get<QJsonValue>(result) : QJsonValue(std::get<QString>(result));
        };

        {
            // The inner block ends this Updater before the next one is built, so only the memory
            // file carries anything from one start to the other.
            auto first = updater(server.url());
            const QJsonValue offer = offerOf(QCoro::waitFor(first->check()));
            QCOMPARE(offer[QLatin1String("version")].toString(), offered);
            if (!error.isEmpty())
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^update to " + QRegularExpression::escape(offered) + " not installed: "));
            const QString result = QCoro::waitFor(first->downloadAndInstall(offer[QLatin1String("rid")].toInt()));
            QVERIFY2(error.isEmpty() ? result.isEmpty() : result.contains(error), qPrintable(result));
        }
        const int downloads = server.count("/r.tar.gz");
        // One download in both rows. For the offer signed as 1.0.0 this shows that the archive is
        // fetched before the mismatch is found.
        QCOMPARE(downloads, 1);

        // The next start: the same offer is not taken again, and nothing is downloaded.
        if (error.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the update to " + QRegularExpression::escape(offered) + " did not take"));
        // nextStart is the version this start claims to run. With 1.0.5 after an install of 1.0.6,
        // the updater can tell that the update did not take and logs the warning registered above.
        auto next = updater(server.url(), {}, true, nextStart);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^the release " + QRegularExpression::escape(offered) + " failed before"));
        // The server still publishes the same manifest, so the null answer comes from the memory
        // file and not from the version order.
        QVERIFY(offerOf(QCoro::waitFor(next->check())).isNull());
        QCOMPARE(server.count("/r.tar.gz"), downloads);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(memoryFile()).constData(), &status), 0);
        // The mask drops the file type bits and keeps the permissions: only the owner may read or
        // write the memory.
        QCOMPARE(status.st_mode & 0777, mode_t(0600));

        // A different offer, correctly signed, is taken.
        archive = tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::file("tallyfern/bin/tallyfern", "program 1.0.7", 0755)});
        // Replaces the served version through the captured reference; the signature is made
        // afterwards so that it covers the new archive and the new number.
        published = QStringLiteral("1.0.7");
        signature = this->signedAs(archive, published);
        // Asks the same Updater that just refused the old offer, so what is remembered concerns
        // that one release and does not switch updating off.
        const QJsonValue offer = offerOf(QCoro::waitFor(next->check()));
        QCOMPARE(offer[QLatin1String("version")].toString(), published);
        QCOMPARE(QCoro::waitFor(next->downloadAndInstall(offer[QLatin1String("rid")].toInt())), QString());
        // Proves that the new files are really in place, and not merely that no error was
        // returned.
        QCOMPARE(readFile(executable()), QByteArray("program 1.0.7"));
    }
};

// No GUI application is created, but an event loop is available through QCoreApplication, which
// the network code and QCoro::waitFor need.
QTEST_GUILESS_MAIN(TestUpdater)
#include "test_updater.moc"
