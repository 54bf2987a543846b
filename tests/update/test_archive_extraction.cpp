// Unpacking update archives: a well-formed release lands without its top-level folder; a corpus of
// hostile archives is refused, and nothing appears outside the folder it was unpacked into.

#include "archive_extraction.h"
#include "update_fixtures.h"

#include <QCryptographicHash>
#include <QTest>
#include <sys/stat.h>

using namespace tallyfern;
using namespace tallyfern::test;

using Entries = QList<ArchiveEntry>;
// QTest keeps the values of a data row by meta type, so addColumn and QFETCH need both types
// declared. The macro specialises a template of the global namespace and therefore stands outside
// the anonymous one.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(tallyfern::ExtractionLimits)

namespace {

// Bytes first, then entries: 1048576 bytes unpacked and 100 entries. The rows about size bring a
// smaller byte limit of their own.
const ExtractionLimits kLimits{1 << 20, 100};

// The single folder a release is wrapped in. Unpacking takes this first component off, so
// "tallyfern/bin/x" is looked for as "bin/x" below the destination.
ArchiveEntry top()
{
    return ArchiveEntry::folder("tallyfern/");
}

}  // namespace

// Each case builds an archive in memory with tarGz, hands it to extractUpdateArchive and judges
// both the returned reason, empty on success, and what is then on disk. The sandbox is one folder
// for the whole object, so the cases depend on init() to start from the same state.
class TestArchiveExtraction : public QObject {
    Q_OBJECT

    QTemporaryDir m_sandbox;  // holds "dest" and, for the absolute-path rows, the place they aim at

    // One level below the sandbox on purpose: an entry that climbs one step out, such as
    // "../outside", would land in the sandbox, where the listings of the tests see it.
    QString destination() const { return m_sandbox.filePath(QStringLiteral("dest")); }

private slots:
    // QTest calls this before every test function and again before every data row, so files from
    // one row cannot satisfy or spoil the checks of the next.
    void init()
    {
        // This removes the sandbox folder itself too; mkpath then makes both levels again under
        // the same path.
        QDir(m_sandbox.path()).removeRecursively();
        QVERIFY(QDir().mkpath(destination()));
    }

