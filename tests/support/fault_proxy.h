#pragma once
// A loopback HTTP proxy in front of a real server (the local backend) that spoils requests on a
// seeded schedule: it drops the connection, answers 503, holds the request a while before passing
// it on, or passes it on and cuts the answer mid-body. It can also go offline for a stretch: every
// connection is then dropped unanswered. One request per connection: the answer ends it.
//
//   FaultProxy proxy(backend.projectUrl(), /*seed*/ 13);
//   proxy.setFailureRate(0.3);              // share of requests spoiled
//   settings.projectUrl = proxy.url();
//   proxy.setOffline(true); ... proxy.setOffline(false);
//
// The figures count what it did, for the test to print.

#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <random>

class QTcpSocket;

namespace tallyfern::test {

class FaultProxy : public QObject {
    Q_OBJECT
public:
    struct Figures {
        int requests = 0;
        int passed = 0;    // passed on whole (a delayed one included)
        int dropped = 0;   // connection closed unanswered, offline or by the schedule
        int answered503 = 0;
        int delayed = 0;
        int cut = 0;       // passed on, answer cut mid-body
    };

    FaultProxy(const QUrl &upstream, quint32 seed, QObject *parent = nullptr);

    QUrl url() const;
    void setFailureRate(double rate) { m_failureRate = rate; }
    void setOffline(bool offline) { m_offline = offline; }
    // Every spoiled request is passed on and its answer cut: the backend did the work.
    void setCutOnly(bool cutOnly) { m_cutOnly = cutOnly; }
    const Figures &figures() const { return m_figures; }

private:
    enum class Fault { None, Drop, Answer503, Delay, Cut };
    Fault nextFault();
    QCoro::Task<> serve(QTcpSocket *client);

    QTcpServer m_server;
    const QUrl m_upstream;
    std::mt19937 m_random;
    double m_failureRate = 0;
    bool m_offline = false;
    bool m_cutOnly = false;
    Figures m_figures;
};

}  // namespace tallyfern::test
