#pragma once
// What the local backend's benchmarks share: a blocking keep-alive HTTP connection that sends a
// prepared request and reads one whole answer, latency percentiles, and the machine's load.

#include <QByteArray>

#include <vector>

namespace tallyfern::bench {

class KeepAliveConnection {
public:
    explicit KeepAliveConnection(quint16 port);
    ~KeepAliveConnection();
    KeepAliveConnection(const KeepAliveConnection &) = delete;
    KeepAliveConnection &operator=(const KeepAliveConnection &) = delete;

    // Sends the request and reads one whole answer; returns its status, or 0 on failure.
    int roundTrip(const QByteArray &request);
    // Ends the connection from another thread: a roundTrip waiting on it returns 0.
    void cut();

private:
    int m_fd = -1;
    bool m_ok = false;
    QByteArray m_buffer;
};

// The p-th fraction (0.99: p99) of sorted values; 0 when there are none.
double percentile(const std::vector<double> &sorted, double p);
// The 1-minute load average and the number of cores, for the heading of a run.
QByteArray machineLoad();

}  // namespace tallyfern::bench
