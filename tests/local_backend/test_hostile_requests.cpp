// The local backend under hostile HTTP, over raw connections: each request gets its documented
// status, the server's memory stays bounded whatever size the request claims or sends, the
// connection ends where it must, and the next ordinary request is answered correctly. Also
// the idle limit, answers to a client that never reads them, and the auth API's rate limits:
// sign-ins per e-mail, refreshes per client address (other loopback addresses stand in for other
// clients).

#include "http_call.h"
#include "local_backend_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tallyfern::test;

namespace {

// Drives one running server over plain sockets and judges it by the bytes that come back, by
// whether it closes the connection and by its resident memory. initTestCase starts the server and
// leaves a token and a port, from which request() builds whole requests; exchange() plays them, or
// broken ones, and returns an Exchange to check. The server and its rate-limit counts are shared
// by all tests, so the limit tests use e-mails and loopback addresses of their own. The one seeded
// row is what an ordinary request must still return after a hostile one.
const QString alice = QStringLiteral("alice@example.com");
const QString alicePassword = QStringLiteral("Alice-pass-1");
// Has to stay well below the 8 seconds exchange() waits by default, or the silent and half-sent
// connections would run out of time before the server closes them.
constexpr int idleTimeoutSeconds = 1;

struct Exchange {
    QByteArray received;
    bool closed = false;  // the server ended the connection

    // The prefix is 9 characters long, so the three digits of the status start at offset 9. 0
    // means that no answer came, or that it did not start with a status line.
    int status() const { return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0; }
    // Counts the marker in everything received, so a second answer on the same connection shows up
    // as 2.
    int answers() const { return int(received.count("HTTP/1.1 ")); }
    // Parses from after the first blank line. Without a complete answer the parse fails and the
    // object is empty, so lookups give empty strings rather than an error.
    QJsonObject json() const { return QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object(); }
};

// Sends `head`, then `filler` `repeat` times (going on after the server has answered, as long
// as it takes the bytes), and collects what comes back until the server closes or the time is up.
Exchange exchange(quint16 port, const QByteArray &head, const QByteArray &filler = {}, int repeat = 0,
                  const char *from = "127.0.0.1", int timeoutMs = 8000)
{
    // Returned as it is when bind or connect fails: status 0 and not closed, which fails the
    // callers' checks.
    Exchange result;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{}, server{};
    local.sin_family = server.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
        ::close(fd);
        return result;
    }
    // Set after the connect, which may block. From here on a full send buffer gives EAGAIN instead
    // of blocking, so an answer that arrives in mid-upload is still read.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    QByteArray out = head;
    qsizetype sent = 0;
    int fillersLeft = repeat;
    QDeadlineTimer deadline(timeoutMs);
    bool writing = true;
    // Reading alone does not end the loop: it runs until the server has closed and nothing is left
    // to write, or until the deadline.
    while (!deadline.hasExpired() && (writing || !result.closed)) {
        // With repeat 2 the test sees 2, 1 and 0 as the head and the two fillers run out, so
        // exactly two fillers go out. An empty head with no repeats stops writing at once, and the
        // loop then just listens.
        if (writing && sent == out.size()) {
            writing = fillersLeft-- > 0;
            out = filler;
            sent = 0;
        }
        // POLLOUT is asked for only while there is something to write; an idle socket is nearly
        // always writable, and poll would return at once in a busy loop.
        pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            continue;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            // 0 is an orderly close; an error other than EAGAIN, such as a reset, also counts as
            // closed. Only the error stops the writing here, because after an orderly close the
            // server may still take bytes.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                result.received.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                result.closed = true;
            if (n < 0 && errno != EAGAIN)
                writing = false;
        }
        if (writing && (p.revents & POLLOUT)) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // would kill the test process. A partial send just moves the offset forward.
            const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (errno != EAGAIN)
                writing = false;
        }
    }
    ::close(fd);
    return result;
}

// Reads the Linux process status: from "VmRSS:   12345 kB" it returns 12345. -1 means that the
// process is gone or the line is missing.
qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

class HostileRequestsTest : public QObject {
    Q_OBJECT

private:
    // Declared before the backend, and so destroyed after it: the directory stays in place as long
    // as the fixture that serves from it.
    QTemporaryDir m_releases;
    std::unique_ptr<LocalBackendFixture> m_backend;
    // Alice's access token, set at the end of initTestCase. While it is empty, request() sends the
    // publishable key as the bearer instead.
    QByteArray m_token;
    quint16 m_port = 0;

