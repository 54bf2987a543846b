// The outbox's queue file: what it writes, and what it makes of damaged or foreign text.

#include "pending_write.h"

#include <QTest>

using namespace tallyfern;

// Encoding is checked by reading its own output back, decoding also by hand-written JSON, and
// durationAfter() on single writes without any text.
class TestPendingWrite : public QObject {
    Q_OBJECT

private slots:
    void roundTrip()
    {
        // Only the Update write carries values; the other writes leave them empty, as the decoder
        // is expected to return them.
        QJsonObject values;
        values.insert(QStringLiteral("duration_seconds"), 2700);
        // The queue mixes kinds, repeats the entry e1 and keeps a fixed order. Lists compare
        // element by element, so a decoder that merged or reordered writes would fail.
        const PendingWrites queue{QStringLiteral("u-1"),
                                  {{PendingWrite::Kind::Stop, QStringLiteral("e1"), 95, {}},
                                   {PendingWrite::Kind::Resume, QStringLiteral("e1"), 95, {}},
                                   {PendingWrite::Kind::ResetStart, QStringLiteral("e2"), 0, {}},
                                   {PendingWrite::Kind::Update, QStringLiteral("e3"), 0, values},
                                   {PendingWrite::Kind::Delete, QStringLiteral("e4"), 0, {}}}};
        const QByteArray text = encodePendingWrites(queue);
        QVERIFY(!text.contains("token") && !text.contains("password"));
        // Starting from -1 shows that the decoder itself sets the counter to 0 when nothing was
        // skipped.
        int skipped = -1;
        const std::optional<PendingWrites> read = decodePendingWrites(text, &skipped);
        QVERIFY(read);
        QCOMPARE(read->userId, queue.userId);
        QCOMPARE(read->writes, queue.writes);
        QCOMPARE(skipped, 0);
    }

