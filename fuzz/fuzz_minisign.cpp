// minisign key and signature files, their trusted comments, and verification.
#include "fuzz_support.h"
#include "minisign.h"
#include "signed_version.h"

#include <QList>
#include <sodium.h>

using namespace tallyfern;

namespace {

struct KeyPair {
    QByteArray id = QByteArrayLiteral("\x01\x02\x03\x04\x05\x06\x07\x08");
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        FUZZ_CHECK(sodium_init() >= 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
    QString keyFile() const
    {
        return QString::fromLatin1(("untrusted comment: key\n" + ("Ed" + id + publicKey).toBase64() + "\n").toBase64());
    }
    // A prehashed signature file over data with the given trusted comment.
    QString signatureFile(const QByteArray &data, const QByteArray &trustedComment) const
    {
        QByteArray digest(crypto_generichash_BYTES_MAX, 0);
        crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                           reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()), nullptr, 0);
        const QByteArray signature = sign(digest);
        const QByteArray file = "untrusted comment: signature\n" + ("ED" + id + signature).toBase64()
            + "\ntrusted comment: " + trustedComment + "\n" + sign(signature + trustedComment).toBase64() + "\n";
        return QString::fromLatin1(file.toBase64());
    }
};

}  // namespace

// Input: the bytes of a key or signature file (encoded as the deployment and the manifest carry
// them), also taken as the trusted comment of a signature made here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const KeyPair keys;
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString encoded = QString::fromLatin1(input.toBase64());
    const QByteArray release = QByteArrayLiteral("release archive");

    const auto key = decodeMinisignPublicKey(encoded);
    if (const MinisignPublicKey *k = std::get_if<MinisignPublicKey>(&key))
        FUZZ_CHECK(k->keyId.size() == 8 && k->key.size() == crypto_sign_PUBLICKEYBYTES);
    const auto signature = decodeMinisignSignature(encoded);
    if (const MinisignSignature *s = std::get_if<MinisignSignature>(&signature)) {
        FUZZ_CHECK(s->keyId.size() == 8 && s->signature.size() == crypto_sign_BYTES
                   && s->globalSignature.size() == crypto_sign_BYTES);
        // Nobody but the key's holder signs: a file from outside never verifies.
        FUZZ_CHECK(!verifyMinisign(keys.keyFile(), encoded, release).isEmpty());
    }
    // The raw input as text in the deployment or manifest: refused with a reason, never a crash.
    verifyMinisign(QString::fromLatin1(input), QString::fromLatin1(input), release);

    // Any one-line trusted comment survives the file and verifies; the version it names decides.
    if (!input.contains('\n') && !input.endsWith('\r')) {
        FUZZ_CHECK(verifyMinisign(keys.keyFile(), keys.signatureFile(release, input), release).isEmpty());
        FUZZ_CHECK(!verifyMinisign(keys.keyFile(), keys.signatureFile(release, input), release + "!").isEmpty());
        const auto running = SemanticVersion::parse(QStringLiteral("1.0.5"));
        const QString offered = QStringLiteral("1.0.6");
        const QString verdict = checkSignedVersion(input, offered, *running);
        if (verdict.isEmpty())
            FUZZ_CHECK(input.split('\t').contains("version:1.0.6"));
    }
    return 0;
}
