#pragma once
// The program's windows on an X display and the pointer over them, through xdotool. Each call
// takes the environment that names the display, so a test with a display of its own can use them.

#include <QHash>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

namespace tallyfern::test {

// Runs a tool to its end and gives its standard output; warns when it does not finish in 10 s.
QByteArray toolOutput(const QString &program, const QStringList &args,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
QByteArray xdotool(const QStringList &args,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The program's visible top-level windows by X id, with their geometry on the root window.
QHash<QString, QRect> visibleWindows(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
// The same for the program whose X window class is `windowClass`.
QHash<QString, QRect> visibleWindows(const QString &windowClass,
                                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The program's item in the tray host: its small embedded window; empty while there is none.
QRect trayItem(const QString &windowClass = QStringLiteral("tallyfern"));

// The share of the area's pixels on screen in the running tile's colour.
double tileShare(const QRect &area);

// The program's panel window (660 wide) on the root window; empty while none is shown.
QRect panelWindow();

// Keys by their X names ("Tab", "shift+Tab", "Return"), pressed one after another through the X
// server as a keyboard sends them, then a moment for the program to take them; and text typed so.
void pressKeys(const QStringList &names);
void typeText(const QString &text);

// Moves the pointer to `at`, then clicks, or presses and holds, a button.
void click(QPoint at, int button = 1);
void press(QPoint at, int button);
void release(int button);

}  // namespace tallyfern::test
