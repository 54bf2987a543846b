// HS256 tokens: what the local backend signs it accepts until exp; anything altered, signed with
// another secret or naming another algorithm is refused.

#include "jwt.h"

#include <QJsonDocument>
#include <QTest>

using namespace tallyfern::backend;

namespace {

// Checks tokens made by signJwt(), or assembled by hand from their parts, against the outcome
// checkJwt() gives for a fixed secret and time. A second table checks the comparison of secrets.
// The tests share only these constants, so each row stands alone.
const QByteArray secret = "0123456789abcdef0123456789abcdef-secret";
// Passed to checkJwt() as the current time, so expiry does not depend on the real clock.
constexpr qint64 now = 1'700'000'000;
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray part(const QByteArray &json)
{
    return json.toBase64(base64url);
}

}  // namespace

class JwtTest : public QObject {
    Q_OBJECT

private slots:
    void check_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("outcome");
        // Valid until 1700000060; later rows reuse its header, payload and signature.
        const QByteArray good = signJwt(QJsonObject{{"sub", "u1"}, {"exp", now + 60}}, secret);
        const QList<QByteArray> parts = good.split('.');
        QTest::newRow("valid") << good << int(JwtCheck::Valid);
        // With exp equal to now the token has already expired: it is valid only while now is less
        // than exp.
        QTest::newRow("expired at exp") << signJwt(QJsonObject{{"sub", "u1"}, {"exp", now}}, secret) << int(JwtCheck::Expired);
        QTest::newRow("other secret") << signJwt(QJsonObject{{"sub", "u1"}, {"exp", now + 60}}, "another secret of enough length!!")
                                      << int(JwtCheck::BadSignature);
        // Only sub differs from the good token; exp is still ahead and the signature is the
        // original one, so nothing but the signature check can catch it.
        QTest::newRow("payload changed")
            << parts[0] + '.' + part(R"({"sub":"u2","exp":1700000060})") + '.' + parts[2] << int(JwtCheck::BadSignature);
        QTest::newRow("alg none") << part(R"({"alg":"none"})") + '.' + parts[1] + '.' << int(JwtCheck::BadSignature);
        // Correctly signed, yet refused: a token without exp would never run out.
        QTest::newRow("no exp") << signJwt(QJsonObject{{"sub", "u1"}}, secret) << int(JwtCheck::Malformed);
        QTest::newRow("two parts") << parts[0] + '.' + parts[1] << int(JwtCheck::Malformed);
        QTest::newRow("not base64") << QByteArray("a!.b!.c!") << int(JwtCheck::Malformed);
        // Both parts decode from base64url but hold no JSON, which must be reported as Malformed
        // although the signature does not match either.
        QTest::newRow("not JSON") << part("hello") + '.' + part("world") + '.' + parts[2] << int(JwtCheck::Malformed);
        QTest::newRow("empty") << QByteArray() << int(JwtCheck::Malformed);
    }

    void check()
    {
        QFETCH(QByteArray, token);
        QFETCH(int, outcome);
        const JwtCheck result = checkJwt(token, secret, now);
        QCOMPARE(int(result.outcome), outcome);
        if (outcome == JwtCheck::Valid)
            QCOMPARE(result.claims.value("sub").toString(), QStringLiteral("u1"));
    }

    void sameSecret_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << QByteArray("key") << QByteArray("key") << true;
        QTest::newRow("differs") << QByteArray("key") << QByteArray("kex") << false;
        QTest::newRow("prefix") << QByteArray("key") << QByteArray("key2") << false;
        // The explicit length 4 keeps the NUL. A comparison that stopped at the first NUL would
        // call these equal.
        QTest::newRow("trailing NUL") << QByteArray("key") << QByteArray("key\0", 4) << false;
        QTest::newRow("empty") << QByteArray() << QByteArray("k") << false;
    }

    void sameSecret()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        // The full name is needed because this slot has the same name and would hide the function.
        QCOMPARE(tallyfern::backend::sameSecret(a, b), same);
    }
};

QTEST_GUILESS_MAIN(JwtTest)
#include "test_jwt.moc"
