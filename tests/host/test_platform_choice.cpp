// Qt's platform on a Wayland session: XWayland on GNOME and KDE when it is there, Qt's own choice
// everywhere else and whenever the user has chosen.

#include "platform_choice.h"

#include <QTest>

using namespace tallyfern;

class TestPlatformChoice : public QObject {
    Q_OBJECT

private slots:
    void preferredPlatform_data()
    {
        QTest::addColumn<QString>("qtPlatform");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QByteArray>("platform");
        // Qt reads a platform value with semicolons as a list to try in order, so xcb comes first
        // and wayland is the fallback if xcb cannot load.
        const QByteArray xwayland("xcb;wayland");
        // A null byte array. QCOMPARE treats null and empty as equal, so either one passes as no
        // preference.
        const QByteArray qtsChoice;
        QTest::newRow("GNOME on Wayland") << "" << "wayland" << "GNOME" << ":0" << xwayland;
        QTest::newRow("KDE on Wayland") << "" << "wayland" << "KDE" << ":1" << xwayland;
        // The desktop variable is a colon-separated list, so a match on any entry counts, here the
        // second. The "X-GNOMEish" row rules out a plain substring search.
        QTest::newRow("GNOME named second") << "" << "wayland" << "ubuntu:GNOME" << ":0" << xwayland;
        // Differs from the first row only in the empty display, which alone must turn the
        // preference off.
        QTest::newRow("GNOME without XWayland") << "" << "wayland" << "GNOME" << "" << qtsChoice;
        QTest::newRow("KDE on X11") << "" << "x11" << "KDE" << ":0" << qtsChoice;
        QTest::newRow("no session type") << "" << "" << "GNOME" << ":0" << qtsChoice;
        QTest::newRow("sway") << "" << "wayland" << "sway" << ":0" << qtsChoice;
        QTest::newRow("another compositor") << "" << "wayland" << "Hyprland" << ":0" << qtsChoice;
        QTest::newRow("a name holding GNOME") << "" << "wayland" << "X-GNOMEish" << ":0" << qtsChoice;
        QTest::newRow("no desktop named") << "" << "wayland" << "" << ":0" << qtsChoice;
        // The other three values would give "xcb;wayland"; a platform already named must win over
        // them.
        QTest::newRow("the user chose Wayland") << "wayland" << "wayland" << "GNOME" << ":0" << qtsChoice;
        QTest::newRow("the user chose xcb") << "xcb" << "wayland" << "KDE" << ":0" << qtsChoice;
    }
    void preferredPlatform()
    {
        QFETCH(QString, qtPlatform);
        QFETCH(QString, sessionType);
        QFETCH(QString, currentDesktop);
        QFETCH(QString, display);
        QFETCH(QByteArray, platform);
        // The four fields are filled by position and are all strings, so a swapped pair would
        // still compile.
        QCOMPARE(preferredQtPlatform({qtPlatform, sessionType, currentDesktop, display}), platform);
    }
};

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "test_platform_choice.moc"
