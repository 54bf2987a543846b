/*
 * Turns the bytes of a release manifest into a checked structure and picks from it the archive for
 * this build. The reader stops at the first problem and returns its text in place of a manifest,
 * so a caller holds either a complete result or an error to show. Platform keys are built from the
 * target and architecture, and the picker looks them up in that order among the artifacts that
 * were read. The endpoint template is filled separately, before there is a document to read. The
 * functions share no changing state.
 */
#include "update_manifest.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

namespace tallyfern {

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// RFC 3339 date-time: full date, time with seconds, optional fraction, and an offset or "Z".
std::optional<QDateTime> parseRfc3339(const QString &text)
{
    // Groups 1 to 6 hold the date and time, 7 the fraction, 8 the "Z", and 9 to 11 the sign, hours
    // and minutes of an offset. The code below reads them by number, so a new capturing group
    // would shift them.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[Tt ](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Padding with zeros and cutting to three digits turns the fraction into milliseconds: "5"
    // becomes "500", while "123456" is cut to "123" without rounding.
    const int milliseconds = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(number(4), number(5), number(6), m.captured(7).isEmpty() ? 0 : milliseconds);
    // The pattern checks digits, not ranges. A date such as 2024-02-30 or an hour of 24 is refused
    // here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (!m.captured(8).isEmpty())
        return QDateTime(date, time, Qt::UTC);
    if (number(10) > 23 || number(11) > 59)
        return std::nullopt;
    // Seconds east of UTC: "+05:30" gives (5 * 60 + 30) * 60 = 19800, and "-05:30" gives -19800.
    const int offset = (number(10) * 60 + number(11)) * 60 * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

bool isAbsoluteUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && !url.host().isEmpty();
}

// url and signature of one artifact; `where` names it in errors.
std::variant<PlatformArtifact, QString> readArtifact(const QJsonObject &object, const QString &where)
{
    // An absent key reads as undefined, which lets the errors tell a missing field from one of the
    // wrong type. An explicit null counts as the wrong type.
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue signature = object.value(QLatin1String("signature"));
    if (!url.isString())
        return url.isUndefined() ? QStringLiteral("missing field `url`%1").arg(where)
                                 : QStringLiteral("invalid type for `url`%1: expected a string").arg(where);
    // Both texts go into one arg() call, so a percent sequence inside the URL is not taken for a
    // place marker.
    if (!isAbsoluteUrl(url.toString()))
        return QStringLiteral("invalid value for `url`%1: %2 is not an absolute URL").arg(where, quoted(url.toString()));
    if (!signature.isString())
        return signature.isUndefined() ? QStringLiteral("missing field `signature`%1").arg(where)
                                       : QStringLiteral("invalid type for `signature`%1: expected a string").arg(where);
    return PlatformArtifact{url.toString(), signature.toString()};
}

}  // namespace

// Fields are checked in a fixed order and the first bad one decides the error. Optional fields may
// be absent or null, but a value of the wrong kind refuses the whole document.
std::variant<UpdateManifest, QString> readUpdateManifest(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("expected a JSON object");
    UpdateManifest manifest;
    manifest.raw = document.object();
    const QJsonObject &doc = manifest.raw;

    const QJsonValue version = doc.value(QLatin1String("version"));
    if (!version.isString())
        return version.isUndefined() ? QStringLiteral("missing field `version`")
                                     : QStringLiteral("invalid type for `version`: expected a string");
    QString versionText = version.toString();
    // The version parser refuses a leading "v", so "v1.2.0" is cut to "1.2.0" first. The stripped
    // text is what gets stored; the error below quotes the text as received.
    while (versionText.startsWith(QLatin1Char('v')))
        versionText.remove(0, 1);
    const std::optional<SemanticVersion> parsed = SemanticVersion::parse(versionText);
    if (!parsed)
        return QStringLiteral("invalid value for `version`: %1 is not a semantic version").arg(quoted(version.toString()));
    manifest.version = *parsed;
    manifest.versionText = versionText;

    const QJsonValue notes = doc.value(QLatin1String("notes"));
    if (notes.isString())
        manifest.notes = notes.toString();
    else if (!notes.isUndefined() && !notes.isNull())
        return QStringLiteral("invalid type for `notes`: expected a string");

    const QJsonValue pubDate = doc.value(QLatin1String("pub_date"));
    if (!pubDate.isUndefined() && !pubDate.isNull()) {
        // A value that is not a string ends up as an empty optional too, so one test covers it and
        // an unparsable date.
        manifest.pubDate = pubDate.isString() ? parseRfc3339(pubDate.toString()) : std::nullopt;
        if (!manifest.pubDate)
            return QStringLiteral("invalid value for `pub_date`: %1 is not an RFC 3339 date and time")
                .arg(pubDate.isString() ? quoted(pubDate.toString()) : QStringLiteral("a non-string value"));
    }

    const QJsonValue platforms = doc.value(QLatin1String("platforms"));
    // The presence of this object selects the multi-platform form. Even an empty one counts:
    // top-level `url` and `signature` are then ignored, and pickArtifact finds no key.
    if (!platforms.isUndefined() && !platforms.isNull()) {
        if (!platforms.isObject())
            return QStringLiteral("invalid type for `platforms`: expected an object");
        QMap<QString, PlatformArtifact> artifacts;
        const QJsonObject entries = platforms.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const QString where = QStringLiteral(" in platform `%1`").arg(it.key());
            if (!it->isObject())
                return QStringLiteral("invalid type for platform `%1`: expected an object").arg(it.key());
            // Entries for other platforms are checked as well, so one malformed entry refuses the
            // manifest for every platform.
            auto artifact = readArtifact(it->toObject(), where);
            if (const QString *error = std::get_if<QString>(&artifact))
                return *error;
            artifacts.insert(it.key(), std::get<PlatformArtifact>(artifact));
        }
        manifest.platforms = artifacts;
        return manifest;
    }

    if (!doc.value(QLatin1String("url")).isString())
        return QStringLiteral("the `url` field was not set on the updater response");
    if (!doc.value(QLatin1String("signature")).isString())
        return QStringLiteral("the `signature` field was not set on the updater response");
    // Both fields are known to be strings by now, so what can still fail is the absolute URL
    // check.
    auto artifact = readArtifact(doc, QString());
    if (const QString *error = std::get_if<QString>(&artifact))
        return *error;
    manifest.single = std::get<PlatformArtifact>(artifact);
    return manifest;
}

