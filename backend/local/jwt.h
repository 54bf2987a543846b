#pragma once
// HS256 JSON Web Tokens: the access tokens the local backend issues and checks.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tallyfern::backend {

QByteArray signJwt(const QJsonObject &claims, const QByteArray &secret);

struct JwtCheck {
    enum Outcome { Valid, Malformed, BadSignature, Expired };
    Outcome outcome = Malformed;
    QJsonObject claims;     // set when the signature is right (also when expired)
    QByteArray claimsJson;  // the payload exactly as signed
};

// Verifies the signature (constant time) and the exp claim against nowSeconds.
JwtCheck checkJwt(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds);

// Constant-time equality for secrets of any length.
bool sameSecret(const QByteArray &a, const QByteArray &b);

}  // namespace tallyfern::backend
