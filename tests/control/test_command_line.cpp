// What each command line asks for, and how bad usage is told.

#include "command_line.h"

#include <QTest>

using namespace tallyfern;
using Kind = CommandLine::Kind;

// Makes Kind known to Qt's meta-type system, through which addColumn and QFETCH store and look up
// table values. The macro specialises a Qt template, so it has to stand outside any class or
// namespace and ahead of the first use.
Q_DECLARE_METATYPE(CommandLine::Kind)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with parse() by its _data suffix and runs parse() once for each row. A
    // row must stream its values in the order and types of the columns.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("json");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<QString>("error");

        // The list leaves out the program's own name, so a plain start is an empty list.
        QTest::newRow("no arguments: the program") << QStringList() << Kind::StartProgram << "" << false << false << "";
        QTest::newRow("toggle") << QStringList{"toggle"} << Kind::Toggle << "" << false << false << "";
        QTest::newRow("stop") << QStringList{"stop"} << Kind::Stop << "" << false << false << "";
        QTest::newRow("resume") << QStringList{"resume"} << Kind::Resume << "" << false << false << "";
        QTest::newRow("open") << QStringList{"open"} << Kind::Open << "" << false << false << "";
        QTest::newRow("panel") << QStringList{"panel"} << Kind::Panel << "" << false << false << "";
        // The shell has already split the line: a quoted name arrives as one element, its space
        // included.
        QTest::newRow("start with spaces") << QStringList{"start", "Website redesign"} << Kind::Start
                                           << "Website redesign" << false << false << "";
        QTest::newRow("status") << QStringList{"status"} << Kind::Status << "" << false << false << "";
        QTest::newRow("status --json") << QStringList{"status", "--json"} << Kind::Status << "" << true << false << "";
        QTest::newRow("status --follow") << QStringList{"status", "--follow"} << Kind::Status << "" << false << true << "";
        QTest::newRow("--help") << QStringList{"--help"} << Kind::Help << "" << false << false << "";
        QTest::newRow("-h") << QStringList{"-h"} << Kind::Help << "" << false << false << "";
        QTest::newRow("--version") << QStringList{"--version"} << Kind::Version << "" << false << false << "";

        QTest::newRow("unknown command") << QStringList{"frobnicate"} << Kind::BadUsage << "" << false << false
                                         << "unknown command \"frobnicate\"";
        // In first place, anything that isn't a known word is told as an unknown command, even
        // when it looks like an option.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << Kind::BadUsage << "" << false << false
                                        << "unknown command \"--bogus\"";
        QTest::newRow("missing project") << QStringList{"start"} << Kind::BadUsage << "" << false << false
                                         << "start needs a project name";
        // A name of spaces alone counts as no name and gets the same message as a missing one.
        QTest::newRow("blank project") << QStringList{"start", "  "} << Kind::BadUsage << "" << false << false
                                       << "start needs a project name";
        // Without quotes the shell hands over two elements. They are not joined into a name, and
        // project stays empty.
        QTest::newRow("unquoted project") << QStringList{"start", "Website", "redesign"} << Kind::BadUsage << ""
                                          << false << false << "start takes one project name; quote a name with spaces";
        QTest::newRow("stop with an argument") << QStringList{"stop", "now"} << Kind::BadUsage << "" << false << false
                                               << "stop takes no arguments";
        QTest::newRow("panel with an argument") << QStringList{"panel", "hide"} << Kind::BadUsage << "" << false
                                                << false << "panel takes no arguments";
        QTest::newRow("status with an unknown option") << QStringList{"status", "--yaml"} << Kind::BadUsage << ""
                                                       << false << false
                                                       << "status takes --json or --follow, not \"--yaml\"";
        // Bad usage carries its error alone: json and follow are both false here although both
        // were asked for.
        QTest::newRow("status --json --follow") << QStringList{"status", "--json", "--follow"} << Kind::BadUsage << ""
                                                << false << false << "status takes --json or --follow, not both";
        // There is no column for raw; parse() works out what to expect from the arguments.
        QTest::newRow("status --follow --raw") << QStringList{"status", "--follow", "--raw"} << Kind::Status << ""
                                               << false << true << "";
        QTest::newRow("--raw without --follow") << QStringList{"status", "--raw"} << Kind::BadUsage << "" << false
                                                << false << "--raw goes with status --follow";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Kind, kind);
        QFETCH(QString, project);
        QFETCH(bool, json);
        QFETCH(bool, follow);
        QFETCH(QString, error);

        const CommandLine line = parseCommandLine(arguments);
        QCOMPARE(line.kind, kind);
        QCOMPARE(line.project, project);
        QCOMPARE(line.json, json);
        QCOMPARE(line.follow, follow);
        QCOMPARE(line.error, error);
        // Raw is expected only where the line was accepted as a status command: {"status",
        // "--follow", "--raw"} gives true, while {"status", "--raw"} holds the word too but is
        // BadUsage and gives false.
        QCOMPARE(line.raw, kind == Kind::Status && arguments.contains("--raw"));
    }
};

// No application object is created, so parseCommandLine() has to work without one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
