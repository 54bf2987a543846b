/*
 * Drives and inspects X11 windows by running xdotool as a separate process and parsing what it
 * prints. Window queries go through two steps, a search for ids and then one geometry call per id,
 * and the tray item and panel are picked out of that result by size alone. Key and pointer calls
 * discard the tool's output, so a failure there shows only as a timeout warning or in what the
 * test sees next.
 */
#include "x_windows.h"

#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <QProcess>

namespace tallyfern::test {

// A program that cannot be started takes the same warning path as a slow one and gives empty
// output. After a timeout the result is whatever was written so far, and QProcess's destructor
// kills the tool.
QByteArray toolOutput(const QString &program, const QStringList &args, const QProcessEnvironment &environment)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, args);
    if (!tool.waitForFinished(10000))
        qWarning() << program << "did not finish:" << args;
    return tool.readAllStandardOutput();
}

QByteArray xdotool(const QStringList &args, const QProcessEnvironment &environment)
{
    return toolOutput(QStringLiteral("xdotool"), args, environment);
}

QHash<QString, QRect> visibleWindows(const QProcessEnvironment &environment)
{
    return visibleWindows(QStringLiteral("tallyfern"), environment);
}

QHash<QString, QRect> visibleWindows(const QString &windowClass, const QProcessEnvironment &environment)
{
    QHash<QString, QRect> windows;
    const QByteArray ids = xdotool({"search", "--onlyvisible", "--class", windowClass}, environment);
    for (const QByteArray &id : ids.split('\n')) {
        // The ids come one per line, so splitting after the last newline leaves an empty piece.
        if (id.isEmpty())
            continue;
        QHash<QByteArray, int> values;
        const QByteArray shell = xdotool({"getwindowgeometry", "--shell", QString::fromLatin1(id)}, environment);
        for (const QByteArray &line : shell.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            // Lines are KEY=number; a key that is not printed reads as 0 below.
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        windows.insert(QString::fromLatin1(id), QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]));
    }
    return windows;
}

QRect trayItem(const QString &windowClass)
{
    // QHash has no fixed order, so with several windows this small any of them may be returned.
    for (const QRect &window : visibleWindows(windowClass))
        if (window.width() <= 64 && window.height() <= 32)
            return window;
    return {};
}

QRect panelWindow()
{
    for (const QRect &window : visibleWindows())
        if (window.width() == 660)
            return window;
    return {};
}

void pressKeys(const QStringList &names)
{
    xdotool(QStringList{"key", "--delay", "120"} + names);
    QTest::qWait(150);
}

void typeText(const QString &text)
{
    xdotool({"type", "--delay", "60", text});
    QTest::qWait(150);
}

double tileShare(const QRect &area)
{
    // Window 0 is the whole screen. The grab uses the test process's own display, not an
    // environment passed in.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    if (shot.isNull())
        return 0;
    int matching = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The three channel differences are summed: (213, 224, 124) is 10 + 10 + 10 = 30 away
            // from (223, 234, 134) and counts, while 20 + 14 + 10 = 44 does not.
            matching += std::abs(c.red() - 0xdf) + std::abs(c.green() - 0xea) + std::abs(c.blue() - 0x86) < 40;
        }
    // Divides by the grabbed image's size, since a scaled screen can give more pixels than the
    // area asked for.
    return double(matching) / (shot.width() * shot.height());
}

void click(QPoint at, int button)
{
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)});
}

void press(QPoint at, int button)
{
    // The button stays down after xdotool exits, until release() is called for the same button.
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", QString::number(button)});
}

void release(int button)
{
    xdotool({"mouseup", QString::number(button)});
}

}  // namespace tallyfern::test
