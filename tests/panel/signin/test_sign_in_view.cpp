// The sign-in view against the local backend, typed into and clicked like a user: field checks
// before sending, the busy state, the backend's error text, then a successful sign-in. A
// screenshot of the view goes to screenshots/.

#include "auth_store.h"
#include "auth_tasks.h"
#include "backend_client.h"
#include "http_call.h"
#include "local_backend_fixture.h"
#include "session_store.h"
#include "theme_tokens.h"
#include "typefaces.h"
#include "view_driver.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUuid>
#include <QtQml/QQmlExtensionPlugin>
#include <QAccessible>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

const char *const view = R"(
import QtQuick
import QtQuick.Window
import Tallyfern.Ui
import Tallyfern.Panel

Window {
    id: window
    required property AuthStore auth
    required property AuthTasks authTasks
    width: 660; height: 395; visible: true
    color: "transparent"
    SignInView { objectName: "signIn"; auth: window.auth; authTasks: window.authTasks; height: window.height }
}
)";

}  // namespace

class TestSignInView : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> m_backend;
    // Per case: a credential-store item of its own, a client and the auth store over it, the view.
    BackendClientOptions m_options;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<AuthTasks> m_authTasks;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    QQuickWindow *m_window = nullptr;

    QQuickItem *child(const char *name) { return ViewDriver(m_window).item(QString::fromLatin1(name)); }
    QString text(const char *name) { return child(name)->property("text").toString(); }
    void click(const char *name) { ViewDriver(m_window).click(child(name)); }
    void retype(const char *field, const QString &typed) { ViewDriver(m_window).retype(child(field), typed); }
    SessionStore sessionStore() const { return SessionStore(m_options.keychainService, QStringLiteral("sb-127-auth-token")); }

