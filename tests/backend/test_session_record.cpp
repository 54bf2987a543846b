/*
 * Checks the two ways to obtain a session record: from text kept in storage and from the answer of
 * the token endpoint. Both return an empty optional when a part is missing. Stored text must
 * already contain the moment of expiry, while a fresh answer may give only a lifetime, which is
 * added to the current time. The last test joins the two paths and checks that nothing is lost
 * between them.
 */
#include "session_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tallyfern;

class TestSessionRecord : public QObject {
    Q_OBJECT
private slots:
    void stored_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("complete") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":1700000000})") << true;
        // A lifetime counts from the moment of the answer, which stored text does not tell, so
        // expires_in cannot replace expires_at here.
        QTest::newRow("no expires_at") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":3600})") << false;
        QTest::newRow("no refresh token") << QByteArray(R"({"access_token":"a","expires_at":1})") << false;
        QTest::newRow("no access token") << QByteArray(R"({"refresh_token":"r","expires_at":1})") << false;
        QTest::newRow("expires_at as text") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":"1"})") << false;
        // An empty token is treated like a missing one, although the member is present and is
        // text.
        QTest::newRow("empty token") << QByteArray(R"({"access_token":"","refresh_token":"r","expires_at":1})") << false;
        QTest::newRow("array") << QByteArray(R"([{"access_token":"a","refresh_token":"r","expires_at":1}])") << false;
        QTest::newRow("not JSON") << QByteArray("sb-session") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void stored()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(SessionRecord::fromStored(text).has_value(), valid);
    }

    void tokenAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<qint64>("expiresAt");  // -1: not a session
        // The braces are left out so that each row can append its own members before closing the
        // object.
        const QByteArray base = R"("access_token":"a","refresh_token":"r","token_type":"bearer")";
        // 1,000,000,499 ms round to 1,000,000 s, and 3600 more give 1,003,600. One millisecond
        // later, in the next row, the result is a full second higher.
        QTest::newRow("filled in, rounded down") << "{" + base + R"(,"expires_in":3600})" << qint64(1'000'000'499)
                                                 << qint64(1'000'000 + 3600);
        QTest::newRow("filled in, rounded up") << "{" + base + R"(,"expires_in":3600})" << qint64(1'000'000'500)
                                               << qint64(1'000'001 + 3600);
        // An expires_at from the server wins over the computed one, even when it is long past, as
        // 42 is here.
        QTest::newRow("server's own kept") << "{" + base + R"(,"expires_in":3600,"expires_at":42})"
                                           << qint64(1'000'000'000) << qint64(42);
        QTest::newRow("no lifetime") << "{" + base + "}" << qint64(0) << qint64(-1);
        QTest::newRow("no refresh token") << QByteArray(R"({"access_token":"a","expires_in":3600})") << qint64(0)
                                          << qint64(-1);
    }
    void tokenAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, nowMs);
        QFETCH(qint64, expiresAt);
        const auto record = SessionRecord::fromTokenAnswer(QJsonDocument::fromJson(answer).object(), nowMs);
        QCOMPARE(record.has_value(), expiresAt >= 0);
        if (record)
            QCOMPARE(record->expiresAt(), expiresAt);
    }

    void carriesUnknownMembers()
    {
        const QByteArray answer = R"({"access_token":"a","refresh_token":"r","expires_in":60,
            "provider_token":null,"weak_password":{"reasons":["length"]},"user":{"id":"u1","email":"a@b.c"}})";
        // With the current time at 0, the lifetime of 60 gives an expires_at of 60, which the last
        // comparison expects to find after storing.
        const auto record = SessionRecord::fromTokenAnswer(QJsonDocument::fromJson(answer).object(), 0);
        QVERIFY(record);
        const auto again = SessionRecord::fromStored(record->toStored());
        QVERIFY(again);
        // Compares the whole objects, so members the record has no use for must survive the trip
        // through storage too.
        QCOMPARE(again->json(), record->json());
        QCOMPARE(again->json().value("weak_password").toObject().value("reasons").toArray().size(), 1);
        // contains() tells a member that is null from one that is gone; reading its value would
        // not show the difference so plainly.
        QVERIFY(again->json().contains("provider_token"));
        QCOMPARE(again->email(), QStringLiteral("a@b.c"));
        QCOMPARE(again->expiresAt(), qint64(60));
    }
};

QTEST_GUILESS_MAIN(TestSessionRecord)
#include "test_session_record.moc"
