// Which folder an update replaces, which executable a relaunch starts (Info.plist included), and
// the administrator command lines, whose paths never become part of a script.

#include "administrator_swap.h"
#include "install_location.h"
#include "update_fixtures.h"

#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

// Checks how a program path leads to the folder an update replaces and to the executable a
// relaunch starts, and how the administrator commands are put together. Rows give paths relative
// to one temporary folder, and an empty expected path means that the lookup must fail with a
// reason. That folder lasts for the whole run, so rows need paths of their own. This helper wraps
// a few keys in a complete property list, so that a row shows just the part it tests.
QByteArray plist(const QByteArray &dict)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + dict + "</dict>\n</plist>\n";
}

}  // namespace

class TestInstallLocation : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private slots:
    void installFolder_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("folder");  // empty: no self-update
        QTest::addColumn<QString>("reason");
        QTest::newRow("marked install folder") << "opt/tallyfern/bin/tallyfern" << true << "opt/tallyfern" << "";
        QTest::newRow("a prefix without the marker") << "usr/bin/tallyfern" << false << ""
                                                     << "holds no .tallyfern-install file";
        // The marker is written here too, one level above build, so the missing bin folder alone
        // must be enough to refuse.
        QTest::newRow("not in a bin folder") << "build/tallyfern" << true << "" << "is not in the bin folder";
    }

    void installFolder()
    {
        QFETCH(QString, executable);
        QFETCH(bool, marked);
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        // Despite its name this is the folder holding the executable, so the marker goes one level
        // up: for opt/tallyfern/bin/tallyfern it lands in opt/tallyfern.
        const QString root = QFileInfo(path(executable)).absoluteDir().absolutePath();
        // Written before the marker, whose path runs through the bin folder and needs it to exist.
        QVERIFY(writeFile(path(executable), "program"));
        if (marked)
            QVERIFY(writeFile(root + QStringLiteral("/../") + QLatin1String(kInstallMarker), "installed"));
        const InstallLocation location = locateInstallFolder(path(executable));
        QCOMPARE(location.folder, folder.isEmpty() ? QString() : path(folder));
        // An empty expected reason is contained in any text, so the row that succeeds is decided
        // by the folder above.
        QVERIFY2(location.reason.contains(reason), qPrintable(location.reason));
    }

    void appBundle_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("bundle");
        QTest::newRow("inside a bundle") << "Applications/Tallyfern.app/Contents/MacOS/tallyfern" << "Applications/Tallyfern.app";
        QTest::newRow("not in Contents/MacOS") << "Applications/Tallyfern.app/MacOS/tallyfern" << "";
        QTest::newRow("a plain folder") << "bin/tallyfern" << "";
    }

    void appBundle()
    {
        QFETCH(QString, executable);
        QFETCH(QString, bundle);
        // No file is created for these rows, so the answer has to come from the shape of the path.
        const InstallLocation location = locateAppBundle(path(executable));
        QCOMPARE(location.folder, bundle.isEmpty() ? QString() : path(bundle));
        QCOMPARE(location.reason.isEmpty(), !bundle.isEmpty());
    }

    void relaunchTarget_data()
    {
        QTest::addColumn<QByteArray>("infoPlist");  // empty: no bundle at all
        QTest::addColumn<QString>("executable");    // relative to the temporary folder; empty: fails
        QTest::addColumn<QString>("error");

        const QString macos = QStringLiteral("T.app/Contents/MacOS/");
        QTest::newRow("outside a bundle: the recorded path") << QByteArray() << "opt/tallyfern/bin/tallyfern" << "";
        // The name differs from that of the running program, tallyfern, so a result built from the
        // running path would not pass.
        QTest::newRow("the name Info.plist gives")
            << plist("<key>CFBundleName</key><string>Tallyfern</string>\n<key>CFBundleExecutable</key><string>tallyfern-next</string>\n"
                     "<key>LSUIElement</key><true/>\n")
            << macos + "tallyfern-next" << "";
        // The lookalike comes first and holds another value, so matching on the start of the key
        // would return "no".
        QTest::newRow("a key that only looks alike")
            << plist("<key>CFBundleExecutableX</key><string>no</string><key>CFBundleExecutable</key><string>yes</string>")
            << macos + "yes" << "";
        // The nested key also comes first: taking the first match at any depth would give "no".
        QTest::newRow("nested dictionaries are skipped")
            << plist("<key>Nested</key><dict><key>CFBundleExecutable</key><string>no</string></dict>"
                     "<key>CFBundleExecutable</key><string>yes</string>")
            << macos + "yes" << "";
        QTest::newRow("no such key") << plist("<key>CFBundleName</key><string>Tallyfern</string>") << "" << "names no CFBundleExecutable";
        QTest::newRow("not a string") << plist("<key>CFBundleExecutable</key><integer>1</integer>") << "" << "is not a string";
        // Joined to Contents/MacOS, this value would lead out of the bundle, so a name with
        // folders in it must be refused.
        QTest::newRow("a path") << plist("<key>CFBundleExecutable</key><string>../../../evil</string>") << ""
                                << "not a file name";
        QTest::newRow("malformed") << QByteArray("<plist><dict><key>CFBundleExecutable</key>") << "" << "not a readable property list";
    }

    void relaunchTarget()
    {
        QFETCH(QByteArray, infoPlist);
        QFETCH(QString, executable);
        QFETCH(QString, error);
        QString running = path(QStringLiteral("opt/tallyfern/bin/tallyfern"));
        if (!infoPlist.isEmpty()) {
            // The row's name serves as a folder, which gives each bundle its own place, such as
            // "not a string/T.app". Names of rows with a property list must therefore hold no
            // slash.
            const QString bundle = path(QStringLiteral("%1/T.app").arg(QTest::currentDataTag()));
            QVERIFY(writeFile(bundle + QStringLiteral("/Contents/Info.plist"), infoPlist));
            running = bundle + QStringLiteral("/Contents/MacOS/tallyfern");
            // The expected path gets the same prefix; an empty one stays empty, as it marks a
            // failure.
            if (!executable.isEmpty())
                executable = QStringLiteral("%1/%2").arg(QTest::currentDataTag(), executable);
        }
        // Qualified because this slot has the same name and would hide the function.
        const RelaunchTarget target = tallyfern::relaunchTarget(running);
        QCOMPARE(target.executable, executable.isEmpty() ? QString() : path(executable));
        // The second condition is needed because any text contains an empty one: it makes an
        // unexpected error fail the row.
        QVERIFY2(target.error.contains(error) && target.error.isEmpty() == error.isEmpty(), qPrintable(target.error));
    }

    void administratorCommandsPassPathsAsArguments_data()
    {
        QTest::addColumn<bool>("macOS");
        QTest::newRow("pkexec") << false;
        QTest::newRow("osascript") << true;
    }

    void administratorCommandsPassPathsAsArguments()
    {
        QFETCH(bool, macOS);
        // Quotes, a command substitution and backquotes would change the command if a path were
        // pasted into shell or AppleScript text.
        const QString bundle = QStringLiteral("/opt/it's \"odd\" $(reboot)");
        const QString replacement = QStringLiteral("/tmp/new `whoami`");
        ExtractedTree tree;
        tree.insert("bin/x `whoami`", {ExtractedEntry::Kind::File, 0755, "00ff"});
        const AdministratorCommand command =
            macOS ? osascriptSwapCommand(bundle, replacement, tree) : pkexecSwapCommand(bundle, replacement, tree);
        QCOMPARE(command.program, macOS ? QStringLiteral("osascript") : QStringLiteral("pkexec"));
        // The tail is the two folders followed by four arguments for the single entry: kind, mode
        // in octal without the leading zero (0755 becomes "755"), the third field as given, and
        // the name.
        QCOMPARE(command.arguments.mid(command.arguments.size() - 6),
                 (QStringList{bundle, replacement, "f", "755", "00ff", "bin/x `whoami`"}));
        // What comes before the tail includes the script, so no piece of a path may be found
        // there.
        for (const QString &argument : command.arguments.mid(0, command.arguments.size() - 6))
            QVERIFY(!argument.contains(QLatin1String("reboot")) && !argument.contains(QLatin1String("whoami")));
        // AppleScript's "quoted form of" quotes a value for the shell. The leading arguments are
        // joined first, so the count does not depend on how the script is split among them.
        if (macOS)
            QCOMPARE(command.arguments.mid(0, 12).join(' ').count(QLatin1String("quoted form of item")), 2);
        else
            QCOMPARE(command.arguments.mid(0, 2), (QStringList{"/bin/sh", "-c"}));
    }
};

QTEST_GUILESS_MAIN(TestInstallLocation)
#include "test_install_location.moc"
