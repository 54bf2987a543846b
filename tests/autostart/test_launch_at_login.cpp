// Launch at login on real files: the launch agent written byte for byte and read back by Python's
// property-list reader; the autostart entry checked by desktop-file-validate, its Exec line split
// as a desktop does and started by GLib's launcher; the refusals and the entry's life cycle.

#include "launch_at_login.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace tallyfern;
using Form = LaunchAtLogin::Form;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Run {
    int exitCode = -1;
    QByteArray out;
};

Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAll()};
}

// The value of the Exec key as the file holds it.
QString execValue(const QByteArray &entry)
{
    for (const QByteArray &line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

// How a desktop reads an Exec value, from the desktop-entry rules: first the key file's string
// escapes, then the split into arguments at unquoted spaces, where a double-quoted argument takes
// a backslash before `"`, backquote, `$` and backslash and holds none of those bare; last the field
// code "%%", a percent sign. Nothing for a value that breaks a rule.
std::optional<QStringList> execArguments(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            text += value[i];
            continue;
        }
        const int escape = QStringLiteral("sntr\\").indexOf(i + 1 < value.size() ? value[++i] : QChar());
        if (escape < 0)
            return std::nullopt;
        text += QStringLiteral(" \n\t\r\\")[escape];
    }
    const QString reserved = QStringLiteral("\"`$\\");
    QStringList arguments;
    QString current;
    bool started = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < text.size() && reserved.contains(text[i + 1]))
                current += text[++i];
            else if (reserved.contains(c))
                return std::nullopt;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = started = true;
        } else if (c == QLatin1Char(' ')) {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (started)
        arguments << current;
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%%"), QLatin1String("%"));
    return arguments;
}

}  // namespace

