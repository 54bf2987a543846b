#pragma once
// minisign signatures, as the release signing tool writes them, verified with libsodium.

#include <QByteArray>
#include <QString>
#include <variant>

namespace tallyfern {

struct MinisignPublicKey {
    QByteArray keyId;  // 8 bytes
    QByteArray key;    // 32 bytes, Ed25519
};

struct MinisignSignature {
    QByteArray algorithm;  // "Ed": over the data itself; "ED": over its BLAKE2b-512 digest
    QByteArray keyId;
    QByteArray signature;        // 64 bytes
    QByteArray trustedComment;   // the text after "trusted comment: "
    QByteArray globalSignature;  // 64 bytes, over signature + trusted comment
};

// Both take the Base64 encoding of the whole file (the key file, the signature file).
std::variant<MinisignPublicKey, QString> decodeMinisignPublicKey(const QString &base64);
std::variant<MinisignSignature, QString> decodeMinisignSignature(const QString &base64);

// Empty when the signature is valid for the data, else why not.
QString verifyMinisign(const MinisignPublicKey &key, const MinisignSignature &signature, const QByteArray &data);

// Decodes both and verifies: the one call an install makes before it writes anything.
QString verifyMinisign(const QString &publicKeyBase64, const QString &signatureBase64, const QByteArray &data);

}  // namespace tallyfern
