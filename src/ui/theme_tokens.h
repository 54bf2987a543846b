/*
 * Holds one mode's colours, a shadow and two text settings as a plain value that QML reads through
 * properties. A table comes from forMode, light or dark. The properties have no change signal, so
 * what is on screen changes when the whole table is replaced, not when a field is edited. QML sees
 * a value only if it has both a field and a Q_PROPERTY line, so add, rename or remove the two
 * together.
 */
#pragma once
// The named colours of one colour mode. Views take every colour from the table of the current
// mode, so switching the mode recolours every surface at once.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

// A drop shadow: x and y offset and blur radius in logical pixels, and its colour.
struct ThemeShadow {
    // MEMBER with CONSTANT gives QML a getter but no setter, so a view can read the shadow's parts
    // but not alter them.
    Q_GADGET
    QML_VALUE_TYPE(themeShadow)
    Q_PROPERTY(int x MEMBER x CONSTANT)
    Q_PROPERTY(int y MEMBER y CONSTANT)
    Q_PROPERTY(int blur MEMBER blur CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
public:
    // Q_GADGET ends with private access, so even in a struct these fields need the public label
    // above them.
    int x = 0;
    int y = 0;
    int blur = 0;
    QColor color;

    friend bool operator==(const ThemeShadow &, const ThemeShadow &) = default;
};

// An aggregate without constructors: initialisers follow the field order below. Swapping two
// neighbouring QColor fields would make a positional initialiser file colours under the wrong
// names without a compile error.
struct ThemeTokens {
    Q_GADGET
    QML_VALUE_TYPE(themeTokens)
    Q_PROPERTY(QString mode MEMBER mode CONSTANT)
    Q_PROPERTY(QColor panelBg MEMBER panelBg CONSTANT)
    Q_PROPERTY(QColor raisedBg MEMBER raisedBg CONSTANT)
    Q_PROPERTY(QColor inputBg MEMBER inputBg CONSTANT)
    Q_PROPERTY(QColor hoverBg MEMBER hoverBg CONSTANT)
    Q_PROPERTY(QColor activeEntryBg MEMBER activeEntryBg CONSTANT)
    Q_PROPERTY(QColor overlayBg MEMBER overlayBg CONSTANT)
    Q_PROPERTY(QColor contextMenuBg MEMBER contextMenuBg CONSTANT)
    Q_PROPERTY(tallyfern::ThemeShadow contextMenuShadow MEMBER contextMenuShadow CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor borderStrong MEMBER borderStrong CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER inputBorder CONSTANT)
    Q_PROPERTY(QColor inputFocusBorder MEMBER inputFocusBorder CONSTANT)
    Q_PROPERTY(QColor focusRing MEMBER focusRing CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor textTertiary MEMBER textTertiary CONSTANT)
    Q_PROPERTY(QColor textMuted MEMBER textMuted CONSTANT)
    Q_PROPERTY(QColor textFaint MEMBER textFaint CONSTANT)
    Q_PROPERTY(QColor textInverse MEMBER textInverse CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor accentStrong MEMBER accentStrong CONSTANT)
    Q_PROPERTY(QColor accentMuted MEMBER accentMuted CONSTANT)
    Q_PROPERTY(QColor accentText MEMBER accentText CONSTANT)
    Q_PROPERTY(QColor accentBgSubtle MEMBER accentBgSubtle CONSTANT)
    Q_PROPERTY(QColor accentBgMedium MEMBER accentBgMedium CONSTANT)
    Q_PROPERTY(QColor accentBgStrong MEMBER accentBgStrong CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor dangerBgSubtle MEMBER dangerBgSubtle CONSTANT)
    Q_PROPERTY(QColor trackBg MEMBER trackBg CONSTANT)
    Q_PROPERTY(QColor trackBgWeekend MEMBER trackBgWeekend CONSTANT)
    Q_PROPERTY(QColor trackBgToday MEMBER trackBgToday CONSTANT)
    Q_PROPERTY(QColor progressBar MEMBER progressBar CONSTANT)
    Q_PROPERTY(QColor dayLabelToday MEMBER dayLabelToday CONSTANT)
    Q_PROPERTY(QColor dayLabelWeekend MEMBER dayLabelWeekend CONSTANT)
    Q_PROPERTY(QColor dayLabelDefault MEMBER dayLabelDefault CONSTANT)
    Q_PROPERTY(QColor dayLabelPast MEMBER dayLabelPast CONSTANT)
    Q_PROPERTY(QString selectColorScheme MEMBER selectColorScheme CONSTANT)
public:
    // The table of a mode by its name, "light" or "dark"; nullptr for any other name.
    static const ThemeTokens *forMode(const QString &mode);
    static const ThemeTokens &light();
    static const ThemeTokens &dark();

    QString mode;
    // A default QColor is invalid, and nothing here reports one left unset, so give a new colour a
    // value in both tables.
    QColor panelBg;
    QColor raisedBg;
    QColor inputBg;
    QColor hoverBg;
    QColor activeEntryBg;
    QColor overlayBg;
    QColor contextMenuBg;
    // QML reads its parts as contextMenuShadow.blur and so on. The Q_PROPERTY spells out the
    // namespace because moc records the type name as written.
    ThemeShadow contextMenuShadow;
    QColor border;
    QColor borderStrong;
    QColor inputBorder;
    QColor inputFocusBorder;
    // The outline around whatever has the keyboard focus.
    QColor focusRing;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor textMuted;
    QColor textFaint;
    QColor textInverse;
    QColor accent;
    QColor accentStrong;
    QColor accentMuted;
    QColor accentText;
    QColor accentBgSubtle;
    QColor accentBgMedium;
    QColor accentBgStrong;
    QColor danger;
    QColor dangerBgSubtle;
    QColor trackBg;
    QColor trackBgWeekend;
    QColor trackBgToday;
    QColor progressBar;
    QColor dayLabelToday;
    QColor dayLabelWeekend;
    QColor dayLabelDefault;
    QColor dayLabelPast;
    QString selectColorScheme;

    // Compares every field, mode included, so two tables with equal colours but different mode
    // names are unequal.
    friend bool operator==(const ThemeTokens &, const ThemeTokens &) = default;
};

}  // namespace tallyfern