private slots:
    void initTestCase()
    {
        QAccessible::setActive(true);  // as with a screen reader running
        QVERIFY(Typefaces::load());
        m_backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
        QVERIFY(!m_backend->addUser("demo@tallyfern.test", "right-pass").isEmpty());
    }

    // Signed out, the view open and active.
    void init()
    {
        BackendSettings settings;
        settings.projectUrl = m_backend->projectUrl().toString();
        settings.publishableKey = m_backend->publishableKey();
        m_options.keychainService = QStringLiteral("tallyfern-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_client = std::make_unique<BackendClient>(settings, Clock(), m_options);
        m_auth = std::make_unique<AuthStore>(*m_client);
        m_authTasks = std::make_unique<AuthTasks>(*m_auth);
        QCoro::waitFor(m_auth->checkSession());
        QVERIFY(!m_auth->isAuthenticated());

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine.get());
        component.setData(view, QUrl(QStringLiteral("qrc:/test/SignIn.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_root.reset(component.createWithInitialProperties({{"auth", QVariant::fromValue(m_auth.get())},
                                                             {"authTasks", QVariant::fromValue(m_authTasks.get())}}));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(m_root.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    void cleanup()
    {
        m_root.reset();
        m_engine.reset();
        m_authTasks.reset();
        m_auth.reset();
        m_client.reset();
        QCoro::waitFor(sessionStore().remove());
    }

    void wrongThenRightPassword()
    {
        AuthStore &auth = *m_auth;
    // Always the light tokens; the e-mail field has the focus.
        QCOMPARE(child("signIn")->property("color").value<QColor>(), ThemeTokens::light().panelBg);
        QVERIFY(child("emailFieldInput")->hasActiveFocus());
        QVERIFY(ViewDriver(m_window).screenshot(QStringLiteral("sign-in-view.png")));

        // Empty fields and a malformed address are pointed out and nothing is sent.
        click("signInButton");
        QVERIFY(child("emailFieldProblem")->isVisible());
        QCOMPARE(text("emailFieldProblem"), "Enter your email address");
        QCOMPARE(text("passwordFieldProblem"), "Enter your password");
        QCOMPARE(text("signInButton"), "Sign In");
        retype("emailFieldInput", "demo-at-tallyfern.test");
        QVERIFY(!child("emailFieldProblem")->isVisible());
        retype("passwordFieldInput", "wrong-pass");
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(text("emailFieldProblem"), "Enter a valid email address");
        QVERIFY(!child("passwordFieldProblem")->isVisible());
        QVERIFY(child("emailFieldInput")->hasActiveFocus());
        QCOMPARE(text("signInButton"), "Sign In");

        // A wrong password: busy while it runs, then the backend's own text; the fields keep theirs.
        retype("emailFieldInput", "demo@tallyfern.test");
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(text("signInButton"), "Signing in...");
        QVERIFY(!child("signInButton")->isEnabled());
        QCOMPARE(child("signInButton")->opacity(), 0.5);
        QTRY_COMPARE_WITH_TIMEOUT(text("signInButton"), QString("Sign In"), 10000);
        QVERIFY(child("errorBox")->isVisible());
        QCOMPARE(text("errorText"), "Invalid login credentials");
        QCOMPARE(text("emailFieldInput"), "demo@tallyfern.test");
        QCOMPARE(text("passwordField"), "wrong-pass");
        // The field itself holds bullets only.
        QCOMPARE(text("passwordFieldInput"), QString(10, QChar(0x2022)));
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(ViewDriver(m_window).screenshot(QStringLiteral("sign-in-view-error.png")));

        // One error at a time: a field's problem replaces the last attempt's answer.
        retype("emailFieldInput", "demo-at-tallyfern.test");
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(child("emailFieldProblem")->isVisible());
        QVERIFY(!child("errorBox")->isVisible());
        retype("emailFieldInput", "demo@tallyfern.test");

        // The right one, by keyboard (Tab to the button, Return presses it): the old error goes
        // at once, and the store turns signed in.
        retype("passwordFieldInput", "right-pass");
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(child("signInButton")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(!child("errorBox")->isVisible());
        QCOMPARE(text("signInButton"), "Signing in...");
        QTRY_VERIFY_WITH_TIMEOUT(auth.isAuthenticated(), 10000);
        QTRY_COMPARE(text("signInButton"), QString("Sign In"));
        QVERIFY(!child("errorBox")->isVisible());
    }

    // The password field keeps what was typed, whatever the edit, while its text field (what
    // assistive tools read) holds one bullet a character. Keys: letters type, "<" is Left, "["
    // selects all, "-" is Backspace, "~" is Delete.
    void passwordEdits_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("typed");
        QTest::newRow("typing") << "secret" << "secret";
        QTest::newRow("in the middle") << "ab<c" << "acb";
        QTest::newRow("at the start") << "ab<<c" << "cab";
        QTest::newRow("backspace") << "abc-" << "ab";
        QTest::newRow("backspace in the middle") << "abc<-" << "ac";
        QTest::newRow("delete") << "abc<<~" << "ac";
        QTest::newRow("select all and type") << "abc[x" << "x";
        QTest::newRow("select all and erase") << "abc[-" << "";
        QTest::newRow("a bullet typed at the end") << "ab\u2022" << "ab\u2022";
    }
    void passwordEdits()
    {
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        child("passwordFieldInput")->forceActiveFocus();
        for (const QChar c : keys) {
            if (c == '<')
                QTest::keyClick(m_window, Qt::Key_Left);
            else if (c == '[')
                QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
            else if (c == '-')
                QTest::keyClick(m_window, Qt::Key_Backspace);
            else if (c == '~')
                QTest::keyClick(m_window, Qt::Key_Delete);
            else
                QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(text("passwordField"), typed);
        QCOMPARE(text("passwordFieldInput"), QString(typed.size(), QChar(0x2022)));
        // What assistive tools are told: a password field described as "Password" (Qt Quick
        // gives a password field no name), and bullets.
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(child("passwordFieldInput"));
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Description), QStringLiteral("Password"));
        QVERIFY(field->state().passwordEdit);
        QCOMPARE(field->text(QAccessible::Value), QString(typed.size(), QChar(0x2022)));
        // Undo would bring back bullets alone: it does nothing here.
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text("passwordField"), typed);
    }

    // The backend ended the session (signed out on another machine): the view says so in one
    // line, which goes once the user has signed in again.
    void sessionEndedLine()
    {
        AuthStore &auth = *m_auth;
        BackendClient &client = *m_client;
        QCOMPARE(QCoro::waitFor(auth.signIn("demo@tallyfern.test", "right-pass")), std::nullopt);
        SessionStore store = sessionStore();
        QVERIFY(!child("sessionNotice")->isVisible());

        QUrl logoutUrl = m_backend->projectUrl();
        logoutUrl.setPath("/auth/v1/logout");
        logoutUrl.setQuery("scope=global");
        const QString accessToken = SessionRecord::fromStored(*QCoro::waitFor(store.read()))->accessToken();
        QCOMPARE(httpCall("POST", logoutUrl, {{"apikey", m_backend->publishableKey().toUtf8()},
                                              {"Authorization", "Bearer " + accessToken.toUtf8()}})
                     .status,
                 204);
        QVERIFY(!QCoro::waitFor(client.getUser()).ok());  // the backend: no such session
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(child("sessionNotice")->isVisible());
        QCOMPARE(text("sessionNotice"), QStringLiteral("Your session ended — sign in again"));
        QVERIFY(!child("errorBox")->isVisible());
        QVERIFY(ViewDriver(m_window).screenshot(QStringLiteral("sign-in-view-session-ended.png")));

        retype("emailFieldInput", "demo@tallyfern.test");
        retype("passwordFieldInput", "right-pass");
        click("signInButton");
        QTRY_VERIFY_WITH_TIMEOUT(auth.isAuthenticated(), 10000);
        QVERIFY(!child("sessionNotice")->isVisible());
    }

    // Changes kept at sign-out: one quiet line under the greeting, gone once there are none.
    void keptChangesLine()
    {
        QVERIFY(!child("keptChangesLine")->isVisible());
        const qreal formTop = child("emailFieldInput")->mapToScene({0, 0}).y();

        const QString line = QStringLiteral("2 unsaved changes will be saved when you sign in again");
        child("signIn")->setProperty("keptChangesLine", line);
        QVERIFY(child("keptChangesLine")->isVisible());
        QCOMPARE(text("keptChangesLine"), line);
        // Laid out on its own: it neither overlaps the form nor runs past the view's width.
        QTRY_VERIFY(child("emailFieldInput")->mapToScene({0, 0}).y() > formTop);
        const QRectF shown = child("keptChangesLine")->mapRectToScene(child("keptChangesLine")->boundingRect());
        QVERIFY(shown.right() <= m_window->width());
        QVERIFY(shown.bottom() <= child("emailFieldInput")->mapToScene({0, 0}).y());
        QVERIFY(ViewDriver(m_window).screenshot(QStringLiteral("sign-in-view-kept-changes.png")));

        child("signIn")->setProperty("keptChangesLine", QString());
        QVERIFY(!child("keptChangesLine")->isVisible());
    }
};

QTEST_MAIN(TestSignInView)
#include "test_sign_in_view.moc"
