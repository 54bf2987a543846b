#pragma once
// A persistent key-value store of text values under text keys: one file per key in a per-user
// folder. Every write replaces the file atomically, so a crash mid-write leaves either the old
// value or the new one, never a torn record.

#include <QString>
#include <optional>

namespace tallyfern {

class LocalStore {
public:
    // A closed store: reads find nothing, writes are refused.
    LocalStore() = default;
    // Opens (and creates) the folder; when it cannot be created or written, the store stays closed.
    explicit LocalStore(const QString &folder);

    // The per-user application-data folder of the program.
    static QString standardFolder();

    bool isOpen() const { return m_open; }
    std::optional<QString> get(const QString &key) const;
    bool set(const QString &key, const QString &value);
    bool remove(const QString &key);

private:
    QString filePath(const QString &key) const;

    QString m_folder;
    bool m_open = false;
};

}  // namespace tallyfern
