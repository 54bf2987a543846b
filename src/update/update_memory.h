#pragma once
// What the updater remembers across starts, in one private file in the data folder: the offer
// being installed, until a program of its version starts, and the last offer that failed, so that
// it is not downloaded, installed and restarted into again and again.

#include <QString>

namespace tallyfern {

struct RememberedOffer {
    QString version;
    QString signatureDigest;  // SHA-256 of the signature text the offer came with
    QString archiveDigest;    // SHA-256 of the downloaded archive; empty before the download
    bool operator==(const RememberedOffer &) const = default;
};

class UpdateMemory {
public:
    explicit UpdateMemory(QString file);

    // At start: an install of another version than the running one did not take; it failed.
    // Returns that failed offer's version, empty when there is none.
    QString settle(const QString &runningVersion);

    // The same version with the same signature, or the same archive, failed before.
    bool failedBefore(const RememberedOffer &offer) const;

    void installing(const RememberedOffer &offer);
    void failed(const RememberedOffer &offer);

private:
    void save() const;

    QString m_file;
    RememberedOffer m_installing;
    RememberedOffer m_failed;
};

}  // namespace tallyfern
