// The new-entry form inside the whole panel (its root view and the panel root) on the virtual
// display, against the local backend: typed into and clicked like a user, and checked in the
// database. The time zone is set by the test's environment, so 09:00 local is not 09:00 UTC.

#include "auth_store.h"
#include "instant.h"
#include "local_backend_fixture.h"
#include "app_root.h"
#include "deployment_settings.h"
#include "panel_app.h"
#include "session_store.h"
#include "typefaces.h"
#include "view_driver.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;
using tallyfern::test::LocalBackendFixture;

namespace {

const char *const view = R"(
import QtQuick
import QtQuick.Window
import Tallyfern.Panel

Window {
    id: window
    required property PanelApp app
    width: 660; height: 395; visible: true
    color: "transparent"
    Main { anchors.fill: parent; bridge: null; app: window.app }
}
)";

}  // namespace

class TestNewEntryFormBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> fixture;
    QString user;
    QString acme;
    QQmlEngine *engine = nullptr;
    std::unique_ptr<AppRoot> appRoot;  // outlives the view, as in the program
    PanelApp *app = nullptr;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;

    // A visible item by name, anywhere in the window (pop-ups included).
    QQuickItem *child(const QString &name) { return test::ViewDriver(window).visibleItem(name); }
    QString text(const QString &name) { return child(name)->property("text").toString(); }
    void click(const QString &name) { QVERIFY2(test::ViewDriver(window).clickVisible(name), qPrintable(name)); }
    void retype(const QString &field, const QString &typed)
    {
        QVERIFY2(test::ViewDriver(window).retypeVisible(field, typed), qPrintable(field));
    }
    void choose(const QString &list, int index) { QVERIFY2(test::ViewDriver(window).choose(list, index), qPrintable(list)); }
    QString shown(const QString &list) { return child(list)->property("displayText").toString(); }
    bool formOpen() { return child(QStringLiteral("newEntryForm")) != nullptr; }

    QJsonArray rows(const QString &sql) { return fixture->query(sql, {user}); }

