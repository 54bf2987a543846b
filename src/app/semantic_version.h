#pragma once

#include <QString>
#include <optional>

namespace tallyfern {

struct SemanticVersion {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QString preRelease;
    QString build;

    // "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nullopt when the text is not of that form.
    static std::optional<SemanticVersion> parse(const QString &text);
    bool operator==(const SemanticVersion &) const = default;
};

// Release order: major, minor and patch numerically, then the pre-release by semantic-version
// precedence, and, when those are equal, the build metadata (absent before present, then by its
// identifiers), so that a rebuilt 1.0.5+2 is offered over 1.0.5. Negative, zero or positive.
int compareReleases(const SemanticVersion &a, const SemanticVersion &b);

}  // namespace tallyfern
