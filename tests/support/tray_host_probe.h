/*
 * Asks the display through xwininfo and xdotool and reads rectangles out of their text output.
 * trayItems() first finds trayer's panel, then the icons below it; visibleWindows() first lists
 * window ids, then asks for the geometry of each, and panelShown() searches that list. A search
 * that fails prints nothing and so reads as nothing shown. Each call is a snapshot, so a test
 * waiting for a change has to ask again.
 */
#pragma once
// What the harness's X display shows of the real program: its items embedded in the tray host, its
// visible windows.

#include <QHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>

namespace tallyfern::test {

inline QByteArray runTool(const QString &tool, const QStringList &args)
{
    QProcess process;
    process.start(tool, args);
    // The result is not checked: a tool that cannot start gives empty output, and one still
    // running after 10 s is killed when process goes out of scope.
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// The program's items inside trayer's panel window, counted on the tray host's side.
inline QList<QRect> trayItems()
{
    QList<QRect> items;
    const QString tree = QString::fromUtf8(runTool(QStringLiteral("xwininfo"), {"-root", "-tree"}));
    const QRegularExpression panel(QStringLiteral("(0x[0-9a-f]+) \"panel\": \\(\"panel\" \"trayer\"\\)"));
    const QString panelId = panel.match(tree).captured(1);
    if (panelId.isEmpty())
        return items;
    const QString embedded = QString::fromUtf8(runTool(QStringLiteral("xwininfo"), {"-tree", "-id", panelId}));
    // A matching line ends like "24x24+0+0  +1240+3": the size, the place within the parent, the
    // place on the screen. The middle pair is not captured, and the example gives QRect(1240, 3,
    // 24, 24).
    const QRegularExpression item(QStringLiteral("\\(\"tallyfern\" \"Tallyfern\"\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    for (auto it = item.globalMatch(embedded); it.hasNext();) {
        const auto match = it.next();
        items << QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                       match.captured(2).toInt());
    }
    return items;
}

// The program's visible top-level windows.
inline QList<QRect> visibleWindows()
{
    QList<QRect> windows;
    for (const QByteArray &id : runTool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "tallyfern"}).split('\n')) {
        if (id.isEmpty())
            continue;
        // The tool prints lines such as X=10 and WIDTH=660. A value that is not printed, as when
        // the window has closed since the search, reads as 0.
        QHash<QByteArray, int> values;
        for (const QByteArray &line : runTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", QString::fromLatin1(id)}).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        windows << QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }
    return windows;
}

// Goes by size alone, the default size in PanelFrameSetup; the position does not matter.
inline bool panelShown()
{
    for (const QRect &window : visibleWindows())
        if (window.size() == QSize(660, 395))
            return true;
    return false;
}

}  // namespace tallyfern::test
