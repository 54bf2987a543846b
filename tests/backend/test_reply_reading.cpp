/*
 * Checks how a reply, made of an HTTP status, a body and a transport error text, is read as rows,
 * as at most one row or as a single object, and what error comes out when that fails. An error
 * carries a kind, which decides the reason given and whether a retry makes sense. The tables build
 * most replies through answer() and pass them to the reader under test. The last test stands
 * apart: it checks the instant at which a stopped entry ends.
 */
#include "reply_reading.h"
#include "stop_instant.h"

#include <QTest>

using namespace tallyfern;

// Table columns keep their values by meta type, so both structs must be declared before addColumn
// and QFETCH can use them.
Q_DECLARE_METATYPE(DataReply)
Q_DECLARE_METATYPE(DataError)

namespace {

// Builds the reply of a server that did answer: the transport error text stays empty. Replies
// without an answer are written out in the tables with status 0.
DataReply answer(int status, const char *body)
{
    return {status, QByteArray(body), {}};
}

}  // namespace

class TestReplyReading : public QObject {
    Q_OBJECT

private slots:
    void errors_data()
    {
        QTest::addColumn<DataReply>("reply");
        QTest::addColumn<DataError>("error");
        QTest::addColumn<QString>("logText");

        // A plain literal: moc cannot read raw strings that hold escaped quotes.
        QTest::newRow("data API error with every member")
            << answer(400, "{\"code\":\"22P02\",\"details\":\"Token 'x' is invalid.\","
                           "\"hint\":\"Check the input\",\"message\":\"invalid input \\\"x\\\"\"}")
            << DataError{"22P02", "invalid input \"x\"", "Token 'x' is invalid.", "Check the input"}
            << "{\"code\":\"22P02\",\"details\":\"Token 'x' is invalid.\",\"hint\":\"Check the input\","
               "\"message\":\"invalid input \\\"x\\\"\"}";
        // Null members vanish from the log text instead of being printed as null, and they compare
        // equal to empty strings in the error.
        QTest::newRow("null details and hint are left out")
            << answer(404, R"({"code":"42P01","details":null,"hint":null,"message":"relation does not exist"})")
            << DataError{"42P01", "relation does not exist", {}, {}}
            << R"({"code":"42P01","message":"relation does not exist"})";
        // Without JSON to quote, the message falls back to the status, and the HTML body does not
        // reach the log text.
        QTest::newRow("body that is no JSON")
            << answer(502, "<html>Bad gateway</html>") << DataError{{}, "HTTP 502", {}, {}, DataError::Kind::Unreachable}
            << R"({"message":"HTTP 502"})";
        // Status 0 means no HTTP answer arrived, so the transport's own text becomes the message.
        QTest::newRow("no answer at all")
            << DataReply{0, {}, "Connection refused"}
            << DataError{{}, "Connection refused", {}, {}, DataError::Kind::Unreachable}
            << R"({"message":"Connection refused"})";
        // A success status is not enough: an object where a list is expected must fail, or callers
        // would take it for an empty result.
        QTest::newRow("success status with a body of the wrong shape")
            << answer(200, R"({"id":1})") << DataError{{}, "unexpected answer: not a JSON array", {}, {}}
            << R"({"message":"unexpected answer: not a JSON array"})";
        // One element that is no object, the 7, fails the whole list; the valid first row is not
        // returned alone.
        QTest::newRow("a list holding something other than rows")
            << answer(200, R"([{"id":1},7])") << DataError{{}, "unexpected answer: not a list of row objects", {}, {}}
            << R"({"message":"unexpected answer: not a list of row objects"})";
    }
    void errors()
    {
        QFETCH(DataReply, reply);
        QFETCH(DataError, error);
        QFETCH(QString, logText);
        const DataResult<QJsonArray> rows = readRows(reply);
        QVERIFY(!rows.ok());
        QCOMPARE(rows.error(), error);
        // The log text is compared as a string, so the order code, details, hint, message is part
        // of what is checked.
        QCOMPARE(rows.error().toLogText(), logText);
    }

