#pragma once
// One client connection of the local backend: reads one request at a time under the limits,
// hands it on, writes its answer, and closes a connection that idles, takes too long to send
// a request, or breaks the rules. Lives on the serving thread.

#include "http_request_reader.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace tallyfern::backend {

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // idleTimeoutMs: how long the connection may stay silent between requests, and how long a
    // request may take to arrive from the end of the previous answer.
    HttpConnection(QTcpSocket *socket, const HttpLimits &limits, int idleTimeoutMs, QObject *parent = nullptr);

    // The answer to the request last received; then the next request is read.
    void answer(const HttpAnswer &answer);

signals:
    void requestReceived(const HttpRequest &request);

private:
    void readInput();
    void write(const HttpAnswer &answer, bool close);
    void closeAfterAnswer();
    void writtenOn();
    void shutDownWhenFlushed();
    void timedOut();

    QTcpSocket *m_socket;
    HttpRequestReader m_reader;
    QTimer m_timer;  // the idle limit, then the lingering close's limit
    int m_idleTimeoutMs;
    bool m_busy = false;      // a request is being answered
    bool m_keepAlive = true;  // of that request
    bool m_headOnly = false;  // that request was a HEAD: its answer goes without the body
    bool m_closing = false;   // the last answer is written; input is drained until the peer closes
    bool m_shutDown = false;
};

}  // namespace tallyfern::backend
