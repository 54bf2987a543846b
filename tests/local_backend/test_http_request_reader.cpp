// The local backend's HTTP request reader: requests read whole however the bytes arrive, and
// requests that break a limit or could be read two ways refused with their status before
// their rest is buffered.

#include "http_request_reader.h"

#include <QTest>

using namespace tallyfern::backend;

namespace {

// Pushes raw request bytes through HttpRequestReader and checks the state that parse() reports
// after each append(). A request that reaches Ready is handed over by take(), which leaves any
// following bytes in the reader for the next parse(). Input that breaks a rule ends in Refused
// with an HTTP status, and the reader stays there. The shared GET head stops short of its blank
// line so that a row can add fields; it is no complete request until another CRLF follows.
const QByteArray get = "GET /rest/v1/time_entries?select=id&id=eq.1 HTTP/1.1\r\nHost: x\r\n";

// Adds whole lines of 1012 bytes (10 + 1000 + 2) until the wanted size is reached, so the result
// can be up to 1011 bytes longer: asking for 16384 gives 17 lines, 17204 bytes.
QByteArray headerLines(qsizetype bytes)
{
    QByteArray lines;
    while (lines.size() < bytes)
        lines += "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    return lines;
}

}  // namespace

class HttpRequestReaderTest : public QObject {
    Q_OBJECT

private slots:
    void readsRequests_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("GET at once") << QByteArrayList{get + "\r\n"} << QByteArray("GET") << QByteArray("/rest/v1/time_entries")
                                     << QByteArray("select=id&id=eq.1") << QByteArray() << true;
        QTest::newRow("POST byte by byte, blank line first")
            << [] {
                   // One piece per byte makes the test demand NeedMore after every byte but the
                   // last, so each possible split point is covered, even those inside a CRLF.
                   QByteArrayList bytes;
                   for (char c : QByteArray("\r\nPOST /auth/v1/token HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"))
                       bytes.append(QByteArray(1, c));
                   return bytes;
               }()
            << QByteArray("POST") << QByteArray("/auth/v1/token") << QByteArray() << QByteArray("hello") << true;
        // A line of the longest length allowed, its CR and LF in separate pieces: the CR alone
        // does not take it over the limit.
        const QByteArray longest = "GET /?" + QByteArray(1024 * 1024 - 15, 'q') + " HTTP/1.1";
        QTest::newRow("request line of the longest length, CR apart")
            << QByteArrayList{longest + "\r", "\n\r\n"} << QByteArray("GET") << QByteArray("/")
            << QByteArray(1024 * 1024 - 15, 'q') << QByteArray() << true;
        // "5;x=" and 1020 fillers make 1024 bytes, the most a chunk size line may have before its
        // CRLF.
        QTest::newRow("chunk size line of the longest length, CR apart")
            << QByteArrayList{"POST /t HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;x=" + QByteArray(1024 - 4, 'y') + "\r",
                              "\nhello\r\n0\r\n\r\n"}
            << QByteArray("POST") << QByteArray("/t") << QByteArray() << QByteArray("hello") << true;
        // The semicolon and the escaped quote inside the quoted value must not end the extension.
        // The trailer is read past and does not reach the body, and the size 6 counts the blank
        // before "world".
        QTest::newRow("chunked with extension and trailer")
            << QByteArrayList{"PATCH /rest/v1/t HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n",
                              "6 ; q=\"a;\\\"b\" ; n\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n"}
            << QByteArray("PATCH") << QByteArray("/rest/v1/t") << QByteArray() << QByteArray("hello world") << true;
        QTest::newRow("Connection: close") << QByteArrayList{get + "Connection: close\r\n\r\n"} << QByteArray("GET")
                                           << QByteArray("/rest/v1/time_entries") << QByteArray("select=id&id=eq.1")
                                           << QByteArray() << false;
        // HTTP/1.0 closes by default and 1.1 stays open, so the same missing Connection field
        // gives opposite results.
        QTest::newRow("HTTP/1.0") << QByteArrayList{"GET /login HTTP/1.0\r\n\r\n"} << QByteArray("GET") << QByteArray("/login")
                                  << QByteArray() << QByteArray() << false;
        QTest::newRow("HTTP/1.0 keep-alive") << QByteArrayList{"GET /login HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"}
                                             << QByteArray("GET") << QByteArray("/login") << QByteArray() << QByteArray() << true;
    }

    void readsRequests()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        HttpRequestReader reader;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            reader.append(pieces[i]);
            const auto state = reader.parse();
            // Ready before the last piece would mean that the reader accepted an unfinished
            // request.
            QCOMPARE(state, i + 1 < pieces.size() ? HttpRequestReader::State::NeedMore : HttpRequestReader::State::Ready);
        }
        QCOMPARE(reader.keepAlive(), keepAlive);
        const HttpRequest request = reader.take();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        QCOMPARE(request.rawQuery, query);
        QCOMPARE(request.body, body);
        // Bytes left behind here would be taken for the start of the next request.
        QVERIFY(!reader.hasPartialRequest());
    }

    void refusesBeforeBuffering_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        const QByteArray post = "POST /rest/v1/time_entries HTTP/1.1\r\n";
        // Only the head is supplied, so the refusal must rest on the announced length and can't
        // wait for body bytes.
        QTest::newRow("10 GB Content-Length") << post + "Content-Length: 10737418240\r\n\r\n" << 413;
        QTest::newRow("1 MB + 1 Content-Length") << post + "Content-Length: 1048577\r\n\r\n" << 413;
        // 0x80000 + 0x80001 is 1,048,577, one byte over the limit. The second chunk has only its
        // size line, so the running total must be checked before its data arrives.
        QTest::newRow("chunks over 1 MB") << post + "Transfer-Encoding: chunked\r\n\r\n80000\r\n" + QByteArray(0x80000, 'a')
                                                 + "\r\n80001\r\n" << 413;
        QTest::newRow("header fields over 16 KB, head unfinished") << get + headerLines(16 * 1024) << 431;
        // The 38 body bytes are themselves a complete GET. If the reader dropped the oversized
        // head and went on, it would take them for a second request.
        QTest::newRow("header fields over 16 KB, body holding a request")
            << post + headerLines(17 * 1024) + "Content-Length: 38\r\n\r\nGET /rest/v1/time_entries HTTP/1.1\r\n\r\n" << 431;
        // No line end is sent, so the limit has to apply while the line is still growing.
        QTest::newRow("request line over 1 MB, unfinished") << "GET /?" + QByteArray(1024 * 1024, 'a') << 414;
        // With length 5 the body ends after "hello", with 50 it swallows what follows. Two readers
        // could disagree on where the next request starts, so neither value is picked.
        QTest::newRow("Content-Lengths that differ") << post + "Content-Length: 5\r\nContent-Length: 50\r\n\r\nhello" << 400;
        QTest::newRow("Content-Length and chunked")
            << post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << 400;
        QTest::newRow("Content-Length not a number") << post + "Content-Length: -1\r\n\r\n" << 400;
        QTest::newRow("unknown transfer coding") << post + "Transfer-Encoding: gzip, chunked\r\n\r\n" << 501;
        QTest::newRow("chunk size not hex") << post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" << 400;
        // Size 1 covers the "a"; "bc" stands where the chunk's CRLF must be.
        QTest::newRow("chunk without its CRLF") << post + "Transfer-Encoding: chunked\r\n\r\n1\r\nabc" << 400;
        // A reader that let the lone LF end the size line would take the GET text for chunk data,
        // while one that ignored it would see a long extension.
        QTest::newRow("bare LF in a chunk extension")
            << post + "Transfer-Encoding: chunked\r\n\r\n5;a\nGET / HTTP/1.1\r\nhello\r\n0\r\n\r\n" << 400;
        QTest::newRow("chunk extension without a name") << post + "Transfer-Encoding: chunked\r\n\r\n5;=x\r\nhello\r\n" << 400;
        QTest::newRow("chunk extension, quoted value unclosed")
            << post + "Transfer-Encoding: chunked\r\n\r\n5;a=\"b\r\nhello\r\n" << 400;
        QTest::newRow("bare LF in a trailer")
            << post + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\nGET / HTTP/1.1\r\n\r\n" << 400;
        QTest::newRow("trailer that is no field") << post + "Transfer-Encoding: chunked\r\n\r\n0\r\nGET / HTTP/1.1\r\n\r\n" << 400;
        // The length is given because the constructor would otherwise stop at the NUL. The 12
        // bytes include the NUL and both line ends.
        QTest::newRow("NUL in a header value") << get + QByteArray("X-A: a\0b\r\n\r\n", 12) << 400;
        QTest::newRow("folded header line") << get + "X-A: a\r\n b\r\n\r\n" << 400;
        QTest::newRow("blank before the colon") << get + "Content-Length : 5\r\n\r\n" << 400;
        QTest::newRow("bare LF line end") << QByteArray("GET / HTTP/1.1\nHost: x\n\n") << 400;
        QTest::newRow("target not a path") << QByteArray("GET http://evil/ HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("space in the target") << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << 400;
        // The version is well formed but not supported, hence 505; the next rows have no valid
        // HTTP version at all and get 400.
        QTest::newRow("HTTP/2.0") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("not HTTP") << QByteArray("GET / FTP/1.1\r\n\r\n") << 400;
        // In Latin-1 these two bytes are superscript digits. Only ASCII digits count, so the
        // version is malformed, not merely unsupported.
        QTest::newRow("version digits past ASCII") << QByteArray("GET / HTTP/\xb2.\xb9\r\n\r\n") << 400;
    }

    void refusesBeforeBuffering()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        HttpRequestReader reader;
        reader.append(input);
        QCOMPARE(reader.parse(), HttpRequestReader::State::Refused);
        QCOMPARE(reader.refusal().status, status);
        // Nothing after a refusal is read as a request.
        reader.append(get + "\r\n");
        QCOMPARE(reader.parse(), HttpRequestReader::State::Refused);
    }

    void headerFieldsMayFillTheirLimit()
    {
        HttpRequestReader reader;
        // The 1100 bytes of room exceed the most that headerLines() can overshoot, so the length
        // of the last field below stays positive.
        const QByteArray fields = headerLines(16 * 1024 - 1100);
        // The fields fill 16384 bytes exactly: 16 lines make 16192, and "X-Last: ", 180 fillers,
        // the CRLF and the blank line's CRLF add 8 + 180 + 2 + 2 = 192.
        reader.append("GET / HTTP/1.1\r\n" + fields + "X-Last: " + QByteArray(16 * 1024 - fields.size() - 12, 'b') + "\r\n\r\n");
        QCOMPARE(reader.parse(), HttpRequestReader::State::Ready);
    }

    void pipelinedRequestWaitsForItsTurn()
    {
        HttpRequestReader reader;
        reader.append("POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /b HTTP/1.1\r\n\r\n");
        QCOMPARE(reader.parse(), HttpRequestReader::State::Ready);
        QCOMPARE(reader.take().body, QByteArray("abc"));
        // take() removed only the first request. The bytes of the second are already there, though
        // parse() has not looked at them yet.
        QVERIFY(reader.hasPartialRequest());
        QCOMPARE(reader.parse(), HttpRequestReader::State::Ready);
        QCOMPARE(reader.take().path, QByteArray("/b"));
        QCOMPARE(reader.parse(), HttpRequestReader::State::NeedMore);
        QVERIFY(!reader.hasPartialRequest());
    }

    void continueIsOfferedOnceForABody()
    {
        HttpRequestReader reader;
        reader.append("POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
        // The head is complete but the 3 body bytes are missing, the point at which a client that
        // sent Expect waits for a go-ahead.
        QCOMPARE(reader.parse(), HttpRequestReader::State::NeedMore);
        QVERIFY(reader.takeContinue());
        // Asking clears the offer, so a caller that checks after each parse() sends the interim
        // response once.
        QVERIFY(!reader.takeContinue());
        reader.append("abc");
        QCOMPARE(reader.parse(), HttpRequestReader::State::Ready);
    }
};

QTEST_GUILESS_MAIN(HttpRequestReaderTest)
#include "test_http_request_reader.moc"
