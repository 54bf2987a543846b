// The command line against the real program on the harness's display and tray host, signed in to a
// throwaway local backend: what it does to the timer shows in the database, in the tray and in
// `status`; bad command lines and refused requests get their documented text and exit status;
// projects are found as they are now; the follower ends with its reader; generic D-Bus tools see
// the interface as its installed description gives it; `panel` shows and hides the panel.

#include "demo_session.h"
#include "http_call.h"
#include "instant.h"
#include "x_windows.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <glib.h>
#include <memory>

using namespace tallyfern::test;

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run cli(const QStringList &args, const QString &program = QStringLiteral(TALLYFERN_BIN))
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The text Pango shows for `markup`, read as Pango reads it (GMarkup inside a <markup> element);
// empty with `ok` false when it is no markup or holds an element of its own.
QString pangoText(const QString &markup, bool *ok)
{
    struct Read {
        QString text;
        int elements = 0;
    } read;
    GMarkupParser parser{};
    parser.start_element = [](GMarkupParseContext *, const gchar *, const gchar **, const gchar **, gpointer data,
                              GError **) { ++static_cast<Read *>(data)->elements; };
    parser.text = [](GMarkupParseContext *, const gchar *text, gsize length, gpointer data, GError **) {
        static_cast<Read *>(data)->text += QString::fromUtf8(text, qsizetype(length));
    };
    const QByteArray document = "<markup>" + markup.toUtf8() + "</markup>";
    GMarkupParseContext *context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &read, nullptr);
    GError *error = nullptr;
    *ok = g_markup_parse_context_parse(context, document.constData(), document.size(), &error)
        && g_markup_parse_context_end_parse(context, &error) && read.elements == 1;
    if (error)
        g_error_free(error);
    g_markup_parse_context_free(context);
    return *ok ? read.text : QString();
}

// How long a follower whose output is read by `head -n 1` lives after that line, with SIGPIPE
// ignored as waybar ignores it; its exit status in `status`.
qint64 followerLifeAfterItsReader(int *status)
{
    QTemporaryDir dir;
    const QString exitFile = dir.filePath("status");
    QProcess shell;
    shell.start("sh", {"-c", QStringLiteral("(trap '' PIPE; '%1' status --follow; echo $? > '%2') | head -n 1")
                                 .arg(TALLYFERN_BIN, exitFile)});
    if (!shell.waitForReadyRead(10000))
        return -1;
    QElapsedTimer sinceRead;
    sinceRead.start();
    if (!shell.waitForFinished(10000)) {
        shell.kill();
        shell.waitForFinished();
        return -1;
    }
    const qint64 life = sinceRead.elapsed();
    QFile file(exitFile);
    *status = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : -1;
    return life;
}

// The members of interface `name` in an introspection document, each by kind and name ("method
// Start") with its arguments, type, access and annotations in one line, as they mean the same
// whatever the order of the attributes; an absent direction is "in" for a method's argument.
QMap<QString, QString> interfaceMembers(const QByteArray &document, const QString &name)
{
    QMap<QString, QString> members;
    QXmlStreamReader reader(document);
    bool inside = false;
    QString member;
    QStringList parts;
    while (reader.readNext() != QXmlStreamReader::Invalid && !reader.atEnd()) {
        const QString tag = reader.name().toString();
        const QXmlStreamAttributes attributes = reader.attributes();
        const auto a = [&attributes](const char *attribute) { return attributes.value(attribute).toString(); };
        if (reader.isStartElement() && tag == "interface") {
            inside = a("name") == name;
        } else if (!inside) {
            continue;
        } else if (reader.isStartElement() && (tag == "method" || tag == "signal" || tag == "property")) {
            member = tag + ' ' + a("name");
            parts = tag == "property" ? QStringList{a("type") + ' ' + a("access")} : QStringList();
        } else if (reader.isStartElement() && tag == "arg") {
            const QString direction = attributes.hasAttribute("direction") ? a("direction")
                                      : member.startsWith("method")        ? QStringLiteral("in")
                                                                           : QStringLiteral("out");
            parts << direction + ' ' + a("type") + ' ' + a("name");
        } else if (reader.isStartElement() && tag == "annotation") {
            parts << '@' + a("name") + '=' + a("value");
        } else if (reader.isEndElement() && (tag == "method" || tag == "signal" || tag == "property")) {
            members.insert(member, parts.join(", "));
        } else if (reader.isEndElement() && tag == "interface") {
            inside = false;
        }
    }
    if (reader.hasError())
        qWarning() << "introspection document:" << reader.errorString();
    return members;
}

