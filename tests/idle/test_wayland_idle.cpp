// Idle time from a real compositor's idle protocol: headless sway (1.7 offers org_kde_kwin_idle),
// with input from wtype's virtual keyboard.

#include "idle_probe.h"
#include "wayland_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <memory>

using namespace tallyfern;
using namespace tallyfern::test;

class TestWaylandIdle : public QObject {
    Q_OBJECT

    std::unique_ptr<WaylandSession> m_sway;

    void press()
    {
        QVERIFY(m_sway->run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Shift_L")}));
    }

private slots:
    void initTestCase()
    {
        m_sway = std::make_unique<WaylandSession>(WaylandSession::Options{});
        if (!m_sway->skipReason().isEmpty())
            QSKIP(qPrintable(m_sway->skipReason()));
        QVERIFY2(m_sway->isReady(), qPrintable(m_sway->errorString()));
        // An absolute path names the socket directly; no bus service answers for Mutter here.
        qputenv("WAYLAND_DISPLAY", QFile::encodeName(m_sway->waylandSocket()));
    }

    void cleanupTestCase() { m_sway.reset(); }

    // Registered with the threshold as its timeout: 0 until the compositor reports idle, then the
    // timeout plus the time since; input resets it; a new threshold registers again.
    void idleFromTheCompositor()
    {
        IdleProbe probe;
        QCOMPARE(QCoro::waitFor(probe.idleSeconds(2)), quint64(0));
        QVERIFY(probe.source() == IdleSource::IdleProtocol);

        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(probe.idleSeconds(2)) >= 2, 5000);
        QTest::qWait(1100);
        QVERIFY(QCoro::waitFor(probe.idleSeconds(2)) >= 3);

        press();
        QTRY_COMPARE(QCoro::waitFor(probe.idleSeconds(2)), quint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(probe.idleSeconds(2)) >= 2, 5000);

        QCOMPARE(QCoro::waitFor(probe.idleSeconds(1)), quint64(0));  // registered again, counting anew
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(probe.idleSeconds(1)) >= 1, 4000);
    }
};

QTEST_GUILESS_MAIN(TestWaylandIdle)
#include "test_wayland_idle.moc"
