/*
 * Turns the arguments after the program's name into one CommandLine value and holds the help text.
 * The first argument chooses the path: "status" and "start" have rules of their own, and the other
 * commands come from a table of words that take nothing after them. A rejected input comes back as
 * Kind::BadUsage with the reason in its error member; nothing is printed or sent here, so the
 * caller decides what to do with the result.
 */
#include "command_line.h"

namespace tallyfern {

namespace {

CommandLine badUsage(const QString &error)
{
    CommandLine line;
    line.kind = CommandLine::Kind::BadUsage;
    line.error = error;
    return line;
}

CommandLine parseStatus(const QStringList &options)
{
    CommandLine line;
    line.kind = CommandLine::Kind::Status;
    // Each option only sets a flag, so order and repetition do not matter; the first unknown one
    // ends the parsing.
    for (const QString &option : options) {
        if (option == QLatin1String("--json"))
            line.json = true;
        else if (option == QLatin1String("--follow"))
            line.follow = true;
        else if (option == QLatin1String("--raw"))
            line.raw = true;
        else
            return badUsage(QStringLiteral("status takes --json or --follow, not \"%1\"").arg(option));
    }
    // Combinations are checked once all options are read, so "--raw --follow" passes just as
    // "--follow --raw" does. "--json --raw" gets past this check and is refused by the next one.
    if (line.json && line.follow)
        return badUsage(QStringLiteral("status takes --json or --follow, not both"));
    if (line.raw && !line.follow)
        return badUsage(QStringLiteral("--raw goes with status --follow"));
    return line;
}

}  // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    // A default CommandLine has Kind::StartProgram.
    if (arguments.isEmpty())
        return {};
    const QString command = arguments.first();
    const QStringList rest = arguments.mid(1);
    using Kind = CommandLine::Kind;

    if (command == QLatin1String("status"))
        return parseStatus(rest);
    if (command == QLatin1String("start")) {
        // A name of blanks alone counts as missing. The trimming serves this test only; the name
        // is passed on as it was typed.
        if (rest.isEmpty() || rest.first().trimmed().isEmpty())
            return badUsage(QStringLiteral("start needs a project name"));
        // Without quotes the shell splits a name: start My Project arrives as two arguments and is
        // refused rather than cut to "My".
        if (rest.size() > 1)
            return badUsage(QStringLiteral("start takes one project name; quote a name with spaces"));
        CommandLine line;
        line.kind = Kind::Start;
        line.project = rest.first();
        return line;
    }

    static const QList<std::pair<QString, Kind>> plain = {
        {QStringLiteral("toggle"), Kind::Toggle},   {QStringLiteral("stop"), Kind::Stop},
        {QStringLiteral("resume"), Kind::Resume},   {QStringLiteral("open"), Kind::Open},
        {QStringLiteral("panel"), Kind::Panel},
        {QStringLiteral("--help"), Kind::Help},     {QStringLiteral("-h"), Kind::Help},
        {QStringLiteral("--version"), Kind::Version},
    };
    // Words are compared exactly, so "Stop" is not "stop" and falls through to the unknown command
    // below.
    for (const auto &[name, kind] : plain) {
        if (command != name)
            continue;
        if (!rest.isEmpty())
            return badUsage(QStringLiteral("%1 takes no arguments").arg(name));
        CommandLine line;
        line.kind = kind;
        return line;
    }
    return badUsage(QStringLiteral("unknown command \"%1\"").arg(command));
}

QString usageText()
{
    // This text is kept in step with the parser by hand: a command or option added above has to be
    // added here too.
    return QStringLiteral(
        "Usage: tallyfern [COMMAND]\n"
        "\n"
        "Without a command, starts Tallyfern (or opens the panel of the one already running).\n"
        "\n"
        "Commands, sent to the running Tallyfern:\n"
        "  toggle              stop the running timer, resume the paused entry, or show the panel\n"
        "  stop                stop the running timer\n"
        "  resume              resume the paused entry\n"
        "  start PROJECT       start a timer on the project of that name (any case); among projects\n"
        "                      of the same name, \"NAME (CLIENT)\" picks one\n"
        "  open                open the panel under the status item\n"
        "  panel               open the panel, or hide it when it is shown\n"
        "  status              print the timer's state in one line\n"
        "  status --json       print it as one JSON object\n"
        "  status --follow     print a line for waybar (text, tooltip, class) on every change,\n"
        "                      and every second while a timer runs; text and tooltip are Pango\n"
        "                      markup; ends when its output is closed\n"
        "  status --follow --raw   the same with text and tooltip as plain text\n"
        "  --help, --version\n"
        "\n"
        "Exit status: 0 done; 1 Tallyfern is not running, not signed in, or refused the request\n"
        "(the reason on standard error); 2 bad usage.\n");
}

}  // namespace tallyfern
