// Both token tables as data, column by column, written as the design gives them (CSS colours).

#include "theme_palette.h"
#include "theme_tokens.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <QtTest>

using namespace tallyfern;

namespace {

// "#rgb", "#rrggbb" or "#rrggbbaa" (alpha last), read independently of the code under test.
QColor cssColour(QString text)
{
    // Malformed text gives an invalid QColor, which equals no valid colour, so a typing error in a
    // table fails its row.
    if (!text.startsWith(QLatin1Char('#')))
        return {};
    text.remove(0, 1);
    // "#fff" arrives here as "fff" and becomes "ffffff". This has to come before the six-digit
    // step, which then adds the opaque alpha to both forms.
    if (text.size() == 3)
        text = QString(text[0]) + text[0] + text[1] + text[1] + text[2] + text[2];
    if (text.size() == 6)
        text += QStringLiteral("ff");
    if (text.size() != 8)
        return {};
    // Reads the pair of hex digits at position i: in "2c253259", byte(0) is 2c, or 44, and byte(3)
    // is 59, an alpha of 89 out of 255.
    auto byte = [&](int i) { return text.mid(i * 2, 2).toInt(nullptr, 16); };
    return QColor(byte(0), byte(1), byte(2), byte(3));
}

// "x y blur colour", lengths optionally in px.
ThemeShadow cssShadow(const QString &text)
{
    // Needs single spaces: a doubled one makes five parts and gives a default shadow. "0 8px 24px
    // #2c25321f" gives lengths 0, 8 and 24 and a colour with alpha 31.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 4)
        return {};
    // Takes the part by value because remove() changes the string in place.
    auto length = [](QString part) { return part.remove(QStringLiteral("px")).toInt(); };
    return {length(parts[0]), length(parts[1]), length(parts[2]), cssColour(parts[3])};
}

QColor paletteColour(const QString &name)
{
    // A name that is not listed gives an invalid colour, so a misspelt palette name in a row
    // cannot match a real token.
    const QHash<QString, QColor> colours{{"paper", palette::paper}, {"ink", palette::ink},
                                         {"plum", palette::plum}, {"plumTint", palette::plumTint},
                                         {"citron", palette::citron}};
    return colours.value(name);
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class TestThemeTokens : public QObject {
    Q_OBJECT
private slots:
    // The values are typed out again here and not taken from the palette constants, so changing a
    // constant makes its row fail.
    void palette_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("paper") << "paper" << "#faf9f6";
        QTest::newRow("ink") << "ink" << "#2c2532";
        QTest::newRow("plum") << "plum" << "#675078";
        QTest::newRow("plumTint") << "plumTint" << "#f0ebf4";
        QTest::newRow("citron") << "citron" << "#dfea86";
    }

    void palette()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(paletteColour(name), cssColour(value));
    }

