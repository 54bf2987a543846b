/*
 * Signs and checks tokens of three base64url parts joined by dots. Both directions run hs256()
 * over the first two parts in their encoded form, and checkJwt() compares signatures through
 * sameSecret(). A check goes from shape to algorithm, signature and expiry, and hands out claims
 * only after the signature has matched.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace tallyfern::backend {

namespace {

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray hs256(const QByteArray &data, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha256);
}

}  // namespace

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // A length difference is recorded up front, since the padding with zeros below would make "ab"
    // equal to "ab" followed by a NUL. The loop has no early exit, so its time does not tell where
    // the first difference is.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = qMax(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char x = i < a.size() ? a[i] : 0;
        const char y = i < b.size() ? b[i] : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

QByteArray signJwt(const QJsonObject &claims, const QByteArray &secret)
{
    const QByteArray header = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(base64url);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64url);
    const QByteArray signingInput = header + '.' + payload;
    return signingInput + '.' + hs256(signingInput, secret).toBase64(base64url);
}

JwtCheck checkJwt(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds)
{
    // The outcome starts as Malformed, so the early returns need not set it.
    JwtCheck check;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return check;
    // Without the abort flag Qt skips invalid characters, and several spellings would decode to
    // the same bytes.
    const auto header = QByteArray::fromBase64Encoding(parts[0], base64url | QByteArray::AbortOnBase64DecodingErrors);
    const auto payload = QByteArray::fromBase64Encoding(parts[1], base64url | QByteArray::AbortOnBase64DecodingErrors);
    const auto signature = QByteArray::fromBase64Encoding(parts[2], base64url | QByteArray::AbortOnBase64DecodingErrors);
    if (!header || !payload || !signature)
        return check;
    const QJsonDocument headerDoc = QJsonDocument::fromJson(*header);
    const QJsonDocument payloadDoc = QJsonDocument::fromJson(*payload);
    if (!headerDoc.isObject() || !payloadDoc.isObject())
        return check;
    // Only HS256: a token naming another algorithm (or "none") is refused outright.
    if (headerDoc.object().value(QLatin1String("alg")).toString() != QLatin1String("HS256")) {
        check.outcome = JwtCheck::BadSignature;
        return check;
    }
    // The received text is hashed as it came: JSON written out again could differ in order or
    // spacing.
    if (!sameSecret(hs256(parts[0] + '.' + parts[1], secret), *signature)) {
        check.outcome = JwtCheck::BadSignature;
        return check;
    }
    check.claims = payloadDoc.object();
    check.claimsJson = *payload;
    const QJsonValue exp = check.claims.value(QLatin1String("exp"));
    // A missing exp, or one given as a string, makes the token Malformed, although its claims are
    // already filled in.
    if (!exp.isDouble()) {
        check.outcome = JwtCheck::Malformed;
        return check;
    }
    // The second named by exp is already too late: with exp 1000, a token is valid at 999 and
    // expired at 1000.
    check.outcome = exp.toDouble() <= double(nowSeconds) ? JwtCheck::Expired : JwtCheck::Valid;
    return check;
}

}  // namespace tallyfern::backend
