#include "preference_record.h"

#include "prefs_log.h"
#include "local_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallyfern {

QJsonObject readPreferenceState(const LocalStore &store, const QString &key)
{
    const std::optional<QString> text = store.get(key);
    if (!text)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject()) {
        qCWarning(lcPrefs) << "ignoring stored" << key << "record: not a JSON object";
        return {};
    }
    const QJsonObject record = document.object();
    // A missing or non-numeric version counts as a match; any other number is a foreign format.
    const QJsonValue version = record.value(QStringLiteral("version"));
    if (version.isDouble() && version.toDouble() != 0) {
        qCCritical(lcPrefs) << "ignoring stored" << key << "record: written under version"
                           << version.toDouble() << "but this program reads version 0";
        return {};
    }
    return record.value(QStringLiteral("state")).toObject();
}

QString encodePreferenceRecord(const PreferenceState &state)
{
    // QJsonObject sorts its keys, so the state object is written by hand to keep the member order.
    auto json = [](const QJsonValue &value) {
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));  // the value without "[" and "]"
    };
    QString text = QStringLiteral("{\"state\":{");
    for (qsizetype i = 0; i < state.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += json(state[i].first) + QLatin1Char(':') + json(state[i].second);
    }
    return text + QStringLiteral("},\"version\":0}");
}

void writePreferenceRecord(LocalStore &store, const QString &key, const PreferenceState &state)
{
    if (store.isOpen() && !store.set(key, encodePreferenceRecord(state)))
        qCWarning(lcPrefs) << "saving" << key << "failed: the change stays in memory";
}

}  // namespace tallyfern
