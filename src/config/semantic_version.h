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

}  // namespace tallyfern
