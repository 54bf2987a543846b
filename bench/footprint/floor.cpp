// The floor the program's footprint is measured against: a bare Qt Widgets tray program with an
// icon, a menu and a tooltip that changes every second.

#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(QColor(0xdf, 0xea, 0x86));
    QSystemTrayIcon tray{QIcon(pixmap)};
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tray, [&] {
        const qint64 seconds = QDateTime::currentSecsSinceEpoch() - started;
        tray.setToolTip(QStringLiteral("Floor \u2014 %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    });
    tick.start(1000);
    tray.show();
    return QApplication::exec();
}
