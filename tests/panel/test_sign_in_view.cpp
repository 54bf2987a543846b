// The sign-in view against the local backend, typed into and clicked like a user: field checks
// before sending, the busy state, the backend's error text, then a successful sign-in. A
// screenshot of the view goes to screenshots/.

#include "auth_store.h"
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
#include <QtTest>

// Walks the QML sign-in view through its states in a real window, with a local backend answering
// the requests. Each test makes its own backend, client and AuthStore, hosts the view in a window
// bound to that store, then types and clicks through the helpers and reads the result back from
// the items. The helpers find items through m_window, so a test has to set it to its own window
// before the first lookup. What the view shows is compared with what the store says, as a sign-in
// has to reach both.
Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

// The required auth property has to be handed over when the window is created; without it creation
// fails. The objectName is what child("signIn") looks up.
const char *const view = R"(
import QtQuick
import QtQuick.Window
import Tallyfern.Ui
import Tallyfern.Panel

Window {
    id: window
    required property AuthStore auth
    width: 660; height: 395; visible: true
    color: "transparent"
    SignInView { objectName: "signIn"; auth: window.auth; height: window.height }
}
)";

}  // namespace

class TestSignInView : public QObject {
    Q_OBJECT

    QQuickWindow *m_window = nullptr;

    // A driver is made for each lookup, so it works on whichever window m_window points to at that
    // moment.
    QQuickItem *child(const char *name) { return ViewDriver(m_window).item(QString::fromLatin1(name)); }
    QString text(const char *name) { return child(name)->property("text").toString(); }
    void click(const char *name) { ViewDriver(m_window).click(child(name)); }
    void retype(const char *field, const QString &typed) { ViewDriver(m_window).retype(child(field), typed); }

private slots:
    // Runs once, before any window exists; if the typefaces do not load, Qt Test skips all the
    // tests.
    void initTestCase() { QVERIFY(Typefaces::load()); }

