#pragma once
// The stored form of a preference store: compact JSON text {"state":{...},"version":0}.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace tallyfern {

class LocalStore;

using PreferenceState = QList<QPair<QString, QJsonValue>>;  // members in the order they are written

// The stored state under key, for a shallow merge over the defaults. Empty when nothing is stored,
// the value is not a JSON object, or it was written under a version other than 0. Writes nothing.
QJsonObject readPreferenceState(const LocalStore &store, const QString &key);

// The record text: no whitespace, `state` then `version`, members in the given order.
QString encodePreferenceRecord(const PreferenceState &state);

// Replaces the record under key; a failure is logged and the store goes on in memory.
void writePreferenceRecord(LocalStore &store, const QString &key, const PreferenceState &state);

}  // namespace tallyfern