    // Each token has to match a property name of ThemeTokens exactly, since tokens() looks it up
    // by that text. A palette column is left empty where the value is not tied to a palette
    // colour, and that check is then skipped.
    void tokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("lightPalette");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<QString>("darkPalette");
        // The token serves as both row tag and first column, so a failure report names the token.
        auto addRow = [](const char *token, const char *light, const char *lightPalette, const char *dark,
                         const char *darkPalette) {
            QTest::newRow(token) << token << light << lightPalette << dark << darkPalette;
        };
    addRow("mode", "light", "", "dark", "");
    addRow("panelBg", "#faf9f6", "paper", "#25202a", "");
    addRow("raisedBg", "#f3f0f4", "", "#302738", "");
    addRow("inputBg", "#fff", "", "#241e29", "");
    addRow("hoverBg", "#f3f0f4", "", "#3a3042", "");
    addRow("activeEntryBg", "#f0ebf4", "plumTint", "#3d3147", "");
    addRow("overlayBg", "#2c253259", "", "#1b1620b3", "");
    addRow("contextMenuBg", "#fff", "", "#302738", "");
    addRow("contextMenuShadow", "0 8px 24px #2c25321f", "", "0 8px 24px #1b162080", "");
    addRow("border", "#e3dee5", "", "#493c52", "");
    addRow("borderStrong", "#d0c5d6", "", "#5d4c66", "");
    addRow("inputBorder", "#d0c5d6", "", "#5d4c66", "");
    addRow("inputFocusBorder", "#675078", "plum", "#dfea86", "citron");
    addRow("focusRing", "#675078", "plum", "#dfea86", "citron");
    addRow("textPrimary", "#2c2532", "ink", "#f5eef8", "");
    addRow("textSecondary", "#453c4d", "", "#e2d8e7", "");
    addRow("textTertiary", "#5f5566", "", "#cfc2d6", "");
    addRow("textMuted", "#6e6574", "", "#b9aebf", "");
    addRow("textFaint", "#786f7e", "", "#a195a7", "");
    addRow("textInverse", "#fff", "", "#2c2532", "ink");
    addRow("accent", "#675078", "plum", "#dfea86", "citron");
    addRow("accentStrong", "#584267", "", "#dfea86", "citron");
    addRow("accentMuted", "#6e6574", "", "#c4b1cf", "");
    addRow("accentText", "#584267", "", "#dfea86", "citron");
    addRow("accentBgSubtle", "#f0ebf4", "plumTint", "#3d3147", "");
    addRow("accentBgMedium", "#e8dfed", "", "#493b53", "");
    addRow("accentBgStrong", "#ded1e5", "", "#50445b", "");
    addRow("danger", "#a33b22", "", "#ff998b", "");
    addRow("dangerBgSubtle", "#faece7", "", "#472e36", "");
    addRow("trackBg", "#e3dee5", "", "#493c52", "");
    addRow("trackBgWeekend", "#e9e4eb", "", "#3a3042", "");
    addRow("trackBgToday", "#ded1e5", "", "#594663", "");
    addRow("progressBar", "#957aa6", "", "#b99bc8", "");
    addRow("dayLabelToday", "#584267", "", "#dfea86", "citron");
    addRow("dayLabelWeekend", "#786f7e", "", "#a195a7", "");
    addRow("dayLabelDefault", "#5f5566", "", "#cfc2d6", "");
    addRow("dayLabelPast", "#6e6574", "", "#b9aebf", "");
    addRow("selectColorScheme", "light", "", "dark", "");    }

    void tokens()
    {
        QFETCH(QString, token);
        QFETCH(QString, light);
        QFETCH(QString, lightPalette);
        QFETCH(QString, dark);
        QFETCH(QString, darkPalette);

        const QMetaObject &meta = ThemeTokens::staticMetaObject;
        const int index = meta.indexOfProperty(token.toLatin1());
        // An unknown name gives index -1, so a misspelt row stops here before the property is
        // read.
        QVERIFY2(index >= 0, qPrintable("no token " + token));
        const QMetaProperty property = meta.property(index);

        // The pair holds a reference, so the tables are read in place and not copied.
        const std::pair<const ThemeTokens &, QString> columns[] = {
            {ThemeTokens::light(), light}, {ThemeTokens::dark(), dark}};
        for (const auto &[table, expected] : columns) {
            // ThemeTokens is a gadget and not a QObject, so the property is read through a plain
            // pointer to the table.
            const QVariant value = property.readOnGadget(&table);
            // The type of the property decides how the expected text is read: as a CSS colour, as
            // a shadow, or, for "mode" and "selectColorScheme", as plain text. A mismatch ends the
            // row, so a wrong light value leaves the dark one unchecked.
            if (value.metaType() == QMetaType::fromType<QColor>())
                QCOMPARE(value.value<QColor>(), cssColour(expected));
            else if (value.metaType() == QMetaType::fromType<ThemeShadow>())
                QCOMPARE(value.value<ThemeShadow>(), cssShadow(expected));
            else
                QCOMPARE(value.toString(), expected);
        }
        // Where the design names a palette colour, the token is that colour.
        if (!lightPalette.isEmpty())
            QCOMPARE(property.readOnGadget(&ThemeTokens::light()).value<QColor>(), paletteColour(lightPalette));
        if (!darkPalette.isEmpty())
            QCOMPARE(property.readOnGadget(&ThemeTokens::dark()).value<QColor>(), paletteColour(darkPalette));
    }

    // Every member is in the table above, and there are no others.
    void thirtyEightMembers()
    {
        // The table has 38 differently named rows and each must find a property, so an equal count
        // leaves none untested. A new token needs both a row and a new number here.
        QCOMPARE(ThemeTokens::staticMetaObject.propertyCount(), 38);
        // An offset of 0 means that no property is inherited, so the 38 all belong to ThemeTokens
        // itself.
        QCOMPARE(ThemeTokens::staticMetaObject.propertyOffset(), 0);
    }

    // The match is exact: "Dark" with a capital finds nothing. An empty second column stands for
    // no table found.
    void lookupByModeName_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("found");
        QTest::newRow("light") << "light" << "light";
        QTest::newRow("dark") << "dark" << "dark";
        QTest::newRow("capitalised") << "Dark" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("other") << "sepia" << "";
    }

    void lookupByModeName()
    {
        QFETCH(QString, mode);
        QFETCH(QString, found);
        const ThemeTokens *tokens = ThemeTokens::forMode(mode);
        // A null pointer becomes a null QString, which compares equal to the empty text in the
        // rows.
        QCOMPARE(tokens ? tokens->mode : QString(), found);
    }

    // The four accent roles are one colour in dark mode and two different plums in light mode.
    void accentsInBothModes()
    {
        const ThemeTokens &dark = ThemeTokens::dark();
        for (const QColor &c : {dark.accent, dark.accentStrong, dark.accentText, dark.dayLabelToday})
            QCOMPARE(c, palette::citron);
        // In light mode accent and accentStrong must stay apart, so one shared accent value for
        // both modes would fail here.
        const ThemeTokens &light = ThemeTokens::light();
        QCOMPARE(light.accent, cssColour("#675078"));
        QCOMPARE(light.accentStrong, cssColour("#584267"));
        QVERIFY(light.accent != light.accentStrong);
    }
};

// No application object is created: reading gadgets and comparing colours needs none.
QTEST_APPLESS_MAIN(TestThemeTokens)
#include "test_theme_tokens.moc"
