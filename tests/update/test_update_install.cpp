// Installing a signed release over an install folder, with a fault at each step: a bad signature,
// a hostile or oversized archive, each move of the swap, the administrator path without pkexec,
// with the password dialog dismissed, and with the move failing inside the administrator's
// script. Whatever fails, the installed 1.0.5 is still there, byte for byte.

#include "install_location.h"
#include "update_fixtures.h"
#include "update_install.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

enum class Signing { Prehashed, Legacy, OtherKey, FlippedByte, Truncated };
enum class Admin { Unused, NoPkexec, Dismissed, Authorized, AuthorizedMoveInFails };

struct Fault {
    QList<int> failingMoves;  // 1: the installed program aside, 2: the new one in, 3: the old one back
    bool permissionDenied = false;
};

}  // namespace

Q_DECLARE_METATYPE(Signing)
Q_DECLARE_METATYPE(Admin)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(tallyfern::ExtractionLimits)

class TestUpdateInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_keys;
    MinisignKeyPair m_release;
    MinisignKeyPair m_other;
    QTemporaryDir m_sandbox;
    QByteArray m_path;

    // Quotes, spaces and a command substitution in the path: none of them may change what runs.
    QString opt() const { return m_sandbox.filePath(QStringLiteral("o p't \"$(false)\"")); }
    QString bundle() const { return opt() + QStringLiteral("/tallyfern"); }
    QString standIns() const { return m_sandbox.filePath(QStringLiteral("stand-ins")); }

    static QByteArray release()
    {
        return tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::file("tallyfern/bin/tallyfern", "program 1.0.6", 0755),
                      ArchiveEntry::file("tallyfern/share/new.txt", "new")});
    }

    void writeStandIn(const QString &name, const QByteArray &script)
    {
        QVERIFY(writeFile(standIns() + QLatin1Char('/') + name, "#!/bin/sh\n" + script));
        QFile::setPermissions(standIns() + QLatin1Char('/') + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList leftovers() const
    {
        return QDir(opt()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        m_release = MinisignKeyPair::create(m_keys.filePath(QStringLiteral("release")));
        m_other = MinisignKeyPair::create(m_keys.filePath(QStringLiteral("other")));
        QVERIFY2(m_release.error.isEmpty() && m_other.error.isEmpty(), qPrintable(m_release.error + m_other.error));
        m_path = qgetenv("PATH");
    }

    void init()
    {
        QDir(m_sandbox.path()).removeRecursively();
        QVERIFY(writeFile(bundle() + QStringLiteral("/bin/tallyfern"), "program 1.0.5"));
        QVERIFY(writeFile(bundle() + QStringLiteral("/share/old.txt"), "old"));
        QVERIFY(writeFile(bundle() + QLatin1Char('/') + QLatin1String(kInstallMarker), "installed\n"));
        QVERIFY(QDir().mkpath(standIns()));
    }

    void cleanup() { qputenv("PATH", m_path); }

    void install_data()
    {
        QTest::addColumn<Signing>("signing");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<ExtractionLimits>("limits");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Admin>("admin");
        QTest::addColumn<QString>("error");  // part of it; empty: the install succeeds

        const QByteArray good = release();
        const ExtractionLimits limits{1 << 20, 100};
        const auto row = [&](const char *name, Signing signing, const QByteArray &archive, Fault fault, Admin admin,
                             const QString &error, ExtractionLimits rowLimits) {
            QTest::newRow(name) << signing << archive << rowLimits << fault << admin << error;
        };
        const QString moveFailed = QStringLiteral("Failed to move the new app into place");

        row("installs", Signing::Prehashed, good, {}, Admin::Unused, "", limits);
        row("installs a legacy signature", Signing::Legacy, good, {}, Admin::Unused, "", limits);
        row("signed by another key", Signing::OtherKey, good, {}, Admin::Unused, "different key", limits);
        row("a flipped byte", Signing::FlippedByte, good, {}, Admin::Unused, "The signature verification failed", limits);
        row("a truncated signature", Signing::Truncated, good, {}, Admin::Unused, "could not be decoded", limits);
        row("an absolute name, signed", Signing::Prehashed,
            tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::file(QFile::encodeName(m_sandbox.filePath("evil")), "x")}), {},
            Admin::Unused, "absolute or climbing name", limits);
        row("a link then a write through it, signed", Signing::Prehashed,
            tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::symlink("tallyfern/bin", "../../.."),
                   ArchiveEntry::file("tallyfern/bin/evil", "x")}),
            {}, Admin::Unused, "outside the archive", limits);
        row("unpacks over the cap", Signing::Prehashed, good, {}, Admin::Unused, "unpacks to more than 10 bytes", {10, 100});
        row("more files than the cap", Signing::Prehashed, good, {}, Admin::Unused, "more than 2 entries", {1 << 20, 2});
        row("setting the old one aside fails", Signing::Prehashed, good, {{1}, false}, Admin::Unused, "cannot move", limits);
        row("moving the new one in fails", Signing::Prehashed, good, {{2}, false}, Admin::Unused,
            moveFailed + ": cannot move", limits);
        row("no permission, no pkexec", Signing::Prehashed, good, {{1}, true}, Admin::NoPkexec,
            moveFailed + ": pkexec could not be started", limits);
        row("no permission, authentication dismissed", Signing::Prehashed, good, {{1}, true}, Admin::Dismissed,
            moveFailed + ": pkexec ended with status 126", limits);
        row("no permission, administrator swap", Signing::Prehashed, good, {{1}, true}, Admin::Authorized, "", limits);
        row("administrator swap, moving the new one in fails", Signing::Prehashed, good, {{1}, true},
            Admin::AuthorizedMoveInFails, moveFailed, limits);
    }

    void install()
    {
        QFETCH(Signing, signing);
        QFETCH(QByteArray, archive);
        QFETCH(ExtractionLimits, limits);
        QFETCH(Fault, fault);
        QFETCH(Admin, admin);
        QFETCH(QString, error);

        QString signature = m_release.sign(archive, signing == Signing::Legacy);
        if (signing == Signing::OtherKey)
            signature = m_other.sign(archive);
        if (signing == Signing::Truncated)
            signature = QString::fromLatin1(QByteArray::fromBase64(signature.toLatin1()).chopped(30).toBase64());
        if (signing == Signing::FlippedByte)
            archive[archive.size() / 2] = char(archive[archive.size() / 2] ^ 0x20);
        QVERIFY(!signature.isEmpty());

        switch (admin) {
        case Admin::Unused: break;
        case Admin::NoPkexec: qputenv("PATH", QFile::encodeName(standIns())); break;
        case Admin::Dismissed:
            writeStandIn(QStringLiteral("pkexec"), "echo 'Error executing command as another user: Request dismissed' >&2\nexit 126\n");
            break;
        case Admin::AuthorizedMoveInFails:
            writeStandIn(QStringLiteral("mv"), "case \"$2\" in */new) echo 'mv: injected failure' >&2; exit 1;; esac\nexec /bin/mv \"$@\"\n");
            [[fallthrough]];
        case Admin::Authorized: writeStandIn(QStringLiteral("pkexec"), "exec \"$@\"\n"); break;
        }
        if (admin != Admin::Unused && admin != Admin::NoPkexec)
            qputenv("PATH", QFile::encodeName(standIns()) + ':' + m_path);

        int moves = 0;
        const MoveFolder move = [&](const QString &from, const QString &to) -> MoveOutcome {
            if (fault.failingMoves.contains(++moves))
                return {false, fault.permissionDenied, QStringLiteral("cannot move %1 (injected)").arg(from)};
            return renameFolder(from, to);
        };
        const QStringList before = treeListing(bundle());

        const QString result = QCoro::waitFor(installUpdate(archive, signature, m_release.publicKeyBase64, bundle(),
                                                            {limits, move, true}));

        QCOMPARE(leftovers(), QStringList{"tallyfern"});  // no temporary folder stays behind
        if (!error.isEmpty()) {
            QVERIFY2(result.contains(error), qPrintable(result));
            QCOMPARE(treeListing(bundle()), before);
            return;
        }
        QVERIFY2(result.isEmpty(), qPrintable(result));
        QCOMPARE(readFile(bundle() + QStringLiteral("/bin/tallyfern")), QByteArray("program 1.0.6"));
        QVERIFY(QFileInfo(bundle() + QStringLiteral("/bin/tallyfern")).isExecutable());
        QVERIFY(!QFileInfo::exists(bundle() + QStringLiteral("/share/old.txt")));
        QVERIFY(QFileInfo::exists(bundle() + QLatin1Char('/') + QLatin1String(kInstallMarker)));
    }

    // Moving the new version in and moving the old one back both fail: the old one is kept where
    // it was set aside, whole, and the error says where.
    void keepsTheOldProgramWhenItCannotGoBack()
    {
        const QByteArray archive = release();
        const QStringList before = treeListing(bundle());
        int moves = 0;
        const MoveFolder move = [&](const QString &from, const QString &to) -> MoveOutcome {
            if (++moves >= 2)
                return {false, false, QStringLiteral("cannot move %1 (injected)").arg(from)};
            return renameFolder(from, to);
        };
        const QString result = QCoro::waitFor(installUpdate(archive, m_release.sign(archive), m_release.publicKeyBase64,
                                                            bundle(), {{1 << 20, 100}, move, true}));
        const qsizetype at = result.indexOf(QLatin1String("it is kept at "));
        QVERIFY2(result.startsWith(QLatin1String("Failed to move the new app into place")) && at > 0, qPrintable(result));
        const QString keptAt = result.mid(at + 14).chopped(1);
        QVERIFY2(keptAt.startsWith(opt() + QStringLiteral("/.tallyfern-update-")), qPrintable(keptAt));
        QCOMPARE(treeListing(keptAt), before);
    }
};

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "test_update_install.moc"
