/*
 * Decodes minisign key and signature files and checks a signature over data held in memory. Both
 * decoders undo an outer Base64 layer, split the file into lines and undo the inner Base64 of the
 * lines that carry bytes, checking each length before cutting the fields out. Verification relies
 * on those lengths, because libsodium gets bare pointers. The text overload chains decoding and
 * verification and returns the first error.
 */
#include "minisign.h"

#include <QList>
#include <optional>
#include <sodium.h>

namespace tallyfern {

namespace {

const QByteArray kUntrusted = QByteArrayLiteral("untrusted comment: ");
const QByteArray kTrusted = QByteArrayLiteral("trusted comment: ");

// Stops at the first invalid character, where Qt's default would skip it and decode the rest. Only
// white space around the text is tolerated, such as a final newline.
std::optional<QByteArray> strictBase64(QByteArray text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The file's lines without line-end characters; a final newline adds no line.
QList<QByteArray> fileLines(const QByteArray &file)
{
    // "a\r\nb\n" splits into "a\r", "b" and an empty piece; the empty piece is dropped and the
    // "\r" cut, which leaves "a" and "b".
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

QString keyError(const QString &why)
{
    return QStringLiteral("The public key could not be decoded (%1); it must be the contents of the public key "
                          "file, as a Base64 string").arg(why);
}

QString signatureError(const QString &why)
{
    return QStringLiteral("The signature could not be decoded (%1); it must be the contents of the signature "
                          "file, as a Base64 string").arg(why);
}

// The signature must hold 64 bytes and the key 32: libsodium reads that many whatever the arrays'
// sizes. The decoders guarantee both.
bool ed25519Verify(const QByteArray &signature, const QByteArray &message, const QByteArray &key)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
        == 0;
}

}  // namespace

std::variant<MinisignPublicKey, QString> decodeMinisignPublicKey(const QString &base64)
{
    const std::optional<QByteArray> file = strictBase64(base64.toLatin1());
    // Empty text is valid Base64 for no bytes, so it is tested separately to give a clearer
    // message.
    if (!file || base64.isEmpty())
        return keyError(base64.isEmpty() ? QStringLiteral("no key is set") : QStringLiteral("not Base64"));
    const QList<QByteArray> lines = fileLines(*file);
    if (lines.size() != 2 || !lines[0].startsWith(kUntrusted))
        return keyError(QStringLiteral("expected an untrusted comment line and a key line"));
    const std::optional<QByteArray> key = strictBase64(lines[1]);
    // Two bytes of algorithm, eight of key id and 32 of key: 42 in all. The exact size makes the
    // cuts at offsets 2 and 10 below valid.
    if (!key || key->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES)
        return keyError(QStringLiteral("the key line does not hold a key"));
    if (!key->startsWith("Ed"))
        return keyError(QStringLiteral("unsupported key algorithm"));
    return MinisignPublicKey{key->mid(2, 8), key->mid(10)};
}

std::variant<MinisignSignature, QString> decodeMinisignSignature(const QString &base64)
{
    const std::optional<QByteArray> file = strictBase64(base64.toLatin1());
    if (!file || base64.isEmpty())
        return signatureError(base64.isEmpty() ? QStringLiteral("it is empty") : QStringLiteral("not Base64"));
    const QList<QByteArray> lines = fileLines(*file);
    if (lines.size() != 4 || !lines[0].startsWith(kUntrusted) || !lines[2].startsWith(kTrusted))
        return signatureError(QStringLiteral("expected four lines: untrusted comment, signature, trusted comment, "
                                             "global signature"));
    const std::optional<QByteArray> signature = strictBase64(lines[1]);
    // The same layout with a 64-byte signature in place of the key: 74 bytes.
    if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES)
        return signatureError(QStringLiteral("the signature line does not hold a signature"));
    const QByteArray algorithm = signature->left(2);
    // The signature's tag may be either one, as it selects what was signed; a key carries only
    // "Ed".
    if (algorithm != "Ed" && algorithm != "ED")
        return signatureError(QStringLiteral("unsupported signature algorithm"));
    const std::optional<QByteArray> global = strictBase64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES)
        return signatureError(QStringLiteral("the global signature line does not hold a signature"));
    // The trusted comment is kept byte for byte, without its prefix, because the global signature
    // covers exactly these bytes.
    return MinisignSignature{algorithm, signature->mid(2, 8), signature->mid(10), lines[2].mid(kTrusted.size()),
                             *global};
}

QString verifyMinisign(const MinisignPublicKey &key, const MinisignSignature &signature, const QByteArray &data)
{
    // Returns 1 when the library was already initialised, so only a negative result is a failure
    // and repeated calls are fine.
    if (sodium_init() < 0)
        return QStringLiteral("The signature verification failed (libsodium could not start)");
    // The id only allows a more helpful message; it proves nothing about who signed. That rests on
    // the two checks below.
    if (signature.keyId != key.keyId)
        return QStringLiteral("The signature was created with a different key than the one provided");
    QByteArray message = data;
    if (signature.algorithm == "ED") {
        // BLAKE2b at its largest output, 64 bytes, without a key. For "ED" this digest takes the
        // place of the data as the signed message.
        QByteArray digest(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                           reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()), nullptr, 0);
        message = digest;
    }
    // The global signature binds the trusted comment (and with it the file name and time) to the signature.
    if (!ed25519Verify(signature.signature, message, key.key)
        || !ed25519Verify(signature.globalSignature, signature.signature + signature.trustedComment, key.key))
        return QStringLiteral("The signature verification failed");
    return {};
}

QString verifyMinisign(const QString &publicKeyBase64, const QString &signatureBase64, const QByteArray &data)
{
    const auto key = decodeMinisignPublicKey(publicKeyBase64);
    if (const QString *error = std::get_if<QString>(&key))
        return *error;
    const auto signature = decodeMinisignSignature(signatureBase64);
    if (const QString *error = std::get_if<QString>(&signature))
        return *error;
    return verifyMinisign(std::get<MinisignPublicKey>(key), std::get<MinisignSignature>(signature), data);
}

}  // namespace tallyfern