    // A whole request that ends the connection after its answer.
    QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &body = {}) const
    {
        QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "
            + m_backend->publishableKey().toUtf8() + "\r\nAuthorization: Bearer "
            + (m_token.isEmpty() ? m_backend->publishableKey().toUtf8() : m_token) + "\r\n";
        if (!body.isEmpty())
            head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        // Asking for the close lets exchange() return right after the answer instead of waiting
        // for the idle limit.
        return head + "Connection: close\r\n\r\n" + body;
    }

    QByteArray signInRequest(const QString &email, const QString &password) const
    {
        return request("POST", "/auth/v1/token?grant_type=password",
                       jsonBody({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}));
    }

    Exchange signInFrom(const char *address, const QString &email, const QString &password)
    {
        return exchange(m_port, signInRequest(email, password), {}, 0, address);
    }

private slots:
    void initTestCase()
    {
        auto options = LocalBackendFixture::defaultOptions();
        options.serverArguments = {QStringLiteral("--idle-timeout"), QString::number(idleTimeoutSeconds)};
        QFile archive(m_releases.filePath("tallyfern-big.tar.gz"));  // 1 MB, the size of a release
        QVERIFY(archive.open(QIODevice::WriteOnly) && archive.write(QByteArray(1024 * 1024, 'r')) == 1024 * 1024);
        // Closing flushes the file, so the full megabyte is on disk before the server starts.
        archive.close();
        options.releasesDir = m_releases.path();
        m_backend = std::make_unique<LocalBackendFixture>(options);
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
        m_port = quint16(m_backend->projectUrl().port());
        const QString id = m_backend->addUser(alice, alicePassword);
        QVERIFY(!id.isEmpty());
        QVERIFY(!m_backend->addUser(QStringLiteral("bob@example.com"), QStringLiteral("Bob-pass-1")).isEmpty());
        // The ordinary request after each hostile one expects exactly this row, so no test may add
        // another entry for Alice.
        QVERIFY(m_backend->execute(QStringLiteral("insert into public.time_entries (user_id, description) values ($1, 'Seeded')"),
                                   {id}));
        m_token = m_backend->signIn(alice, alicePassword).value(QLatin1String("access_token")).toString().toUtf8();
        QVERIFY(!m_token.isEmpty());
    }

    // Each row gives the opening bytes, a block to repeat, the repeat count, the status and the
    // error code. An empty code means that the body is not checked.
    void hostileRequestsGetTheirStatus_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("filler");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // 10 + 1000 + 2 = 1012 bytes a line. 20 of them make about 20 KB, and 1036 come to
        // 1,048,432 bytes, just under 1 MiB.
        const QByteArray fillerLine = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
        const QByteArray entries = "/rest/v1/time_entries?select=description";
        // 70,000 times 11 bytes is about 770 KB, which stays below the request line that gets 414,
        // so the refusal comes from the filters and not from the length.
        QByteArray manyFilters = entries;
        for (int i = 0; i < 70000; ++i)
            manyFilters += "&id=is.null";
        QByteArray manyColumns = "/rest/v1/time_entries?select=id";
        for (int i = 1; i < 20000; ++i)
            manyColumns += ",id";
        // Leaves out the blank line that ends the header, so that rows can add fields of their
        // own. It carries no key or token either.
        const QByteArray openHead = "POST /rest/v1/time_entries HTTP/1.1\r\nHost: 127.0.0.1\r\n";

        QTest::newRow("NUL in the e-mail")
            << signInRequest(alice + QChar(0) + QStringLiteral("@evil"), alicePassword) << QByteArray() << 0 << 400
            << "validation_failed";
        // The part before the NUL is Alice's real password, so code that cut the string there
        // would sign her in.
        QTest::newRow("NUL in the password")
            << signInRequest(alice, alicePassword + QChar(0) + QStringLiteral("anything")) << QByteArray() << 0 << 400
            << "validation_failed";
        // Cut at the NUL, the value would match the seeded row and the answer would be 200.
        QTest::newRow("NUL in a filter value") << request("GET", entries + "&description=eq.Seeded%00x") << QByteArray() << 0
                                               << 400 << "PGRST100";
        // 1024 blocks of 64 KiB are 64 MiB, a small part of the claimed length, so the answer has
        // to come before the body is complete.
        QTest::newRow("10 GB Content-Length, 64 MB sent") << openHead + "Content-Length: 10737418240\r\n\r\n"
                                                          << QByteArray(65536, 'x') << 1024 << 413 << QString();
        // The chunk size is hexadecimal: 10000 is 65,536 bytes. 16 chunks reach 1 MiB and 64 would
        // make 4 MiB, with no length announced beforehand and no final chunk.
        QTest::newRow("chunked body over 1 MB") << openHead + "Transfer-Encoding: chunked\r\n\r\n"
                                                << "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n" << 64 << 413 << QString();
        // The blank line that ends the header never comes, so the server has to answer on the size
        // alone.
        QTest::newRow("1 MB of header fields") << "GET " + entries + " HTTP/1.1\r\n" << fillerLine << 1036 << 431 << QString();
        // The 40-byte body is itself a well-formed request. A server that refused the header and
        // then read on would answer twice, which the check for a single answer catches.
        QTest::newRow("20 KB of header fields, a request in the body")
            << openHead + fillerLine.repeated(20) + "Content-Length: 40\r\n\r\nGET /rest/v1/time_entries HTTP/1.1\r\n\r\n\r\n"
            << QByteArray() << 0 << 431 << QString();
        // 17 blocks of 64 KiB are 1,114,112 bytes, and the line never ends.
        QTest::newRow("request line over 1 MB") << QByteArray("GET /rest/v1/time_entries?select=") << QByteArray(65536, 'a') << 17 << 414
                                                << QString();
        // Three of the ten promised bytes are sent; the 408 comes when the idle limit runs out.
        QTest::newRow("half-sent request held open") << openHead + "Content-Length: 10\r\n\r\nabc" << QByteArray() << 0 << 408
                                                     << QString();
        QTest::newRow("70,000 filter parameters") << request("GET", manyFilters) << QByteArray() << 0 << 400 << "PGRST100";
        QTest::newRow("20,000 select items") << request("GET", manyColumns) << QByteArray() << 0 << 400 << "PGRST100";
    }

    void hostileRequestsGetTheirStatus()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, filler);
        QFETCH(int, repeat);
        QFETCH(int, status);
        QFETCH(QString, code);
        const qint64 pid = m_backend->serverProcessId();
        const qint64 before = residentKb(pid);

        const Exchange hostile = exchange(m_port, head, filler, repeat);
        const qint64 after = residentKb(pid);
        qInfo("-> %d, server resident %lld kB -> %lld kB", hostile.status(), before, after);
        QCOMPARE(hostile.status(), status);
        QCOMPARE(hostile.answers(), 1);
        QVERIFY2(hostile.closed, "the connection stays open");
        // Auth errors carry their code in error_code and data errors in code, so the first is used
        // where it is present.
        if (!code.isEmpty()) {
            const QJsonObject body = hostile.json();
            QCOMPARE(body.value(body.contains(QLatin1String("error_code")) ? QLatin1String("error_code") : QLatin1String("code"))
                         .toString(),
                     code);
        }
        // Nothing of the request's claimed or sent size stays in memory. (Under AddressSanitizer the
        // server keeps freed memory in quarantine on purpose, so its size says nothing there.)
