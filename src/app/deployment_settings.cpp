/*
 * Settles the deployment settings at start-up. The compiled defaults come first, and the JSON file
 * named by the environment, if there is one, replaces single members of them. Any trouble with
 * that file ends in an exception carrying its path, so a half-applied file never reaches the
 * caller.
 */
#include "deployment_settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace tallyfern {

namespace {

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw std::runtime_error(QStringLiteral("deployment file %1: %2").arg(path, why).toStdString());
}

}  // namespace

DeploymentSettings DeploymentSettings::compiledDefaults()
{
    return {QStringLiteral(TALLYFERN_PROJECT_URL), QStringLiteral(TALLYFERN_PUBLISHABLE_KEY),
            QStringLiteral(TALLYFERN_WEB_APP_LOGIN_URL), QStringLiteral(TALLYFERN_UPDATE_PUBLIC_KEY),
            QString(), QStringLiteral("software")};
}

DeploymentSettings DeploymentSettings::load()
{
    const QString path = qEnvironmentVariable("TALLYFERN_DEPLOYMENT");
    // A variable that is set but empty counts as not set.
    return path.isEmpty() ? compiledDefaults() : fromFile(path, compiledDefaults());
}

// `base` is a copy that is overwritten in place and returned, so the caller's own settings stay as
// they were.
DeploymentSettings DeploymentSettings::fromFile(const QString &path, DeploymentSettings base)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        fail(path, QStringLiteral("not valid JSON (%1 at offset %2)")
                       .arg(parseError.errorString())
                       .arg(parseError.offset));
    if (!doc.isObject())
        fail(path, QStringLiteral("expected a JSON object"));

    const QJsonObject obj = doc.object();
    // Ties each JSON name to the field it overrides; a setting that is not listed here is ignored
    // in the file.
    const std::pair<const char *, QString *> members[] = {
        {"projectUrl", &base.projectUrl},         {"publishableKey", &base.publishableKey},
        {"webAppLoginUrl", &base.webAppLoginUrl}, {"updatePublicKey", &base.updatePublicKey},
        {"caCertificates", &base.caCertificates}, {"renderer", &base.renderer},
    };
    for (const auto &[key, target] : members) {
        const QJsonValue value = obj.value(QLatin1String(key));
        // An absent member keeps its default, while an explicit null is not undefined and fails
        // the string check below. An empty string does override.
        if (value.isUndefined())
            continue;
        if (!value.isString())
            fail(path, QStringLiteral("member %1 must be a string").arg(QLatin1String(key)));
        *target = value.toString();
    }
    return base;
}

}  // namespace tallyfern