private slots:
    void initTestCase()
    {
        QVERIFY(Typefaces::load());
        fixture = std::make_unique<LocalBackendFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        user = fixture->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1"));
        QVERIFY(!user.isEmpty());
        acme = fixture->query(QStringLiteral("select id from clients where name = 'Acme Studio'")).at(0)[u"id"].toString();
        // The panel root uses the program's own credential-store item: start signed out.
        QCoro::waitFor(SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token")).remove());
    }

    // One panel for the whole run, as in the program; the last case's reads may still be on their
    // way when it is torn down.
    void init()
    {
        if (!root) {
            engine = new QQmlEngine(this);
            engine->addImportPath(QStringLiteral("qrc:/"));
            QQmlComponent component(engine);
            component.setData(view, QUrl(QStringLiteral("qrc:/test/Panel.qml")));
            QVERIFY2(component.isReady(), qPrintable(component.errorString()));
            DeploymentSettings deployment;
            deployment.projectUrl = fixture->projectUrl().toString();
            deployment.publishableKey = fixture->publishableKey();
            appRoot = std::make_unique<AppRoot>(deployment, nullptr);
            app = &appRoot->panel();
            root.reset(component.createWithInitialProperties({{"app", QVariant::fromValue<QObject *>(app)}}));
            QVERIFY2(root, qPrintable(component.errorString()));
            window = qobject_cast<QQuickWindow *>(root.get());
            QVERIFY(window);
            // The host tells the panel's object when its window shows and gains focus.
            app->windowVisibleChanged(true);
            connect(window, &QWindow::activeChanged, app, [this] { app->windowActiveChanged(window->isActive()); });
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTRY_VERIFY(app->view() != PanelApp::View::Loading);
            QCOMPARE(QCoro::waitFor(app->auth()->signIn("demo@example.com", "demo-pass-1")), std::nullopt);
        }
        QTRY_COMPARE(app->view(), PanelApp::View::Panel);
        QTRY_VERIFY(!app->loading());
        // Each case starts on today, with the day list shown.
        if (formOpen())
            click("closeForm");
        QVERIFY(!formOpen());
        for (int i = 0; i < 4; ++i)
            app->nextWeek();
        app->selectDay(QDate::currentDate().dayOfWeek() - 1);
        QTRY_VERIFY(app->day().isViewingToday);
        QTRY_VERIFY(child("addButton"));
    }
    void cleanupTestCase()
    {
        root.reset();
        delete engine;
        app = nullptr;
        appRoot.reset();
    }

    // 2:30 on last week's Wednesday: 9,000 s from 09:00 local that day, shown in the day list.
    void addTimeOnAPastDay()
    {
        click("previousWeek");
        click("dayRow2");
        QTRY_COMPARE(app->day().dayLabel, QStringLiteral("Wednesday"));
        click("addButton");
        QVERIFY(formOpen());
        QVERIFY(!child("dayList"));
        QCOMPARE(shown("entryClient"), QStringLiteral("Acme Studio"));
        QCOMPARE(shown("entryProject"), QStringLiteral("Website redesign"));

        choose("entryClient", 1);
        QCOMPARE(shown("entryClient"), QStringLiteral("Birch & Co"));
        QCOMPARE(shown("entryProject"), QStringLiteral("Mobile app"));
        retype("durationField", "2:30");
        click("submit");
        QVERIFY(!formOpen());  // at once, before the write is done
        QVERIFY(child("dayList"));

        const QDate today = QDate::currentDate();
        const QDate wednesday = today.addDays(1 - today.dayOfWeek() - 7 + 2);
        QJsonArray added;
        QTRY_VERIFY((added = rows("select e.start_time, e.end_time, e.duration_seconds from time_entries e "
                                  "join projects p on p.id = e.project_id "
                                  "where e.user_id = $1 and p.name = 'Mobile app' and e.duration_seconds = 9000 "
                                  "and e.start_time < date_trunc('week', now())")).size() == 1);
        const QJsonObject entry = added.at(0).toObject();
        const qint64 start = parseInstant(entry[u"start_time"].toString()).value_or(-1);
        QCOMPARE(start, QDateTime(wednesday, QTime(9, 0), QTimeZone::systemTimeZone()).toMSecsSinceEpoch());
        QCOMPARE(parseInstant(entry[u"end_time"].toString()).value_or(-1) - start, 9000 * 1000);

        QTRY_VERIFY(child("entryRow0"));
        QCOMPARE(child("entryRow0")->property("projectName").toString(), QStringLiteral("Mobile app"));
        QCOMPARE(child("entryRow0")->property("durationLabel").toString(), QStringLiteral("2h 30m"));
    }

    // A project whose client is archived still receives time: its client is offered under its name.
    void projectOfAnArchivedClient()
    {
        QVERIFY(fixture->execute(QStringLiteral("update clients set status = 'archived' where name = 'Birch & Co'")));
        app->windowActiveChanged(true);  // the lists are read again
        QTRY_COMPARE(app->property("clients").toList().size(), 1);
        click("addButton");
        choose("entryClient", 1);
        QCOMPARE(shown("entryClient"), QStringLiteral("Birch & Co"));
        QCOMPARE(shown("entryProject"), QStringLiteral("Mobile app"));
        QVERIFY(!child("submitBlocked"));
        retype("durationField", "0:50");
        click("submit");
        QVERIFY(!formOpen());
        QTRY_COMPARE(rows("select e.id from time_entries e join projects p on p.id = e.project_id "
                          "where e.user_id = $1 and p.name = 'Mobile app' and e.duration_seconds = 3000")
                         .size(),
                     1);
        QVERIFY(fixture->execute(QStringLiteral("update clients set status = 'active' where name = 'Birch & Co'")));
        app->windowActiveChanged(true);
        QTRY_COMPARE(app->property("clients").toList().size(), 2);
    }

    // A bare number typed and submitted with Enter while the field still has the focus: minutes.
    void submitWithTheFocusInTheDuration()
    {
        click("addButton");
        retype("durationField", "90");
        QVERIFY(child("durationField")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(!formOpen());
        QTRY_COMPARE(rows("select id from time_entries where user_id = $1 and duration_seconds = 5400").size(), 1);
    }

    // Blank name, then switching modes back and forth, then a project with every value.
    void createProjectAndStart()
    {
        click("addButton");
        retype("durationField", "1:15");
        click("mode1");
        QVERIFY(child("projectName")->hasActiveFocus());
        QVERIFY(!child("submit")->isEnabled());
        for (const QChar c : QStringLiteral("   "))
            QTest::keyClick(window, c.toLatin1());
        QVERIFY(!child("submit")->isEnabled());
        click("submit");
        QVERIFY(formOpen());

        retype("projectName", "Mobile App v2");
        QVERIFY(child("submit")->isEnabled());
        QCOMPARE(text("rate"), QStringLiteral("85"));  // the profile's default rate
        click("mode0");
        QCOMPARE(text("durationField"), QStringLiteral("1:15"));
        click("mode1");
        QCOMPARE(text("projectName"), QStringLiteral("Mobile App v2"));

        QCOMPARE(shown("projectClient"), QStringLiteral("Acme Studio"));  // the first client
        choose("projectClient", 0);
        QCOMPARE(shown("projectClient"), QStringLiteral("No client"));
        choose("projectClient", 2);
        QCOMPARE(shown("projectClient"), QStringLiteral("Birch & Co"));
        choose("projectClient", 1);
        click("billable");
        QCOMPARE(child("billable")->property("checked").toBool(), false);
        retype("rate", "120");
        retype("budget", "40");
        const QDate next = QDate::currentDate().addMonths(1);
        const QString due = QDate(next.year(), next.month(), 15).toString(Qt::ISODate);
        click("dueDate");
        click("nextMonth");
        click("day-" + due);
        QCOMPARE(child("dueDate")->property("value").toString(), due);
        choose("status", 2);
        QCOMPARE(shown("status"), QStringLiteral("In Review"));
        click("swatch6");
        retype("notes", "  Phase one  ");
        click("submit");
        QVERIFY(!formOpen());

        QJsonArray created;
        QTRY_VERIFY((created = rows("select * from projects where user_id = $1 and name = 'Mobile App v2'")).size() == 1);
        const QJsonObject project = created.at(0).toObject();
        QCOMPARE(project[u"client_id"].toString(), acme);
        QCOMPARE(project[u"billable"].toString(), QStringLiteral("f"));
        QCOMPARE(project[u"rate"].toString(), QStringLiteral("120.00"));
        QCOMPARE(project[u"budget_hours"].toString(), QStringLiteral("40.00"));
        QCOMPARE(project[u"due_date"].toString(), due);
        QCOMPARE(project[u"priority"].toString(), QStringLiteral("P3"));
        QCOMPARE(project[u"progress"].toString(), QStringLiteral("in_review"));
        QCOMPARE(project[u"color"].toString(), QStringLiteral("#d4940b"));
        QCOMPARE(project[u"notes"].toString(), QStringLiteral("Phase one"));
        QCOMPARE(project[u"status"].toString(), QStringLiteral("active"));

        // Its timer runs: an open entry in the backend, the highlighted row in the list.
        QTRY_COMPARE(fixture->query(QStringLiteral("select id from time_entries where project_id = $1 and end_time is null"),
                                    {project[u"id"].toString()}).size(), 1);
        QTRY_VERIFY(child("entryRow0") && child("entryRow0")->property("isActive").toBool());
        QCOMPARE(child("entryRow0")->property("projectName").toString(),
                 QStringLiteral("Mobile App v2"));
    }

    // Refused by the backend (a rate beyond the column's range): the form opens again as typed,
    // with the reason, and nothing runs.
    void refusedCreateReopensTheForm()
    {
        const QString openEntries = QStringLiteral("select id from time_entries where user_id = $1 and end_time is null");
        const QJsonArray running = rows(openEntries);
        click("addButton");
        click("mode1");
        retype("projectName", "Too dear");
        retype("rate", "123456789012");
        click("swatch2");
        click("submit");
        QVERIFY(!formOpen());
        QTRY_VERIFY(formOpen());
        QVERIFY2(text("formFailure").startsWith("Could not create the project: "), qPrintable(text("formFailure")));
        QVERIFY(child("projectName"));  // in project mode
        QCOMPARE(text("projectName"), QStringLiteral("Too dear"));
        QCOMPARE(text("rate"), QStringLiteral("123456789012"));
        QCOMPARE(child("newEntryForm")->property("projectColor").toString(), QStringLiteral("#957aa6"));
        QVERIFY(rows("select id from projects where user_id = $1 and name = 'Too dear'").isEmpty());
        QCOMPARE(rows(openEntries), running);

        // Fixed and sent again: it goes through, and the failure is gone with the form.
        retype("rate", "150");
        click("submit");
        QTRY_COMPARE(rows("select id from projects where user_id = $1 and name = 'Too dear'").size(), 1);
        QVERIFY(!formOpen());
    }

    // The backend's database is down: the add fails, the form opens again with the duration. Sent
    // again once the backend is back, it makes the row it named, on the day it was filled in for,
    // though another day is selected by then.
    void unreachableAddReopensTheForm()
    {
        click("previousWeek");
        click("dayRow2");
        QTRY_COMPARE(app->day().dayLabel, QStringLiteral("Wednesday"));
        click("addButton");
        retype("durationField", "1:45");
        fixture->stopDatabase();
        click("submit");
        QTRY_VERIFY_WITH_TIMEOUT(formOpen(), 20000);
        QVERIFY(fixture->startDatabase());
        QCOMPARE(text("formFailure"),
                 QStringLiteral("Could not add the entry: could not reach the server"));
        QCOMPARE(text("durationField"), QStringLiteral("1:45"));
        QVERIFY(rows("select id from time_entries where user_id = $1 and duration_seconds = 6300").isEmpty());

        const QString id = child("newEntryForm")->property("submissionId").toString();
        QVERIFY(!id.isEmpty());
        app->selectDay(4);
        QTRY_COMPARE(app->day().dayLabel, QStringLiteral("Friday"));
        click("submit");
        QVERIFY(!formOpen());
        QJsonArray added;
        QTRY_VERIFY_WITH_TIMEOUT(
            (added = fixture->query(QStringLiteral("select id, start_time from time_entries "
                                                   "where user_id = $1 and duration_seconds = 6300"),
                                    {user}))
                    .size() == 1,
            20000);
        QCOMPARE(added.at(0)[u"id"].toString(), id);
        const QDate today = QDate::currentDate();
        const QDate wednesday = today.addDays(1 - today.dayOfWeek() - 7 + 2);
        QCOMPARE(parseInstant(added.at(0)[u"start_time"].toString()).value_or(-1),
                 QDateTime(wednesday, QTime(9, 0), QTimeZone::systemTimeZone()).toMSecsSinceEpoch());
    }
};

QTEST_MAIN(TestNewEntryFormBackend)
#include "test_new_entry_form_backend.moc"
