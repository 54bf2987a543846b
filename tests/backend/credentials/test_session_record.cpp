/*
 * Table-driven checks of how a session record is accepted, dated and preserved. Stored text has to
 * bring its own absolute expiry, while a token answer may bring only a lifetime, which is added to
 * a clock value the test passes in. Each data function feeds the slot of the same name, and the
 * last case sends one record through storage and back. Clock values go in as milliseconds,
 * expiries come out as seconds.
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
        // A lifetime is no substitute here: fromStored is given no time of issue to count the 3600
        // seconds from, so stored text needs an absolute expires_at.
        QTest::newRow("no expires_at") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":3600})") << false;
        QTest::newRow("no refresh token") << QByteArray(R"({"access_token":"a","expires_at":1})") << false;
        QTest::newRow("no access token") << QByteArray(R"({"refresh_token":"r","expires_at":1})") << false;
        QTest::newRow("expires_at as text") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":"1"})") << false;
        QTest::newRow("empty token") << QByteArray(R"({"access_token":"","refresh_token":"r","expires_at":1})") << false;
        // The object inside would be accepted alone; the top level itself has to be the object.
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
        // Left without braces so that each row can append its own expiry members and close the
        // object.
        const QByteArray base = R"("access_token":"a","refresh_token":"r","token_type":"bearer")";
        // The clock counts to the nearest second: 1'000'000'499 ms is 1'000'000 s and gives
        // 1'003'600, while one millisecond more is 1'000'001 s and gives 1'003'601.
        QTest::newRow("filled in, rounded down") << "{" + base + R"(,"expires_in":3600})" << qint64(1'000'000'499)
                                                 << qint64(1'000'000 + 3600);
        QTest::newRow("filled in, rounded up") << "{" + base + R"(,"expires_in":3600})" << qint64(1'000'000'500)
                                               << qint64(1'000'001 + 3600);
        // The answer's own expiry wins over its lifetime even when long past: 42 is far below the
        // clock's 1'000'000 s and is still kept.
        QTest::newRow("server's own kept") << "{" + base + R"(,"expires_in":3600,"expires_at":42})"
                                           << qint64(1'000'000'000) << qint64(42);
        QTest::newRow("no lifetime") << "{" + base + "}" << qint64(0) << qint64(-1);
        QTest::newRow("no refresh token") << QByteArray(R"({"access_token":"a","expires_in":3600})") << qint64(0)
                                          << qint64(-1);
        // An expiry out of range is replaced by the one the lifetime gives; with neither in
        // range the answer tells nothing about the token and is no session.
        QTest::newRow("expires_at 1e300") << "{" + base + R"(,"expires_in":3600,"expires_at":1e300})"
                                          << qint64(1'000'000'000) << qint64(1'000'000 + 3600);
        QTest::newRow("expires_at negative") << "{" + base + R"(,"expires_in":60,"expires_at":-5})"
                                             << qint64(1'000'000'000) << qint64(1'000'000 + 60);
        // The limit is 365 days after the clock: 1'000'000'000 s + 31'536'000 s = 1'031'536'000.
        // This row lies beyond it and falls back to the lifetime; the next sits exactly on it and
        // is kept.
        QTest::newRow("expires_at over a year ahead")
            << "{" + base + R"(,"expires_in":60,"expires_at":1032000001})" << qint64(1'000'000'000'000)
            << qint64(1'000'000'000 + 60);
        QTest::newRow("expires_at a year ahead kept")
            << "{" + base + R"(,"expires_in":60,"expires_at":1031536000})" << qint64(1'000'000'000'000)
            << qint64(1'031'536'000);
        QTest::newRow("expires_in 1e300") << "{" + base + R"(,"expires_in":1e300})" << qint64(0) << qint64(-1);
        QTest::newRow("expires_in negative") << "{" + base + R"(,"expires_in":-1})" << qint64(0) << qint64(-1);
        QTest::newRow("both out of range") << "{" + base + R"(,"expires_in":-1,"expires_at":1e300})" << qint64(0)
                                           << qint64(-1);
    }
    void tokenAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, nowMs);
        QFETCH(qint64, expiresAt);
        const auto record = SessionRecord::fromTokenAnswer(QJsonDocument::fromJson(answer).object(), nowMs);
        // A failed QCOMPARE returns from the slot, so the expiry below is compared only when a
        // record was both expected and made.
        QCOMPARE(record.has_value(), expiresAt >= 0);
        if (record)
            QCOMPARE(record->expiresAt(nowMs), expiresAt);
    }

    // A stored expiry out of range reads as long past, so the session is refreshed once.
    void storedExpiry_data()
    {
        // Spliced into the JSON without quotes, so 1e300 and -1 arrive as numbers; an expiry given
        // as text would make fromStored refuse the whole record.
        QTest::addColumn<QByteArray>("expiresAt");
        QTest::addColumn<qint64>("read");
        QTest::newRow("in range") << QByteArray("1000003600") << qint64(1'000'003'600);
        QTest::newRow("past") << QByteArray("999999000") << qint64(999'999'000);
        QTest::newRow("1e300") << QByteArray("1e300") << qint64(0);
        QTest::newRow("negative") << QByteArray("-1") << qint64(0);
        // One second beyond the limit for a clock of 1'000'000'000 s. The record is still made,
        // but with no lifetime to fall back on its expiry reads as 0.
        QTest::newRow("over a year ahead") << QByteArray("1031536001") << qint64(0);
    }
    void storedExpiry()
    {
        QFETCH(QByteArray, expiresAt);
        QFETCH(qint64, read);
        const auto record =
            SessionRecord::fromStored(R"({"access_token":"a","refresh_token":"r","expires_at":)" + expiresAt + "}");
        QVERIFY(record);
        QCOMPARE(record->expiresAt(1'000'000'000'000), read);
    }

    void carriesUnknownMembers()
    {
        const QByteArray answer = R"({"access_token":"a","refresh_token":"r","expires_in":60,
            "provider_token":null,"weak_password":{"reasons":["length"]},"user":{"id":"u1","email":"a@b.c"}})";
        const auto record = SessionRecord::fromTokenAnswer(QJsonDocument::fromJson(answer).object(), 0);
        QVERIFY(record);
        // The answer has only expires_in, yet fromStored insists on expires_at, so this works only
        // if the computed expiry (0 + 60 s) became part of the stored record.
        const auto again = SessionRecord::fromStored(record->toStored());
        QVERIFY(again);
        QCOMPARE(again->json(), record->json());
        QCOMPARE(again->json().value("weak_password").toObject().value("reasons").toArray().size(), 1);
        // The member's value is null, so its presence has to be asked for by key.
        QVERIFY(again->json().contains("provider_token"));
        QCOMPARE(again->email(), QStringLiteral("a@b.c"));
        QCOMPARE(again->expiresAt(0), qint64(60));
    }
};

QTEST_GUILESS_MAIN(TestSessionRecord)
#include "test_session_record.moc"
