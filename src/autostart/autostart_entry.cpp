#include "autostart_entry.h"

namespace tallyfern {

QString desktopExecArgument(const QString &argument)
{
    // Two layers: the Exec quoting (a backslash before `"`, backquote, `$` and backslash; `%%` for
    // a literal percent), then the key file's string escape, which doubles every backslash.
    QString value = QStringLiteral("\"");
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case '"': case '`': case '$': value += QLatin1String("\\\\") + c; break;
        case '\\': value += QLatin1String("\\\\\\\\"); break;
        case '%': value += QLatin1String("%%"); break;
        default: value += c;
        }
    }
    return value + QLatin1Char('"');
}

QByteArray autostartEntry(const QString &name, const QStringList &arguments)
{
    QStringList exec;
    for (const QString &argument : arguments)
        exec << desktopExecArgument(argument);
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=");
    entry += name;
    entry += QLatin1String("\nExec=") + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
    return entry.toUtf8();
}

}  // namespace tallyfern
