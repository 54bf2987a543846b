#pragma once
// A loopback HTTP/1.1 server whose answers a test scripts, for injecting the faults a real
// backend rarely shows on demand: 5xx answers, dropped connections, slow, dripping or missing
// answers.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <functional>
#include <memory>

class QTcpSocket;

namespace tallyfern::test {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                      // path and query exactly as sent
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;

    QByteArray path() const
    {
        const qsizetype mark = target.indexOf('?');
        return mark < 0 ? target : target.left(mark);
    }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct HttpAnswer {
    enum class Kind { Reply, Drop, Hang };
    Kind kind = Kind::Reply;
    int status = 200;
    QByteArray body;
    int delayMs = 0;  // real time before the answer (or the drop) goes out
    int dripMs = 0;   // when set, the body goes out one byte per this many milliseconds
    QList<std::pair<QByteArray, QByteArray>> headers;  // besides Content-Type and Content-Length

    static HttpAnswer json(int status, const QByteArray &body, int delayMs = 0)
    {
        return {Kind::Reply, status, body, delayMs, 0, {}};
    }
    static HttpAnswer drip(int status, const QByteArray &body, int intervalMs)
    {
        return {Kind::Reply, status, body, 0, intervalMs, {}};
    }
    HttpAnswer withHeader(const QByteArray &name, const QByteArray &value) const
    {
        HttpAnswer answer = *this;
        answer.headers.append({name, value});
        return answer;
    }
    // Closes the connection part-way through an answer.
    static HttpAnswer drop() { return {Kind::Drop, 0, {}, 0, 0, {}}; }
    static HttpAnswer hang() { return {Kind::Hang, 0, {}, 0, 0, {}}; }
};

class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    using Script = std::function<HttpAnswer(const HttpRequest &)>;

    explicit ScriptedHttpServer(Script script = {});
    // Serves HTTPS with this certificate and key instead.
    ScriptedHttpServer(const QSslConfiguration &tls, Script script);

    // "http://127.0.0.1:<port>", or https
    QString url() const;
    void setScript(Script script) { m_script = std::move(script); }
    const QList<HttpRequest> &requests() const { return m_requests; }
    // How many requests went to this path (the query not counted).
    int count(const QByteArray &path) const;

private:
    void start();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpAnswer &answer);

    const bool m_tls;
    Script m_script;
    QList<HttpRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Last, so it goes first: its connections still reach the members above while they close.
    std::unique_ptr<QTcpServer> m_server;
};

}  // namespace tallyfern::test
