// The new-entry form's rules: the duration rewrite and the submit reading, the choices the form
// starts with, which projects a client lists, and how dates and colours are written.

#include "form_rules.h"

#include <QtTest>

using namespace tallyfern;

namespace {

using Projects = QList<FormProject>;
using Clients = QList<FormClient>;

// Ids and names differ on purpose: a project carries its client's name, a choice carries the
// client's id, so the rules have to go from id to name before they can match.
const Clients acmeGlobex{{"c-acme", "Acme"}, {"c-globex", "Globex"}};
// Newest first, as the controller lists them; "Internal" has no client.
const Projects mixed{{"p-g1", "Launch", "Globex"}, {"p-int", "Internal", ""}, {"p-a1", "Site", "Acme"},
                     {"p-a2", "Shop", "Acme"}};

}  // namespace

// Lets the optional rate travel through QVariant, which test columns and QFETCH use. The macro
// belongs at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<double>)

class TestFormRules : public QObject {
    Q_OBJECT
private slots:
    // Without a colon the number is a count of minutes, split by 60; with one, hours and minutes
    // are read apart and each is brought into range by itself.
    void duration_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // after the field loses focus
        QTest::addColumn<int>("hours");      // what the submit sends
        QTest::addColumn<int>("minutes");
        // 90 / 60 = 1 hour, 90 % 60 = 30 minutes.
        QTest::newRow("bare number is minutes") << "90" << "1:30" << 1 << 30;
        QTest::newRow("under an hour") << "45" << "0:45" << 0 << 45;
        QTest::newRow("one-digit minutes") << "1:5" << "1:05" << 1 << 5;
        // Minutes after a colon are cut to 59, not carried over: 2:99 does not become 3:39.
        QTest::newRow("minutes above 59") << "2:99" << "2:59" << 2 << 59;
        QTest::newRow("empty") << "" << "0:00" << 0 << 0;
        QTest::newRow("blanks only") << "   " << "0:00" << 0 << 0;
        QTest::newRow("zero") << "0:00" << "0:00" << 0 << 0;
        QTest::newRow("as typed") << "2:30" << "2:30" << 2 << 30;
        QTest::newRow("blanks around") << " 90 " << "1:30" << 1 << 30;
        QTest::newRow("no minutes after colon") << "3:" << "3:00" << 3 << 0;
        QTest::newRow("no hours before colon") << ":45" << "0:45" << 0 << 45;
        QTest::newRow("second colon ignored") << "1:30:45" << "1:30" << 1 << 30;
        QTest::newRow("letters") << "abc" << "0:00" << 0 << 0;
        // Reading stops at the first character that is not a digit, so this is 1 minute and not an
        // hour and a half.
        QTest::newRow("decimal point") << "1.5" << "0:01" << 0 << 1;
        // Only the negative part becomes zero; the minutes after it survive.
        QTest::newRow("minus hours") << "-2:30" << "0:30" << 0 << 30;
        QTest::newRow("minus minutes") << "1:-5" << "1:00" << 1 << 0;
        QTest::newRow("minus bare number") << "-90" << "0:00" << 0 << 0;
        QTest::newRow("plus sign") << "+75" << "1:15" << 1 << 15;
        // 16666666 * 60 + 39 = 999999999: a number too large for an int ends at nine nines instead
        // of overflowing.
        QTest::newRow("huge number") << "99999999999999" << "16666666:39" << 16666666 << 39;
    }
    void duration()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QCOMPARE(rewriteDuration(typed), shown);
        // The submit reads the raw text too, so its result must not depend on whether the field
        // has already been rewritten.
        QCOMPARE(submittedDuration(typed), (HoursMinutes{hours, minutes}));
        // What the field shows is what gets submitted.
        QCOMPARE(submittedDuration(shown), (HoursMinutes{hours, minutes}));
    }

    // The reading of a text as it is, without the rewrite: a bare number reads as hours.
    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::newRow("hours and minutes") << "2:30" << 2 << 30;
        // Here 3 means 3:00, whereas submittedDuration() takes a number without a colon as
        // minutes, as "45" giving 0:45 shows above. Swapping the two functions would turn minutes
        // into hours.
        QTest::newRow("bare number") << "3" << 3 << 0;
        QTest::newRow("negative hours") << "-2:30" << 0 << 30;
        QTest::newRow("minutes above 59") << "1:75" << 1 << 59;
        QTest::newRow("negative minutes") << "4:-10" << 4 << 0;
        QTest::newRow("no digits") << "x:y" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("blanks before digits") << "  7: 5" << 7 << 5;
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QCOMPARE(readDuration(text), (HoursMinutes{hours, minutes}));
    }

    // The form may start with a client and project that do not belong together, so each row also
    // says whether that start could be submitted.
    void initialChoices_data()
    {
        QTest::addColumn<Projects>("projects");
        QTest::addColumn<Clients>("clients");
        QTest::addColumn<std::optional<double>>("defaultRate");
        QTest::addColumn<FormStart>("start");
        QTest::addColumn<bool>("canAdd");
        const std::optional<double> none;
        QTest::newRow("nothing at all") << Projects{} << Clients{} << none << FormStart{} << false;
        QTest::newRow("no clients: the first project")
            << Projects{{"p-int", "Internal", ""}, {"p-x", "Other", "Gone Ltd"}} << Clients{} << none
            << FormStart{"", "p-int", "", ""} << true;
        // The first project is chosen even though it names a client. With no client chosen only
        // projects with an empty client name fit, so nothing can be added yet.
        QTest::newRow("no clients, first project has a client name")
            << Projects{{"p-x", "Other", "Gone Ltd"}, {"p-int", "Internal", ""}} << Clients{} << none
            << FormStart{"", "p-x", "", ""} << false;
        // p-g1 and p-int come earlier in the list, but p-a1 is the first one that names Acme.
        QTest::newRow("first client's first project") << mixed << acmeGlobex << std::optional(85.0)
                                                       << FormStart{"c-acme", "p-a1", "c-acme", "85"} << true;
        // Northwind has no project, so the choice falls back to p-g1, which belongs to Globex. The
        // pair does not match and the entry is blocked.
        QTest::newRow("first client has no projects: first project overall")
            << Projects{{"p-g1", "Launch", "Globex"}} << Clients{{"c-north", "Northwind"}, {"c-globex", "Globex"}}
            << std::optional(72.5) << FormStart{"c-north", "p-g1", "c-north", "72.5"} << false;
        QTest::newRow("clients without any project")
            << Projects{} << acmeGlobex << none << FormStart{"c-acme", "", "c-acme", ""} << false;
        // A rate of zero is still a rate and is written "0"; only a missing one leaves the text
        // empty.
        QTest::newRow("rate zero") << Projects{} << Clients{} << std::optional(0.0) << FormStart{"", "", "", "0"}
                                   << false;
    }
    void initialChoices()
    {
        QFETCH(Projects, projects);
        QFETCH(Clients, clients);
        QFETCH(std::optional<double>, defaultRate);
        QFETCH(FormStart, start);
        QFETCH(bool, canAdd);
        // Qualified because the slot of the same name would otherwise hide the function.
        const FormStart chosen = tallyfern::initialChoices(projects, clients, defaultRate);
        QCOMPARE(chosen, start);
        QCOMPARE(canAddEntry(projects, clients, chosen.clientId, chosen.projectId), canAdd);
    }

    // Every row starts from p-a2, which is not Acme's first project, so a result of p-a2 means
    // "kept" and p-a1 means "chosen anew".
    void clientChange_data()
    {
        QTest::addColumn<Clients>("clients");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("chosen");  // after the change, from p-a2
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("client with projects: its first") << acmeGlobex << "c-globex" << QStringList{"p-g1"} << "p-g1"
                                                         << true;
        QTest::newRow("same client again") << acmeGlobex << "c-acme" << QStringList{"p-a1", "p-a2"} << "p-a1" << true;
        // By name: another client row of the same name lists the same projects.
        QTest::newRow("matched by name, not id") << Clients{{"c-acme-2", "Acme"}} << "c-acme-2"
                                                 << QStringList{"p-a1", "p-a2"} << "p-a1" << true;
        // The old project stays chosen although it is not Northwind's, and canAddEntry() has to
        // refuse the pair.
        QTest::newRow("client without projects keeps the previous")
            << Clients{{"c-north", "Northwind"}} << "c-north" << QStringList{} << "p-a2" << false;
        // An empty client id stands for the projects whose client name is empty.
        QTest::newRow("no client: projects without one") << Clients{} << "" << QStringList{"p-int"} << "p-int" << true;
    }
    void clientChange()
    {
        QFETCH(Clients, clients);
        QFETCH(QString, clientId);
        QFETCH(QStringList, listed);
        QFETCH(QString, chosen);
        QFETCH(bool, canAdd);
        QStringList ids;
        for (const FormProject &p : projectsOfClient(mixed, clients, clientId))
            ids << p.id;
        // Compared unsorted: the projects must keep the order they have in the full list.
        QCOMPARE(ids, listed);
        QCOMPARE(projectAfterClientChange(mixed, clients, clientId, "p-a2"), chosen);
        QCOMPARE(canAddEntry(mixed, clients, clientId, chosen), canAdd);
    }

    // Every active project can receive an entry: a client only its projects still name (archived
    // or gone) is offered under its name, and the projects without one under "No client".
    void entryClients_data()
    {
        QTest::addColumn<Clients>("clients");
        QTest::addColumn<QStringList>("offered");  // names, in order
        QTest::addColumn<QStringList>("reachable");  // every project id, through the offered clients
        QTest::newRow("all clients listed") << acmeGlobex << QStringList{"Acme", "Globex", "No client"}
                                            << QStringList{"p-a1", "p-a2", "p-g1", "p-int"};
        // Globex is known only from p-g1 here. It follows the listed clients, and "No client"
        // comes last.
        QTest::newRow("Globex archived") << Clients{{"c-acme", "Acme"}}
                                         << QStringList{"Acme", "Globex", "No client"}
                                         << QStringList{"p-a1", "p-a2", "p-g1", "p-int"};
        // With nothing listed, the names come in the order the projects first mention them: p-g1
        // puts Globex ahead of Acme.
        QTest::newRow("no client listed") << Clients{} << QStringList{"Globex", "Acme", "No client"}
                                          << QStringList{"p-a1", "p-a2", "p-g1", "p-int"};
    }
    void entryClients()
    {
        QFETCH(Clients, clients);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, reachable);
        const Clients entry = tallyfern::entryClients(mixed, clients);
        QStringList names;
        QStringList ids;
        for (const FormClient &c : entry) {
            names << c.name;
            // The offered list itself is passed back in, so the ids given to the added clients
            // must lead to their projects just as those of listed clients do.
            for (const FormProject &p : projectsOfClient(mixed, entry, c.id)) {
                QVERIFY(canAddEntry(mixed, entry, c.id, p.id));
                ids << p.id;
            }
        }
        // Projects arrive grouped by client, hence the sort. Duplicates remain, so a project
        // reachable through two clients would fail the comparison.
        ids.sort();
        QCOMPARE(names, offered);
        QCOMPARE(ids, reachable);
    }

    // An empty reason means the submit is allowed. In project mode only the name counts: the last
    // row passes without any project or client.
    void submitBlockedReason_data()
    {
        QTest::addColumn<bool>("projectMode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Projects>("projects");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<QString>("reason");
        QTest::newRow("entry, can add") << false << "" << mixed << "c-acme" << "p-a1" << "";
        // The lack of projects is reported ahead of the mismatch between client and project.
        QTest::newRow("entry, no projects") << false << "" << Projects{} << "c-acme" << "" << "Create a project first";
        QTest::newRow("entry, project of another client")
            << false << "" << mixed << "c-globex" << "p-a1" << "Choose a project of this client";
        QTest::newRow("project, blank name") << true << "  " << mixed << "" << "" << "Enter a project name";
        QTest::newRow("project, named") << true << "Gamma" << Projects{} << "" << "" << "";
    }
    void submitBlockedReason()
    {
        QFETCH(bool, projectMode);
        QFETCH(QString, name);
        QFETCH(Projects, projects);
        QFETCH(QString, clientId);
        QFETCH(QString, projectId);
        QFETCH(QString, reason);
        QCOMPARE(tallyfern::submitBlockedReason(projectMode, name, projects, acmeGlobex, clientId, projectId), reason);
    }

    // The functions under test run while this table is built; writing() merely compares the
    // results.
    void writing_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        QTest::newRow("due date") << dueDateText(2025, 3, 7) << "2025-03-07";
        QTest::newRow("no such day") << dueDateText(2025, 2, 30) << "";
        // A year beyond 9999 does not fit the yyyy-MM-dd form and gives an empty text, as an
        // impossible day does.
        QTest::newRow("five-digit year") << dueDateText(12025, 1, 1) << "";
        QTest::newRow("colour, upper case in") << colorText(QColor("#D4940B")) << "#d4940b";
        QTest::newRow("no colour: the default") << colorText(QColor()) << "#735b85";
        // Written out in full, without an exponent or rounding to six significant digits.
        QTest::newRow("large rate") << rateText(1234567.89) << "1234567.89";
        QTest::newRow("rate not finite") << rateText(std::nan("")) << "";
    }
    void writing()
    {
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QCOMPARE(written, expected);
    }

    void palette()
    {
        // The order matters as well: the form's swatches are numbered by it, so that swatch6 is
        // #d4940b.
        QCOMPARE(paletteColors(), (QStringList{"#675078", "#735b85", "#957aa6", "#c4b1cf", "#453c4d", "#5f5566",
                                                "#d4940b", "#d0c5d6"}));
        QVERIFY(FormRules::isPaletteColor("#D4940B"));
        QVERIFY(!FormRules::isPaletteColor("#ff0000"));
        QVERIFY(!FormRules::isPaletteColor(""));
    }

    // Months count from 0 here, so 11 is December and one step on gives month 0 of 2026.
    void calendarMonths_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QVariantMap>("shifted");
        QTest::newRow("next") << 2025 << 2 << 1 << QVariantMap{{"year", 2025}, {"month", 3}};
        QTest::newRow("into next year") << 2025 << 11 << 1 << QVariantMap{{"year", 2026}, {"month", 0}};
        QTest::newRow("into last year") << 2025 << 0 << -1 << QVariantMap{{"year", 2024}, {"month", 11}};
    }
    void calendarMonths()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, delta);
        QFETCH(QVariantMap, shifted);
        QCOMPARE(FormRules::shiftMonth(year, month, delta), shifted);
        // dueDateText() counts months from 1 and monthOf() from 0, hence the + 1: month 11 is
        // written 2025-12-15 and read back as 11.
        QCOMPARE(FormRules::monthOf(dueDateText(year, month + 1, 15)),
                 (QVariantMap{{"year", year}, {"month", month}}));
    }
    // A text that is no date gives an empty map, not some default month.
    void calendarMonthOfNoDate() { QCOMPARE(FormRules::monthOf("soon"), QVariantMap()); }
};

// A core application is enough: QColor is a plain value and needs no window system.
QTEST_GUILESS_MAIN(TestFormRules)
#include "test_form_rules.moc"
