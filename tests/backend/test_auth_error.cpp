/*
 * Pins down which text and which code are taken from a failed auth reply. The text comes from the
 * first usable member of a JSON body, then from the body itself, then from the HTTP status, or
 * from the transport when there was no answer. The code is looked up separately and may be empty.
 */
#include "auth_error.h"

#include <QTest>

using namespace tallyfern;

class TestAuthError : public QObject {
    Q_OBJECT
private slots:
    void text_data()
    {
        // Values must match the column types exactly, hence the explicit QByteArray for bodies; a
        // bare literal is stored by QTest as a QString, which suits the expected text.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("transportError");
        QTest::addColumn<QString>("expected");

        // The wanted member stands last in the body, so the choice follows the fixed preference
        // and not the order of the members.
        QTest::newRow("msg first") << 400 << QByteArray(R"({"error":"e","message":"m","msg":"Invalid login credentials"})")
                                   << QString() << "Invalid login credentials";
        QTest::newRow("message before error_description")
            << 400 << QByteArray(R"({"error_description":"d","message":"m"})") << QString() << "m";
        QTest::newRow("error_description before error")
            << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})")
            << QString() << "Invalid Refresh Token";
        QTest::newRow("error alone") << 400 << QByteArray(R"({"error":"invalid_grant"})") << QString()
                                     << "invalid_grant";
        QTest::newRow("empty msg is not present")
            << 400 << QByteArray(R"({"msg":"","error":"x"})") << QString() << "x";
        // The numeric code is not used as the text; the whole body is shown instead, rewritten
        // compactly without its spaces.
        QTest::newRow("none present: the JSON text")
            << 500 << QByteArray(R"({ "code" : 500, "hint" : null })") << QString() << R"({"code":500,"hint":null})";
        QTest::newRow("array body: the JSON text") << 500 << QByteArray("[1, 2]") << QString() << "[1,2]";
        QTest::newRow("not JSON") << 502 << QByteArray("<html>Bad gateway</html>") << QString() << "HTTP 502";
        QTest::newRow("empty body") << 503 << QByteArray() << QString() << "HTTP 503";
        QTest::newRow("no answer: the transport's text")
            << 0 << QByteArray() << QStringLiteral("Connection refused") << "Connection refused";
    }
    void text()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, transportError);
        QFETCH(QString, expected);
        QCOMPARE(authErrorText(DataReply{status, body, transportError}), expected);
    }

    void code_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text code") << QByteArray(R"({"code":"session_not_found","msg":"x"})") << "session_not_found";
        // A number under "code" is passed over and error_code is used in its place.
        QTest::newRow("numeric code, error_code")
            << QByteArray(R"({"code":403,"error_code":"session_not_found"})") << "session_not_found";
        QTest::newRow("none") << QByteArray(R"({"msg":"x"})") << QString();
        QTest::newRow("not JSON") << QByteArray("oops") << QString();
    }
    void code()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The status is 403 in each row, so differing results come from the body alone. QString
        // comparison treats null and empty as equal, so the last two rows accept either.
        QCOMPARE(authErrorCode(DataReply{403, body, {}}), expected);
    }
};

QTEST_GUILESS_MAIN(TestAuthError)
#include "test_auth_error.moc"