QStringList updatePlatformKeys(const QString &target, const QString &arch)
{
    // For "linux" and "x86_64" this gives "linux-x86_64-app", then "linux-x86_64".
    const QString base = target + QLatin1Char('-') + arch;
    return {base + QStringLiteral("-app"), base};
}

// Decided at compile time; a build for a system other than macOS reports "linux".
QString updateTarget()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("darwin");
#else
    return QStringLiteral("linux");
#endif
}

// Also fixed at compile time: it names the processor the program was built for, not the one it
// runs on.
QString updateArch()
{
#if defined(Q_PROCESSOR_X86_64)
    return QStringLiteral("x86_64");
#elif defined(Q_PROCESSOR_ARM_64)
    return QStringLiteral("aarch64");
#else
    return QSysInfo::buildCpuArchitecture();
#endif
}

std::variant<PlatformArtifact, QString> pickArtifact(const UpdateManifest &manifest, const QStringList &keys)
{
    PlatformArtifact artifact = manifest.single;
    if (manifest.platforms) {
        // The search walks the keys, not the map, so the order of the keys sets the preference
        // when the manifest offers several of them.
        const auto found = std::find_if(keys.begin(), keys.end(),
                                        [&](const QString &key) { return manifest.platforms->contains(key); });
        if (found == keys.end()) {
            QStringList quotedKeys;
            for (const QString &key : keys)
                quotedKeys << quoted(key);
            return QStringLiteral("None of the fallback platforms `[%1]` were found in the response `platforms` object")
                .arg(quotedKeys.join(QStringLiteral(", ")));
        }
        artifact = manifest.platforms->value(*found);
    }
    // The signature protects the bytes; HTTPS keeps who fetches which release private.
    if (QUrl(artifact.url).scheme() != QLatin1String("https"))
        return QStringLiteral("the update archive must be served over HTTPS: %1").arg(artifact.url);
    return artifact;
}

QString fillEndpoint(QString endpoint, const QString &currentVersion, const QString &target, const QString &arch)
{
    // The version is percent-encoded because it may carry build metadata: "1.0.0+5" becomes
    // "1.0.0%2B5". The other values are inserted unchanged.
    const std::pair<const char *, QString> values[] = {
        {"current_version", QString::fromLatin1(QUrl::toPercentEncoding(currentVersion))},
        {"target", target},
        {"arch", arch},
        {"bundle_type", QStringLiteral("app")},
    };
    for (const auto &[name, value] : values) {
        const QString key = QLatin1String(name);
        endpoint.replace(QStringLiteral("{{") + key + QStringLiteral("}}"), value);
        // Braces may arrive already encoded. Ignoring case lets "%7b" match as well as "%7B".
        endpoint.replace(QStringLiteral("%7B%7B") + key + QStringLiteral("%7D%7D"), value, Qt::CaseInsensitive);
    }
    return endpoint;
}

}  // namespace tallyfern
