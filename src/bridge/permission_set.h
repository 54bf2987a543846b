#pragma once
// Which built-in host operations the panel's content may call. Fixed at build time.

#include <QHash>
#include <QStringList>
#include <QUrl>

namespace tallyfern {

class PermissionSet {
public:
    // The panel's grant: every entry names the window `panel` only.
    static PermissionSet panel();

    // Every built-in operation the shell offers, granted or not ("group|operation").
    static QStringList shellOperations();

    // True when the operation is granted, the window matches one of its patterns and the content
    // comes from the program's own resources.
    bool isAllowed(const QString &operation, const QString &window, const QUrl &origin) const;

    QStringList allowedOperations() const { return m_windows.keys(); }

private:
    QHash<QString, QStringList> m_windows;  // operation → window label patterns
};

// A window label pattern: '*' stands for any run of characters, '?' for any one.
bool matchesWindowPattern(QStringView pattern, QStringView window);

}  // namespace tallyfern
