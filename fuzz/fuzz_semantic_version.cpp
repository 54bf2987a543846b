// Semantic versions, as manifests and signatures name them: a parsed version prints back to the
// same text, and the release order is a total order.
#include "fuzz_support.h"
#include "semantic_version.h"

#include <QList>
#include <QStringList>

using namespace tallyfern;

namespace {

QString printed(const SemanticVersion &v)
{
    QString text = QStringLiteral("%1.%2.%3").arg(v.major).arg(v.minor).arg(v.patch);
    if (!v.preRelease.isEmpty())
        text += QLatin1Char('-') + v.preRelease;
    if (!v.build.isEmpty())
        text += QLatin1Char('+') + v.build;
    return text;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Input: up to three versions, one a line.
    const QStringList lines = fuzz::textOf(data, size).split(QLatin1Char('\n'));
    QList<SemanticVersion> versions;
    for (const QString &line : lines.mid(0, 3)) {
        const std::optional<SemanticVersion> version = SemanticVersion::parse(line);
        if (!version)
            continue;
        FUZZ_CHECK(printed(*version) == line);
        FUZZ_CHECK(compareReleases(*version, *version) == 0);
        versions.append(*version);
    }
    for (const SemanticVersion &a : versions) {
        for (const SemanticVersion &b : versions) {
            FUZZ_CHECK(sign(compareReleases(a, b)) == -sign(compareReleases(b, a)));
            FUZZ_CHECK((compareReleases(a, b) == 0) == (a == b));
            for (const SemanticVersion &c : versions) {
                if (compareReleases(a, b) <= 0 && compareReleases(b, c) <= 0)
                    FUZZ_CHECK(compareReleases(a, c) <= 0);
            }
        }
    }
    return 0;
}