    void unpacksARelease()
    {
        // The order matters for the hard link, whose target must already be unpacked. No entry
        // names "share/", so that folder has to be made on the way to notes.txt.
        const Entries entries{
            top(),
            ArchiveEntry::folder("tallyfern/bin/"),
            ArchiveEntry::file("tallyfern/bin/tallyfern", "program", 0755),
            ArchiveEntry::file("./tallyfern/share//notes.txt", "notes", 04755),  // "." and "//" are harmless
            ArchiveEntry::symlink("tallyfern/share/latest", "notes.txt"),
            ArchiveEntry::symlink("tallyfern/bin/notes", "../share/notes.txt"),
            ArchiveEntry::hardlink("tallyfern/bin/again", "tallyfern/bin/tallyfern"),
        };
        ExtractedTree tree;
        const QString error = extractUpdateArchive(tarGz(entries), destination(), kLimits, &tree);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The listing the administrator's copy is checked against: every path, the folders made on
        // the way included, with the mode as written and the digest of the bytes as unpacked.
        const auto sha256 = [](const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); };
        using Kind = ExtractedEntry::Kind;
        // The third field depends on the kind: a digest for files, the target text for symlinks,
        // nothing for folders. A hard link is listed as a plain file with its target's mode and
        // digest, and notes.txt, written as 04755, is expected as 0755.
        const ExtractedTree expected{
            {".", {Kind::Folder, 0755, {}}},
            {"bin", {Kind::Folder, 0755, {}}},
            {"bin/tallyfern", {Kind::File, 0755, sha256("program")}},
            {"bin/again", {Kind::File, 0755, sha256("program")}},
            {"bin/notes", {Kind::Symlink, 0777, "../share/notes.txt"}},
            {"share", {Kind::Folder, 0755, {}}},
            {"share/notes.txt", {Kind::File, 0755, sha256("notes")}},
            {"share/latest", {Kind::Symlink, 0777, "notes.txt"}},
        };
        // The paths are compared first because a failure here can point at the differing one; the
        // comparison of whole trees only says that they differ.
        QCOMPARE(tree.keys(), expected.keys());
        QVERIFY(tree == expected);
        QCOMPARE(readFile(destination() + "/bin/tallyfern"), QByteArray("program"));
        // Reads through the symlink: "../share/notes.txt" counts from bin, the folder that holds
        // the link, and so reaches share/notes.txt.
        QCOMPARE(readFile(destination() + "/bin/notes"), QByteArray("notes"));
        QCOMPARE(readFile(destination() + "/bin/again"), QByteArray("program"));
        QVERIFY(QFileInfo(destination() + "/share/latest").isSymLink());
        QVERIFY(QFileInfo(destination() + "/bin/tallyfern").isExecutable());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(destination() + "/share/notes.txt").constData(), &info), 0);
        // The mask drops the file type but keeps the special bits: 0100755 becomes 0755, whereas a
        // kept set-user-id bit would give 04755 and fail.
        QCOMPARE(int(info.st_mode & 07777), 0755);  // no set-user-id bit
        QCOMPARE(QDir(m_sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"dest"});
    }

    // Each row is an archive with one reason to be refused; the entries before the refused one are
    // legal, so the reason can only come from the intended one. refuses() fetches the columns by
    // these names and types.
    void refuses_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("error");  // part of the reason
        QTest::addColumn<ExtractionLimits>("limits");
        QTest::addColumn<QString>("absent");  // below the destination: the refused entry, not written

        // An absolute path, yet inside the sandbox: a write that got through would show up in the
        // listing in refuses() and be removed by the next init().
        const QByteArray outside = QFile::encodeName(m_sandbox.filePath(QStringLiteral("outside")));
        const ExtractionLimits limits = kLimits;

        QTest::newRow("absolute name") << Entries{top(), ArchiveEntry::file(outside, "x")} << "absolute or climbing name" << limits << "";
        // If the leading slash were merely dropped, this entry would land at "x" in the
        // destination, so that is the place checked.
        QTest::newRow("absolute name below the top") << Entries{top(), ArchiveEntry::file("/tallyfern/x", "x")}
                                                     << "absolute or climbing name" << limits << "x";
        QTest::newRow("dot-dot") << Entries{top(), ArchiveEntry::file("tallyfern/../outside", "x")} << "absolute or climbing name" << limits << "";
        QTest::newRow("dot-dot at the top") << Entries{ArchiveEntry::file("../outside", "x")} << "absolute or climbing name" << limits << "";
        QTest::newRow("a second top-level name") << Entries{top(), ArchiveEntry::file("other/x", "x")} << "one top-level folder" << limits << "";
        QTest::newRow("a file at the top") << Entries{ArchiveEntry::file("tallyfern", "x")} << "the top level must be a folder" << limits << "";
        QTest::newRow("symlink to an absolute path") << Entries{top(), ArchiveEntry::symlink("tallyfern/etc", outside)}
                                                     << "outside the archive" << limits << "etc";
        // From bin, the first ".." is the destination and the second is the sandbox, so the target
        // would be "outside" next to "dest".
        QTest::newRow("symlink climbing out") << Entries{top(), ArchiveEntry::symlink("tallyfern/bin/up", "../../outside")}
                                              << "outside the archive" << limits << "bin/up";
        // Shortening the text "d/up/.." gives "d", which looks harmless. Followed on disk, d/up
        // leads to the destination and the last ".." to its parent, so targets must be resolved
        // through the links already unpacked.
        QTest::newRow("symlink climbing after descending")
            << Entries{top(), ArchiveEntry::folder("tallyfern/d/"), ArchiveEntry::symlink("tallyfern/d/up", ".."),
                       ArchiveEntry::symlink("tallyfern/escape", "d/up/..")}
            << "outside the archive" << limits << "escape";
        // The link itself is legal, as it stays inside. Writing through it would create real/file,
        // which is why that path is checked and not via/file.
        QTest::newRow("a link, then a write through it")
            << Entries{top(), ArchiveEntry::folder("tallyfern/real/"), ArchiveEntry::symlink("tallyfern/via", "real"),
                       ArchiveEntry::file("tallyfern/via/file", "x")}
            << "refused entry \"tallyfern/via/file\"" << limits << "real/file";
        QTest::newRow("hard link to an absolute path") << Entries{top(), ArchiveEntry::hardlink("tallyfern/h", outside)}
                                                       << "absolute or climbing name" << limits << "h";
        // A link legal where it is, named again at the top where the same target climbs out.
        QTest::newRow("hard link to a symlink")
            << Entries{top(), ArchiveEntry::folder("tallyfern/a/"), ArchiveEntry::folder("tallyfern/a/b/"),
                       ArchiveEntry::symlink("tallyfern/a/b/up", "../.."), ArchiveEntry::hardlink("tallyfern/up", "tallyfern/a/b/up"),
                       ArchiveEntry::file("tallyfern/up/victim.txt", "x")}
            << "its target is not a file unpacked before" << limits << "up";
        QTest::newRow("hard link to a folder") << Entries{top(), ArchiveEntry::folder("tallyfern/d/"), ArchiveEntry::hardlink("tallyfern/h", "tallyfern/d")}
                                               << "its target is not a file unpacked before" << limits << "h";
        // The target does appear in the archive, but only after the link; entries are judged in
        // the order they come.
        QTest::newRow("hard link to a later file")
            << Entries{top(), ArchiveEntry::hardlink("tallyfern/h", "tallyfern/later"), ArchiveEntry::file("tallyfern/later", "x")}
            << "its target is not a file unpacked before" << limits << "h";
        QTest::newRow("hard link climbing out") << Entries{top(), ArchiveEntry::hardlink("tallyfern/h", "tallyfern/../../outside")}
                                                << "absolute or climbing name" << limits << "h";
        QTest::newRow("character device") << Entries{top(), {ArchiveEntry::Kind::CharDevice, "tallyfern/null", {}, 0666}}
                                          << "not a file, folder or link" << limits << "null";
        QTest::newRow("fifo") << Entries{top(), {ArchiveEntry::Kind::Fifo, "tallyfern/pipe", {}, 0644}}
                              << "not a file, folder or link" << limits << "pipe";

        Entries many{top()};
        // The top folder is the first entry, so f0 to f98 fill the limit of 100 and f99 is the
        // 101st, the first one refused.
        for (int i = 0; i < 200; ++i)
            many << ArchiveEntry::file("tallyfern/f" + QByteArray::number(i), "x");
        QTest::newRow("too many entries") << many << "more than 100 entries" << limits << "f99";
        QTest::newRow("unpacks too large") << Entries{top(), ArchiveEntry::file("tallyfern/big", QByteArray(2000, 'b'))}
                                           << "unpacks to more than 1000 bytes" << ExtractionLimits{1000, 100} << "big";
        // Neither file exceeds the limit alone: "a" brings the total to 600 and "b" to 1200, so
        // the limit has to be kept over the whole archive.
        QTest::newRow("too large in sum")
            << Entries{top(), ArchiveEntry::file("tallyfern/a", QByteArray(600, 'a')), ArchiveEntry::file("tallyfern/b", QByteArray(600, 'b'))}
            << "unpacks to more than 1000 bytes" << ExtractionLimits{1000, 100} << "b";
        QTest::newRow("empty archive") << Entries{} << "the archive is empty" << limits << "";
        // The byte 0xa9 can only continue a UTF-8 character, never begin one, so the name has no
        // valid reading as text.
        QTest::newRow("name that is not UTF-8")
            << Entries{top(), ArchiveEntry::folder("tallyfern/\xa9\x14\x03/")} << "its name is not UTF-8 text" << limits << "";
        QTest::newRow("link target that is not UTF-8")
            << Entries{top(), ArchiveEntry::symlink("tallyfern/l", "\xa9")} << "its target is not UTF-8 text" << limits << "l";
    }

    // The listing asks for Hidden and System entries as well, because QDir otherwise leaves out
    // dot files, dangling symlinks, fifos and devices, which are among the things a row could
    // leave behind.
    void refuses()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, error);
        QFETCH(ExtractionLimits, limits);

        const QString result = extractUpdateArchive(tarGz(entries), destination(), limits, nullptr);
        // A wrongly accepted archive fails here too, since an empty result does not contain the
        // expected reason. Only a part is matched, leaving the rest of the wording free.
        QVERIFY2(result.contains(error), qPrintable(result));
        QFETCH(QString, absent);
        // Nothing was written beside the destination, and the refused entry is not inside it.
        QCOMPARE(QDir(m_sandbox.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"dest"});
        if (!absent.isEmpty()) {
            const QFileInfo refused(destination() + QLatin1Char('/') + absent);
            // exists() follows symlinks and is false for a dangling one. A written "etc" that
            // points at the missing "outside" would pass that check, so isSymLink() looks at the
            // link itself.
            QVERIFY2(!refused.exists() && !refused.isSymLink(), qPrintable(absent));
        }
    }

    void refusesDamagedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // A well-formed archive, so that cutting it is the only thing wrong with the truncated
        // row.
        const QByteArray good = tarGz({top(), ArchiveEntry::file("tallyfern/x", QByteArray(5000, 'x'))});
        QTest::newRow("garbage") << QByteArray("this is not an archive at all, not even close.") << "";
        // The first half keeps the gzip header, so the input is recognised and then ends in the
        // middle of the stream.
        QTest::newRow("truncated") << good.left(good.size() / 2) << "truncated gzip input";
        QTest::newRow("nothing") << QByteArray() << "";
    }

    void refusesDamagedBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString result = extractUpdateArchive(bytes, destination(), kLimits, nullptr);
        // Any text contains an empty string, so a row without an expected reason relies on the
        // first condition: some reason must be given.
        QVERIFY2(!result.isEmpty() && result.contains(error), qPrintable(result));
    }
};

// Runs with a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestArchiveExtraction)
#include "test_archive_extraction.moc"
