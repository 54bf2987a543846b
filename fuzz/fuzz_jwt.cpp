// Bearer tokens as the local backend checks them.
#include "fuzz_support.h"
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

using namespace tallyfern;
using namespace tallyfern::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray secret = QByteArrayLiteral("a secret of at least thirty-two characters");
    constexpr qint64 now = 1714978800;
    const QByteArray token = fuzz::bytesOf(data, size);

    // A token from outside passes only with the signature the secret makes over its first two parts.
    const JwtCheck check = checkJwt(token, secret, now);
    if (check.outcome == JwtCheck::Valid || check.outcome == JwtCheck::Expired) {
        const QList<QByteArray> parts = token.split('.');
        FUZZ_CHECK(parts.size() == 3);
        const QByteArray expected =
            QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret, QCryptographicHash::Sha256);
        const auto signature =
            QByteArray::fromBase64Encoding(parts[2], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        FUZZ_CHECK(signature && *signature == expected);
        FUZZ_CHECK(check.claims.value(u"exp").isDouble());
    }

    // Claims the backend signs itself are read back as they were, whatever they hold.
    const QJsonDocument claims = QJsonDocument::fromJson(token);
    if (claims.isObject()) {
        const JwtCheck own = checkJwt(signJwt(claims.object(), secret), secret, now);
        FUZZ_CHECK(own.outcome != JwtCheck::BadSignature);
        FUZZ_CHECK(own.outcome == JwtCheck::Malformed || own.claims == claims.object());
    }
    return 0;
}
