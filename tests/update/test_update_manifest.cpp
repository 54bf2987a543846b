// Release manifests (both forms, "v" prefixes, pub_date, the error texts), release order with the
// build-metadata rule, platform keys, and the endpoint's placeholders.

#include "semantic_version.h"
#include "update_manifest.h"

#include <QJsonDocument>
#include <QTest>

using namespace tallyfern;

namespace {

// The order is part of the contract: pickArtifact tries the keys from left to right, so the `-app`
// entry is preferred and the plain key is the fallback. platformKeys() checks that
// updatePlatformKeys() yields exactly these lists.
const QStringList kLinuxKeys{"linux-x86_64-app", "linux-x86_64"};
const QStringList kMacKeys{"darwin-x86_64-app", "darwin-x86_64"};

// Turns a row's text into a SemanticVersion for releaseOrder(). The text goes through
// QLatin1String, so rows should keep to ASCII.
SemanticVersion version(const char *text)
{
    const auto parsed = SemanticVersion::parse(QLatin1String(text));
    // A text that does not parse is a mistake in the row, not a result to report, so qFatal ends
    // the whole test program. Without it the next step would dereference an empty optional.
    if (!parsed)
        qFatal("bad version in a test row: %s", text);
    return *parsed;
}

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus `_data`, and QFETCH
// finds a column by its name and type. Renaming a column or changing its type therefore has to be
// done in both slots.
class TestUpdateManifest : public QObject {
    Q_OBJECT
private slots:
    // A row that expects an error leaves version and url empty, because readsManifests() returns
    // as soon as it has compared the error text.
    void readsManifests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("error");    // of reading or of picking; empty when both succeed
        QTest::addColumn<QString>("version");  // as offered
        QTest::addColumn<QString>("url");      // of the picked artifact

        // Linux has only the plain key here while macOS has both, and the three URLs differ, so
        // the url column shows which entry was picked. The fragment leaves the outer object open;
        // the rows put the version before it and the closing brace after it.
        const QByteArray platforms = "\"platforms\": { "
                "\"linux-x86_64\": {\"url\": \"https://r.example/linux.tar.gz\", \"signature\": \"U0lH\"}, "
                "\"darwin-x86_64-app\": {\"url\": \"https://r.example/mac-app.tar.gz\", \"signature\": \"U0lH\"}, "
                "\"darwin-x86_64\": {\"url\": \"https://r.example/mac.tar.gz\", \"signature\": \"U0lH\"}}";

