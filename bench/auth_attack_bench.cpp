// The local backend's sign-in under attack. Prints three tables with the machine's load;
// asserts nothing.
//  1. Sign-in timing, taken in turns over one connection: an unknown e-mail, a wrong password
//     for an existing account and, for reference, the right password (which also opens a
//     session). The first two should be within 10 % of each other.
//  2. 200 connections sending wrong-password sign-ins as fast as they are answered, beside one
//     client reading its day over its own connection: that client's latency, against the same
//     client alone just before. Rate limit off.
//  3. The same with the hosted default rate limit (30 sign-ins per 5 minutes per address and
//     per e-mail): the attackers get 429s.
//
//   build/bench/auth_attack_bench [seconds of each attack, default 10] [timing rounds, default 40]

#include "http_bench_client.h"
#include "local_backend_fixture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

using namespace tallyfern::bench;
using namespace tallyfern::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int attackers = 200;
const QString target = QStringLiteral("alice@example.com");
const QString targetPassword = QStringLiteral("Alice-pass-1");
const QString reader = QStringLiteral("reader@example.com");
const QString readerPassword = QStringLiteral("Reader-pass-1");

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One local backend, started with the given arguments, and the measurements taken against it.
// prepare() must have succeeded before a print method is called, since it sets the port and the
// day request they use.
class Bench {
public:
    explicit Bench(const QStringList &serverArguments)
    {
        auto options = LocalBackendFixture::defaultOptions();
        options.serverArguments = serverArguments;
        m_backend = std::make_unique<LocalBackendFixture>(options);
    }

    bool prepare()
    {
        if (!m_backend->isReady()) {
            std::fprintf(stderr, "local backend did not start: %s\n", qPrintable(m_backend->errorString()));
            return false;
        }
        m_port = quint16(m_backend->projectUrl().port());
        const QString id = m_backend->addUser(reader, readerPassword);
        // The && chain stops at the first step that fails. The insert makes 1,000 one-hour entries
        // 144 minutes apart, which is ten a day over 100 days from 1 March 2024.
        const bool seeded = !id.isEmpty() && !m_backend->addUser(target, targetPassword).isEmpty()
            && m_backend->execute(QStringLiteral(
                   "insert into public.time_entries (user_id, description, start_time, end_time, duration_seconds) "
                   "select $1, 'Entry ' || i, timestamptz '2024-03-01Z' + i * interval '144 minutes', "
                   "       timestamptz '2024-03-01Z' + i * interval '144 minutes' + interval '1 hour', 3600 "
                   "from generate_series(0, 999) i"), {id});
        // The reader signs in once, before any attack starts, so its reads never depend on a
        // sign-in that the rate limit might refuse.
        const QByteArray token = m_backend->signIn(reader, readerPassword).value(QLatin1String("access_token")).toString().toUtf8();
        if (!seeded || token.isEmpty()) {
            std::fprintf(stderr, "seeding failed: %s\n", qPrintable(m_backend->lastError()));
            return false;
        }
        // Asks for entries that start by the end of 20 April and end after its beginning or not at
        // all. That day is 50 days after the first entry, so it holds entries 500 to 509: ten rows
        // out of the 1,000.
        const QByteArray query = "select=" + QUrl::toPercentEncoding("*,projects(name,rate,color,clients(name))")
            + "&user_id=" + QUrl::toPercentEncoding("eq." + id)
            + "&start_time=" + QUrl::toPercentEncoding("lte.2024-04-20T23:59:59.999Z")
            + "&or=" + QUrl::toPercentEncoding("(end_time.gte.2024-04-20T00:00:00.000Z,end_time.is.null)")
            + "&order=" + QUrl::toPercentEncoding("start_time.desc");
        // Built once, so the measured reads contain no work for putting the request together.
        m_dayRequest = "GET /rest/v1/time_entries?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "
            + key() + "\r\nAuthorization: Bearer " + token + "\r\nAccept-Profile: public\r\n\r\n";
        return true;
    }

