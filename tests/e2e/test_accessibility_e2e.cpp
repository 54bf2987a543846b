// The panel as a screen reader reads it: the real program with accessibility on, the desktop's
// accessibility bus (AT-SPI) running in the harness's session, and the tree read through pyatspi
// at each view: the sign-in view with a password typed, the signed-in panel, the form in both
// modes and the settings sheet. Every object that takes input has a name and its role; the rows,
// totals and messages are there; the password never shows; nothing focusable lies behind an open
// overlay.

#include "demo_session.h"
#include "x_windows.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

namespace {

const QString password = QStringLiteral("kim-pass-1");

}  // namespace

class TestAccessibilityE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    QString userId;
    QTemporaryDir dir;
    QProcess bus;
    QProcess app;

    QHash<QString, QJsonArray> trees;  // by view, as read in the order of the slots below

    // The program's objects as AT-SPI gives them, in reading order.
    QJsonArray tree()
    {
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ATSPI_TREE_SCRIPT), QStringLiteral("Tallyfern")});
        if (!reader.waitForFinished(60000)) {
            reader.kill();
            reader.waitForFinished();
        }
        if (reader.exitCode() != 0)
            qWarning() << reader.readAllStandardError();
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    }
    static bool has(const QJsonObject &node, const QString &state)
    {
        return node.value("states").toArray().contains(state);
    }
    static QString describe(const QJsonObject &node)
    {
        return node.value("role").toString() + " \"" + node.value("name").toString() + "\"";
    }
    // What holds on every view: each shown object that takes input has a name (a password field,
    // which Qt leaves unnamed, its description) and the password is nowhere.
    void readTree(const QString &view)
    {
        const QJsonArray read = tree();
        QVERIFY2(read.size() > 5, qPrintable(view + ": nothing read from the accessibility bus"));
        static const QStringList interactive{"push button", "check box", "radio button", "text", "combo box", "list item",
                                             "page tab", "menu item", "slider", "scroll bar"};
        for (const QJsonValue &value : read) {
            const QJsonObject node = value.toObject();
            if (!has(node, "showing"))
                continue;
            const QString role = node.value("role").toString();
            if (interactive.contains(role))
                QVERIFY2(!node.value("name").toString().trimmed().isEmpty(), qPrintable(view + ": unnamed " + role));
            if (role == "password text")
                QCOMPARE(node.value("description").toString(), QStringLiteral("Password"));
            for (const char *part : {"name", "description", "text"})
                QVERIFY2(!node.value(part).toString().contains(password), qPrintable(view + ": the password in " + part));
        }
        trees.insert(view, read);
    }
    // While a dialog that owns the focus is open, every shown object that can take the focus or
    // input is inside it.
    void nothingFocusableBehind(const QString &view, const QString &dialog)
    {
        const QJsonArray read = trees.value(view);
        QJsonArray inside;
        for (const QJsonValue &value : read)
            if (value["role"] == "dialog" && value["name"] == dialog && has(value.toObject(), "showing"))
                inside = value["path"].toArray();
        QVERIFY2(!inside.isEmpty(), qPrintable(view + ": no dialog " + dialog));
        for (const QJsonValue &value : read) {
            const QJsonObject node = value.toObject();
            const QJsonArray path = node.value("path").toArray();
            const bool within = path.size() >= inside.size()
                && path.toVariantList().mid(0, inside.size()) == inside.toVariantList();
            if (has(node, "showing") && !within && node.value("role") != "frame" && node.value("role") != "application")
                QVERIFY2(!has(node, "focusable") && !has(node, "enabled"),
                         qPrintable(view + ": " + describe(node) + " takes input behind " + dialog));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        bus.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        QVERIFY(bus.waitForStarted());
        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        userId = backend->seedDemo(QStringLiteral("kim@example.com"), password);
        QVERIFY(!userId.isEmpty());
        QCoro::waitFor(programCredentialStore().remove());

        QVERIFY(startProgram(app, *backend, dir.path(), {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}}));
        QTRY_VERIFY_WITH_TIMEOUT(trayItem().isValid(), 20000);
        click(trayItem().center());
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().isValid(), 10000);
        QTest::qWait(1000);
    }

    // The views, each read once; the objects each must hold are checked in the table below.
    void signInView()
    {
        typeText(QStringLiteral("kim@example.com"));
        pressKeys({"Tab"});
        typeText(password);
        readTree("sign-in");
    }
    void panelView()
    {
        pressKeys({"Return"});
        QTRY_COMPARE_WITH_TIMEOUT(backend->query(QStringLiteral("select id from auth.sessions where user_id = $1"),
                                                 {userId}).size(), 1, 15000);
        QTest::qWait(4000);  // the week and today's entries load
        readTree("panel");
    }
    void projectForm()
    {
        pressKeys({"Tab", "Tab", "Return"});  // the plus button
        QTest::qWait(1000);
        pressKeys({"shift+Tab", "shift+Tab", "Right"});  // the mode switch, on to "New project"
        QTest::qWait(1000);
        readTree("project form");
        pressKeys({"Tab", "Return"});  // closed: the focus is on the plus button again
        QTest::qWait(1000);
    }
    void settingsSheet()
    {
        pressKeys({"Tab", "Tab", "Tab", "Tab", "Return"});  // the row, "Web App", the theme, the gear
        QTest::qWait(1500);
        readTree("settings");
        nothingFocusableBehind("settings", "Settings");
        pressKeys({"shift+Tab", "Return"});  // "Done"
        QTest::qWait(1000);
    }
    void rowMenu()
    {
        pressKeys({"shift+Tab", "shift+Tab", "shift+Tab", "Menu"});  // the first row's menu
        QTest::qWait(1000);
        readTree("row menu");
        pressKeys({"Escape"});
    }

    void objects_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");  // a pattern the whole name matches
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("without");
        const QString today = QLocale::c().toString(QDate::currentDate(), QStringLiteral("dddd"));
        const QStringList on{"showing", "enabled"};
        // How long a day or an entry ran, as spoken; run near midnight, today's entries are minutes long.
        const QString spokenDuration = QStringLiteral("(\\d+ hours?|\\d+ minutes?|\\d+ hours? \\d+ minutes?)");
        QTest::newRow("e-mail field") << "sign-in" << "text" << "Email" << on << QStringList{};
        QTest::newRow("password field") << "sign-in" << "password text" << "" << (on + QStringList{"focused"})
                                        << QStringList{};
        QTest::newRow("sign-in button") << "sign-in" << "push button" << "Sign In" << on << QStringList{};
        QTest::newRow("sign-in title") << "sign-in" << "label" << "Sign in to start tracking" << on << QStringList{};
        QTest::newRow("today in the sidebar") << "panel" << "list item" << "\\w{3}, .*, today"
                                              << (on + QStringList{"selectable", "selected", "focused"}) << QStringList{};
        QTest::newRow("another day") << "panel" << "list item" << "\\w{3}, " + spokenDuration << (on + QStringList{"selectable"})
                                     << QStringList{"selected"};
        QTest::newRow("totals") << "panel" << "push button" << "Today: .*, earned \\$.*" << on << QStringList{};
        QTest::newRow("week label") << "panel" << "label" << "WEEK" << on << QStringList{};
        QTest::newRow("day title") << "panel" << "label" << today << on << QStringList{};
        QTest::newRow("entry list") << "panel" << "list" << "Entries of " + today << on << QStringList{};
        QTest::newRow("entry row") << "panel" << "list item"
                                   << "Website redesign, Acme Studio, " + spokenDuration + ", \\$\\d+\\.\\d\\d" << on
                                   << QStringList{};
        QTest::newRow("row play button") << "panel" << "push button" << "Play Website redesign" << on << QStringList{};
        QTest::newRow("previous week") << "panel" << "push button" << "Previous week" << on << QStringList{};
        QTest::newRow("plus button") << "panel" << "push button" << "New entry or project" << on << QStringList{};
        QTest::newRow("theme switch") << "panel" << "push button" << "Switch to dark mode" << on << QStringList{};
        QTest::newRow("mode chosen") << "project form" << "page tab" << "New project"
                                     << (on + QStringList{"selectable", "selected", "focused"}) << QStringList{};
        QTest::newRow("mode not chosen") << "project form" << "page tab" << "New time entry" << on
                                         << QStringList{"selected"};
        QTest::newRow("project name") << "project form" << "text" << "Project name" << on << QStringList{};
        QTest::newRow("billable toggle") << "project form" << "check box" << "Billable" << (on + QStringList{"checked"})
                                         << QStringList{};
        QTest::newRow("due date") << "project form" << "push button" << "Due date" << on << QStringList{};
        QTest::newRow("disabled submit") << "project form" << "push button" << "Create & start timer"
                                         << QStringList{"showing"} << QStringList{"enabled", "sensitive", "focusable"};
        QTest::newRow("why it is disabled") << "project form" << "label" << "Enter a project name" << on
                                            << QStringList{};
        QTest::newRow("settings dialog") << "settings" << "dialog" << "Settings" << on << QStringList{};
        QTest::newRow("threshold field") << "settings" << "text" << "Show idle prompt after, in minutes of inactivity"
                                         << on << QStringList{};
        QTest::newRow("switch on") << "settings" << "check box" << "Show earnings" << (on + QStringList{"checked"})
                                   << QStringList{};
        QTest::newRow("switch off") << "settings" << "check box" << "Launch at login" << on << QStringList{"checked"};
        QTest::newRow("help line") << "settings" << "label" << "When off, entries and summaries show hours only\\."
                                   << on << QStringList{};
        QTest::newRow("row behind the sheet") << "settings" << "list item" << "Website redesign, .*" << QStringList{"showing"}
                                              << QStringList{"enabled", "focusable"};
        QTest::newRow("row menu") << "row menu" << "dialog" << "Actions for .*" << on << QStringList{};
        QTest::newRow("delete entry") << "row menu" << "menu item" << "Delete entry" << (on + QStringList{"focused"})
                                      << QStringList{};
    }
    // Each row: an object of that role whose name matches, shown with the states and without the others.
    void objects()
    {
        QFETCH(QString, view);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QStringList, states);
        QFETCH(QStringList, without);
        QVERIFY2(trees.contains(view), qPrintable("the " + view + " view was not read"));
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(name));
        QStringList seen;
        for (const QJsonValue &value : trees.value(view)) {
            const QJsonObject node = value.toObject();
            if (node.value("role") != role || !pattern.match(node.value("name").toString()).hasMatch())
                continue;
            const bool fits = std::all_of(states.begin(), states.end(), [&](const QString &s) { return has(node, s); })
                && std::none_of(without.begin(), without.end(), [&](const QString &s) { return has(node, s); });
            if (fits)
                return;
            seen << describe(node) + " " + QJsonDocument(node.value("states").toArray()).toJson(QJsonDocument::Compact);
        }
        QFAIL(qPrintable("no fitting " + role + " named " + name + " in the " + view + " view; seen: " + seen.join("; ")));
    }

    // The password field shows bullets only.
    void passwordText()
    {
        for (const QJsonValue &value : trees.value("sign-in"))
            if (value["role"] == "password text")
                QCOMPARE(value["text"].toString(), QString(password.size(), QChar(0x2022)));
    }

    void cleanupTestCase()
    {
        app.terminate();
        app.waitForFinished(10000);
        bus.terminate();
        bus.waitForFinished(5000);
        QCoro::waitFor(programCredentialStore().remove());
    }
};

QTEST_MAIN(TestAccessibilityE2e)
#include "test_accessibility_e2e.moc"
