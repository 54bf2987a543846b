// The real program on GNOME's and KDE's Wayland: headless Mutter and KWin, each with XWayland, as
// an ordinary user. Neither lets a Wayland client place its window (Mutter puts the panel at the
// top middle of the output, KWin in its centre), so there the program runs through XWayland, and
// "open" shows the panel at the top-right corner of the output, as X11 positions are honoured.

#include "wayland_session.h"

#include <QTest>

using namespace tallyfern::test;

namespace {

QRect panelWindow(const WaylandSession &session)
{
    for (const WaylandSession::XWindow &window : session.xWindows(QStringLiteral("tallyfern")))
        if (window.rect.size() == QSize(660, 395))
            return window.rect;
    return {};
}

}  // namespace

class TestWaylandDesktopsE2e : public QObject {
    Q_OBJECT

private slots:
    void openShowsThePanelAtTheTopRight_data()
    {
        QTest::addColumn<WaylandSession::Compositor>("compositor");
        QTest::newRow("GNOME (Mutter)") << WaylandSession::Compositor::Mutter;
        QTest::newRow("KDE (KWin)") << WaylandSession::Compositor::KWin;
    }
    void openShowsThePanelAtTheTopRight()
    {
        QFETCH(WaylandSession::Compositor, compositor);
        WaylandSession session({.compositor = compositor});
        if (!session.skipReason().isEmpty())
            QSKIP(qPrintable(session.skipReason()));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));

        // Started as the desktop starts it: no platform named.
        QProcess app;
        const auto stop = qScopeGuard([&app] { WaylandSession::end(app); });
        QVERIFY(session.startTallyfern(app, QStringLiteral(TALLYFERN_BIN)));
        QVERIFY(panelWindow(session).isNull());

        QVERIFY(session.run(QStringLiteral(TALLYFERN_BIN), {"open"}));
        // An X11 window on the session's XWayland, 8 px in from the output's top-right corner (no bar
        // holds the top of these outputs), not where the compositor would put a Wayland window.
        QTRY_VERIFY_WITH_TIMEOUT(!panelWindow(session).isNull(), 10000);
        QCOMPARE(panelWindow(session).topLeft(), QPoint(WaylandSession::outputWidth - 660 - 8, 8));
        QCOMPARE(app.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestWaylandDesktopsE2e)
#include "test_wayland_desktops_e2e.moc"
