// Reading sway's IPC answers for the panel's placement: the free area of the focused output, the
// panel's window in the tree, the corner and the command, and the message framing.

#include "sway_answers.h"
#include "sway_ipc.h"

#include <QTest>

using namespace tallyfern;

// Feeds canned IPC bytes, rectangles and a made-up process id to the functions that read sway's
// answers and build its requests, so no running compositor is needed. Qt Test runs a slot such as
// corner() once per row of the matching corner_data(), whose columns must have the names and types
// that QFETCH asks for. Input that can't be used is expected to give an empty optional, not a
// guessed value. The framing rows start from swayFrame() output and cut or alter it before
// readSwayAnswer() sees it.
class TestSwayAnswers : public QObject {
    Q_OBJECT

private slots:
    void workspaceArea_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QRect>("area");
        const QRect none;
        QTest::newRow("focused one of two") << QByteArray(R"([
            {"name":"1","focused":false,"rect":{"x":0,"y":30,"width":1280,"height":770}},
            {"name":"2","focused":true,"rect":{"x":1280,"y":0,"width":1920,"height":1050}}])")
                                            << QRect(1280, 0, 1920, 1050);
        QTest::newRow("none focused") << QByteArray(R"([{"focused":false,"rect":{"x":0,"y":0,"width":9,"height":9}}])")
                                      << none;
        QTest::newRow("rect missing a member") << QByteArray(R"([{"focused":true,"rect":{"x":0,"y":0,"width":9}}])")
                                               << none;
        // QRect(0, 0, 0, 9) is empty but not equal to QRect(), so this row fails if the rectangle
        // is handed through instead of being rejected.
        QTest::newRow("empty rect") << QByteArray(R"([{"focused":true,"rect":{"x":0,"y":0,"width":0,"height":9}}])")
                                    << none;
        // 1e300 is valid JSON but fits no int coordinate, so it has to be rejected before any
        // narrowing.
        QTest::newRow("number out of range")
            << QByteArray(R"([{"focused":true,"rect":{"x":1e300,"y":0,"width":9,"height":9}}])") << none;
        QTest::newRow("text for a number")
            << QByteArray(R"([{"focused":true,"rect":{"x":"0","y":0,"width":9,"height":9}}])") << none;
        QTest::newRow("not JSON") << QByteArray("[{\"focused\":true,") << none;
        QTest::newRow("an object, not a list") << QByteArray(R"({"focused":true})") << none;
    }
    void workspaceArea()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QRect, area);
        // value_or() turns "no area" into the null QRect() that the failing rows expect.
        QCOMPARE(focusedWorkspaceArea(answer).value_or(QRect()), area);
    }

    void window_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QRect>("rect");
        // Another process's window of the same title, and one of ours with another title, come first.
        const QByteArray tree = R"({"id":1,"nodes":[{"id":3,"type":"output","nodes":[{"id":4,"type":"workspace",
            "nodes":[{"id":6,"pid":77,"name":"Tallyfern","rect":{"x":0,"y":30,"width":640,"height":770}},
                     {"id":8,"pid":42,"name":"Colour","rect":{"x":640,"y":30,"width":640,"height":770}}],
            "floating_nodes":[{"id":5,"pid":42,"name":"Tallyfern","rect":{"x":310,"y":217,"width":660,"height":395}}]}]}]})";
        QTest::newRow("floating, after others") << tree << qint64(5) << QRect(310, 217, 660, 395);
        QTest::newRow("not mapped yet") << QByteArray(R"({"id":1,"nodes":[]})") << qint64(0) << QRect();
        QTest::newRow("pid as text") << QByteArray(R"({"id":5,"pid":"42","name":"Tallyfern",
            "rect":{"x":0,"y":0,"width":660,"height":395}})") << qint64(0) << QRect();
        QTest::newRow("id no whole number holds") << QByteArray(R"({"id":1e300,"pid":42,"name":"Tallyfern",
            "rect":{"x":0,"y":0,"width":660,"height":395}})") << qint64(0) << QRect();
        QTest::newRow("children not a list") << QByteArray(R"({"id":1,"nodes":{"id":5}})") << qint64(0) << QRect();
        // This node alone would match pid and title. Wrapped in 100 parents it must not be found,
        // so the row proves that depth by itself ends the lookup.
        QByteArray deep = R"({"id":5,"pid":42,"name":"Tallyfern","rect":{"x":0,"y":0,"width":660,"height":395}})";
        for (int i = 0; i < 100; ++i)
            deep = R"({"id":1,"nodes":[)" + deep + "]}";
        QTest::newRow("nested beyond any real tree") << deep << qint64(0) << QRect();
    }
    void window()
    {
        QFETCH(QByteArray, tree);
        QFETCH(qint64, id);
        QFETCH(QRect, rect);
        const std::optional<SwayWindow> found = findSwayWindow(tree, 42, QStringLiteral("Tallyfern"));
        // Id 0 stands for "not found" in the rows, which is why the matching nodes have other ids.
        QCOMPARE(found ? found->id : 0, id);
        QCOMPARE(found ? found->rect : QRect(), rect);
    }

    void corner_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("corner");
        // The panel keeps 8 px from the right and top edges of the area: x = 0 + 1280 - 660 - 8 =
        // 612, y = 30 + 8 = 38.
        QTest::newRow("below a 30 px bar") << QRect(0, 30, 1280, 770) << 660 << QPoint(612, 38);
        QTest::newRow("second output") << QRect(1280, 0, 1920, 1080) << 660 << QPoint(2532, 8);
        // Right alignment would give 100 + 500 - 660 - 8 = -68, left of the area. The left edge
        // plus the margin wins instead: 100 + 8 = 108.
        QTest::newRow("narrower than the panel") << QRect(100, 0, 500, 800) << 660 << QPoint(108, 8);
        // The y sum 2147483640 + 8 is one more than an int holds, so it is held at 2147483647. The
        // x takes the narrow-area path: 2147483000 + 8.
        QTest::newRow("at the coordinate limit")
            << QRect(2147483000, 2147483640, 600, 7) << 660 << QPoint(2147483008, 2147483647);
    }
    void corner()
    {
        QFETCH(QRect, area);
        QFETCH(int, width);
        QFETCH(QPoint, corner);
        QCOMPARE(topRightCorner(area, width), corner);
    }

    void command()
    {
        // The minus sign must survive, since an output placed above the origin has negative
        // coordinates.
        QCOMPARE(swayMoveCommand(5, QPoint(612, -38)), QByteArray("[con_id=5] move absolute position 612 -38"));
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("refused");
        // A null payload and an empty one mean different things: QByteArray() says keep reading,
        // QByteArray("") says a complete answer without content.
        QTest::addColumn<QByteArray>("payload");  // null: more is to come
        const QByteArray whole = swayFrame(SwayMessage::GetTree, R"({"id":1})");
        QTest::newRow("whole answer") << whole << false << QByteArray(R"({"id":1})");
        // The 14 header bytes announce 8 bytes of payload that have not arrived, so this is
        // neither an answer nor an error.
        QTest::newRow("header only") << whole.left(14) << false << QByteArray();
        QTest::newRow("half the header") << whole.left(7) << false << QByteArray();
        QTest::newRow("answer to another message") << swayFrame(SwayMessage::GetWorkspaces, "[]") << true
                                                   << QByteArray();
        QByteArray wrongMagic = whole;
        wrongMagic[0] = 'x';
        QTest::newRow("not sway's framing") << wrongMagic << true << QByteArray();
        // Only the header is kept and its length field, the 4 bytes at offset 6, is overwritten in
        // the machine's byte order. The refusal has to come from the announced length, before any
        // payload is waited for.
        QByteArray huge = whole.left(14);
        const quint32 length = 0xffffffffu;
        huge.replace(6, 4, reinterpret_cast<const char *>(&length), 4);
        QTest::newRow("length beyond the limit") << huge << true << QByteArray();
        QTest::newRow("empty payload") << swayFrame(SwayMessage::GetTree, {}) << false << QByteArray("");
    }
    void framing()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, refused);
        QFETCH(QByteArray, payload);
        const SwayAnswer answer = readSwayAnswer(received, SwayMessage::GetTree);
        QCOMPARE(answer.refused, refused);
        // Checked apart from the contents because QByteArray's == treats null and empty as equal,
        // and would not tell "more to come" from an empty payload.
        QCOMPARE(answer.payload.has_value(), !payload.isNull());
        if (answer.payload)
            QCOMPARE(*answer.payload, payload);
    }
};

QTEST_GUILESS_MAIN(TestSwayAnswers)
#include "test_sway_answers.moc"
