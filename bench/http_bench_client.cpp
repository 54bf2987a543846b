/*
 * Blocking loopback HTTP client and small reporting helpers for benchmarks. The constructor
 * connects once and records success in m_ok, which roundTrip checks before sending. Each roundTrip
 * then reuses the same socket and buffer, so calls on one connection must not overlap.
 */
#include "http_bench_client.h"

#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tallyfern::bench {

KeepAliveConnection::KeepAliveConnection(quint16 port)
{
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    // Sends small requests at once; Nagle's algorithm could hold them back and distort the
    // latencies.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_ok = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

KeepAliveConnection::~KeepAliveConnection()
{
    ::close(m_fd);
}

void KeepAliveConnection::cut()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

int KeepAliveConnection::roundTrip(const QByteArray &request)
{
    if (!m_ok || ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return 0;
    m_buffer.clear();
    qsizetype headerEnd = -1;
    qsizetype total = -1;
    char chunk[65536];
    // The total stays -1 until the blank line arrives, since headers may span several reads.
    while (total < 0 || m_buffer.size() < total) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return 0;
        m_buffer.append(chunk, n);
        if (headerEnd < 0 && (headerEnd = m_buffer.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = m_buffer.toLower().indexOf("content-length:");
            if (at < 0)
                return 0;
            const qsizetype lineEnd = m_buffer.indexOf("\r\n", at);
            // With the blank line at 80 and a length of 20, the answer is complete at 80 + 4 + 20
            // = 104 bytes.
            total = headerEnd + 4 + m_buffer.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
        }
    }
    return m_buffer.mid(9, 3).toInt();
}

double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    // Ten values and p = 1.0 give index 10, clamped to 9.
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

QByteArray machineLoad()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readLine().split(' ').value(0) : "?";
    return "load average " + load + " on " + QByteArray::number(QThread::idealThreadCount()) + " cores";
}

}  // namespace tallyfern::bench
