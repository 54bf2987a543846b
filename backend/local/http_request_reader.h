#pragma once
// Reads HTTP/1.1 requests from the bytes of one connection, strictly and within fixed limits:
// a request that breaks a rule is refused with its status before more of it is buffered, and
// nothing after a refused head is ever read as a request of its own.

#include "http_message.h"

namespace tallyfern::backend {

struct HttpLimits {
    qsizetype requestLine = 1024 * 1024;  // method, target and version
    qsizetype headerFields = 16 * 1024;   // all header lines (and chunked trailers) together
    qsizetype body = 1024 * 1024;
};

class HttpRequestReader {
public:
    enum class State { NeedMore, Ready, Refused };

    explicit HttpRequestReader(const HttpLimits &limits = {}) : m_limits(limits) {}

    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // Parses what has arrived. Ready: take() gives the request, and bytes after it stay for the
    // next one. Refused: refusal() gives the status and text; the connection must then close.
    State parse();
    HttpRequest take();
    bool keepAlive() const { return m_keepAlive; }  // of the request last made ready

    // Once, when a head asking "Expect: 100-continue" has been accepted and its body is due.
    bool takeContinue() { return std::exchange(m_sendContinue, false); }
    // Part of a request has arrived (or one is complete but not taken).
    bool hasPartialRequest() const { return m_stage != Stage::Head || !m_buffer.isEmpty(); }

    struct Refusal {
        int status = 400;
        QString message;
    };
    Refusal refusal() const { return m_refusal; }

private:
    enum class Stage { Head, FixedBody, ChunkSize, ChunkData, Trailers, Done, Failed };

    State refuse(int status, const QString &message);
    State parseHead();
    State parseChunked();
    bool parseHeaderLine(const QByteArray &line);

    HttpLimits m_limits;
    QByteArray m_buffer;
    Stage m_stage = Stage::Head;
    HttpRequest m_request;
    qint64 m_remaining = 0;  // body bytes (or bytes of the current chunk) still to come
    qsizetype m_trailerBytes = 0;
    bool m_keepAlive = true;
    bool m_sendContinue = false;
    Refusal m_refusal;
};

}  // namespace tallyfern::backend
