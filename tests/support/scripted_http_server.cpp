/*
 * Accepts connections on a loopback port, collects the bytes of each in a buffer of its own and
 * cuts complete requests out of it. A request is recorded first, then given to the script, and
 * answer() sends, delays, drips, breaks off or withholds the result. All of this runs on signals
 * and timers, so the event loop of the server's thread has to run: a test that blocks that thread
 * gets no answer.
 */
#include "scripted_http_server.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace tallyfern::test {

ScriptedHttpServer::ScriptedHttpServer(Script script)
    : m_tls(false), m_script(std::move(script)), m_server(std::make_unique<QTcpServer>())
{
    start();
}

ScriptedHttpServer::ScriptedHttpServer(const QSslConfiguration &tls, Script script)
    : m_tls(true), m_script(std::move(script)), m_server(std::make_unique<QSslServer>())
{
    static_cast<QSslServer *>(m_server.get())->setSslConfiguration(tls);
    start();
}

void ScriptedHttpServer::start()
{
    // No port is given, so the system picks a free one and several servers can run side by side;
    // url() reads it back.
    if (!m_server->listen(QHostAddress::LocalHost))
        qFatal("scripted server: cannot listen: %s", qPrintable(m_server->errorString()));
    // Emitted once a connection is ready to use: for HTTPS, after the handshake.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QString ScriptedHttpServer::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(m_server->serverPort());
}

// Requests are recorded before they are answered, so hung and dropped ones count too. A request
// for "/a?x=1" counts for "/a".
int ScriptedHttpServer::count(const QByteArray &path) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&](const HttpRequest &r) { return r.path() == path; }));
}

void ScriptedHttpServer::readFrom(QTcpSocket *socket)
{
    // A request may come in pieces, or with the next one right behind it. What does not yet make a
    // whole request stays here for the next readyRead.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        HttpRequest request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing Content-Length reads as 0, a request without a body. With a head of 40 bytes
        // and a length of 5, the request is whole at 40 + 4 + 5 = 49 bytes; until then nothing is
        // removed and the head is parsed again on the next read.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        answer(socket, m_script ? m_script(request) : HttpAnswer::json(404, "{}"));
    }
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const HttpAnswer &answer)
{
    if (answer.kind == HttpAnswer::Kind::Hang)
        return;
    // The connection may close during the delay; the guarded pointer is then null and nothing is
    // sent. The lambda keeps its own copy of the answer, as the caller's may be gone by then.
    QPointer<QTcpSocket> target(socket);
    auto send = [target, answer] {
        if (!target)
            return;
        if (answer.kind == HttpAnswer::Kind::Drop) {
            // Part of an answer first: with no byte received the client would quietly resend.
            target->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{");
            // abort() throws away whatever still waits to be written, so the bytes are pushed out
            // first.
            target->flush();
            target->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
        for (const auto &[name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(answer.body.size())
             + "\r\nConnection: keep-alive\r\n\r\n";
        if (answer.dripMs <= 0) {
            target->write(out + answer.body);
            return;
        }
        target->write(out);
        auto *drip = new QTimer(target.data());  // ends with the connection
        // Counts the bytes sent across ticks. The body "abc" at 50 ms goes out as a, b and c after
        // about 50, 100 and 150 ms, and the tick at 200 ms stops the timer.
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(drip, &QTimer::timeout, target.data(), [drip, target, sent, body = answer.body] {
            if (*sent >= body.size()) {
                drip->stop();
                return;
            }
            target->write(body.mid((*sent)++, 1));
        });
        drip->start(answer.dripMs);
    };
    // Never synchronously: a drop would delete the socket while its request is still being read.
    QTimer::singleShot(answer.delayMs, this, send);
}

}  // namespace tallyfern::test
