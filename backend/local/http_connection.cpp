#include "http_connection.h"

#include <QJsonObject>
#include <QSslSocket>

#include <sys/socket.h>

namespace tallyfern::backend {

namespace {

// While a request is answered nothing more is read: what the client sends meanwhile waits in
// this buffer and then in the kernel's, so a connection never holds more than its limits.
constexpr qint64 socketReadBuffer = 64 * 1024;
// The next request is read only once the answers before it are this close to sent: a client that
// sends many requests and never reads its answers cannot make the server hold them all.
constexpr qint64 maxUnsentAnswers = 256 * 1024;
// After a final answer the connection still reads (and drops) what the client is sending, so
// that closing does not reset the connection before the client has read the answer.
constexpr int lingerMs = 2000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

qint64 unsentBytes(QTcpSocket *socket)
{
    const auto *ssl = qobject_cast<QSslSocket *>(socket);
    return socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
}

HttpAnswer refusalAnswer(int status, const QString &message)
{
    return HttpAnswer::json(status, QJsonDocument(QJsonObject{{QStringLiteral("message"), message}}));
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const HttpLimits &limits, int idleTimeoutMs, QObject *parent)
    : QObject(parent), m_socket(socket), m_reader(limits), m_idleTimeoutMs(idleTimeoutMs)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(socketReadBuffer);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::timedOut);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readInput);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::writtenOn);
    if (auto *ssl = qobject_cast<QSslSocket *>(m_socket))
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &HttpConnection::writtenOn);
    m_timer.start(m_idleTimeoutMs);
}

void HttpConnection::readInput()
{
    if (m_closing) {
        m_socket->readAll();
        return;
    }
    if (m_busy || unsentBytes(m_socket) > maxUnsentAnswers)
        return;
    m_reader.append(m_socket->readAll());
    switch (m_reader.parse()) {
    case HttpRequestReader::State::NeedMore:
        if (m_reader.takeContinue())
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        return;
    case HttpRequestReader::State::Refused: {
        const auto refusal = m_reader.refusal();
        m_headOnly = false;
        write(refusalAnswer(refusal.status, refusal.message), true);
        closeAfterAnswer();
        return;
    }
    case HttpRequestReader::State::Ready: {
        m_busy = true;
        m_timer.stop();
        m_keepAlive = m_reader.keepAlive();
        HttpRequest request = m_reader.take();
        m_headOnly = request.method == "HEAD";
        request.clientAddress = m_socket->peerAddress().toString().toLatin1();
        emit requestReceived(request);
        return;
    }
    }
}

void HttpConnection::answer(const HttpAnswer &answer)
{
    if (!m_busy || m_closing)
        return;
    m_busy = false;
    write(answer, !m_keepAlive);
    if (!m_keepAlive) {
        closeAfterAnswer();
        return;
    }
    m_timer.start(m_idleTimeoutMs);
    readInput();  // a request that arrived meanwhile
}

void HttpConnection::write(const HttpAnswer &answer, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    if (answer.status != 204)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";
    // A HEAD is answered with the length its GET would have, and no body.
    m_socket->write(m_headOnly ? head : head + answer.body);
}

void HttpConnection::writtenOn()
{
    shutDownWhenFlushed();
    if (!m_closing && !m_busy && unsentBytes(m_socket) <= maxUnsentAnswers)
        readInput();  // requests held back while the answers before them went out
}

void HttpConnection::closeAfterAnswer()
{
    m_closing = true;
    m_timer.start(lingerMs);
    shutDownWhenFlushed();
}

void HttpConnection::shutDownWhenFlushed()
{
    if (!m_closing || m_shutDown || m_socket->bytesToWrite() > 0)
        return;
    if (auto *ssl = qobject_cast<QSslSocket *>(m_socket); ssl && ssl->encryptedBytesToWrite() > 0)
        return;
    // Half-close: the client sees the end of the answer and closes; its pending input is drained.
    m_shutDown = true;
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
}

void HttpConnection::timedOut()
{
    if (!m_closing && m_reader.hasPartialRequest()) {
        write(refusalAnswer(408, QStringLiteral("Request timeout")), true);
        closeAfterAnswer();
        return;
    }
    m_socket->abort();
    deleteLater();
}

}  // namespace tallyfern::backend
