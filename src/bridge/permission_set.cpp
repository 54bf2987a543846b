/*
 * Decides whether a built-in operation may run for a given window and content origin. Two fixed
 * tables, granted and refused, are flattened into "group|operation" names; the granted ones become
 * the keys of a map to window patterns, and both together form the list of known operations. A
 * check passes when the origin, the operation and the window all fit, and everything else is
 * denied.
 */
#include "permission_set.h"

namespace tallyfern {

namespace {

struct Group {
    const char *name;
    QStringList operations;
};

// Keeps the order of the tables: group "process" with "restart" and "exit" gives "process|restart"
// and "process|exit". The prefix keeps equal names apart, such as the granted "tray|set_icon" and
// the refused "window|set_icon".
QStringList qualify(const QList<Group> &groups)
{
    QStringList names;
    for (const Group &group : groups)
        for (const QString &operation : group.operations)
            names << QLatin1String(group.name) + QLatin1Char('|') + operation;
    return names;
}

// Adding a name here opens it to the panel. The grouped names that HostProxy calls must stay in
// this table, or isAllowed denies them.
const QList<Group> &granted()
{
    static const QList<Group> groups = {
        {"app", {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
                 "remove_listener"}},
        {"event", {"listen", "unlisten", "emit", "emit_to"}},
        {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                  "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
                  "is_enabled", "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
                  "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
        {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                  "is_absolute"}},
        {"resources", {"close"}},
        {"tray", {"get_by_id", "set_icon", "set_title", "set_tooltip", "set_visible", "new",
                  "remove_by_id", "set_menu", "set_temp_dir_path", "set_icon_as_template",
                  "set_show_menu_on_left_click"}},
        {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
        {"window", {"is_visible", "set_size", "set_resizable", "get_all_windows", "scale_factor",
                    "inner_position", "outer_position", "inner_size", "outer_size", "is_fullscreen",
                    "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
                    "is_maximizable", "is_minimizable", "is_closable", "is_enabled", "title",
                    "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
                    "cursor_position", "theme", "is_always_on_top", "internal_toggle_maximize", "show",
                    "hide", "set_focus", "set_position", "start_dragging", "start_resize_dragging"}},
        {"autostart", {"is_enabled", "enable", "disable"}},
        {"updater", {"check", "download_and_install", "download", "install"}},
        {"process", {"restart", "exit"}},
    };
    return groups;
}

// Operations the shell offers that the panel is not granted.
const QList<Group> &refused()
{
    static const QList<Group> groups = {
        {"window", {"set_size_constraints", "close", "destroy", "set_always_on_top",
                    "set_always_on_bottom", "set_title", "maximize", "unmaximize", "minimize",
                    "unminimize", "center", "set_decorations", "set_shadow", "set_fullscreen",
                    "set_min_size", "set_max_size", "set_icon", "set_skip_taskbar",
                    "set_cursor_position", "set_ignore_cursor_events", "set_content_protected",
                    "request_user_attention", "set_effects"}},
        {"webview", {"create_webview", "create_webview_window", "set_webview_size",
                     "set_webview_position", "set_webview_focus", "set_webview_zoom", "webview_close",
                     "print"}},
        {"log", {"log"}},
    };
    return groups;
}

}  // namespace

PermissionSet PermissionSet::panel()
{
    PermissionSet set;
    // The pattern has no wildcard, so it matches the label "panel" exactly and not "panel2".
    for (const QString &operation : qualify(granted()))
        set.m_windows.insert(operation, {QStringLiteral("panel")});
    return set;
}

QStringList PermissionSet::shellOperations()
{
    // Refused names are listed too, so that a known operation without a grant can be told from an
    // unknown name.
    return qualify(granted()) + qualify(refused());
}

bool PermissionSet::isAllowed(const QString &operation, const QString &window, const QUrl &origin) const
{
    // Only the program's embedded content may call anything.
    if (origin.scheme() != QLatin1String("qrc"))
        return false;
    // Operation names are looked up whole and case-sensitively; patterns apply to window labels
    // alone.
    const auto it = m_windows.constFind(operation);
    if (it == m_windows.constEnd())
        return false;
    for (const QString &pattern : *it)
        if (matchesWindowPattern(pattern, window))
            return true;
    return false;
}

// Asked on every call from the panel, the status item's once a second: no regular expression.
bool matchesWindowPattern(QStringView pattern, QStringView window)
{
    // Walks both texts once and, on a mismatch, goes back to the last '*' only. For "a*bc" and
    // "abbc" the '*' first takes nothing, "b" fits, then 'c' meets the second 'b'; the '*' now
    // takes the first 'b', and "bc" fits the rest.
    qsizetype p = 0;
    qsizetype w = 0;
    qsizetype star = -1;      // the last '*' seen in the pattern
    qsizetype starFrom = 0;   // where in the window that '*' began to match
    while (w < window.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == window[w])) {
            ++p;
            ++w;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            starFrom = w;
        } else if (star >= 0) {
            // Earlier stars need no retry, since the last one can absorb whatever they would have
            // taken. starFrom grows each time, so the loop ends.
            p = star + 1;  // let the last '*' take one more character
            w = ++starFrom;
        } else {
            return false;
        }
    }
    // The window is used up, so what is left of the pattern may be nothing but stars, which match
    // the empty run: "panel*" fits "panel".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

}  // namespace tallyfern
