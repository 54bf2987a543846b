// Requests per second and latency of the local backend for the day-entries request (the one the
// panel sends most), with 1,000 entries in the table: first over one keep-alive connection, then
// over 32 concurrent keep-alive connections; for reference, the same 32 connections asking for a
// static page: the server's own request path without the database, measured in the same run,
// since other work on a shared machine moves all these figures. Prints them with the machine's
// load; asserts nothing.
//
//   build/bench/local_backend_bench [requests per connection, default 2000 / 200]

#include "http_bench_client.h"
#include "local_backend_fixture.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tallyfern::bench;
using namespace tallyfern::test;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double seconds = 0;
    std::vector<double> latenciesMs;
    int failures = 0;
};

Figures run(quint16 port, const QByteArray &request, int connections, int perConnection)
{
    Figures figures;
    std::vector<std::vector<double>> latencies{size_t(connections)};
    std::vector<int> failures(size_t(connections), 0);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            KeepAliveConnection connection(port);
            latencies[size_t(c)].reserve(size_t(perConnection));
            for (int i = 0; i < perConnection; ++i) {
                const auto t0 = Clock::now();
                const int status = connection.roundTrip(request);
                latencies[size_t(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (status != 200)
                    ++failures[size_t(c)];
            }
        });
    }
    for (auto &t : threads)
        t.join();
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t c = 0; c < latencies.size(); ++c) {
        figures.latenciesMs.insert(figures.latenciesMs.end(), latencies[c].begin(), latencies[c].end());
        figures.failures += failures[c];
    }
    std::sort(figures.latenciesMs.begin(), figures.latenciesMs.end());
    return figures;
}

void print(const char *label, const Figures &f)
{
    std::printf("%-34s %6zu requests  %8.0f req/s  p50 %6.2f ms  p99 %6.2f ms  failures %d\n", label,
                f.latenciesMs.size(), double(f.latenciesMs.size()) / f.seconds, percentile(f.latenciesMs, 0.50),
                percentile(f.latenciesMs, 0.99), f.failures);
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int sequentialCount = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int concurrentPerConnection = argc > 1 ? std::max(1, atoi(argv[1]) / 10) : 200;

    LocalBackendFixture backend;
    if (!backend.isReady()) {
        std::fprintf(stderr, "local backend did not start: %s\n", qPrintable(backend.errorString()));
        return 1;
    }
    const QString user = backend.addUser(QStringLiteral("bench@example.com"), QStringLiteral("bench-password"));
    // 1,000 entries, one every 2.4 hours over 100 days, on two projects (one with a client).
    const bool seeded = backend.execute(QStringLiteral(
        "with c as (insert into public.clients (user_id, name) values ($1, 'Client') returning id), "
        "p as (insert into public.projects (user_id, client_id, name, rate, color) "
        "      select $1, c.id, 'Project', 100, '#336699' from c returning id) "
        "insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds) "
        "select $1, p.id, 'Entry ' || i, timestamptz '2024-03-01Z' + i * interval '144 minutes', "
        "       timestamptz '2024-03-01Z' + i * interval '144 minutes' + interval '1 hour', 3600 "
        "from p, generate_series(0, 999) i"), {user});
    backend.execute(QStringLiteral("analyze"));
    const QString token = backend.signIn(QStringLiteral("bench@example.com"), QStringLiteral("bench-password"))
                              .value(QLatin1String("access_token")).toString();
    if (!seeded || token.isEmpty()) {
        std::fprintf(stderr, "seeding failed: %s\n", qPrintable(backend.lastError()));
        return 1;
    }

    const QByteArray query =
        "select=" + QUrl::toPercentEncoding("*,projects(name,rate,color,clients(name))")
        + "&user_id=" + QUrl::toPercentEncoding("eq." + user)
        + "&start_time=" + QUrl::toPercentEncoding("lte.2024-04-20T23:59:59.999Z")
        + "&or=" + QUrl::toPercentEncoding("(end_time.gte.2024-04-20T00:00:00.000Z,end_time.is.null)")
        + "&order=" + QUrl::toPercentEncoding("start_time.desc");
    const quint16 port = quint16(backend.projectUrl().port());
    const QByteArray request = "GET /rest/v1/time_entries?" + query + " HTTP/1.1\r\n"
        "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n"
        "apikey: " + backend.publishableKey().toUtf8() + "\r\n"
        "Authorization: Bearer " + token.toUtf8() + "\r\n"
        "Accept-Profile: public\r\n"
        "Connection: keep-alive\r\n\r\n";

    {
        KeepAliveConnection probe(port);
        if (probe.roundTrip(request) != 200) {
            std::fprintf(stderr, "the day-entries request failed\n");
            return 1;
        }
    }
    const QByteArray page = "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    // Other work on the machine moves these figures a lot: say how busy it was.
    std::printf("day-entries request, 1,000 entries in time_entries (10 on the day asked for); %s\n",
                machineLoad().constData());
    run(port, request, 1, 200);  // warm-up
    print("1 connection, sequential", run(port, request, 1, sequentialCount));
    print("32 concurrent connections", run(port, request, 32, concurrentPerConnection));
    print("reference: 32 conn., static page", run(port, page, 32, concurrentPerConnection));
    std::printf("%s\n", machineLoad().constData());
    return 0;
}
