// minisign verification against signatures made by the real minisign: both modes, another key,
// a changed archive or trusted comment, damaged signature and key texts.

#include "minisign.h"
#include "update_fixtures.h"

#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

// Checks the decoding and verification of minisign texts against one small archive. initTestCase
// makes two key pairs and signs the archive once in each mode; the rows then alter copies of the
// signature, key or archive and name the error they expect. Signatures and public keys are passed
// as Base64 of the whole minisign file, whose second line is Base64 again, so these helpers take
// off the outer layer, change or read a line, and put the layer back.
QString base64(const QByteArray &text)
{
    return QString::fromLatin1(text.toBase64());
}

// The signature file with one of its four lines replaced.
QString withLine(const QString &signatureBase64, int line, const QByteArray &replacement)
{
    // Lines count from 0: the untrusted comment, the signature, the trusted comment, the global
    // signature. The index must exist, since it is written to directly.
    QList<QByteArray> lines = QByteArray::fromBase64(signatureBase64.toLatin1()).split('\n');
    lines[line] = replacement;
    return base64(lines.join('\n'));
}

// Gives an empty array where there is no such line.
QByteArray lineOf(const QString &signatureBase64, int line)
{
    return QByteArray::fromBase64(signatureBase64.toLatin1()).split('\n').value(line);
}

}  // namespace

class TestMinisign : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    MinisignKeyPair m_release;
    MinisignKeyPair m_other;
    const QByteArray m_archive = tarGz({ArchiveEntry::folder("tallyfern"), ArchiveEntry::file("tallyfern/bin/tallyfern", "v1.0.6", 0755)});
    QString m_prehashed;
    QString m_legacy;

