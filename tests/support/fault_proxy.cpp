/*
 * Relays HTTP over loopback while spoiling some exchanges on purpose. Each accepted socket gets
 * its own serve() coroutine, which reads the request, picks a fault, and either ends the
 * connection itself or forwards the request over a fresh upstream socket and writes back all or
 * half of the answer. The coroutines interleave on one event loop and share the random generator,
 * the switches and the counters, so the seed fixes the sequence of draws while the arrival order
 * decides which request gets which.
 */
#include "fault_proxy.h"

#include <QCoroAbstractSocket>
#include <QCoroTimer>
#include <QPointer>
#include <QTcpSocket>

namespace tallyfern::test {

namespace {

// Bounds each single wait, not the whole message; newly arrived bytes start a fresh wait.
constexpr int kWaitMs = 30000;

// The length a head announces, or -1 when it names none.
qsizetype contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return -1;
}

// The head with its Connection header replaced by "close": one exchange per connection.
QByteArray closingHead(const QByteArray &head)
{
    QList<QByteArray> kept;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        if (name != "connection" && name != "keep-alive" && !line.trimmed().isEmpty())
            kept << line.trimmed();
    }
    return kept.join("\r\n") + "\r\nConnection: close\r\n\r\n";
}

// Reads one whole message (head and announced body, or up to the close when none is announced)
// from the socket; empty on a timeout before the head.
QCoro::Task<QByteArray> readMessage(QTcpSocket *socket, bool untilClose)
{
    QByteArray data;
    qsizetype headEnd = -1;
    for (;;) {
        data += socket->readAll();
        if (headEnd < 0)
            headEnd = data.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const qsizetype length = contentLength(data.left(headEnd));
            // With the head end at 40 and a length of 2, the message is complete at 46 bytes;
            // anything beyond is left out.
            if (length >= 0 && data.size() >= headEnd + 4 + length)
                co_return data.left(headEnd + 4 + length);
            if (length < 0 && !untilClose)
                co_return data;
        }
        if (socket->state() != QAbstractSocket::ConnectedState)
            co_return headEnd >= 0 ? data : QByteArray();
        const bool more = co_await qCoro(socket).waitForReadyRead(kWaitMs);
        // An open connection that stays silent gives an empty result even after the head; a closed
        // one goes round once more for its last bytes.
        if (!more && socket->bytesAvailable() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            co_return QByteArray();
    }
}

}  // namespace

FaultProxy::FaultProxy(const QUrl &upstream, quint32 seed, QObject *parent)
    : QObject(parent), m_upstream(upstream), m_random(seed)
{
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("fault proxy: cannot listen: %s", qPrintable(m_server.errorString()));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections. serve() returns here at its first
        // suspension and goes on by itself.
        while (QTcpSocket *client = m_server.nextPendingConnection())
            serve(client);
    });
}

QUrl FaultProxy::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

FaultProxy::Fault FaultProxy::nextFault()
{
    std::uniform_real_distribution<double> share(0, 1);
    // At a rate of 0.3, a draw of 0.42 is good and 0.12 is spoiled; as draws stay below 1, rate 0
    // spoils nothing and rate 1 everything.
    if (share(m_random) >= m_failureRate) {
        // A few of the good ones are slow, which is no failure.
        return share(m_random) < 0.05 ? Fault::Delay : Fault::None;
    }
    if (m_cutOnly)
        return Fault::Cut;
    switch (std::uniform_int_distribution<int>(0, 2)(m_random)) {
    case 0:
        return Fault::Drop;
    case 1:
        return Fault::Answer503;
    default:
        return Fault::Cut;
    }
}

QCoro::Task<> FaultProxy::serve(QTcpSocket *client)
{
    // The proxy may be destroyed during a wait, taking the client along as its child, so self is
    // tested after each co_await here before either is used.
    const QPointer<FaultProxy> self(this);
    client->setParent(this);
    // Gone once closed: deleting it earlier would throw away what is still being written.
    connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
    const QByteArray request = co_await readMessage(client, false);
    if (!self)
        co_return;
    if (request.isEmpty()) {
        client->deleteLater();
        co_return;
    }
    // Once answered or closed, a request has also raised one of passed, dropped, answered503 or
    // cut; delayed comes on top of these.
    ++m_figures.requests;
    // Offline takes no draw, so the schedule resumes where it stood.
    const Fault fault = m_offline ? Fault::Drop : nextFault();
    if (fault == Fault::Drop) {
        ++m_figures.dropped;
        client->abort();
        client->deleteLater();
        co_return;
    }
    if (fault == Fault::Answer503) {
        ++m_figures.answered503;
        client->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                      "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
        client->disconnectFromHost();
        co_return;
    }
    if (fault == Fault::Delay) {
        ++m_figures.delayed;
        co_await QCoro::sleepFor(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 400)(m_random)));
        if (!self)
            co_return;
    }

    QTcpSocket upstream;
    // QUrl::port() supplies no default for the scheme, so the upstream URL must name its port.
    upstream.connectToHost(m_upstream.host(), quint16(m_upstream.port()));
    const bool connected = co_await qCoro(&upstream).waitForConnected(kWaitMs);
    if (!self)
        co_return;
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    QByteArray answer;
    if (connected) {
        upstream.write(closingHead(request.left(headEnd)) + request.mid(headEnd + 4));
        answer = co_await readMessage(&upstream, true);
        if (!self)
            co_return;
    }
    if (answer.isEmpty()) {
        ++m_figures.dropped;
        client->abort();
        client->deleteLater();
        co_return;
    }
    const qsizetype answerHeadEnd = answer.indexOf("\r\n\r\n");
    const QByteArray head = closingHead(answer.left(answerHeadEnd));
    const QByteArray body = answer.mid(answerHeadEnd + 4);
    if (fault == Fault::Cut) {
        // The backend did the work; the caller never learns it.
        ++m_figures.cut;
        // An answer without a body is cut in its head.
        client->write(body.isEmpty() ? head.left(head.size() / 2) : head + body.left(body.size() / 2));
        // flush() hands the half answer to the system before abort() discards the buffer. The head
        // still announces the full length, so 100 announced bytes end after 50.
        client->flush();
        client->abort();
        client->deleteLater();
        co_return;
    }
    ++m_figures.passed;
    client->write(head + body);
    client->disconnectFromHost();
}

}  // namespace tallyfern::test
