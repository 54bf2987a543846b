// Installing a signed release over an install folder, with a fault at each step: a bad signature,
// a signed version other than the offered one or not newer, a hostile or oversized archive, each
// move of the swap where the filesystem cannot exchange, the administrator path without pkexec,
// with the password dialog dismissed, with the unpacked files changed while the password is asked
// for, and with the move failing inside the administrator's script. Whatever fails, the installed
// 1.0.5 is still there, byte for byte.

#include "install_location.h"
#include "update_fixtures.h"
#include "update_install.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <sys/stat.h>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

enum class Signing { Prehashed, Legacy, OtherKey, FlippedByte, Truncated };
// Unused leaves PATH alone. The values from Dismissed on put a script named pkexec in front of the
// real one; FileReplaced, FileAdded and SetUserId have it alter the unpacked folder first and then
// run the command it was given.
enum class Admin { Unused, NoPkexec, Dismissed, Authorized, AuthorizedMoveInFails, FileReplaced, FileAdded, SetUserId };

// The filesystem exchanges the two folders in one step unless moves are made to fail: those are
// the two renames made where it cannot.
struct Fault {
    // Moves are counted from 1 within one install. A list that is not empty also switches the
    // exchange off, since otherwise no move might be made at all.
    QList<int> failingMoves;  // 1: the installed program aside, 2: the new one in, 3: the old one back
    // Applies to each failing move of the row. With it set, the rows expect the administrator's
    // way to be tried.
    bool permissionDenied = false;
};

// What the signature's trusted comment says, and which version latest.json offered.
struct Versions {
    // These defaults agree with each other and are newer than 1.0.5, so rows about other faults
    // get past the version checks.
    QString trustedComment = QStringLiteral("version:1.0.6\tfile:tallyfern-1.0.6-linux-x86_64.tar.gz");
    QString offered = QStringLiteral("1.0.6");
};

}  // namespace

// QTest stores row values in its table through the meta-type system, so the types used as columns
// are declared to it.
Q_DECLARE_METATYPE(Signing)
Q_DECLARE_METATYPE(Admin)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Versions)
Q_DECLARE_METATYPE(tallyfern::ExtractionLimits)

class TestUpdateInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_keys;
    MinisignKeyPair m_release;
    MinisignKeyPair m_other;
    // Apart from the folder of the keys, because init deletes all of this one before each row
    // while the keys are made once.
    QTemporaryDir m_sandbox;
    QByteArray m_path;

    // Quotes, spaces and a command substitution in the path: none of them may change what runs.
    QString opt() const { return m_sandbox.filePath(QStringLiteral("o p't \"$(false)\"")); }
    QString bundle() const { return opt() + QStringLiteral("/tallyfern"); }
    QString standIns() const { return m_sandbox.filePath(QStringLiteral("stand-ins")); }

    // Brings share/new.txt and lacks share/old.txt, so a test can tell a replaced folder from a
    // merged one.
    static QByteArray release()
    {
        return tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::file("tallyfern/bin/tallyfern", "program 1.0.6", 0755),
                      ArchiveEntry::file("tallyfern/share/new.txt", "new")});
    }

    // A failed QVERIFY in here leaves just this helper, not the test that called it, though the
    // test is marked as failed. The execute permission is needed for the script to be started by
    // name through PATH.
    void writeStandIn(const QString &name, const QByteArray &script)
    {
        QVERIFY(writeFile(standIns() + QLatin1Char('/') + name, "#!/bin/sh\n" + script));
        QFile::setPermissions(standIns() + QLatin1Char('/') + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static InstallOptions options(ExtractionLimits limits, MoveFolder move, const QString &offered, ExchangeFolders exchange)
    {
        // Filled by position. 1.0.5 is the running version that the signed one has to exceed; the
        // text is a valid version, so the parse result can be dereferenced.
        return {limits, std::move(move), true, offered, *SemanticVersion::parse(QStringLiteral("1.0.5")), std::move(exchange)};
    }

    // Hidden entries are listed too, because the work folder's name starts with a dot.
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
        // Made even when no script is written, since NoPkexec points PATH at this folder while it
        // is empty.
        QVERIFY(QDir().mkpath(standIns()));
    }

    // Runs after a failed row as well, so a narrowed PATH does not reach the rows that follow.
    void cleanup() { qputenv("PATH", m_path); }

    void install_data()
    {
        QTest::addColumn<Signing>("signing");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<ExtractionLimits>("limits");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Admin>("admin");
        QTest::addColumn<Versions>("versions");
        QTest::addColumn<QString>("error");  // part of it; empty: the install succeeds

        const QByteArray good = release();
        // 1048576 bytes and 100 entries, far above what the small archives here need.
        const ExtractionLimits limits{1 << 20, 100};
        const auto row = [&](const char *name, Signing signing, const QByteArray &archive, Fault fault, Admin admin,
                             const QString &error, ExtractionLimits rowLimits, Versions versions = {}) {
            QTest::newRow(name) << signing << archive << rowLimits << fault << admin << versions << error;
        };
        const QString moveFailed = QStringLiteral("Failed to move the new app into place");

        row("installs", Signing::Prehashed, good, {}, Admin::Unused, "", limits);
        row("installs a legacy signature", Signing::Legacy, good, {}, Admin::Unused, "", limits);
        row("signed by another key", Signing::OtherKey, good, {}, Admin::Unused, "different key", limits);
        row("a flipped byte", Signing::FlippedByte, good, {}, Admin::Unused, "The signature verification failed", limits);
        row("a truncated signature", Signing::Truncated, good, {}, Admin::Unused, "could not be decoded", limits);
        // latest.json is not signed: a genuine 1.0.0 offered as 9.9.9 would install and be offered again forever.
        row("offered above the signed version", Signing::Prehashed, good, {}, Admin::Unused,
            "the release offered as 9.9.9 is signed as version 1.0.0", limits, {"version:1.0.0\tfile:t.tar.gz", "9.9.9"});
        row("offered below the signed version", Signing::Prehashed, good, {}, Admin::Unused,
            "the release offered as 1.0.6 is signed as version 1.0.7", limits, {"version:1.0.7", "1.0.6"});
        // The offered version equals the signed one, so the row gets past that comparison and
        // reaches the check against the running 1.0.5. The version comes second in the comment
        // here, after a tab, so it must be found by its field and not by its position.
        row("signed version not newer", Signing::Prehashed, good, {}, Admin::Unused,
            "the signed version 1.0.5 is not newer", limits, {"file:t.tar.gz\tversion:1.0.5", "1.0.5"});
        row("signed version older", Signing::Prehashed, good, {}, Admin::Unused, "the signed version 1.0.4 is not newer",
            limits, {"version:1.0.4", "1.0.4"});
        row("no signed version", Signing::Prehashed, good, {}, Admin::Unused, "the signature names no version", limits,
            {"timestamp:1700000000\tfile:t.tar.gz", "1.0.6"});
        // A legacy signature has a trusted comment too, and its version must be held to the same
        // rule.
        row("a legacy signature naming another version", Signing::Legacy, good, {}, Admin::Unused,
            "signed as version 1.0.0", limits, {"version:1.0.0", "1.0.6"});
        // From tallyfern/a/b the target "../.." is tallyfern itself, which is allowed. The same
        // link seen as tallyfern/up would lead two folders above tallyfern, so a hard link to it
        // must be refused.
        row("a hard link to a link that points outside, signed", Signing::Prehashed,
            tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::folder("tallyfern/a/"), ArchiveEntry::folder("tallyfern/a/b/"),
                   ArchiveEntry::symlink("tallyfern/a/b/up", "../.."), ArchiveEntry::hardlink("tallyfern/up", "tallyfern/a/b/up")}),
            {}, Admin::Unused, "its target is not a file unpacked before", limits);
        row("an absolute name, signed", Signing::Prehashed,
            tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::file(QFile::encodeName(m_sandbox.filePath("evil")), "x")}), {},
            Admin::Unused, "absolute or climbing name", limits);
        row("a link then a write through it, signed", Signing::Prehashed,
            tarGz({ArchiveEntry::folder("tallyfern/"), ArchiveEntry::symlink("tallyfern/bin", "../../.."),
                   ArchiveEntry::file("tallyfern/bin/evil", "x")}),
            {}, Admin::Unused, "outside the archive", limits);
        // The program file alone holds 13 bytes ("program 1.0.6"), already over the cap of 10.
        row("unpacks over the cap", Signing::Prehashed, good, {}, Admin::Unused, "unpacks to more than 10 bytes", {10, 100});
        // The archive has three entries, one more than the cap.
        row("more files than the cap", Signing::Prehashed, good, {}, Admin::Unused, "more than 2 entries", {1 << 20, 2});
        row("setting the old one aside fails", Signing::Prehashed, good, {{1}, false}, Admin::Unused, "cannot move", limits);
        // Here the old program has already been set aside, so the unchanged tree shows that the
        // third move brought it back.
        row("moving the new one in fails", Signing::Prehashed, good, {{2}, false}, Admin::Unused,
            moveFailed + ": cannot move", limits);
        // Just the first move is refused, and as a matter of permission, which leads to pkexec
        // instead of ending the install there.
        row("no permission, no pkexec", Signing::Prehashed, good, {{1}, true}, Admin::NoPkexec,
            moveFailed + ": pkexec could not be started", limits);
        row("no permission, authentication dismissed", Signing::Prehashed, good, {{1}, true}, Admin::Dismissed,
            moveFailed + ": pkexec ended with status 126", limits);
        row("no permission, administrator swap", Signing::Prehashed, good, {{1}, true}, Admin::Authorized, "", limits);
        row("administrator swap, moving the new one in fails", Signing::Prehashed, good, {{1}, true},
            Admin::AuthorizedMoveInFails, moveFailed, limits);
        // The unpacked folder is the user's: anything of theirs may change it while the password is asked for.
        row("administrator swap, a file replaced meanwhile", Signing::Prehashed, good, {{1}, true}, Admin::FileReplaced,
            "changed after it was verified", limits);
        // The script adds exactly one file to the unpacked folder, hence 7 against 6.
        row("administrator swap, a file added meanwhile", Signing::Prehashed, good, {{1}, true}, Admin::FileAdded,
            "the new version holds 7 entries, 6 were verified", limits);
        // No error is expected: the content is unchanged, and the mode is to come from the
        // verified listing and not from the altered file.
        row("administrator swap, set-user-id set meanwhile", Signing::Prehashed, good, {{1}, true}, Admin::SetUserId, "",
            limits);
    }

    void install()
    {
        QFETCH(Signing, signing);
        QFETCH(QByteArray, archive);
        QFETCH(ExtractionLimits, limits);
        QFETCH(Fault, fault);
        QFETCH(Admin, admin);
        QFETCH(Versions, versions);
        QFETCH(QString, error);

        // Signed before the byte is flipped further down, so the signature belongs to the intact
        // archive and the change must be noticed.
        QString signature = m_release.sign(archive, signing == Signing::Legacy, versions.trustedComment);
        if (signing == Signing::OtherKey)
            signature = m_other.sign(archive, false, versions.trustedComment);
        // Cuts 30 bytes off the end of the decoded file, which shortens its last line, the global
        // signature.
        if (signing == Signing::Truncated)
            signature = QString::fromLatin1(QByteArray::fromBase64(signature.toLatin1()).chopped(30).toBase64());
        if (signing == Signing::FlippedByte)
            archive[archive.size() / 2] = char(archive[archive.size() / 2] ^ 0x20);
        QVERIFY(!signature.isEmpty());

        switch (admin) {
        case Admin::Unused: break;
        // PATH holds nothing but the empty folder, so pkexec is not found even on a machine that
        // has it.
        case Admin::NoPkexec: qputenv("PATH", QFile::encodeName(standIns())); break;
        case Admin::Dismissed:
            // Imitates a closed password dialog: a message on the error output and status 126,
            // without running the command.
            writeStandIn(QStringLiteral("pkexec"), "echo 'Error executing command as another user: Request dismissed' >&2\nexit 126\n");
            break;
        case Admin::AuthorizedMoveInFails:
            // Fails just the move whose second argument ends in /new, the unpacked folder. Other
            // moves go to the real program by its full path, because the bare name would find this
            // script again.
            writeStandIn(QStringLiteral("mv"), "case \"$2\" in */new) echo 'mv: injected failure' >&2; exit 1;; esac\nexec /bin/mv \"$@\"\n");
            [[fallthrough]];
        // Runs the command as the current user, so the administrator's script is really carried
        // out without a password.
        case Admin::Authorized: writeStandIn(QStringLiteral("pkexec"), "exec \"$@\"\n"); break;
        // Arguments: /bin/sh -c SCRIPT sh INSTALLED UNPACKED, then the verified listing.
        case Admin::FileReplaced:
            // Counting from /bin/sh as $1, the unpacked folder is $6. If the write fails, the
            // script ends with status 9, and the row fails instead of passing without any change
            // made.
            writeStandIn(QStringLiteral("pkexec"), "printf 'not signed' >\"$6/bin/tallyfern\" || exit 9\nexec \"$@\"\n");
            break;
        case Admin::FileAdded:
            writeStandIn(QStringLiteral("pkexec"), "printf 'not signed' >\"$6/bin/extra\" || exit 9\nexec \"$@\"\n");
            break;
        case Admin::SetUserId:
            // Sets the set-user-id and set-group-id bits and opens the file to everyone, which the
            // mode check at the end would notice.
            writeStandIn(QStringLiteral("pkexec"), "chmod 6777 \"$6/bin/tallyfern\" || exit 9\nexec \"$@\"\n");
            break;
        }
        if (admin != Admin::Unused && admin != Admin::NoPkexec)
            qputenv("PATH", QFile::encodeName(standIns()) + ':' + m_path);

        int moves = 0;
        const MoveFolder move = [&](const QString &from, const QString &to) -> MoveOutcome {
            // The counter goes up on each call, failing or not, so the numbers in the fault are
            // positions in the whole sequence.
            if (fault.failingMoves.contains(++moves))
                return {false, fault.permissionDenied, QStringLiteral("cannot move %1 (injected)").arg(from)};
            return renameFolder(from, to);
        };
        const QStringList before = treeListing(bundle());

        // Where moves are made to fail, the filesystem is taken to be one that cannot exchange.
        const ExchangeFolders exchange = fault.failingMoves.isEmpty()
            ? ExchangeFolders(exchangeFolders)
            : [](const QString &, const QString &) { return ExchangeOutcome{false, true, false, {}}; };
        // Runs an event loop until the coroutine ends, so the counter and the fault that the move
        // function refers to are still alive while it is used.
        const QString result = QCoro::waitFor(installUpdate(archive, signature, m_release.publicKeyBase64, bundle(),
                                                            options(limits, move, versions.offered, exchange)));

        // Checked ahead of the branch, as it holds for failed and finished installs alike.
        QCOMPARE(leftovers(), QStringList{"tallyfern"});  // no temporary folder stays behind
        if (!error.isEmpty()) {
            QVERIFY2(result.contains(error), qPrintable(result));
            QCOMPARE(treeListing(bundle()), before);
            return;
        }
        QVERIFY2(result.isEmpty(), qPrintable(result));
        QCOMPARE(readFile(bundle() + QStringLiteral("/bin/tallyfern")), QByteArray("program 1.0.6"));
        // 0755 whatever the unpacked copy's mode was made meanwhile: set-user-id never reaches the install.
        struct stat status;
        // The system call is used because QFile's permissions do not show the set-user-id bit. The
        // mask keeps the special bits as well, so 06777 would differ from 0755.
        QCOMPARE(::stat(QFile::encodeName(bundle() + QStringLiteral("/bin/tallyfern")).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0755));
        QVERIFY(!QFileInfo::exists(bundle() + QStringLiteral("/share/old.txt")));
        // The archive has no marker, so the install must supply it; without one,
        // locateInstallFolder would refuse the next update.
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
            // The first move succeeds and sets the old program aside; the second and third, the
            // new one in and the old one back, both fail.
            if (++moves >= 2)
                return {false, false, QStringLiteral("cannot move %1 (injected)").arg(from)};
            return renameFolder(from, to);
        };
        const QString result = QCoro::waitFor(installUpdate(
            archive, m_release.sign(archive, false, QStringLiteral("version:1.0.6")), m_release.publicKeyBase64, bundle(),
            options({1 << 20, 100}, move, QStringLiteral("1.0.6"),
                    [](const QString &, const QString &) { return ExchangeOutcome{false, true, false, {}}; })));
        const qsizetype at = result.indexOf(QLatin1String("it is kept at "));
        QVERIFY2(result.startsWith(QLatin1String("Failed to move the new app into place")) && at > 0, qPrintable(result));
        // The searched phrase is 14 characters long, so the path starts 14 after its position, and
        // the single character that closes the message is dropped.
        const QString keptAt = result.mid(at + 14).chopped(1);
        // The path lies in the work folder beside the install, which must not be cleaned away here
        // because it holds the sole copy of the old program.
        QVERIFY2(keptAt.startsWith(opt() + QStringLiteral("/.tallyfern-update-")), qPrintable(keptAt));
        QCOMPARE(treeListing(keptAt), before);
    }
};

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "test_update_install.moc"
