#include "semantic_version.h"

#include <QList>


namespace tallyfern {

namespace {

bool isIdentifierCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-';
}

bool isAsciiNumber(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// "0" or digits without a leading zero.
bool isNumericIdentifier(QStringView text)
{
    return isAsciiNumber(text) && (text.size() == 1 || text.front() != u'0');
}

// Dot-separated, non-empty identifiers of ASCII letters, digits and '-'; with `numbersPlain`, an
// identifier of digits only has no leading zero.
bool isIdentifierList(QStringView text, bool numbersPlain)
{
    for (QStringView identifier : text.split(u'.')) {
        if (identifier.isEmpty())
            return false;
        for (QChar c : identifier)
            if (!isIdentifierCharacter(c))
                return false;
        if (numbersPlain && isAsciiNumber(identifier) && !isNumericIdentifier(identifier))
            return false;
    }
    return true;
}

}  // namespace

// MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]. Read by hand: the program's own version is parsed at
// start, where a regular expression would cost more than the whole check.
std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    QStringView rest(text);
    SemanticVersion version;
    if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0) {
        version.build = rest.mid(plus + 1).toString();
        if (!isIdentifierList(version.build, false))
            return std::nullopt;
        rest = rest.left(plus);
    }
    if (const qsizetype dash = rest.indexOf(u'-'); dash >= 0) {
        version.preRelease = rest.mid(dash + 1).toString();
        if (!isIdentifierList(version.preRelease, true))
            return std::nullopt;
        rest = rest.left(dash);
    }
    const QList<QStringView> core = rest.split(u'.');
    if (core.size() != 3)
        return std::nullopt;
    quint64 *parts[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        if (!isNumericIdentifier(core[i]))
            return std::nullopt;
        *parts[i] = core[i].toULongLong(&ok);
        if (!ok)
            return std::nullopt;  // a number beyond 64 bits
    }
    return version;
}

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Numbers of any length, compared by value without converting them.
int compareNumeric(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

// Dot-separated identifiers: numeric ones by value and before alphanumeric ones, those in ASCII
// order; a shorter list that is a prefix of the other comes first.
int compareIdentifiers(const QString &a, const QString &b)
{
    const QList<QStringView> left = QStringView(a).split(QLatin1Char('.'));
    const QList<QStringView> right = QStringView(b).split(QLatin1Char('.'));
    for (qsizetype i = 0; i < left.size() && i < right.size(); ++i) {
        const bool leftNumeric = isAsciiNumber(left[i]);
        const bool rightNumeric = isAsciiNumber(right[i]);
        int order;
        if (leftNumeric && rightNumeric)
            order = compareNumeric(left[i], right[i]);
        else if (leftNumeric != rightNumeric)
            order = leftNumeric ? -1 : 1;
        else
            order = sign(left[i].compare(right[i]));
        // "01" and "1" are equal as numbers (build metadata allows leading zeros): text decides.
        if (order == 0)
            order = sign(left[i].compare(right[i]));
        if (order != 0)
            return order;
    }
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

}  // namespace

int compareReleases(const SemanticVersion &a, const SemanticVersion &b)
{
    const std::pair<quint64, quint64> numbers[] = {{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}};
    for (const auto &[x, y] : numbers)
        if (x != y)
            return x < y ? -1 : 1;
    // A pre-release comes before the release itself.
    if (a.preRelease.isEmpty() != b.preRelease.isEmpty())
        return a.preRelease.isEmpty() ? 1 : -1;
    if (const int order = compareIdentifiers(a.preRelease, b.preRelease); order != 0)
        return order;
    if (a.build.isEmpty() != b.build.isEmpty())
        return a.build.isEmpty() ? -1 : 1;
    return compareIdentifiers(a.build, b.build);
}

}  // namespace tallyfern
