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

}  // namespace tallyfern
