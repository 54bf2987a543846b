#include "semantic_version.h"

#include <QRegularExpression>

namespace tallyfern {

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
        R"((?:-((?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*)(?:\.(?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*))*))?)"
        R"((?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    bool ok[3];
    version.major = match.captured(1).toULongLong(&ok[0]);
    version.minor = match.captured(2).toULongLong(&ok[1]);
    version.patch = match.captured(3).toULongLong(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt;  // a number beyond 64 bits
    version.preRelease = match.captured(4);
    version.build = match.captured(5);
    return version;
}


namespace {

bool isNumeric(QStringView identifier)
{
    if (identifier.isEmpty())
        return false;
    for (QChar c : identifier)
        if (!c.isDigit())
            return false;
    return true;
}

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
        const bool leftNumeric = isNumeric(left[i]);
        const bool rightNumeric = isNumeric(right[i]);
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