#ifndef __SANITIZE_ADDRESS__
        QVERIFY2(after - before < 32 * 1024, qPrintable(QStringLiteral("%1 kB more").arg(after - before)));
#endif

        // A new connection with an exact body to match: the server must still be up, and nothing
        // of the hostile request may leak into this answer.
        const Exchange next = exchange(m_port, request("GET", "/rest/v1/time_entries?select=description"));
        QCOMPARE(next.status(), 200);
        QCOMPARE(next.received.mid(next.received.indexOf("\r\n\r\n") + 4), QByteArray(R"([{"description":"Seeded"}])"));
    }

    void silentConnectionIsClosed()
    {
        // No byte is sent. Unlike the half-sent request, which gets a 408, this connection is
        // closed without an answer.
        const Exchange silent = exchange(m_port, {});
        QVERIFY(silent.closed);
        QVERIFY(silent.received.isEmpty());
    }

    // Every local client shares one address: wrong sign-ins for other e-mails, from there, never
    // lock a user out.
    void wrongSignInsForOthersLeaveAUserIn()
    {
        // 31 is one more than the 30 attempts that use up a limit in the tests below, so a count
        // per address would refuse Alice here.
        for (int i = 0; i < 31; ++i) {
            const Exchange refused = signInFrom("127.0.0.2", QStringLiteral("nobody-%1@example.com").arg(i), alicePassword);
            QCOMPARE(refused.status(), 400);
        }
        QCOMPARE(signInFrom("127.0.0.2", alice, alicePassword).status(), 200);
    }

    // A HEAD is answered with its GET's length and no body, so the next answer on the connection
    // is read as an answer.
    void headAnswersWithoutBody_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("page") << QByteArray("/login");
        QTest::newRow("release file") << QByteArray("/storage/v1/object/public/releases/tallyfern-big.tar.gz");
        QTest::newRow("rows") << QByteArray("/rest/v1/time_entries?select=description");
    }
    void headAnswersWithoutBody()
    {
        QFETCH(QByteArray, target);
        QByteArray head = request("HEAD", target);
        // The HEAD must leave the connection open for the GET sent right behind it; that one keeps
        // its close and ends the exchange.
        head.replace("Connection: close\r\n", "");
        const Exchange both = exchange(m_port, head + request("GET", target));
        const qsizetype headEnd = both.received.indexOf("\r\n\r\n");
        QCOMPARE(both.status(), 200);
        // The GET's status line must follow the HEAD's blank line directly. Any body bytes in
        // between would push it away.
        QVERIFY2(both.received.mid(headEnd + 4).startsWith("HTTP/1.1 200 "), both.received.left(400).constData());
        const qsizetype length = both.received.indexOf("Content-Length: ");
        // The field must lie before the first blank line, or it would be the GET's own length that
        // is compared with itself.
        QVERIFY(length > 0 && length < headEnd);
        const qsizetype getStart = headEnd + 4;
        const QByteArray headLength = both.received.mid(length, both.received.indexOf("\r\n", length) - length);
        const QByteArray getHead = both.received.mid(getStart, both.received.indexOf("\r\n\r\n", getStart) - getStart);
        QVERIFY2(getHead.contains(headLength), headLength.constData());  // the same length as the GET's
        // Two empty answers would also agree on their length, so zero is ruled out.
        QVERIFY(headLength != "Content-Length: 0");
    }

    // 300 requests for a 1 MB file sent at once by a client that never reads: the server holds
    // back the requests, not 300 answers.
    void pipelinedRequestsNeverReadStayBounded()
    {
        const qint64 pid = m_backend->serverProcessId();
        const qint64 before = residentKb(pid);
        QByteArray head = request("GET", "/storage/v1/object/public/releases/tallyfern-big.tar.gz");
        head.replace("Connection: close\r\n", "");
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(m_port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server), 0);
        const QByteArray all = head.repeated(300);
        // This socket blocks, so a single send is expected to take all 300 requests.
        QCOMPARE(::send(fd, all.constData(), size_t(all.size()), MSG_NOSIGNAL), ssize_t(all.size()));
        // Gives the server time to work through what it is willing to take; nothing is read from
        // the socket meanwhile.
        QTest::qWait(3000);
        const qint64 after = residentKb(pid);
        ::close(fd);
        qInfo("server resident %lld kB -> %lld kB", before, after);
        // All the answers together would be about 300 MB; 16 MB leaves room for a few of them in
        // flight.
        QVERIFY2(after - before < 16 * 1024, qPrintable(QStringLiteral("%1 kB more").arg(after - before)));
    }

    void signInsAreLimitedPerEmail()
    {
        const QString bob = QStringLiteral("bob@example.com");
        for (int i = 0; i < 30; ++i) {
            const QByteArray address = "127.0.1." + QByteArray::number(i + 1);
            QCOMPARE(signInFrom(address.constData(), bob, QStringLiteral("guess-%1").arg(i)).status(), 400);
        }
        // The password is right and the address is new, yet the 31st attempt is refused: the limit
        // comes before the password, and capitals in the e-mail do not start a new count.
        const Exchange limited = signInFrom("127.0.1.31", QStringLiteral("BOB@example.com"), QStringLiteral("Bob-pass-1"));
        QCOMPARE(limited.status(), 429);
        QCOMPARE(limited.json().value(QLatin1String("error_code")).toString(), QStringLiteral("over_request_rate_limit"));
        // Alice signs in from the same address, so the refusal belonged to Bob's e-mail and not to
        // the client.
        QCOMPARE(signInFrom("127.0.1.31", alice, alicePassword).status(), 200);
    }

    void refreshesAreLimitedPerAddress()
    {
        // An unknown token gets 400 while the address is within its limit, so a change to 429 can
        // only come from the count.
        const QByteArray refresh = request("POST", "/auth/v1/token?grant_type=refresh_token",
                                           jsonBody({{QStringLiteral("refresh_token"), QStringLiteral("not-a-token")}}));
        for (int i = 0; i < 30; ++i)
            QCOMPARE(exchange(m_port, refresh, {}, 0, "127.0.0.4").status(), 400);
        QCOMPARE(exchange(m_port, refresh, {}, 0, "127.0.0.4").status(), 429);
        // The same request from a fresh address is judged on its token again.
        QCOMPARE(exchange(m_port, refresh, {}, 0, "127.0.0.5").status(), 400);
    }
};

QTEST_GUILESS_MAIN(HostileRequestsTest)
#include "test_hostile_requests.moc"