private slots:
    void initTestCase()
    {
        m_release = MinisignKeyPair::create(m_dir.filePath(QStringLiteral("release")));
        m_other = MinisignKeyPair::create(m_dir.filePath(QStringLiteral("other")));
        // A failure in initTestCase keeps the tests from running, so a key that could not be made
        // does not show up as a series of verification errors.
        QVERIFY2(m_release.error.isEmpty(), qPrintable(m_release.error));
        QVERIFY2(m_other.error.isEmpty(), qPrintable(m_other.error));
        m_prehashed = m_release.sign(m_archive);
        // The second argument asks for the legacy mode, which signs the archive itself; the
        // prehashed mode signs its BLAKE2b hash.
        m_legacy = m_release.sign(m_archive, true);
        QVERIFY(!m_prehashed.isEmpty() && !m_legacy.isEmpty());
    }

    void decodesBothModes()
    {
        const auto prehashed = decodeMinisignSignature(m_prehashed);
        const auto legacy = decodeMinisignSignature(m_legacy);
        const auto key = decodeMinisignPublicKey(m_release.publicKeyBase64);
        // Checked before the values are taken out, because std::get throws when the variant holds
        // the other alternative.
        QVERIFY(std::holds_alternative<MinisignSignature>(prehashed) && std::holds_alternative<MinisignSignature>(legacy));
        QVERIFY(std::holds_alternative<MinisignPublicKey>(key));
        // The two modes differ just in the case of one letter, so the comparison must respect
        // case.
        QCOMPARE(std::get<MinisignSignature>(prehashed).algorithm, QByteArray("ED"));
        QCOMPARE(std::get<MinisignSignature>(legacy).algorithm, QByteArray("Ed"));
        QCOMPARE(std::get<MinisignSignature>(prehashed).keyId, std::get<MinisignPublicKey>(key).keyId);
        // The value comes without the "trusted comment: " in front of it, and keeps its tab.
        QCOMPARE(std::get<MinisignSignature>(prehashed).trustedComment, QByteArray("timestamp:1700000000\tfile:release.tar.gz"));
    }

    void verifies_data()
    {
        QTest::addColumn<QString>("publicKey");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");  // the start of it; empty when valid

        // One bit changes in the middle byte and the length stays the same, so just the content
        // can give it away.
        const QByteArray flipped = QByteArray(m_archive).replace(m_archive.size() / 2, 1, QByteArray(1, char(m_archive[m_archive.size() / 2] ^ 0x01)));
        const QString signatureDecoding = QStringLiteral("The signature could not be decoded");
        const QString keyDecoding = QStringLiteral("The public key could not be decoded");
        const QString failed = QStringLiteral("The signature verification failed");
        const QString key = m_release.publicKeyBase64;

        QTest::newRow("prehashed") << key << m_prehashed << m_archive << "";
        QTest::newRow("legacy") << key << m_legacy << m_archive << "";
        // The key id in the signature does not match this key, which has a message of its own.
        QTest::newRow("another key") << m_other.publicKeyBase64 << m_prehashed << m_archive
                                     << "The signature was created with a different key than the one provided";
        QTest::newRow("flipped byte, prehashed") << key << m_prehashed << flipped << failed;
        QTest::newRow("flipped byte, legacy") << key << m_legacy << flipped << failed;
        QTest::newRow("one byte missing") << key << m_prehashed << m_archive.chopped(1) << failed;
        // The signature over the archive still fits here. It is the global signature, which covers
        // the trusted comment too, that must fail.
        QTest::newRow("edited trusted comment")
            << key << withLine(m_prehashed, 2, "trusted comment: timestamp:1700000000\tfile:other.tar.gz") << m_archive << failed;
        // The decoded line starts with two algorithm bytes; they are replaced and the rest is
        // kept. The signature is then checked against the archive instead of its hash and cannot
        // match.
        QTest::newRow("legacy mode claimed for a prehashed signature")
            << key << withLine(m_prehashed, 1, base64("Ed" + QByteArray::fromBase64(lineOf(m_prehashed, 1)).mid(2)).toLatin1())
            << m_archive << failed;
        // The second line is 100 characters (2 algorithm, 8 key id and 64 signature bytes make 74,
        // in Base64) and the first has at least 19 and a line break, so 120 bytes never reach the
        // trusted comment.
        QTest::newRow("truncated signature")
            << key << base64(QByteArray::fromBase64(m_prehashed.toLatin1()).left(120)) << m_archive << signatureDecoding;
        QTest::newRow("signature without global signature")
            << key << base64(QByteArray::fromBase64(m_prehashed.toLatin1()).split('\n').mid(0, 3).join('\n')) << m_archive
            << signatureDecoding;
        QTest::newRow("signature file instead of its Base64")
            << key << QString::fromLatin1(QByteArray::fromBase64(m_prehashed.toLatin1())) << m_archive << signatureDecoding;
        QTest::newRow("unknown algorithm")
            << key << withLine(m_prehashed, 1, base64("Xx" + QByteArray::fromBase64(lineOf(m_prehashed, 1)).mid(2)).toLatin1())
            << m_archive << signatureDecoding;
        QTest::newRow("empty signature") << key << QString() << m_archive << signatureDecoding;
        QTest::newRow("key not Base64") << QStringLiteral("not base64!") << m_prehashed << m_archive << keyDecoding;
        QTest::newRow("key file without its comment")
            << base64(readFile(m_release.publicKeyPath).split('\n').value(1)) << m_prehashed << m_archive << keyDecoding;
        // A minisign public key is 42 bytes: 2 for the algorithm, 8 for the id and 32 for the key.
        // This one has 40.
        QTest::newRow("key of the wrong length")
            << base64("untrusted comment: x\n" + QByteArray(40, 'A').toBase64() + "\n") << m_prehashed << m_archive << keyDecoding;
        QTest::newRow("no key set") << QString() << m_prehashed << m_archive << keyDecoding;
    }

    void verifies()
    {
        QFETCH(QString, publicKey);
        QFETCH(QString, signature);
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        const QString result = verifyMinisign(publicKey, signature, data);
        // Kept apart because any text starts with an empty one, which would let an error pass as
        // valid.
        if (error.isEmpty())
            QVERIFY2(result.isEmpty(), qPrintable(result));
        else
            QVERIFY2(result.startsWith(error), qPrintable(result));
    }

    // The same key id in front of another public key (a forged key file) does not verify.
    void keyIdAloneIsNotTrusted()
    {
        auto key = std::get<MinisignPublicKey>(decodeMinisignPublicKey(m_release.publicKeyBase64));
        // The id still matches the signature, so the check for a different key passes and the
        // signature itself has to fail. That is why the message differs from the one in the
        // "another key" row.
        key.key = std::get<MinisignPublicKey>(decodeMinisignPublicKey(m_other.publicKeyBase64)).key;
        const auto signature = std::get<MinisignSignature>(decodeMinisignSignature(m_prehashed));
        QCOMPARE(verifyMinisign(key, signature, m_archive), QStringLiteral("The signature verification failed"));
    }
};

QTEST_GUILESS_MAIN(TestMinisign)
#include "test_minisign.moc"