class TestLaunchAtLogin : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_next = 0;

    // A fresh folder that does not exist yet.
    QString freshFolder() { return m_dir.filePath(QStringLiteral("home-%1").arg(++m_next)); }

    // A stand-in program at folder/name that records the name it was started under in $MARKER.
    QString standIn(const QString &folder, const QString &name = QStringLiteral("tallyfern"))
    {
        if (!QDir().mkpath(folder))
            return {};
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$MARKER\"\n") < 0)
            return {};
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The launch agent: exact bytes, the LaunchAgents folder made on the way, and a property-list
    // reader finds the three keys in order with the path intact.
    void launchAgent()
    {
        const QString program = standIn(m_dir.filePath(QStringLiteral("Tom & Jerry <Tools>.app/Contents/MacOS")));
        QVERIFY(!program.isEmpty());
        const QString agents = freshFolder() + QLatin1String("/Library/LaunchAgents");
        const LaunchAtLogin facility(Form::LaunchAgent, agents + QLatin1String("/Tallyfern.plist"),
                                     QStringLiteral("Tallyfern"), program);
        QCOMPARE(facility.enable(), QString());

        const QString expected = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>Label</key>\n"
            "\t<string>Tallyfern</string>\n"
            "\t<key>ProgramArguments</key>\n"
            "\t<array>\n"
            "\t\t<string>%1/Tom &amp; Jerry &lt;Tools&gt;.app/Contents/MacOS/tallyfern</string>\n"
            "\t</array>\n"
            "\t<key>RunAtLoad</key>\n"
            "\t<true/>\n"
            "</dict>\n"
            "</plist>\n").arg(m_dir.path());
        QCOMPARE(readFile(facility.entryFile()), expected.toUtf8());

        const Run read = run(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(
            "import json, plistlib, sys\n"
            "with open(sys.argv[1], 'rb') as f: d = plistlib.load(f)\n"
            "print(json.dumps([list(d), d]))\n"), facility.entryFile()});
        QCOMPARE(read.exitCode, 0);
        const QJsonArray parsed = QJsonDocument::fromJson(read.out).array();
        QCOMPARE(parsed.at(0).toArray(), (QJsonArray{"Label", "ProgramArguments", "RunAtLoad"}));
        const QJsonObject agent = parsed.at(1).toObject();
        QCOMPARE(agent.value("Label").toString(), QStringLiteral("Tallyfern"));
        QCOMPARE(agent.value("ProgramArguments").toArray(), QJsonArray{program});
        QCOMPARE(agent.value("RunAtLoad"), QJsonValue(true));
    }

    // The autostart entry for programs under awkward folder names: valid, its autostart folder
    // made on the way, and its Exec line naming exactly the program.
    void autostartEntry_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("glibStarts");  // GLib looks the program up before it reads "%%"
        QTest::newRow("plain") << "opt/tallyfern" << true;
        QTest::newRow("space, percent, dollar") << "My Apps/100% $HOME" << false;
        QTest::newRow("quotes, backquote, backslash") << "it's \"quoted\" `x` back\\slash" << true;
        QTest::newRow("shell words") << "a;b|c&d>e<f*g?h#i(j)~k" << true;
        QTest::newRow("non-ASCII") << "Programme/Zeiterfassung – é ü" << true;
    }
    void autostartEntry()
    {
        QFETCH(QString, folder);
        QFETCH(bool, glibStarts);
        const QString program = standIn(m_dir.filePath(folder));
        QVERIFY(!program.isEmpty());
        const QString autostart = freshFolder() + QLatin1String("/.config/autostart");
        const LaunchAtLogin facility(Form::AutostartEntry, autostart + QLatin1String("/tallyfern.desktop"),
                                     QStringLiteral("Tallyfern"), program);
        QVERIFY(!QFileInfo::exists(autostart));
        QCOMPARE(facility.enable(), QString());

        const Run validation = run(QStringLiteral("desktop-file-validate"), {facility.entryFile()});
        QVERIFY2(validation.exitCode == 0 && validation.out.isEmpty(), validation.out.constData());
        const QByteArray entry = readFile(facility.entryFile());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        const std::optional<QStringList> arguments = execArguments(execValue(entry));
        QVERIFY2(arguments, entry.constData());
        QCOMPARE(*arguments, QStringList{program});

        if (glibStarts) {
            const QString marker = m_dir.filePath(QStringLiteral("marker-%1").arg(m_next));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MARKER"), marker);
            QCOMPARE(run(QStringLiteral("gio"), {QStringLiteral("launch"), facility.entryFile()}, env).exitCode, 0);
            QTRY_COMPARE(QString::fromUtf8(readFile(marker)), program);
        }
    }

    // A path the entry cannot name is refused before anything is written; an existing entry stays.
    void refusals_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("error");
        QTest::newRow("relative") << "bin/tallyfern" << "app path is not absolute: bin/tallyfern";
        QTest::newRow("empty") << "" << "app path is not absolute: ";
        QTest::newRow("missing") << "/nonexistent/Tallyfern.app/Contents/MacOS/tallyfern"
                                 << "app path doesn't exist: /nonexistent/Tallyfern.app/Contents/MacOS/tallyfern";
        QTest::newRow("control character") << "line\nbreak" << "app path has a control character: %1/line\nbreak";
    }
    void refusals()
    {
        QFETCH(QString, program);
        QFETCH(QString, error);
        if (error.contains(QLatin1String("%1"))) {  // exists, so that only its name is at fault
            program = standIn(m_dir.path(), program);
            QVERIFY(!program.isEmpty());
            error = error.arg(m_dir.path());
        }
        for (const Form form : {Form::LaunchAgent, Form::AutostartEntry}) {
            const QString folder = freshFolder();
            const LaunchAtLogin facility(form, folder + QLatin1String("/entry"), QStringLiteral("Tallyfern"), program);
            QCOMPARE(facility.enable(), error);
            QVERIFY(!QFileInfo::exists(folder));

            QVERIFY(QDir().mkpath(folder));
            QFile old(facility.entryFile());
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
            old.close();
            QCOMPARE(facility.enable(), error);
            QCOMPARE(readFile(facility.entryFile()), QByteArray("old"));
        }
    }

    // Exists is all that is asked; enable replaces, disable removes and is quiet when nothing is there.
    void lifeCycle()
    {
        const QString program = standIn(m_dir.filePath(QStringLiteral("cycle")));
        const LaunchAtLogin facility(Form::AutostartEntry, freshFolder() + QLatin1String("/autostart/tallyfern.desktop"),
                                     QStringLiteral("Tallyfern"), program);
        QVERIFY(!facility.isEnabled());
        QCOMPARE(facility.disable(), QString());
        QCOMPARE(facility.enable(), QString());
        QVERIFY(facility.isEnabled());
        const QByteArray written = readFile(facility.entryFile());

        QFile file(facility.entryFile());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not an entry") > 0);
        file.close();
        QVERIFY(facility.isEnabled());
        QCOMPARE(facility.enable(), QString());
        QCOMPARE(readFile(facility.entryFile()), written);

        QCOMPARE(facility.disable(), QString());
        QVERIFY(!facility.isEnabled());
        QVERIFY(!QFileInfo::exists(facility.entryFile()));
    }

    // Folders that cannot be made or files that cannot be replaced give an error, not an entry.
    void writeFailures()
    {
        const QString program = standIn(m_dir.filePath(QStringLiteral("writer")));
        const QString blocker = freshFolder();
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const LaunchAtLogin underFile(Form::AutostartEntry, blocker + QLatin1String("/autostart/tallyfern.desktop"),
                                      QStringLiteral("Tallyfern"), program);
        QCOMPARE(underFile.enable(), QStringLiteral("could not create the folder %1/autostart").arg(blocker));
        QVERIFY(!underFile.isEnabled());

        const QString folder = freshFolder();
        QVERIFY(QDir().mkpath(folder + QLatin1String("/tallyfern.desktop")));
        const LaunchAtLogin overFolder(Form::AutostartEntry, folder + QLatin1String("/tallyfern.desktop"),
                                       QStringLiteral("Tallyfern"), program);
        QVERIFY(overFolder.enable().startsWith(QStringLiteral("could not write %1/tallyfern.desktop: ").arg(folder)));
        QVERIFY(overFolder.disable().startsWith(QStringLiteral("could not remove ")));
    }

    // The entry lives in the autostart folder of the XDG config home and names the program itself,
    // not a link to it.
    void platformEntry()
    {
        const QString config = freshFolder();
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        const QString program = standIn(m_dir.filePath(QStringLiteral("installed")));
        const QString link = m_dir.filePath(QStringLiteral("tallyfern-link"));
        QVERIFY(QFile::link(program, link));
        const LaunchAtLogin facility = LaunchAtLogin::forExecutable(QStringLiteral("Tallyfern"), link);
        QCOMPARE(facility.entryFile(), config + QLatin1String("/autostart/tallyfern.desktop"));
        QCOMPARE(facility.programPath(), QFileInfo(program).canonicalFilePath());
        QVERIFY(facility.programPath() != link);
        QCOMPARE(LaunchAtLogin::forExecutable(QStringLiteral("Tallyfern"), QStringLiteral("/gone/tallyfern")).programPath(),
                 QStringLiteral("/gone/tallyfern"));  // kept as given, for enable to refuse by name
    }
};

QTEST_GUILESS_MAIN(TestLaunchAtLogin)
#include "test_launch_at_login.moc"
