// Deployment file reading, the manifest's fixed values, the permission set and version parsing.

#include "app_manifest.h"
#include "deployment_settings.h"
#include "permission_set.h"
#include "semantic_version.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tallyfern;

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the one it is named after. The helper stays outside the slots section so that it is not run as a
// test. The temporary folder is shared by the tests and removed with the object.
class TestAppContext : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Writes a fixture under a new name for each call and returns its path. The file is closed
    // when the function returns, so the content is on disk before the caller loads it.
    QString write(const QByteArray &content)
    {
        static int n = 0;
        const QString path = dir.filePath(QStringLiteral("deployment-%1.json").arg(++n));
        QFile file(path);
        // A short write counts as failure too. qFatal ends the run, since a result based on a
        // broken fixture would mean nothing.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write fixture");
        return path;
    }

private slots:
    void deploymentFile_data()
    {
        // The values streamed into a row must follow the order and types of these columns.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("projectUrl");  // expected; empty when loading must fail
        QTest::addColumn<QString>("publishableKey");
        QTest::addColumn<QString>("failure");  // part of the error text

        // The one row that names a renderer, so the test expects "rhi" here and "software" in the
        // other rows that load.
        QTest::newRow("all members") << QByteArray("{\"projectUrl\":\"http://127.0.0.1:5000\",\"publishableKey\":\"sb_publishable_x\",\"webAppLoginUrl\":\"http://127.0.0.1:5000/login\",\"updatePublicKey\":\"\",\"caCertificates\":\"/tmp/ca.pem\",\"renderer\":\"rhi\"}")
                                     << "http://127.0.0.1:5000" << "sb_publishable_x" << QString();
        // The file gives just the key, so the project URL must come from the base settings.
        QTest::newRow("partial keeps defaults") << QByteArray("{\"publishableKey\":\"k\"}")
                                                << "https://base.example" << "k" << QString();
        QTest::newRow("unknown members ignored") << QByteArray("{\"projectUrl\":\"https://p.example\",\"extra\":1}")
                                                 << "https://p.example" << "base-key" << QString();
        // From here on the rows must fail. Their expected values stay empty and the last column
        // holds the text to look for in the error.
        QTest::newRow("not JSON") << QByteArray("projectUrl=https://x") << QString() << QString() << "not valid JSON";
        QTest::newRow("truncated") << QByteArray("{\"projectUrl\":\"https://x\"") << QString() << QString() << "not valid JSON";
        // Valid JSON of the wrong shape has its own message, distinct from the one for a syntax
        // error.
        QTest::newRow("array") << QByteArray("[]") << QString() << QString() << "expected a JSON object";
        QTest::newRow("wrong type") << QByteArray("{\"projectUrl\":42}") << QString() << QString()
                                    << "member projectUrl must be a string";
        // An empty file is an error, not a file without members that would leave the base settings
        // in force.
        QTest::newRow("empty file") << QByteArray() << QString() << QString() << "not valid JSON";
    }

    void deploymentFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, projectUrl);
        QFETCH(QString, publishableKey);
        QFETCH(QString, failure);

        // The base values differ from those in the rows, so a comparison shows whether a value
        // came from the file or was kept.
        DeploymentSettings base;
        base.projectUrl = QStringLiteral("https://base.example");
        base.publishableKey = QStringLiteral("base-key");
        const QString path = write(content);
        try {
            const DeploymentSettings settings = DeploymentSettings::fromFile(path, base);
            // Reached when loading did not throw; a row that names a failure must not get this
            // far.
            QVERIFY2(failure.isEmpty(), "loading should have failed");
            QCOMPARE(settings.projectUrl, projectUrl);
            QCOMPARE(settings.publishableKey, publishableKey);
            // The software renderer unless the file names another.
            QCOMPARE(settings.renderer, QLatin1String(content.contains("renderer") ? "rhi" : "software"));
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromStdString(e.what());
            QVERIFY2(!failure.isEmpty(), qPrintable(message));
            // The message must contain the path as well as the reason, so that a user can tell
            // which file to mend.
            QVERIFY2(message.contains(failure) && message.contains(path), qPrintable(message));
        }
    }

    // A file that is named but missing must throw rather than fall back silently to the base
    // settings.
    void unreadableDeploymentFile()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 DeploymentSettings::fromFile(dir.filePath("missing.json"), {}));
    }

    // Pins the values built into the program, so a change to one of them has to be made here as
    // well.
    void manifest()
    {
        DeploymentSettings deployment;
        deployment.projectUrl = QStringLiteral("https://abc.supabase.co");
        deployment.updatePublicKey = QStringLiteral("KEY");
        const AppManifest manifest = AppManifest::build(deployment);

        QCOMPARE(manifest.productName, QStringLiteral("Tallyfern"));
        QCOMPARE(manifest.description, QStringLiteral("Tallyfern Desktop \u2014 Menubar Time Tracker"));
        QCOMPARE(manifest.versionText, QStringLiteral("1.0.5"));
        // The version is held as text and in parsed form; both are checked so that they cannot
        // drift apart.
        QCOMPARE(manifest.version, (SemanticVersion{1, 0, 5, {}, {}}));
        QCOMPARE(manifest.bundleIdentifier, QStringLiteral("com.tallyfern.desktop"));
        QCOMPARE(manifest.packageName, QStringLiteral("tallyfern"));
        // The endpoint is the project URL from the deployment settings followed by a fixed path.
        // This one has no placeholders to fill.
        QCOMPARE(manifest.updater.updateEndpoint,
                 QStringLiteral("https://abc.supabase.co/storage/v1/object/public/releases/latest.json"));
        QCOMPARE(manifest.updater.updatePublicKey, QStringLiteral("KEY"));

        QCOMPARE(manifest.windows.size(), 1);
        const WindowDefinition *panel = manifest.window(QStringLiteral("panel"));
        // Stops the test if the window is missing, before the pointer is used below.
        QVERIFY(panel);
        QCOMPARE(panel->title, QStringLiteral("Tallyfern"));
        QCOMPARE(panel->size, QSize(660, 395));
        // The panel exists from the start but stays hidden until something shows it.
        QVERIFY(panel->createAtStartup && !panel->visibleAtStart);
        QVERIFY(!panel->resizable && !panel->decorations && panel->transparent && panel->alwaysOnTop);
        QVERIFY(panel->skipTaskbar && panel->focusable && panel->focused && panel->shadow);
        QVERIFY(!panel->fileDrop && !panel->acceptFirstMouse);
        // An unknown window name gives a null pointer, not a default definition.
        QVERIFY(!manifest.window(QStringLiteral("other")));
    }

    void permissionSet()
    {
        const PermissionSet set = PermissionSet::panel();
        // An exact count, so granting or withdrawing an operation fails here until the number is
        // changed on purpose.
        QCOMPARE(set.allowedOperations().size(), 105);
        // Whatever the panel is granted must be an operation the shell knows, which catches a
        // misspelt name in the permission set.
        const QStringList shell = PermissionSet::shellOperations();
        for (const QString &op : set.allowedOperations())
            QVERIFY2(shell.contains(op), qPrintable(op));
        // A set drops duplicates, so equal sizes mean that no name is listed twice.
        QCOMPARE(QSet<QString>(shell.begin(), shell.end()).size(), shell.size());  // no name twice

        // A permission is asked for with the operation, the window's name and the address of the
        // page. The checks below vary the operation alone.
        const QUrl own(QStringLiteral("qrc:/Tallyfern/Panel/Main.qml"));
        for (const char *op : {"window|set_size", "window|set_resizable", "window|is_visible", "tray|set_icon",
                               "tray|set_title", "tray|set_tooltip", "tray|set_visible", "tray|get_by_id",
                               "event|listen", "autostart|enable", "updater|check", "process|restart"})
            QVERIFY2(set.isAllowed(QLatin1String(op), QStringLiteral("panel"), own), op);
        for (const char *op : {"window|set_size_constraints", "window|close", "window|set_always_on_top", "log|log"}) {
            // Checked first, so that the refusal below shows a known operation being withheld, not
            // a name that does not exist.
            QVERIFY2(shell.contains(QLatin1String(op)), op);
            QVERIFY2(!set.isAllowed(QLatin1String(op), QStringLiteral("panel"), own), op);
        }
    }

    void windowPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << "panel" << "panel" << true;
        // The pattern must cover the whole name: neither a matching beginning nor a name that
        // stops short is enough.
        QTest::newRow("longer window") << "panel" << "panel2" << false;
        QTest::newRow("shorter window") << "panel" << "pane" << false;
        QTest::newRow("star alone") << "*" << "settings" << true;
        // A star may stand for no characters at all, whereas a question mark needs exactly one.
        QTest::newRow("star on empty") << "*" << "" << true;
        QTest::newRow("star then text") << "*el" << "panel" << true;
        // The first star takes "a" and the second "ne": p, a, n, ne, l. Taking as little as
        // possible fails at first, so the matcher has to extend a star and try again.
        QTest::newRow("star must backtrack") << "p*n*l" << "pannel" << true;
        QTest::newRow("star, wrong end") << "p*x" << "panel" << false;
        QTest::newRow("question") << "p?nel" << "panel" << true;
        QTest::newRow("question needs a character") << "panel?" << "panel" << false;
        QTest::newRow("case counts") << "Panel" << "panel" << false;
    }

    void windowPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, window);
        QFETCH(bool, matches);
        QCOMPARE(matchesWindowPattern(pattern, window), matches);
    }

    // The expected parts are compared for valid texts alone, so the refused rows leave them empty.
    void semanticVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("pre");
        QTest::addColumn<QString>("build");

        QTest::newRow("plain") << "1.0.5" << true << "" << "";
        QTest::newRow("pre and build") << "2.1.0-beta.2+abc.5" << true << "beta.2" << "abc.5";
        QTest::newRow("leading zero") << "01.0.0" << false << "" << "";
        QTest::newRow("two parts") << "1.0" << false << "" << "";
        // The parser itself refuses the prefix; readUpdateManifest strips it before parsing.
        QTest::newRow("v prefix") << "v1.0.0" << false << "" << "";
        // Twenty nines exceed the largest unsigned 64-bit number, 18446744073709551615, and must
        // be refused rather than wrap round.
        QTest::newRow("beyond 64 bits") << "99999999999999999999.0.0" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
        // The first hyphen starts the pre-release part; later ones belong to it.
        QTest::newRow("pre-release with a hyphen") << "1.0.0-rc-1.x" << true << "rc-1.x" << "";
        // A leading zero is refused in purely numeric pre-release identifiers. "0a" contains a
        // letter and passes, "01" does not, and build metadata may be "001".
        QTest::newRow("pre-release digits then letters") << "1.0.0-0a" << true << "0a" << "";
        QTest::newRow("pre-release leading zero") << "1.0.0-01" << false << "" << "";
        QTest::newRow("build leading zero") << "1.0.0+001" << true << "" << "001";
        QTest::newRow("empty pre-release") << "1.0.0-" << false << "" << "";
        QTest::newRow("empty identifier") << "1.0.0-a..b" << false << "" << "";
        // Once the plus sign has begun the build part, a hyphen is an ordinary character: the
        // build is "b-a" and there is no pre-release.
        QTest::newRow("build before pre-release") << "1.0.0+b-a" << true << "" << "b-a";
        QTest::newRow("other characters") << "1.0.0-beta_2" << false << "" << "";
        QTest::newRow("trailing newline") << "1.0.0\n" << false << "" << "";
        QTest::newRow("four parts") << "1.0.0.0" << false << "" << "";
    }

    void semanticVersion()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, pre);
        QFETCH(QString, build);
        const auto version = SemanticVersion::parse(text);
        QCOMPARE(version.has_value(), valid);
        // A refused text has no value to read, so the parts are compared just for valid rows.
        if (valid) {
            QCOMPARE(version->preRelease, pre);
            QCOMPARE(version->build, build);
        }
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestAppContext)
#include "test_app_context.moc"