        QTest::newRow("multi-platform, plain key")
            << ("{\"version\": \"1.0.6\", " + platforms + "}") << kLinuxKeys << "" << "1.0.6" << "https://r.example/linux.tar.gz";
        // Both macOS keys are present, so this row fails if the plain key is tried first: it would
        // give mac.tar.gz instead of mac-app.tar.gz.
        QTest::newRow("multi-platform, the -app key first")
            << ("{\"version\": \"1.0.6\", " + platforms + "}") << kMacKeys << "" << "1.0.6" << "https://r.example/mac-app.tar.gz";
        // The top-level url and signature are complete and would be usable alone, so only the
        // precedence of `platforms` leads to linux.tar.gz.
        QTest::newRow("platforms win over a top-level url")
            << ("{\"version\": \"1.0.6\", \"url\": \"https://r.example/top.tar.gz\", \"signature\": \"x\", " + platforms + "}")
            << kLinuxKeys << "" << "1.0.6" << "https://r.example/linux.tar.gz";
        QTest::newRow("v prefix") << QByteArray("{\"version\": \"v1.0.6\", \"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}")
                                  << kLinuxKeys << "" << "1.0.6" << "https://r.example/a.tgz";
        // The whole run of leading v's goes, not just one: `vv1.2.0` is offered as `1.2.0`.
        QTest::newRow("several v") << QByteArray("{\"version\": \"vv1.2.0\", \"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}")
                                   << kLinuxKeys << "" << "1.2.0" << "https://r.example/a.tgz";
        // Shows that optional fields, a fraction of a second and an offset from UTC do not stop a
        // manifest from being read. Their values are checked in keepsNotesAndDate().
        QTest::newRow("single platform with notes and date")
            << QByteArray("{\"version\": \"1.0.6\", \"notes\": \"Fixes\", \"pub_date\": \"2024-03-01T10:00:00.5+01:00\", "
                                 "\"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}")
            << kLinuxKeys << "" << "1.0.6" << "https://r.example/a.tgz";
        // This text can only come from pickArtifact, since it quotes the keys and
        // readUpdateManifest is not given them. It lists them in the order they were tried.
        QTest::newRow("only another operating system")
            << QByteArray("{\"version\": \"1.0.6\", \"platforms\": {\"windows-x86_64\": {\"url\": \"https://r.example/w.zip\", \"signature\": \"S\"}}}")
            << kMacKeys
            << "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were found in the response `platforms` object"
            << "" << "";
        QTest::newRow("no url") << QByteArray("{\"version\": \"1.0.6\", \"signature\": \"S\"}") << kLinuxKeys
                                << "the `url` field was not set on the updater response" << "" << "";
        QTest::newRow("no signature") << QByteArray("{\"version\": \"1.0.6\", \"url\": \"https://r.example/a.tgz\"}") << kLinuxKeys
                                      << "the `signature` field was not set on the updater response" << "" << "";
        // RFC 3339 asks for a date and a time, so a bare date is refused although it is a valid
        // ISO 8601 date.
        QTest::newRow("pub_date not RFC 3339")
            << QByteArray("{\"version\": \"1.0.6\", \"pub_date\": \"2024-03-01\", \"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}")
            << kLinuxKeys << "invalid value for `pub_date`: \"2024-03-01\" is not an RFC 3339 date and time" << "" << "";
        // The shape is right but the day does not exist: February 2024 has 29 days. The value must
        // be refused, not rolled over to 1 March.
        QTest::newRow("pub_date impossible day")
            << QByteArray("{\"version\": \"1.0.6\", \"pub_date\": \"2024-02-30T10:00:00Z\", \"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}")
            << kLinuxKeys << "invalid value for `pub_date`: \"2024-02-30T10:00:00Z\" is not an RFC 3339 date and time" << "" << "";
        // A value that is no string cannot be quoted in the message, so the text says `a
        // non-string value` where the other rows show the value.
        QTest::newRow("pub_date a number")
            << QByteArray("{\"version\": \"1.0.6\", \"pub_date\": 5, \"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}")
            << kLinuxKeys << "invalid value for `pub_date`: a non-string value is not an RFC 3339 date and time" << "" << "";
        QTest::newRow("no version") << QByteArray("{\"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}") << kLinuxKeys
                                    << "missing field `version`" << "" << "";
        // A semantic version needs three numbers; `1.0` is not completed to `1.0.0`.
        QTest::newRow("version not semantic") << QByteArray("{\"version\": \"1.0\", \"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}")
                                              << kLinuxKeys << "invalid value for `version`: \"1.0\" is not a semantic version" << "" << "";
        // The body has neither url nor signature, yet the expected error is about the version, so
        // the version has to be complained of before the missing fields.
        QTest::newRow("version a number") << QByteArray("{\"version\": 106}") << kLinuxKeys
                                          << "invalid type for `version`: expected a string" << "" << "";
        // Inside `platforms` the message names the entry at fault, unlike the top-level form in
        // the row "no url".
        QTest::newRow("platform entry without url")
            << QByteArray("{\"version\": \"1.0.6\", \"platforms\": {\"linux-x86_64\": {\"signature\": \"S\"}}}") << kLinuxKeys
            << "missing field `url` in platform `linux-x86_64`" << "" << "";
        QTest::newRow("relative url") << QByteArray("{\"version\": \"1.0.6\", \"url\": \"/a.tgz\", \"signature\": \"S\"}") << kLinuxKeys
                                      << "invalid value for `url`: \"/a.tgz\" is not an absolute URL" << "" << "";
        QTest::newRow("archive over plain HTTP") << QByteArray("{\"version\": \"1.0.6\", \"url\": \"http://r.example/a.tgz\", \"signature\": \"S\"}")
                                                 << kLinuxKeys << "the update archive must be served over HTTPS: http://r.example/a.tgz"
                                                 << "" << "";
        // The words `illegal value` are Qt's own text for a JSON parse error, so this row and the
        // one for an empty body depend on Qt's JSON parser.
        QTest::newRow("not JSON") << QByteArray("<html>502</html>") << kLinuxKeys << "illegal value at offset 1" << "" << "";
        // Valid JSON, but with an array at the top, so it gets past the parser and must be refused
        // for its type.
        QTest::newRow("an array") << QByteArray("[]") << kLinuxKeys << "expected a JSON object" << "" << "";
        QTest::newRow("empty body") << QByteArray() << kLinuxKeys << "illegal value at offset 0" << "" << "";
    }

