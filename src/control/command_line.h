#pragma once
// What the executable was asked to do: start the program (no arguments) or one of the commands that
// reach the running program.

#include <QString>
#include <QStringList>

namespace tallyfern {

struct CommandLine {
    enum class Kind { StartProgram, Help, Version, Toggle, Stop, Resume, Start, Open, Panel, Status, BadUsage };
    Kind kind = Kind::StartProgram;
    QString project;  // Start
    bool json = false;    // Status
    bool follow = false;  // Status
    bool raw = false;     // Status with follow: text and tooltip as they are, not as Pango markup
    QString error;        // BadUsage: what was wrong, for standard error
};

// The arguments after the program's name.
CommandLine parseCommandLine(const QStringList &arguments);

QString usageText();

}  // namespace tallyfern