    // Text that is no queue file is refused whole; a damaged line is skipped, the rest kept.
    void damagedText_data()
    {
        // For rows with isQueue false the last two columns are placeholders: damagedText() returns
        // before it compares them.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isQueue");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("skipped");
        const QByteArray good = R"({"op":"stop","entry":"e1","seconds":60})";
        // The argument is pasted between the brackets unchanged, so a row adds a second line to
        // the good one by starting with a comma.
        const auto queue = [&](const QByteArray &writes) {
            return QByteArray(R"({"format":1,"user":"u-1","writes":[)") + writes + "]}";
        };
        QTest::newRow("empty file") << QByteArray() << false << 0 << 0;
        // Thirty characters end inside the key "writes", so the JSON itself is broken, not just
        // one line of the list.
        QTest::newRow("cut short") << queue(good).left(30) << false << 0 << 0;
        QTest::newRow("not an object") << QByteArray("[1,2]") << false << 0 << 0;
        // The rest of this text is well formed, so the format number alone must cause the refusal.
        QTest::newRow("unknown format") << QByteArray(R"({"format":2,"user":"u-1","writes":[]})") << false << 0 << 0;
        QTest::newRow("no user") << QByteArray(R"({"format":1,"writes":[]})") << false << 0 << 0;
        QTest::newRow("user not text") << QByteArray(R"({"format":1,"user":7,"writes":[]})") << false << 0 << 0;
        QTest::newRow("writes not a list") << QByteArray(R"({"format":1,"user":"u-1","writes":{}})") << false << 0 << 0;
        QTest::newRow("good") << queue(good) << true << 1 << 0;
        QTest::newRow("unknown op") << queue(good + R"(,{"op":"insert","entry":"e2"})") << true << 1 << 1;
        QTest::newRow("no entry") << queue(good + R"(,{"op":"delete"})") << true << 1 << 1;
        // Missing seconds must not be read as 0, which would turn a damaged line into a stop with
        // no tracked time.
        QTest::newRow("stop without seconds") << queue(good + R"(,{"op":"stop","entry":"e2"})") << true << 1 << 1;
        QTest::newRow("negative seconds") << queue(good + R"(,{"op":"stop","entry":"e2","seconds":-1})") << true << 1 << 1;
        // 1e300 is a valid JSON number but does not fit a 64-bit integer, so the range has to be
        // checked before any conversion.
        QTest::newRow("absurd seconds") << queue(good + R"(,{"op":"resume","entry":"e2","seconds":1e300})") << true << 1
                                        << 1;
        QTest::newRow("update without values") << queue(good + R"(,{"op":"update","entry":"e2"})") << true << 1 << 1;
        // Skipping has to cope with list elements that have no members to look at, and the good
        // line before it still counts as kept.
        QTest::newRow("a line that is no object") << queue(good + ",42") << true << 1 << 1;
    }
    void damagedText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, isQueue);
        QFETCH(int, kept);
        QFETCH(int, skipped);
        int counted = -1;
        const std::optional<PendingWrites> read = decodePendingWrites(text, &counted);
        QCOMPARE(read.has_value(), isQueue);
        // A refused text yields no queue to count, and nothing is required of the skip counter in
        // that case.
        if (!isQueue)
            return;
        QCOMPARE(read->writes.size(), kept);
        QCOMPARE(counted, skipped);
    }

    // A write reads as it would be written again: values only on an edit.
    void readsAsWrittenAgain()
    {
        // The line is valid apart from values that a reset_start does not use. They are dropped on
        // reading and the line is kept.
        const std::optional<PendingWrites> read =
            decodePendingWrites(R"({"format":1,"user":"u-1","writes":[)"
                                R"({"op":"reset_start","entry":"e2","values":{"description":"x"}}]})");
        // The size is checked together with the optional, because first() below needs a list that
        // is not empty.
        QVERIFY(read && read->writes.size() == 1);
        QCOMPARE(read->writes.first().values, QJsonObject());
        // A further encode and decode must change nothing, which holds only if the first read
        // already dropped the extra values.
        QCOMPARE(decodePendingWrites(encodePendingWrites(*read))->writes, read->writes);
    }

    // What the entry's duration will be once a write is in.
    void durationAfter_data()
    {
        // The kind travels as an int, which needs no metatype declaration, and durationAfter()
        // casts it back to the enum.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<qint64>("duration");  // -1: the write sets none
        // The 60 comes from the seconds that durationAfter() below gives to every write it builds.
        QTest::newRow("stop") << int(PendingWrite::Kind::Stop) << QJsonObject() << qint64(60);
        QTest::newRow("resume") << int(PendingWrite::Kind::Resume) << QJsonObject() << qint64(60);
        // The write still holds 60 seconds, so the expected 0 shows that a reset ignores them.
        QTest::newRow("reset start") << int(PendingWrite::Kind::ResetStart) << QJsonObject() << qint64(0);
        // The duration is taken from values here, 5400, and not from the write's own 60 seconds.
        QTest::newRow("duration edit") << int(PendingWrite::Kind::Update)
                                       << QJsonObject{{"duration_seconds", 5400}} << qint64(5400);
        QTest::newRow("other edit") << int(PendingWrite::Kind::Update) << QJsonObject{{"description", "x"}}
                                    << qint64(-1);
        QTest::newRow("duration beyond any tracked time") << int(PendingWrite::Kind::Update)
                                                          << QJsonObject{{"duration_seconds", 1e300}} << qint64(-1);
        // -1e19 lies below the smallest 64-bit integer, about -9.2e18, so the check must cover the
        // lower end as well as the upper one.
        QTest::newRow("negative duration beyond any tracked time")
            << int(PendingWrite::Kind::Update) << QJsonObject{{"duration_seconds", -1e19}} << qint64(-1);
        QTest::newRow("delete") << int(PendingWrite::Kind::Delete) << QJsonObject() << qint64(-1);
    }
    void durationAfter()
    {
        QFETCH(int, kind);
        QFETCH(QJsonObject, values);
        QFETCH(qint64, duration);
        const PendingWrite write{PendingWrite::Kind(kind), QStringLiteral("e1"), 60, values};
        // An absent duration becomes -1 so that it can be compared with the table's qint64 column.
        QCOMPARE(write.durationAfter().value_or(-1), duration);
    }
};

QTEST_GUILESS_MAIN(TestPendingWrite)
#include "test_pending_write.moc"