    // Follows the two steps a caller takes, reading the body and then picking the artifact. Either
    // step may produce the row's error, and the test does not record which one did.
    void readsManifests()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, keys);
        QFETCH(QString, error);
        QFETCH(QString, version);
        QFETCH(QString, url);

        auto read = readUpdateManifest(body);
        // The variant holds a QString when reading failed. If the row expected success, its error
        // is empty and this comparison fails while showing the unexpected text.
        if (const QString *readError = std::get_if<QString>(&read)) {
            QCOMPARE(*readError, error);
            return;
        }
        const UpdateManifest &manifest = std::get<UpdateManifest>(read);
        // raw has to be the complete object as received, so it is compared with a separate parse
        // of the same body. Rows that fail only at picking pass through here too.
        QCOMPARE(manifest.raw, QJsonDocument::fromJson(body).object());
        const auto picked = pickArtifact(manifest, keys);
        if (const QString *pickError = std::get_if<QString>(&picked)) {
            QCOMPARE(*pickError, error);
            return;
        }
        // Reached only when both steps succeeded. A row that expected an error stops here with a
        // clear message instead of failing on the version below.
        QVERIFY2(error.isEmpty(), "the manifest was expected to fail");
        // versionText is the text without its leading v's, while raw still holds the version as it
        // was published.
        QCOMPARE(manifest.versionText, version);
        QCOMPARE(std::get<PlatformArtifact>(picked).url, url);
    }

    void keepsNotesAndDate()
    {
        auto read = readUpdateManifest("{\"version\": \"1.0.6\", \"notes\": \"Fixes\", \"pub_date\": \"2024-03-01T10:00:00.5+01:00\", "
                                                "\"url\": \"https://r.example/a.tgz\", \"signature\": \"S\"}");
        QVERIFY(std::holds_alternative<UpdateManifest>(read));
        const UpdateManifest &manifest = std::get<UpdateManifest>(read);
        // notes is an optional, so absent notes can be told apart from empty ones; the comparison
        // needs the same wrapped type.
        QCOMPARE(manifest.notes, std::optional<QString>(QStringLiteral("Fixes")));
        QVERIFY(manifest.pubDate);
        // 10:00:00.5 at one hour ahead of UTC is 09:00:00.500 UTC. Comparing in UTC checks both
        // that the offset was applied and that the half second was kept.
        QCOMPARE(manifest.pubDate->toUTC(), QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0, 500), Qt::UTC));
        // With no `platforms` object, the top-level url and signature end up in the member single.
        QCOMPARE(manifest.single.signature, QStringLiteral("S"));
    }

    void releaseOrder_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");  // sign of left compared with right

        QTest::newRow("same") << "1.0.5" << "1.0.5" << 0;
        QTest::newRow("patch") << "1.0.6" << "1.0.5" << 1;
        // Compared as text, 1.10.0 would come before 1.9.9; the parts must be compared as numbers.
        QTest::newRow("minor numerically") << "1.10.0" << "1.9.9" << 1;
        QTest::newRow("major") << "2.0.0" << "1.99.99" << 1;
        QTest::newRow("pre-release of the next patch") << "1.0.6-beta.1" << "1.0.5" << 1;
        QTest::newRow("pre-release of the same patch") << "1.0.5-beta.1" << "1.0.5" << -1;
        // Semantic Versioning ignores build metadata when ordering versions. Here it counts, so a
        // rebuilt 1.0.5+2 is newer than 1.0.5.
        QTest::newRow("build metadata counts") << "1.0.5+2" << "1.0.5" << 1;
        QTest::newRow("build metadata numerically") << "1.0.5+10" << "1.0.5+9" << 1;
        // Build metadata matters only when everything before it is equal: rc.1 already places the
        // left side below the release, and +9 cannot lift it.
        QTest::newRow("build metadata after the pre-release") << "1.0.5-rc.1+9" << "1.0.5" << -1;
        // From here to "rc before release" the rows follow the precedence rules for pre-releases:
        // with equal leading parts the shorter list comes first, numbers come before words, and
        // numbers compare by value, so 2 is below 11.
        QTest::newRow("alpha before alpha.1") << "1.0.0-alpha" << "1.0.0-alpha.1" << -1;
        QTest::newRow("numeric before alphanumeric") << "1.0.0-alpha.1" << "1.0.0-alpha.beta" << -1;
        QTest::newRow("alpha.beta before beta") << "1.0.0-alpha.beta" << "1.0.0-beta" << -1;
        QTest::newRow("beta.2 before beta.11") << "1.0.0-beta.2" << "1.0.0-beta.11" << -1;
        QTest::newRow("rc before release") << "1.0.0-rc.1" << "1.0.0" << -1;
        // The number is 2 to the power of 64, one more than an unsigned 64-bit integer can hold.
        // Wrapped round it would be 0 and sort below 9.
        QTest::newRow("numbers past 64 bits in a pre-release") << "1.0.0-18446744073709551616" << "1.0.0-9" << 1;
    }

    void releaseOrder()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        // The result is compared with the row's number itself, so compareReleases has to return
        // exactly -1, 0 or 1, not just a value of the right sign. The swapped call checks that the
        // order is consistent in both directions.
        QCOMPARE(compareReleases(version(qPrintable(left)), version(qPrintable(right))), order);
        QCOMPARE(compareReleases(version(qPrintable(right)), version(qPrintable(left))), -order);
    }

    void platformKeys()
    {
        QCOMPARE(updatePlatformKeys(QStringLiteral("darwin"), QStringLiteral("x86_64")), kMacKeys);
        QCOMPARE(updatePlatformKeys(QStringLiteral("linux"), QStringLiteral("x86_64")), kLinuxKeys);
    }

    void fillsEndpointPlaceholders_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("filled");
        QTest::newRow("none") << "https://p.example/storage/v1/object/public/releases/latest.json"
                              << "https://p.example/storage/v1/object/public/releases/latest.json";
        // The plus sign of the version becomes %2B, because a literal plus in a URL may be read as
        // a space. `{{bundle_type}}` becomes `app` although the caller passes no such value.
        QTest::newRow("literal") << "https://p.example/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}"
                                 << "https://p.example/linux/x86_64/1.0.5%2Bb.1?kind=app";
        // The braces may arrive percent-encoded, with hex digits in upper or lower case; both
        // spellings have to be recognised.
        QTest::newRow("percent-encoded") << "https://p.example/%7B%7Btarget%7D%7D/%7b%7bcurrent_version%7d%7d"
                                         << "https://p.example/linux/1.0.5%2Bb.1";
    }

    void fillsEndpointPlaceholders()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, filled);
        // The version carries build metadata so that the rows can show the encoding of the plus
        // sign.
        QCOMPARE(fillEndpoint(endpoint, QStringLiteral("1.0.5+b.1"), QStringLiteral("linux"), QStringLiteral("x86_64")), filled);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "test_update_manifest.moc"