QMap<QString, QString> interfaceFileMembers()
{
    QFile file(QStringLiteral(TALLYFERN_INTERFACE_FILE));
    if (!file.open(QIODevice::ReadOnly))
        qWarning() << "cannot read" << file.fileName();
    return interfaceMembers(file.readAll(), QStringLiteral("com.tallyfern.desktop.Control"));
}

}  // namespace

class TestControlE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    QString userId;
    QString websiteId;
    QTemporaryDir dir;
    QProcess app;
    QProcess follower;
    QRect item;

    QJsonObject currentStatus()
    {
        const Run run = cli({"status", "--json"});
        if (run.status != 0)
            qWarning() << "status --json:" << run.status << run.err;
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    }
    QJsonArray openEntries()
    {
        return backend->query(QStringLiteral("select * from time_entries where user_id = $1 and end_time is null"), {userId});
    }
    bool panelShown()
    {
        for (const QRect &window : visibleWindows())
            if (window.width() == 660)
                return true;
        return false;
    }
    bool trayShowsRunning() { return tileShare(item) > 0.2; }
    bool trayShowsStopped() { return tileShare(item) < 0.05; }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        userId = backend->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!userId.isEmpty());
        websiteId = backend->query(QStringLiteral("select id from projects where user_id = $1 and name = 'Website redesign'"),
                                   {userId}).at(0).toObject().value("id").toString();
        // A second project of the same name but for its case.
        QVERIFY(backend->execute(QStringLiteral("insert into projects (user_id, name, billable, color) values ($1, 'mobile APP', false, '#0ea5e9')"),
                                 {userId}));

        // Signed in already, as after an earlier run: the session the auth API hands out, in the
        // credential store the program reads it from.
        const auto session = tallyfern::SessionRecord::fromTokenAnswer(
            backend->signIn(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1")),
            QDateTime::currentMSecsSinceEpoch());
        QVERIFY(session);
        QCoro::waitFor(programCredentialStore().write(session->toStored()));

        QVERIFY(startProgram(app, *backend, dir.path()));
        QTRY_VERIFY_WITH_TIMEOUT(trayItem().isValid(), 20000);
        item = trayItem();
        QTRY_COMPARE_WITH_TIMEOUT(cli({"status", "--json"}).status, 0, 20000);  // the session checked and loaded
        QVERIFY(currentStatus().value("state").toString() != QLatin1String("signed-out"));
    }

    void cleanupTestCase()
    {
        follower.kill();
        follower.waitForFinished();
        app.terminate();
        app.waitForFinished(10000);
        QCoro::waitFor(programCredentialStore().remove());
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ownBus");  // a session bus of its own, where no Tallyfern runs
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown subcommand") << QStringList{"frobnicate"} << false << 2
                                            << "tallyfern: unknown command \"frobnicate\"\nTry \"tallyfern --help\".\n";
        QTest::newRow("missing project") << QStringList{"start"} << false << 2
                                         << "tallyfern: start needs a project name\nTry \"tallyfern --help\".\n";
        QTest::newRow("unknown project") << QStringList{"start", "Annual report"} << false << 1
                                         << "tallyfern: no project named \"Annual report\"\n";
        QTest::newRow("ambiguous project") << QStringList{"start", "MOBILE app"} << false << 1
                                           << "tallyfern: 2 projects are named \"MOBILE app\"; choose one: mobile APP, Mobile app (Birch & Co)\n";
        QTest::newRow("inactive project") << QStringList{"start", "Old brochure"} << false << 1
                                          << "tallyfern: project \"Old brochure\" is not active\n";
        QTest::newRow("no instance") << QStringList{"status"} << true << 1 << "tallyfern: Tallyfern is not running\n";
    }

    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ownBus);
        QFETCH(int, exitStatus);
        QFETCH(QString, message);

        const QJsonObject before = currentStatus();
        const Run run = ownBus ? cli(QStringList{"--", TALLYFERN_BIN} + args, "dbus-run-session")
                               : cli(args);
        QCOMPARE(run.status, exitStatus);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.endsWith(message), qPrintable(run.err));  // dbus-run-session may add its own lines first
        QCOMPARE(currentStatus(), before);
    }

    void commandLineDrivesTheTimer()
    {
        follower.start(QStringLiteral(TALLYFERN_BIN), {"status", "--follow"});
        QVERIFY(follower.waitForStarted());
        QTRY_VERIFY(follower.canReadLine());
        const QString before = currentStatus().value("state").toString();
        QVERIFY2(before != "running", qPrintable(before));
        QVERIFY(trayShowsStopped());

        // Start: one open entry on that project, running in the tray and in status.
        Run run = cli({"start", "website REDESIGN"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().size(), 1, 10000);
        const QJsonObject entry = openEntries().at(0).toObject();
        QCOMPARE(entry.value("project_id").toString(), websiteId);
        QJsonObject now = currentStatus();
        QCOMPARE(now.value("state").toString(), QString("running"));
        QCOMPARE(now.value("entry_id").toString(), entry.value("id").toString());
        QCOMPARE(now.value("project").toString(), QString("Website redesign"));
        QCOMPARE(now.value("client").toString(), QString("Acme Studio"));
        QTRY_VERIFY_WITH_TIMEOUT(trayShowsRunning(), 10000);
        QTest::qWait(2500);

        // Stop: the entry is closed with the seconds tracked; paused with those seconds.
        QCOMPARE(cli({"stop"}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(openEntries().isEmpty(), 10000);
        const QJsonObject row = backend->query(QStringLiteral("select * from time_entries where id = $1"),
                                               {entry.value("id").toString()}).at(0).toObject();
        const qint64 tracked = row.value("duration_seconds").toString().toLongLong();
        QVERIFY2(tracked >= 2 && tracked <= 10, qPrintable(QString::number(tracked)));
        const auto start = tallyfern::parseInstant(row.value("start_time").toString());
        const auto end = tallyfern::parseInstant(row.value("end_time").toString());
        QVERIFY(start && end);
        QCOMPARE(*end - *start, tracked * 1000);
        now = currentStatus();
        QCOMPARE(now.value("state").toString(), QString("paused"));
        QCOMPARE(now.value("entry_id").toString(), entry.value("id").toString());
        QCOMPARE(now.value("elapsed_seconds").toInteger(), tracked);
        QTRY_VERIFY_WITH_TIMEOUT(trayShowsStopped(), 10000);
        QCOMPARE(cli({"stop"}).err, QString("tallyfern: no running timer\n"));
        QTest::qWait(1500);

        // Toggle: what a click on the glyph does while paused, the same entry resumed.
        QCOMPARE(cli({"toggle"}).status, 0);
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().size(), 1, 10000);
        QCOMPARE(openEntries().at(0).toObject().value("id").toString(), entry.value("id").toString());
        now = currentStatus();
        QCOMPARE(now.value("state").toString(), QString("running"));
        QCOMPARE(now.value("entry_id").toString(), entry.value("id").toString());
        QVERIFY(now.value("elapsed_seconds").toInteger() >= tracked);
        QTRY_VERIFY_WITH_TIMEOUT(trayShowsRunning(), 10000);
        QTest::qWait(2500);
        QCOMPARE(cli({"toggle"}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(openEntries().isEmpty(), 10000);
        QTest::qWait(1000);

        // The follower printed a line per change and, while running, one a second.
        QList<QJsonObject> lines;
        for (const QByteArray &line : follower.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        QStringList classes;
        for (const QJsonObject &line : lines)
            if (classes.isEmpty() || classes.last() != line.value("class").toString())
                classes << line.value("class").toString();
        QCOMPARE(classes, (QStringList{before, "running", "paused", "running", "paused"}));
        int runningLines = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].value("class").toString() == "running")
                ++runningLines;
            else if (i > 0)  // a state that does not count is printed once, not every second
                QVERIFY(lines[i] != lines[i - 1]);
        }
        QVERIFY2(runningLines >= 4, qPrintable(QString::number(runningLines)));
        QCOMPARE(lines.last().value("text").toString(), QStringLiteral("0:00:%1").arg(currentStatus().value("elapsed_seconds").toInteger(), 2, 10, QLatin1Char('0')));
    }

    // A project made elsewhere while the program runs is started by name at once; two projects of
    // one name are told apart by the label the refusal lists; a second start of the running
    // project leaves one entry.
    void startSeesTheProjectsOfNow()
    {
        const QJsonObject session = backend->signIn(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        const QByteArray token = session.value("access_token").toString().toUtf8();
        const HttpResult made = httpCall("POST", QUrl(backend->projectUrl().toString() + "/rest/v1/projects"),
                                         {{"apikey", backend->publishableKey().toUtf8()},
                                          {"Authorization", "Bearer " + token},
                                          {"Content-Type", "application/json"},
                                          {"Prefer", "return=representation"}},
                                         "{\"name\": \"Launch party\", \"color\": \"#f97316\"}");
        QVERIFY2(made.status == 201, made.body.constData());
        const QString launchId = made.json().array().at(0).toObject().value("id").toString();
        Run run = cli({"start", "launch PARTY"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().size(), 1, 10000);
        QCOMPARE(openEntries().at(0).toObject().value("project_id").toString(), launchId);

        // A second "Website redesign", for another client.
        QVERIFY(backend->execute(QStringLiteral("insert into projects (user_id, name, client_id) select $1, 'Website redesign', id "
                                                "from clients where user_id = $1 and name = 'Birch & Co'"), {userId}));
        QTest::qWait(5500);  // the list read for the last start is old now
        run = cli({"start", "Website redesign"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QString("tallyfern: 2 projects are named \"Website redesign\"; choose one: "
                                  "Website redesign (Birch & Co), Website redesign (Acme Studio)\n"));
        QCOMPARE(openEntries().at(0).toObject().value("project_id").toString(), launchId);

        const QString before = QString::number(backend->query(QStringLiteral("select count(*) as n from time_entries where user_id = $1"),
                                                              {userId}).at(0).toObject().value("n").toString().toInt());
        run = cli({"start", "Website redesign (Acme Studio)"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QString());
        QTRY_COMPARE_WITH_TIMEOUT(openEntries().at(0).toObject().value("project_id").toString(), websiteId, 10000);
        run = cli({"start", "Website redesign (Acme Studio)"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QString("already running\n"));
        QCOMPARE(openEntries().size(), 1);
        QCOMPARE(openEntries().at(0).toObject().value("project_id").toString(), websiteId);
        const QJsonArray entries = backend->query(QStringLiteral("select count(*) as n from time_entries where user_id = $1"), {userId});
        QCOMPARE(QString::number(entries.at(0).toObject().value("n").toString().toInt()), QString::number(before.toInt() + 1));
    }

    // waybar ignores SIGPIPE: the follower still ends, with status 0, once its reader has gone,
    // while the timer runs (a line a second) and while it is paused (nothing to write).
    void followerEndsWithItsReader()
    {
        QCOMPARE(currentStatus().value("state").toString(), QString("running"));
        int status = -1;
        qint64 life = followerLifeAfterItsReader(&status);
        QVERIFY2(life >= 0 && life < 2000, qPrintable(QString::number(life)));
        QCOMPARE(status, 0);

        QCOMPARE(cli({"stop"}).status, 0);
        QTRY_COMPARE(currentStatus().value("state").toString(), QString("paused"));
        life = followerLifeAfterItsReader(&status);
        QVERIFY2(life >= 0 && life < 2000, qPrintable(QString::number(life)));
        QCOMPARE(status, 0);
    }

    // Generic D-Bus tools: names of arguments, the state as properties, PropertiesChanged on each
    // change of state and none while the clock just runs.
    void genericDBusClients()
    {
        Run run = cli({"introspect", "--session", "--dest", "com.tallyfern.desktop", "--object-path", "/"},
                      QStringLiteral("gdbus"));
        QCOMPARE(run.status, 0);
        for (const char *expected : {"Start(in  s project,", "out s outcome);", "Status(out s status);",
                                     "StatusChanged(s status);", "readonly s State = 'paused';",
                                     "readonly s Project = 'Website redesign';", "readonly s CountedFrom = '';",
                                     "readonly x ElapsedSeconds = "})
            QVERIFY2(run.out.contains(QLatin1String(expected)), qPrintable(expected + QString("\n") + run.out));

        QProcess monitor;
        monitor.start("gdbus", {"monitor", "--session", "--dest", "com.tallyfern.desktop", "--object-path", "/"});
        QVERIFY(monitor.waitForStarted());
        QTest::qWait(1000);  // subscribed
        QCOMPARE(cli({"resume"}).status, 0);
        QTRY_COMPARE(currentStatus().value("state").toString(), QString("running"));
        run = cli({"--user", "get-property", "com.tallyfern.desktop", "/", "com.tallyfern.desktop.Control", "State",
                   "Project", "Client"}, QStringLiteral("busctl"));
        QCOMPARE(run.out, QString("s \"running\"\ns \"Website redesign\"\ns \"Acme Studio\"\n"));
        QTest::qWait(3500);  // the clock runs
        QCOMPARE(cli({"stop"}).status, 0);
        QTRY_COMPARE(currentStatus().value("state").toString(), QString("paused"));
        QTest::qWait(500);
        monitor.terminate();
        monitor.waitForFinished();
        const QStringList changes = QString::fromUtf8(monitor.readAllStandardOutput()).split('\n').filter("PropertiesChanged");
        QCOMPARE(changes.size(), 2);
        QVERIFY2(changes.at(0).contains("'State': <'running'>") && changes.at(0).contains("'CountedFrom': <'"),
                 qPrintable(changes.at(0)));
        QVERIFY2(changes.at(1).contains("'State': <'paused'>") && changes.at(1).contains("'CountedFrom': <''>"),
                 qPrintable(changes.at(1)));
    }

    // What `gdbus introspect` of the running program says of the interface, member by member, is
    // what its installed description says, and it says nothing more.
    void interfaceAsItsFileDescribesIt_data()
    {
        QTest::addColumn<QString>("member");
        const QMap<QString, QString> described = interfaceFileMembers();
        QVERIFY(described.contains("method TogglePanel"));  // the file was read
        for (const QString &member : described.keys())
            QTest::newRow(qPrintable(member)) << member;
        QTest::newRow("nothing more") << QString();
    }

    void interfaceAsItsFileDescribesIt()
    {
        QFETCH(QString, member);
        const Run run = cli({"introspect", "--session", "--dest", "com.tallyfern.desktop", "--object-path", "/", "--xml"},
                            QStringLiteral("gdbus"));
        QCOMPARE(run.status, 0);
        const QMap<QString, QString> served = interfaceMembers(run.out.toUtf8(), "com.tallyfern.desktop.Control");
        const QMap<QString, QString> described = interfaceFileMembers();
        if (member.isEmpty()) {
            QCOMPARE(served.keys(), described.keys());
            return;
        }
        QVERIFY2(served.contains(member), qPrintable(run.out));
        QCOMPARE(served.value(member), described.value(member));
    }

    // `panel` opens the panel when it is hidden and hides it when it is shown, whatever the timer does.
    void panelCommandShowsAndHides()
    {
        QVERIFY(!panelShown());
        const QJsonObject before = currentStatus();
        Run run = cli({"panel"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out + run.err, QString());
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 10000);
        QTest::qWait(500);
        run = cli({"panel"});
        QCOMPARE(run.status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(), 10000);
        QCOMPARE(currentStatus().value("state"), before.value("state"));
    }

    // waybar reads the follower's text and tooltip as Pango markup: a client named with markup's own
    // characters shows as it is named.
    void followerWritesPangoMarkup()
    {
        QVERIFY(backend->execute(QStringLiteral("update clients set name = 'Birch & Co <x>' where user_id = $1 and name = 'Birch & Co'"),
                                 {userId}));
        QTest::qWait(5500);  // the list read for the last start is old now
        QCOMPARE(cli({"start", "Website redesign (Birch & Co <x>)"}).status, 0);
        QProcess follow;
        follow.start(QStringLiteral(TALLYFERN_BIN), {"status", "--follow"});
        QVERIFY(follow.waitForReadyRead(10000));
        const QJsonObject line = QJsonDocument::fromJson(follow.readLine()).object();
        follow.kill();
        follow.waitForFinished();
        QCOMPARE(line.value("class").toString(), QString("running"));
        bool ok = false;
        const QString shown = pangoText(line.value("tooltip").toString(), &ok);
        QVERIFY2(ok, qPrintable(line.value("tooltip").toString()));
        QVERIFY2(shown.startsWith("Running \u00b7 Website redesign (Birch & Co <x>) \u00b7 0:00:0"), qPrintable(shown));
        QVERIFY(pangoText(line.value("text").toString(), &ok).startsWith("0:00:0") && ok);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);  // for grabbing the screen; the tests run on the harness's display
    TestControlE2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_control_e2e.moc"
