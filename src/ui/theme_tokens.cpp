/*
 * Builds the light and dark colour tables and looks them up by mode name. Each table is a
 * function-local static, made on the first call and kept until the program ends, so references and
 * pointers to it can be held freely. Both fill the same members, partly from the shared palette
 * and partly from hex values unpacked by the two helpers above them.
 */
#include "theme_tokens.h"

#include "theme_palette.h"

namespace tallyfern {
namespace {

QColor rgb(quint32 rrggbb)
{
    // Each shift brings one byte to the bottom and the mask drops what lies above it: 0xf3f0f4
    // gives 243, 240, 244. Alpha is left at QColor's default, opaque.
    return QColor((rrggbb >> 16) & 0xff, (rrggbb >> 8) & 0xff, rrggbb & 0xff);
}

// Alpha last, as the colours are written in the design (#rrggbbaa), not Qt's #aarrggbb.
QColor rgba(quint32 rrggbbaa)
{
    // The top byte needs no mask, since shifting an unsigned 32-bit value by 24 leaves only 8
    // bits. For 0x2c253259 the alpha is 0x59, 89 of 255 or about 35 percent.
    return QColor(rrggbbaa >> 24, (rrggbbaa >> 16) & 0xff, (rrggbbaa >> 8) & 0xff, rrggbbaa & 0xff);
}

}  // namespace

const ThemeTokens &ThemeTokens::light()
{
    // Designated initializers must follow the order in which the struct declares its members. The
    // mode text must be the name forMode() accepts for this table, because ThemeStore copies it
    // into its own mode and saves it.
    static const ThemeTokens tokens{
        .mode = QStringLiteral("light"),
        .panelBg = palette::paper,
        .raisedBg = rgb(0xf3f0f4),
        .inputBg = rgb(0xffffff),
        .hoverBg = rgb(0xf3f0f4),
        .activeEntryBg = palette::plumTint,
        .overlayBg = rgba(0x2c253259),
        .contextMenuBg = rgb(0xffffff),
        .contextMenuShadow = {0, 8, 24, rgba(0x2c25321f)},
        .border = rgb(0xe3dee5),
        .borderStrong = rgb(0xd0c5d6),
        .inputBorder = rgb(0xd0c5d6),
        .inputFocusBorder = palette::plum,
        .focusRing = palette::plum,
        .textPrimary = palette::ink,
        .textSecondary = rgb(0x453c4d),
        .textTertiary = rgb(0x5f5566),
        .textMuted = rgb(0x6e6574),
        .textFaint = rgb(0x786f7e),
        .textInverse = rgb(0xffffff),
        .accent = palette::plum,
        .accentStrong = rgb(0x584267),
        .accentMuted = rgb(0x6e6574),
        .accentText = rgb(0x584267),
        .accentBgSubtle = palette::plumTint,
        .accentBgMedium = rgb(0xe8dfed),
        .accentBgStrong = rgb(0xded1e5),
        .danger = rgb(0xa33b22),
        .dangerBgSubtle = rgb(0xfaece7),
        .trackBg = rgb(0xe3dee5),
        .trackBgWeekend = rgb(0xe9e4eb),
        .trackBgToday = rgb(0xded1e5),
        .progressBar = rgb(0x957aa6),
        .dayLabelToday = rgb(0x584267),
        .dayLabelWeekend = rgb(0x786f7e),
        .dayLabelDefault = rgb(0x5f5566),
        .dayLabelPast = rgb(0x6e6574),
        .selectColorScheme = QStringLiteral("light"),
    };
    return tokens;
}

const ThemeTokens &ThemeTokens::dark()
{
    // Tokens that share a value in one table may differ in the other, so choose a token by its
    // role and not by its colour. For example, raisedBg and hoverBg are equal in light but not
    // here, while accent and accentStrong are both citron here and differ in light.
    static const ThemeTokens tokens{
        .mode = QStringLiteral("dark"),
        .panelBg = rgb(0x25202a),
        .raisedBg = rgb(0x302738),
        .inputBg = rgb(0x241e29),
        .hoverBg = rgb(0x3a3042),
        .activeEntryBg = rgb(0x3d3147),
        .overlayBg = rgba(0x1b1620b3),
        .contextMenuBg = rgb(0x302738),
        .contextMenuShadow = {0, 8, 24, rgba(0x1b162080)},
        .border = rgb(0x493c52),
        .borderStrong = rgb(0x5d4c66),
        .inputBorder = rgb(0x5d4c66),
        .inputFocusBorder = palette::citron,
        .focusRing = palette::citron,
        .textPrimary = rgb(0xf5eef8),
        .textSecondary = rgb(0xe2d8e7),
        .textTertiary = rgb(0xcfc2d6),
        .textMuted = rgb(0xb9aebf),
        .textFaint = rgb(0xa195a7),
        .textInverse = palette::ink,
        .accent = palette::citron,
        .accentStrong = palette::citron,
        .accentMuted = rgb(0xc4b1cf),
        .accentText = palette::citron,
        .accentBgSubtle = rgb(0x3d3147),
        .accentBgMedium = rgb(0x493b53),
        .accentBgStrong = rgb(0x50445b),
        .danger = rgb(0xff998b),
        .dangerBgSubtle = rgb(0x472e36),
        .trackBg = rgb(0x493c52),
        .trackBgWeekend = rgb(0x3a3042),
        .trackBgToday = rgb(0x594663),
        .progressBar = rgb(0xb99bc8),
        .dayLabelToday = palette::citron,
        .dayLabelWeekend = rgb(0xa195a7),
        .dayLabelDefault = rgb(0xcfc2d6),
        .dayLabelPast = rgb(0xb9aebf),
        .selectColorScheme = QStringLiteral("dark"),
    };
    return tokens;
}

// The match is exact and case-sensitive, so "Dark" yields null. The fallback is left to the
// caller, which lets ThemeStore log an unknown stored mode before it settles on light.
const ThemeTokens *ThemeTokens::forMode(const QString &mode)
{
    if (mode == QLatin1String("light"))
        return &light();
    if (mode == QLatin1String("dark"))
        return &dark();
    return nullptr;
}

}  // namespace tallyfern
