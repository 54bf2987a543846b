// The real program driven by the keyboard alone, on the harness's display and tray host, against a
// throwaway local backend: after the one click on the tray item that opens the panel, only key
// events (xdotool, through the X server as a user's keyboard would send them). It signs in, selects
// yesterday, continues an entry there and stops it, edits a duration, deletes an entry, adds one
// through the form, and opens and closes the settings sheet; each result is read in the database.

#include "demo_session.h"
#include "x_windows.h"

#include <QDateTime>
#include <QTimeZone>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tallyfern::test;

namespace {

}  // namespace

class TestKeyboardE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> backend;
    QString userId;
    QDate yesterday;
    // Yesterday's entries, listed newest first.
    QString website, mobile, internal;
    QString websiteProject;
    QTemporaryDir dir;
    QProcess app;

    QJsonObject entry(const QString &id)
    {
        return backend->query(QStringLiteral("select * from time_entries where id = $1"), {id}).at(0).toObject();
    }
    qint64 seconds(const QString &id) { return entry(id).value("duration_seconds").toString().toLongLong(); }
    bool running(const QString &id)
    {
        const QJsonObject row = entry(id);
        return !row.isEmpty() && row.value("end_time").isNull();
    }
    QString addEntry(const QString &project, const char *start, int length)
    {
        const QDateTime from(yesterday, QTime::fromString(QLatin1String(start)), QTimeZone::utc());
        return backend->query(QStringLiteral("insert into time_entries (user_id, project_id, description, start_time, "
                                             "end_time, duration_seconds) select $1, id, name, $3, $4, $5 "
                                             "from projects where id = $2 returning id"),
                              {userId, project, from.toString(Qt::ISODate), from.addSecs(length).toString(Qt::ISODate),
                               length})
            .at(0).toObject().value("id").toString();
    }
    QString addProject(const QString &client, const QString &name)
    {
        return backend->query(QStringLiteral("insert into projects (user_id, client_id, name, rate) "
                                             "values ($1, $2, $3, 100) returning id"),
                              {userId, client.isEmpty() ? QVariant() : QVariant(client), name})
            .at(0).toObject().value("id").toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(backend->isReady(), qPrintable(backend->errorString()));
        userId = backend->addUser(QStringLiteral("kim@example.com"), QStringLiteral("kim-pass-1"));
        QVERIFY(!userId.isEmpty());
        const QString acme = backend->query(QStringLiteral("insert into clients (user_id, name) values ($1, 'Acme Studio') "
                                                           "returning id"), {userId})
                                 .at(0).toObject().value("id").toString();
        const QString birch = backend->query(QStringLiteral("insert into clients (user_id, name) values ($1, 'Birch & Co') "
                                                            "returning id"), {userId})
                                  .at(0).toObject().value("id").toString();
        // The program runs in UTC, the database's zone, so both agree on which day is yesterday.
        yesterday = QDateTime::currentDateTimeUtc().date().addDays(-1);
        websiteProject = addProject(acme, QStringLiteral("Website redesign"));
        website = addEntry(websiteProject, "15:00:00", 3600);
        mobile = addEntry(addProject(birch, QStringLiteral("Mobile app")), "11:00:00", 1800);
        internal = addEntry(addProject({}, QStringLiteral("Internal tools")), "09:00:00", 1200);
        QVERIFY(!website.isEmpty() && !mobile.isEmpty() && !internal.isEmpty());
        // Start signed out, whatever an earlier run left in the credential store.
        QCoro::waitFor(programCredentialStore().remove());

        QVERIFY(startProgram(app, *backend, dir.path(), {{QStringLiteral("TZ"), QStringLiteral("UTC")}}));
    }

    void keyboardOnly()
    {
        QTRY_VERIFY_WITH_TIMEOUT(trayItem().isValid(), 20000);
        click(trayItem().center());
        QTRY_VERIFY_WITH_TIMEOUT(panelWindow().isValid(), 10000);
        QTest::qWait(1000);

        // Sign in: the view opens on the e-mail field.
        typeText(QStringLiteral("kim@example.com"));
        pressKeys({"Tab"});
        typeText(QStringLiteral("kim-pass-1"));
        pressKeys({"Return"});
        QTRY_COMPARE_WITH_TIMEOUT(backend->query(QStringLiteral("select id from auth.sessions where user_id = $1"),
                                                 {userId}).size(), 1, 15000);
        QTest::qWait(3000);  // the week and today's entries load; the focus is on today in the sidebar

        // Yesterday: the day above today, or on a Monday the last day of the week before.
        if (yesterday.dayOfWeek() == Qt::Sunday) {
            pressKeys({"shift+Tab", "shift+Tab", "Return"});  // previous week
            QTest::qWait(2000);
            pressKeys({"Tab", "Tab", "Down", "Down", "Down", "Down", "Down", "Down"});
        } else {
            pressKeys({"Up"});
        }
        pressKeys({"Return"});
        QTest::qWait(2000);

        // Continue its first entry there: play opens the choice, "Continue here" is the second option.
        pressKeys({"Tab", "Tab", "Tab", "space"});
        QTest::qWait(500);
        pressKeys({"Tab", "Return"});
        QTRY_VERIFY_WITH_TIMEOUT(running(website), 10000);
        QTest::qWait(3000);
        // The focus is back on the row: Space stops it, counted on from its hour.
        pressKeys({"space"});
        QTRY_VERIFY_WITH_TIMEOUT(!running(website), 10000);
        QVERIFY2(seconds(website) >= 3600 + 3, qPrintable(QString::number(seconds(website))));
        QVERIFY2(seconds(website) < 3600 + 60, qPrintable(QString::number(seconds(website))));

        // The next row's duration, edited to 1:15.
        pressKeys({"Down", "F2"});
        typeText(QStringLiteral("1:15"));
        pressKeys({"Return"});
        QTRY_COMPARE_WITH_TIMEOUT(seconds(mobile), 4500, 10000);

        // The last row deleted through its menu, which Delete opens on "Delete entry".
        pressKeys({"Down", "Delete"});
        QTest::qWait(500);
        pressKeys({"Return"});
        QTRY_VERIFY_WITH_TIMEOUT(entry(internal).isEmpty(), 10000);

        // The form, from the plus button before the rows: 0:45 on the first client's project, yesterday.
        const auto added = [&] {
            return backend->query(QStringLiteral("select * from time_entries where user_id = $1 "
                                                 "and id not in ($2, $3) order by created_at"),
                                  {userId, website, mobile});
        };
        QTest::qWait(1000);
        pressKeys({"shift+Tab", "Return"});
        QTest::qWait(1000);
        pressKeys({"Tab", "Tab"});
        typeText(QStringLiteral("0:45"));
        pressKeys({"Return"});
        QTRY_COMPARE_WITH_TIMEOUT(added().size(), 1, 10000);
        const QJsonObject manual = added().at(0).toObject();
        QCOMPARE(manual.value("duration_seconds").toString(), QStringLiteral("2700"));
        QCOMPARE(manual.value("project_id").toString(), websiteProject);
        const auto start = QDateTime::fromString(manual.value("start_time").toString(), Qt::ISODate);
        QCOMPARE(start.toUTC().date(), yesterday);

        // Settings: the sheet makes the panel 600 high; its last control, "Done", closes it. The
        // focus is on the plus button again: the rows, "Web App", the theme switch, the gear.
        const int height = panelWindow().height();
        QTest::qWait(1000);
        pressKeys({"Tab", "Tab", "Tab", "Tab", "Return"});
        QTRY_COMPARE_WITH_TIMEOUT(panelWindow().height(), 600, 5000);
        pressKeys({"shift+Tab", "Return"});
        QTRY_COMPARE_WITH_TIMEOUT(panelWindow().height(), height, 5000);

        // Nothing else changed: three entries, none running.
        QCOMPARE(backend->query(QStringLiteral("select id from time_entries where user_id = $1"), {userId}).size(), 3);
        QVERIFY(backend->query(QStringLiteral("select id from time_entries where end_time is null")).isEmpty());
    }

    void cleanupTestCase()
    {
        app.terminate();
        app.waitForFinished(10000);
        QCoro::waitFor(programCredentialStore().remove());
    }
};

QTEST_MAIN(TestKeyboardE2e)
#include "test_keyboard_e2e.moc"