    // One form goes through its states in order, and later steps rely on what earlier ones left in
    // the fields: the wrong password typed during the field checks is the one sent once the
    // address is corrected.
    void wrongThenRightPassword()
    {
        LocalBackendFixture backend;
        QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
        QVERIFY(!backend.addUser("demo@tallyfern.test", "right-pass").isEmpty());

        DeploymentSettings settings;
        settings.projectUrl = backend.projectUrl().toString();
        settings.publishableKey = backend.publishableKey();
        BackendClientOptions options;
        // A random service name keeps sessions stored by other runs and tests out of this one, so
        // checkSession finds nothing and the store starts signed out.
        options.keychainService = QStringLiteral("tallyfern-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        BackendClient client(settings, Clock(), options);
        AuthStore auth(client);
        // Waited for before the view is built, so that the view starts from a settled store.
        QCoro::waitFor(auth.checkSession());
        QVERIFY(!auth.isAuthenticated());

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(view, QUrl(QStringLiteral("qrc:/test/SignIn.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Declared after the store and the engine, so the window is destroyed before the objects
        // it is bound to.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"auth", QVariant::fromValue(&auth)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        // Keys sent to the window go to the item with active focus, so the window has to be active
        // before the focus check and the key presses below.
        QVERIFY(QTest::qWaitForWindowActive(m_window));

        // Always the light tokens; the e-mail field has the focus.
        QCOMPARE(child("signIn")->property("color").value<QColor>(), ThemeTokens::light().panelBg);
        QVERIFY(child("emailFieldInput")->hasActiveFocus());
        QVERIFY(ViewDriver(m_window).screenshot(QStringLiteral("sign-in-view.png")));

        // Empty fields and a malformed address are pointed out and nothing is sent.
        click("signInButton");
        // Read right after the click with no wait: the field checks have to finish within the
        // click itself.
        QVERIFY(child("emailFieldProblem")->isVisible());
        QCOMPARE(text("emailFieldProblem"), "Enter your email address");
        QCOMPARE(text("passwordFieldProblem"), "Enter your password");
        // The label is the sign that nothing was sent; a running request would turn it into
        // "Signing in...".
        QCOMPARE(text("signInButton"), "Sign In");
        retype("emailFieldInput", "demo-at-tallyfern.test");
        // Typing takes the problem away at once. The new address is malformed too, but that is
        // reported at the next submit, not while typing.
        QVERIFY(!child("emailFieldProblem")->isVisible());
        retype("passwordFieldInput", "wrong-pass");
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(text("emailFieldProblem"), "Enter a valid email address");
        QVERIFY(!child("passwordFieldProblem")->isVisible());
        // The refused submit puts the focus on the field to correct, although the password was
        // typed last.
        QVERIFY(child("emailFieldInput")->hasActiveFocus());
        QCOMPARE(text("signInButton"), "Sign In");

        // A wrong password: busy while it runs, then the backend's own text; the fields keep theirs.
        retype("emailFieldInput", "demo@tallyfern.test");
        // Pressed after typing in the e-mail field, so Return has to submit from there as well as
        // from the password field.
        QTest::keyClick(m_window, Qt::Key_Return);
        // No wait here either: the button has to be busy before the reply comes in.
        QCOMPARE(text("signInButton"), "Signing in...");
        QVERIFY(!child("signInButton")->isEnabled());
        QCOMPARE(child("signInButton")->opacity(), 0.5);
        // The label turning back marks the end of the request. The error checks that follow do not
        // wait, so the error has to be in place by then.
        QTRY_COMPARE_WITH_TIMEOUT(text("signInButton"), QString("Sign In"), 10000);
        QVERIFY(child("errorBox")->isVisible());
        QCOMPARE(text("errorText"), "Invalid login credentials");
        QCOMPARE(text("emailFieldInput"), "demo@tallyfern.test");
        QCOMPARE(text("passwordFieldInput"), "wrong-pass");
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(ViewDriver(m_window).screenshot(QStringLiteral("sign-in-view-error.png")));

        // The right one: the old error goes at once, and the store turns signed in.
        retype("passwordFieldInput", "right-pass");
        click("signInButton");
        QVERIFY(!child("errorBox")->isVisible());
        QCOMPARE(text("signInButton"), "Signing in...");
        QTRY_VERIFY_WITH_TIMEOUT(auth.isAuthenticated(), 10000);
        // Waited for apart from the store, so the test does not depend on which of the two changes
        // first.
        QTRY_COMPARE(text("signInButton"), QString("Sign In"));
        QVERIFY(!child("errorBox")->isVisible());

        // Removes the session the sign-in stored, so the random service name leaves nothing in the
        // credential store.
        QCoro::waitFor(SessionStore(options.keychainService, QStringLiteral("sb-127-auth-token")).remove());
    }

    // The backend ended the session (signed out on another machine): the view says so in one
    // line, which goes once the user has signed in again.
    void sessionEndedLine()
    {
        LocalBackendFixture backend;
        QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
        QVERIFY(!backend.addUser("demo@tallyfern.test", "right-pass").isEmpty());
        DeploymentSettings settings;
        settings.projectUrl = backend.projectUrl().toString();
        settings.publishableKey = backend.publishableKey();
        BackendClientOptions options;
        options.keychainService = QStringLiteral("tallyfern-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        BackendClient client(settings, Clock(), options);
        AuthStore auth(client);
        QCoro::waitFor(auth.checkSession());
        // Signs in through the store and not the form, since the view is not built yet; nullopt
        // means there was no error.
        QCOMPARE(QCoro::waitFor(auth.signIn("demo@tallyfern.test", "right-pass")), std::nullopt);
        const SessionStore store(options.keychainService, QStringLiteral("sb-127-auth-token"));

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(view, QUrl(QStringLiteral("qrc:/test/SignIn.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"auth", QVariant::fromValue(&auth)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QVERIFY(!child("sessionNotice")->isVisible());

        // The logout goes to the backend directly, past the client, which therefore still holds
        // its session afterwards. The global scope ends all the user's sessions, as a sign-out
        // elsewhere would.
        QUrl logoutUrl = backend.projectUrl();
        logoutUrl.setPath("/auth/v1/logout");
        logoutUrl.setQuery("scope=global");
        // The sign-in above must have stored a session, as the result of the read is dereferenced
        // unchecked.
        const QString accessToken = SessionRecord::fromStored(*QCoro::waitFor(SessionStore(store).read()))->accessToken();
        QCOMPARE(httpCall("POST", logoutUrl, {{"apikey", backend.publishableKey().toUtf8()},
                                              {"Authorization", "Bearer " + accessToken.toUtf8()}})
                     .status,
                 204);
        // This request is how the client finds out. The store and the notice are checked right
        // after it without a wait, so both must have changed by the time it returns.
        QVERIFY(!QCoro::waitFor(client.getUser()).ok());  // the backend: no such session
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(child("sessionNotice")->isVisible());
        QCOMPARE(text("sessionNotice"), QStringLiteral("Your session ended — sign in again"));
        // An ended session is told as a notice, not as a failed sign-in.
        QVERIFY(!child("errorBox")->isVisible());
        QVERIFY(ViewDriver(m_window).screenshot(QStringLiteral("sign-in-view-session-ended.png")));

        retype("emailFieldInput", "demo@tallyfern.test");
        retype("passwordFieldInput", "right-pass");
        click("signInButton");
        QTRY_VERIFY_WITH_TIMEOUT(auth.isAuthenticated(), 10000);
        QVERIFY(!child("sessionNotice")->isVisible());

        QCoro::waitFor(SessionStore(store).remove());
    }

    // Changes kept at sign-out: one quiet line under the greeting, gone once there are none.
    void keptChangesLine()
    {
        // Nobody signs in here, so no user is added and no stored session has to be removed at the
        // end.
        LocalBackendFixture backend;
        QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
        DeploymentSettings settings;
        settings.projectUrl = backend.projectUrl().toString();
        settings.publishableKey = backend.publishableKey();
        BackendClientOptions options;
        options.keychainService = QStringLiteral("tallyfern-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        BackendClient client(settings, Clock(), options);
        AuthStore auth(client);
        QCoro::waitFor(auth.checkSession());

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(view, QUrl(QStringLiteral("qrc:/test/SignIn.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"auth", QVariant::fromValue(&auth)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QVERIFY(!child("keptChangesLine")->isVisible());
        // Where the form starts while the line is hidden, to compare with once it shows.
        const qreal formTop = child("emailFieldInput")->mapToScene({0, 0}).y();

        const QString line = QStringLiteral("2 unsaved changes will be saved when you sign in again");
        // This sets the property of the view; the lookups on the next lines find the text item
        // that goes by the same name.
        child("signIn")->setProperty("keptChangesLine", line);
        QVERIFY(child("keptChangesLine")->isVisible());
        QCOMPARE(text("keptChangesLine"), line);
        // Laid out on its own: it neither overlaps the form nor runs past the view's width.
        QTRY_VERIFY(child("emailFieldInput")->mapToScene({0, 0}).y() > formTop);
        // Taken after the wait, when the layout has moved the form, and in scene coordinates, so
        // it can be compared with the window's width and the field's position.
        const QRectF shown = child("keptChangesLine")->mapRectToScene(child("keptChangesLine")->boundingRect());
        QVERIFY(shown.right() <= m_window->width());
        QVERIFY(shown.bottom() <= child("emailFieldInput")->mapToScene({0, 0}).y());
        QVERIFY(ViewDriver(m_window).screenshot(QStringLiteral("sign-in-view-kept-changes.png")));

        // An empty string is what hides the line.
        child("signIn")->setProperty("keptChangesLine", QString());
        QVERIFY(!child("keptChangesLine")->isVisible());
    }
};

// The tests open windows, so they need the GUI application that QTEST_MAIN sets up.
QTEST_MAIN(TestSignInView)
#include "test_sign_in_view.moc"
