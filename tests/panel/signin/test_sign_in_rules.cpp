// The sign-in form's checks before anything is sent.

#include "sign_in_rules.h"

#include <QtTest>

using namespace tallyfern;

// Runs a table of e-mail and password pairs through SignInRules::problems and compares the text
// returned for each field. The result is a map keyed by field, and the two fields are judged
// independently, so one call can report both.
class TestSignInRules : public QObject {
    Q_OBJECT
private slots:
    void problems_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailProblem");
        QTest::addColumn<QString>("passwordProblem");
        // Stands for no problem. A key absent from the result also reads back as an empty string,
        // so the rules may leave out a field that is fine.
        const QString none;
        const QString missing = "Enter your email address";
        const QString malformed = "Enter a valid email address";
        const QString noPassword = "Enter your password";
        QTest::newRow("both filled") << "demo@tallyfern.test" << "secret" << none << none;
        QTest::newRow("both empty") << "" << "" << missing << noPassword;
        QTest::newRow("password empty") << "a@b.co" << "" << none << noPassword;
        // A single host label is enough, so an address on a local machine name passes.
        QTest::newRow("host without dot") << "a@localhost" << "x" << none << none;
        QTest::newRow("plus and dots") << "first.last+tag@mail.example.org" << "x" << none << none;
        QTest::newRow("no at") << "demo.tallyfern.test" << "x" << malformed << none;
        QTest::newRow("no host") << "demo@" << "x" << malformed << none;
        QTest::newRow("no local part") << "@tallyfern.test" << "x" << malformed << none;
        QTest::newRow("two ats") << "a@b@c.d" << "x" << malformed << none;
        QTest::newRow("inner blank") << "de mo@tallyfern.test" << "x" << malformed << none;
        QTest::newRow("blank around, not trimmed") << " demo@tallyfern.test" << "x" << malformed << none;
        QTest::newRow("label starts with hyphen") << "a@-b.c" << "x" << malformed << none;
        // The host splits at its dots into "b", "" and "c"; the middle label is empty, which is
        // enough to refuse the address.
        QTest::newRow("empty label") << "a@b..c" << "x" << malformed << none;
        // Only an empty password counts as missing; a blank may be a real part of one.
        QTest::newRow("blank password is filled") << "a@b.c" << " " << none << none;
    }
    void problems()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailProblem);
        QFETCH(QString, passwordProblem);
        const QVariantMap result = SignInRules::problems(email, password);
        QCOMPARE(result.value("email").toString(), emailProblem);
        QCOMPARE(result.value("password").toString(), passwordProblem);
    }
};

QTEST_GUILESS_MAIN(TestSignInRules)
#include "test_sign_in_rules.moc"