    // What a failed answer means for the caller: try again later, wait for a session, or give up.
    void kinds_data()
    {
        QTest::addColumn<DataReply>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        using K = DataError::Kind;
        const QByteArray refusal = R"({"code":"23503","message":"violates foreign key"})";
        QTest::newRow("no answer") << DataReply{0, {}, "Connection refused"} << int(K::Unreachable)
                                   << "could not reach the server";
        QTest::newRow("500") << answer(500, "") << int(K::Unreachable) << "could not reach the server";
        QTest::newRow("503") << answer(503, "busy") << int(K::Unreachable) << "could not reach the server";
        // 408 and 429 are in the 4xx range but stand for a timeout and for too many requests,
        // which can pass. They are therefore sorted with the 5xx statuses and not with the
        // refusals.
        QTest::newRow("408") << answer(408, "") << int(K::Unreachable) << "could not reach the server";
        QTest::newRow("429") << answer(429, "") << int(K::Unreachable) << "could not reach the server";
        // The reason is the fixed text "signed out"; the server's "JWT expired" is not passed on.
        QTest::newRow("401") << answer(401, R"({"message":"JWT expired"})") << int(K::SignedOut) << "signed out";
        // The status is 0 here too, as in the first row. The flag in the fourth member must win,
        // or a missing session would look like a network failure.
        QTest::newRow("nothing sent, no session") << DataReply{0, {}, {}, true} << int(K::SignedOut) << "signed out";
        // Unlike 401, a 403 is final, and its reason is the message from the body.
        QTest::newRow("403") << answer(403, R"({"message":"permission denied"})") << int(K::Refused)
                             << "permission denied";
        QTest::newRow("409") << answer(409, refusal) << int(K::Refused) << "violates foreign key";
        QTest::newRow("400 without a body") << answer(400, "") << int(K::Refused) << "HTTP 400";
    }
    void kinds()
    {
        QFETCH(DataReply, reply);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        const DataError error = DataError::fromReply(reply);
        QCOMPARE(int(error.kind), kind);
        QCOMPARE(error.reason(), reason);
        // Being signed out counts as retryable as well: the same request can succeed once there is
        // a session.
        QCOMPARE(error.retryable(), kind != int(DataError::Kind::Refused));
    }

    void rows()
    {
        const DataResult<QJsonArray> rows = readRows(answer(200, R"([{"id":1},{"id":2}])"));
        QVERIFY(rows.ok());
        QCOMPARE(rows.value().size(), 2);
    }

    // Three outcomes are told apart: an error, a success without a row, and a success with one.
    // The id column is empty for the first two, and ok separates them.
    void atMostOneRow_data()
    {
        QTest::addColumn<DataReply>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("id");  // empty: no row
        QTest::newRow("no row") << answer(200, "[]") << true << "";
        QTest::newRow("one row") << answer(200, R"([{"id":"a"}])") << true << "a";
        // Taking the first of several rows would hide a query that matches too much, so two rows
        // give an error.
        QTest::newRow("two rows are an error") << answer(200, R"([{"id":"a"},{"id":"b"}])") << false << "";
        QTest::newRow("a row that is no object") << answer(200, "[7]") << false << "";
        QTest::newRow("error status") << answer(401, R"({"message":"JWT expired"})") << false << "";
    }
    void atMostOneRow()
    {
        QFETCH(DataReply, reply);
        QFETCH(bool, ok);
        QFETCH(QString, id);
        const DataResult<std::optional<QJsonObject>> row = readAtMostOneRow(reply);
        QCOMPARE(row.ok(), ok);
        // The value is read only from a successful result, and the optional inside it only when a
        // row is expected.
        if (ok) {
            QCOMPARE(row.value().has_value(), !id.isEmpty());
            if (!id.isEmpty())
                QCOMPARE(row.value()->value(u"id").toString(), id);
        }
    }

    void object_data()
    {
        QTest::addColumn<DataReply>("reply");
        QTest::addColumn<bool>("ok");
        QTest::newRow("object") << answer(201, R"({"id":"a"})") << true;
        // A list is not unwrapped, even when it holds exactly one object.
        QTest::newRow("list") << answer(201, R"([{"id":"a"}])") << false;
        // PostgREST answers 406 when a single object was asked for and the row count is not one.
        // Here that is an error, while readAtMostOneRow() takes an empty list as success.
        QTest::newRow("no row for the object header") << answer(406, R"({"code":"PGRST116","message":"none"})")
                                                      << false;
    }
    void object()
    {
        QFETCH(DataReply, reply);
        QFETCH(bool, ok);
        QCOMPARE(readObject(reply).ok(), ok);
    }

    void stopInstant_data()
    {
        QTest::addColumn<qint64>("start");  // -1: not found
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("end");
        const qint64 nine = 1714978800000;  // 09:00 local in Berlin
        const qint64 now = nine + 10 * 3600 * 1000;
        // 5400 seconds after 09:00 is 10:30, although now is 19:00: the end follows the tracked
        // time and not the clock.
        QTest::newRow("start plus tracked time, whatever the clock says") << nine << qint64(5400) << nine + 5400000;
        // Negative time is raised to 0, so the end cannot fall before the start.
        QTest::newRow("negative seconds count 0") << nine << qint64(-30) << nine;
        // Without a start there is nothing to add the 5400 seconds to, so they are ignored and now
        // is the answer.
        QTest::newRow("start not found ends now") << qint64(-1) << qint64(5400) << now;
    }
    void stopInstant()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, seconds);
        QFETCH(qint64, end);
        // Must equal the now in stopInstant_data(), since the last row expects exactly this value.
        const qint64 now = 1714978800000 + 10 * 3600 * 1000;
        const std::optional<qint64> found = start < 0 ? std::nullopt : std::optional<qint64>(start);
        // The qualifier is needed because the test slot of the same name hides the free function
        // inside this class.
        QCOMPARE(tallyfern::stopInstant(found, seconds, now), end);
    }
};

QTEST_APPLESS_MAIN(TestReplyReading)
#include "test_reply_reading.moc"
