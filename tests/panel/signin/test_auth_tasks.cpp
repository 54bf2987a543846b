// The sign-in operations called from QML, over a scripted backend and the real credential store.

#include "auth_store.h"
#include "auth_tasks.h"
#include "backend_test_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

// Drives the sign-in operations from a small QML object while a script stands in for the backend
// and picks each answer from the request. The C++ side calls a QML function by name, the function
// starts an operation on the tasks object, and a note is added to a list when its result arrives.
// The test waits for that list to grow, then reads a property bound to the auth store. The steps
// share one store and depend on their order: session check, refused sign-in, accepted sign-in,
// sign-out.
HttpAnswer wrongPassword()
{
    return HttpAnswer::json(400, R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
}

}  // namespace

class TestAuthTasks : public QObject {
    Q_OBJECT
private slots:
    void operationsFromQml()
    {
        BackendTestFixture f;
        f.server.setScript([](const HttpRequest &request) {
            // Tested first, on the body alone. A body without a password yields an undefined
            // value, which differs from "wrong", so such requests fall through to the path check
            // and then to the token answer.
            if (QJsonDocument::fromJson(request.body).object().value("password") == "wrong")
                return wrongPassword();
            if (request.path() == "/auth/v1/logout")
                return HttpAnswer::json(204, "");
            return HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer("access-1", "refresh-1", 3600)));
        });
        // Client, store and tasks are declared before the engine and the view, so they outlive
        // them: the QML bindings hold plain pointers to the store and the tasks.
        auto client = f.makeClient();
        AuthStore auth(*client);
        AuthTasks tasks(auth);

        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                required property var store
                required property var tasks
                property var outcomes: []
                readonly property string shown: store.loading ? "loading" : store.isAuthenticated ? store.email : "sign-in"
                function note(what) { outcomes = outcomes.concat([what]) }
                function check() { tasks.checkSession().then(function() { note("checked") }) }
                function signIn(email, password) {
                    tasks.signIn(email, password).then(function(error) { note(error === "" ? "signed in" : error) })
                }
                function signOut() { tasks.signOut().then(function() { note("signed out") }) }
            })",
                          QUrl::fromLocalFile(QStringLiteral("/tallyfern-test/SignInProbe.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> view(component.createWithInitialProperties({{"store", QVariant::fromValue(&auth)}, {"tasks", QVariant::fromValue(&tasks)}}));
        QVERIFY2(view, qPrintable(component.errorString()));
        // No session check has been started yet, so the store still reports loading, which the
        // binding tests before anything else.
        QCOMPARE(view->property("shown").toString(), QStringLiteral("loading"));

        QMetaObject::invokeMethod(view.get(), "check");
        QTRY_COMPARE(view->property("outcomes").toStringList(), QStringList{"checked"});
        QCOMPARE(view->property("shown").toString(), QStringLiteral("sign-in"));

        // Untyped QML function parameters are exposed as QVariant, so the arguments have to be
        // passed as QVariant for the call to be found.
        QMetaObject::invokeMethod(view.get(), "signIn", Q_ARG(QVariant, "ada@example.org"), Q_ARG(QVariant, "wrong"));
        // Waiting on the count shows that a new note has arrived; the last entry alone could still
        // be the previous step's.
        QTRY_COMPARE(view->property("outcomes").toStringList().size(), 2);
        QCOMPARE(view->property("outcomes").toStringList().last(), QStringLiteral("Invalid login credentials"));
        QCOMPARE(view->property("shown").toString(), QStringLiteral("sign-in"));

        QMetaObject::invokeMethod(view.get(), "signIn", Q_ARG(QVariant, "ada@example.org"), Q_ARG(QVariant, "right"));
        QTRY_COMPARE(view->property("outcomes").toStringList().size(), 3);
        QCOMPARE(view->property("outcomes").toStringList().last(), QStringLiteral("signed in"));
        QCOMPARE(view->property("shown").toString(), QStringLiteral("ada@example.org"));

        QMetaObject::invokeMethod(view.get(), "signOut");
        QTRY_COMPARE(view->property("outcomes").toStringList().size(), 4);
        QCOMPARE(view->property("shown").toString(), QStringLiteral("sign-in"));
        QVERIFY(!f.stored());
    }
};

QTEST_GUILESS_MAIN(TestAuthTasks)
#include "test_auth_tasks.moc"