    // The length counts the bytes of the encoded body. It has to be exact because the connection
    // stays open: a wrong one would make the server misjudge where the next request begins.
    QByteArray signInRequest(const QString &email, const QString &password) const
    {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                                          {QStringLiteral("password"), password},
                                                          {QStringLiteral("gotrue_meta_security"), QJsonObject()}})
                                    .toJson(QJsonDocument::Compact);
        return "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key()
            + "\r\nAuthorization: Bearer " + key() + "\r\nContent-Type: application/json;charset=UTF-8\r\n"
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // Each round sends all three kinds one after the other, so a change in the machine's load
    // falls on all of them alike rather than on one.
    void printTiming(int rounds) const
    {
        KeepAliveConnection connection(m_port);
        std::map<int, std::vector<double>> times;  // by kind: 0 unknown, 1 wrong, 2 right
        int failures = 0;
        for (int i = 0; i < rounds; ++i) {
            // Made before the clock starts, so building the JSON is not part of the time. The
            // unknown address and the wrong password change with every round.
            const QByteArray requests[] = {
                signInRequest(QStringLiteral("nobody-%1@example.com").arg(i), targetPassword),
                signInRequest(target, QStringLiteral("wrong-guess-%1").arg(i)),
                signInRequest(target, targetPassword),
            };
            for (int kind = 0; kind < 3; ++kind) {
                const auto start = Clock::now();
                const int status = connection.roundTrip(requests[kind]);
                times[kind].push_back(millisecondsSince(start));
                // The comparison adds 1 for an unexpected status: the right password should give
                // 200, the other two 400.
                failures += status != (kind == 2 ? 200 : 400);
            }
        }
        std::printf("\n1. Sign-in time, %d rounds in turns over one connection; %s\n", rounds, machineLoad().constData());
        std::printf("%-34s %10s %10s\n", "", "mean ms", "median ms");
        const char *labels[] = {"unknown e-mail", "wrong password", "reference: right password"};
        double means[3];
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<double> &t = times[kind];
            std::sort(t.begin(), t.end());
            means[kind] = std::accumulate(t.begin(), t.end(), 0.0) / double(t.size());
            std::printf("%-34s %10.2f %10.2f\n", labels[kind], means[kind], percentile(t, 0.5));
        }
        // Means of 51 ms and 50 ms, for example, print as 1.020 and +2.0 %.
        std::printf("unknown e-mail / wrong password: %.3f (%+.1f %%); unexpected answers: %d\n", means[0] / means[1],
                    (means[0] / means[1] - 1) * 100, failures);
    }

    // readDay() returns the latencies in ascending order, which printReader() relies on. Failed
    // reads are in both members: their time is kept and they are counted.
    struct ReaderFigures {
        std::vector<double> latencies;
        int failures = 0;
    };

    void printAttack(const char *heading, int seconds) const
    {
        // The reference takes half the time of the attack. main() allows no fewer than 2 seconds,
        // so this is at least 1 and the division in printReader() never meets a zero.
        const ReaderFigures alone = readDay(seconds / 2, false);
        std::map<int, int> statuses;
        const ReaderFigures attacked = readDay(seconds, true, &statuses);
        std::printf("\n%s; %s\n", heading, machineLoad().constData());
        printReader("reader alone (reference)", alone, seconds / 2);
        printReader("reader beside 200 attackers", attacked, seconds);
        std::printf("attackers' answers:");
        for (const auto &[status, count] : statuses)
            std::printf("  %d: %d", status, count);
        // Only answers of 400 count as password checks; 429s appear just in the list before. The
        // [] adds a zero entry when there was no 400, which does no harm after the loop has
        // printed. 500 such answers in 10 seconds give 50.0.
        std::printf("  (%.1f password checks/s)\n", statuses[400] / double(seconds));
    }

private:
    QByteArray key() const { return m_backend->publishableKey().toUtf8(); }

    // The reader's day requests for `seconds`, alone or beside the attackers (whose answers are
    // counted by status into *statuses).
    ReaderFigures readDay(int seconds, bool attack, std::map<int, int> *statuses = nullptr) const
    {
        std::atomic<bool> stop = false;
        std::vector<std::unique_ptr<KeepAliveConnection>> connections;
        // One map per attacker, all made before the threads start, so each thread counts in its
        // own without a lock. They are added up after the join.
        std::vector<std::map<int, int>> answers(attackers);
        std::vector<std::thread> threads;
        const QByteArray guess = signInRequest(target, QStringLiteral("a-wrong-guess"));
        for (int a = 0; attack && a < attackers; ++a) {
            connections.push_back(std::make_unique<KeepAliveConnection>(m_port));
            threads.emplace_back([&, a] {
                while (!stop) {
                    const int status = connections[size_t(a)]->roundTrip(guess);
                    // An answer that comes in after the stop, perhaps because the connection was
                    // cut, is not counted.
                    if (stop)
                        break;
                    ++answers[size_t(a)][status];
                    // A status of 0 is counted once and ends this attacker, which would otherwise
                    // spin on it.
                    if (status == 0)
                        break;
                }
            });
        }
        ReaderFigures figures;
        KeepAliveConnection connection(m_port);
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        // The time is tested only between reads, so the last one may run past the end; the printed
        // rate still divides by the nominal seconds.
        while (Clock::now() < end) {
            const auto start = Clock::now();
            figures.failures += connection.roundTrip(m_dayRequest) != 200;
            figures.latencies.push_back(millisecondsSince(start));
        }
        // The order matters. The flag comes first, so that a thread woken by the cut sees it and
        // leaves; the cut then frees threads still waiting for an answer; only after that can the
        // joins finish.
        stop = true;
        for (auto &c : connections)
            c->cut();
        for (auto &t : threads)
            t.join();
        for (const auto &perAttacker : answers) {
            for (const auto &[status, count] : perAttacker) {
                if (statuses)
                    (*statuses)[status] += count;
            }
        }
        // Puts the slowest read last, where printReader() takes the maximum from.
        std::sort(figures.latencies.begin(), figures.latencies.end());
        return figures;
    }

    static void printReader(const char *label, const ReaderFigures &f, int seconds)
    {
        std::printf("%-34s %6zu reads  %7.0f reads/s  p50 %6.2f ms  p99 %7.2f ms  max %7.2f ms  failures %d\n", label,
                    f.latencies.size(), double(f.latencies.size()) / seconds, percentile(f.latencies, 0.5),
                    percentile(f.latencies, 0.99), f.latencies.empty() ? 0.0 : f.latencies.back(), f.failures);
    }

    std::unique_ptr<LocalBackendFixture> m_backend;
    quint16 m_port = 0;
    QByteArray m_dayRequest;
};

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, so such an argument ends up as the minimum: 2
    // seconds here, 1 round below.
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 40;
    {
        // The enclosing block destroys this bench and its backend before the second one is
        // started, so the two never run side by side.
        Bench unlimited({QStringLiteral("--sign-in-rate-limit"), QStringLiteral("0")});
        if (!unlimited.prepare())
            return 1;
        unlimited.printTiming(rounds);
        unlimited.printAttack("2. 200 connections of wrong-password sign-ins, rate limit off", seconds);
    }
    // No arguments, so this server keeps its own default limit. The sign-in timing is not repeated
    // here, as its many attempts on one account would soon meet that limit.
    Bench limited({});
    if (!limited.prepare())
        return 1;
    limited.printAttack("3. The same with the default rate limit (30 per 5 minutes)", seconds);
    return 0;
}
