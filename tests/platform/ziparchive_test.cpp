/*
 * Tests ZipArchive, which packs files under their bare names, lists entries and extracts all or
 * chosen ones into a folder, raising ArchiveError with a Kind and a German message on failure.
 * Archives come from create or, for contents create would not write, from writeRawZip. The tests
 * check that unsafe names, links, oversized or damaged contents are refused with the target left
 * empty, and that a failed create leaves an existing archive unchanged. Each test works in its own
 * QTemporaryDir, so listings of it show leftovers.
 */
#include "platform/ziparchive.h"
#include "support/rawzip.h"
#include "support/readonlyfolder.h"
#include "xbase/filesizelimit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

using namespace platform;
using Kind = ArchiveError::Kind;

namespace {

using testsupport::RawEntry;
using testsupport::writeRawZip;

// Uses EXPECT because gtest's ASSERT only works in functions returning void; a file that cannot be
// opened gives an empty array and a failed comparison later.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // An ASSERT here leaves only this helper, so the calling test goes on and fails on its own
    // checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Every file and folder below the folder, as paths relative to it.
QStringList everythingBelow(const QString &folder)
{
    QStringList found;
    // Hidden and System entries are included so that leftover hidden temporary files and links
    // also show up; sorting makes the list independent of directory order.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// Every byte value, and text with German letters as the tables hold it (Windows-1252).
QByteArray tableBytes()
{
    // Repeating the block 50 times makes the content compressible, which the deflate check in the
    // round trip relies on.
    QByteArray bytes("Grünfläche Straße Übergang \xE4\xF6\xFC\xDF\xC4\xD6\xDC\r\n");
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes.repeated(50);
}

class ZipArchiveTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QString makeFolder(const QString &relative) const
    {
        EXPECT_TRUE(QDir(m_dir.path()).mkpath(relative));
        return path(relative);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ZipArchiveTest, RoundTripKeepsOrderBareNamesAndEveryByte)
{
    const QString work = makeFolder("work");
    writeFile(work + "/PROJEKTE.DBF", tableBytes());
    writeFile(work + "/projekte.fpt", QByteArray("memo \x80\x81\x8D\xFF", 9).repeated(300));
    writeFile(work + "/Pläne Müller.txt", "Ä");

    // The archive object exists before its folder does; only create needs the folder.
    ZipArchive archive(path("out/BR_PROJEKTE.PED"));
    makeFolder("out");
    // The memo file is named as the program spells it; the file on disk is lower case.
    archive.create({work + "/PROJEKTE.DBF", work + "/PROJEKTE.FPT", work + "/Pläne Müller.txt"});

    // Entries keep the order the files were given and carry bare names; the second takes the
    // spelling found on disk, not the one passed to create.
    const QList<ArchiveEntry> entries = archive.entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, "PROJEKTE.DBF");
    EXPECT_EQ(entries[0].size, tableBytes().size());
    EXPECT_EQ(entries[1].name, "projekte.fpt");
    EXPECT_EQ(entries[2].name, "Pläne Müller.txt");

    int code = 0;
    // Opened with libzip directly to see that the first entry was deflated and came out smaller
    // than its data.
    zip_t *raw = zip_open(QFile::encodeName(archive.fileName()).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(raw, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(raw, 0, 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(stat.comp_size, stat.size);
    zip_discard(raw);

    const QString target = makeFolder("temp");
    // A stale file of the same name in the target is replaced, not refused.
    writeFile(target + "/PROJEKTE.DBF", "an older export");
    const QStringList written = archive.extract(target);
    EXPECT_EQ(written, QStringList({target + "/PROJEKTE.DBF", target + "/projekte.fpt",
                                    target + "/Pläne Müller.txt"}));
    EXPECT_EQ(readFile(target + "/PROJEKTE.DBF"), tableBytes());
    EXPECT_EQ(readFile(target + "/projekte.fpt"), readFile(work + "/projekte.fpt"));
    EXPECT_EQ(readFile(target + "/Pläne Müller.txt"), "Ä");
    // Nothing but the three files is left, so extraction leaves no temporary files behind.
    EXPECT_EQ(everythingBelow(target),
              QStringList({"PROJEKTE.DBF", "Pläne Müller.txt", "projekte.fpt"}));
}

TEST_F(ZipArchiveTest, ExtractsOnlyTheChosenEntriesAndFolders)
{
    const QString zip = path("a.zip");
    // writeRawZip writes the entries as given, including the folder entry docs/.
    writeRawZip(zip, {{"X.DBF", "table"}, {"docs/", ""}, {"docs/read me.txt", "text"}, {"Y.FPT", "memo"}});
    const QString target = makeFolder("temp");

    // The result follows the order of the chosen names, not the archive's order, in which X.DBF
    // comes first.
    EXPECT_EQ(ZipArchive(zip).extract(target, {"docs/read me.txt", "X.DBF"}),
              QStringList({target + "/docs/read me.txt", target + "/X.DBF"}));
    // The docs folder appears because the chosen file lies in it, though its own entry docs/ was
    // not chosen.
    EXPECT_EQ(everythingBelow(target), QStringList({"X.DBF", "docs", "docs/read me.txt"}));

    try {
        // Z.FPT is not in the archive, so the whole call is refused and Y.FPT, which is, is not
        // written either.
        ZipArchive(zip).extract(target, {"Y.FPT", "Z.FPT"});
        FAIL() << "an entry the archive does not hold was extracted";
    } catch (const ArchiveError &error) {
        EXPECT_EQ(error.kind(), Kind::Refused);
    }
    EXPECT_FALSE(QFile::exists(target + "/Y.FPT"));
}

TEST_F(ZipArchiveTest, FailedCreateLeavesAnExistingArchiveAlone)
{
    const QString work = makeFolder("work");
    writeFile(work + "/A.DBF", "a");
    makeFolder("work/other");
    writeFile(work + "/other/A.DBF", "other a");
    const QString zip = path("export.PED");
    ZipArchive archive(zip);
    // A successful create gives the archive that every failing case below must leave byte for byte
    // unchanged.
    archive.create({work + "/A.DBF"});
    const QByteArray before = readFile(zip);

    // Two files with the same bare name would both become entry A.DBF, so that list is refused,
    // while an unreadable file is a FileError.
    const struct
    {
        const char *name;
        QStringList files;
        Kind kind;
    } cases[] = {
        {"no files", {}, Kind::Refused},
        {"missing file", {work + "/A.DBF", work + "/MISSING.FPT"}, Kind::FileError},
        {"same bare name twice", {work + "/A.DBF", work + "/other/A.DBF"}, Kind::Refused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            archive.create(c.files);
            ADD_FAILURE() << "created";
        } catch (const ArchiveError &error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
        EXPECT_EQ(readFile(zip), before);
    }
    // No partly written or temporary archive is left next to export.PED.
    EXPECT_EQ(everythingBelow(m_dir.path()),
              QStringList({"export.PED", "work", "work/A.DBF", "work/other", "work/other/A.DBF"}));
}

TEST_F(ZipArchiveTest, HostileArchiveIsRefusedWithNothingWritten)
{
    const QString outside = makeFolder("outside");
    const QByteArray absolute = QFile::encodeName(outside + "/absolute.txt");
    // Each bad entry sits between two good ones; the good first entry must not be written either,
    // so all names are checked before any extraction.
    const struct
    {
        const char *name;
        RawEntry hostile;
    } cases[] = {
        {"absolute path", {absolute, "x"}},
        {"parent folder", {"../outside/dotdot.txt", "x"}},
        {"parent folder inside", {"sub/../../outside/inner.txt", "x"}},
        {"lone parent folder", {"..", "x"}},
        {"current folder", {"./a.txt", "x"}},
        {"drive letter", {"C:evil.txt", "x"}},
        {"drive letter and root", {"C:/evil.txt", "x"}},
        {"backslash parent folder", {"..\\outside\\backslash.txt", "x"}},
        {"backslash root", {"\\evil.txt", "x"}},
        {"empty component", {"sub//evil.txt", "x"}},
        {"control character", {"evil\n.txt", "x"}},
        {"name too long", {QByteArray(256, 'n'), "x"}},
        {"symbolic link", {"link", QFile::encodeName(outside), true}},
        {"same name ignoring case", {"good.dbf", "x"}},
        {"file that is also a folder", {"GOOD.DBF/inner.txt", "x"}},
    };
    // The case-only variant good.dbf collides with GOOD.DBF, GOOD.DBF/inner.txt would need
    // GOOD.DBF to be a folder as well as a file, and the link entry points at the outside folder.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = path("hostile.zip");
        writeRawZip(zip, {{"GOOD.DBF", "good table"}, c.hostile, {"GOOD.FPT", "good memo"}});
        const QString target = makeFolder("work/temp");
        try {
            ZipArchive(zip).extract(target);
            ADD_FAILURE() << "extracted";
        } catch (const ArchiveError &error) {
            EXPECT_EQ(error.kind(), Kind::Refused) << error.what();
        }
        // Only the empty target remains under work, and nothing reached the outside folder through
        // absolute or parent paths or the link.
        EXPECT_EQ(everythingBelow(path("work")), QStringList({"temp"}));
        EXPECT_EQ(everythingBelow(outside), QStringList());
        // The target is removed and made again so each case starts from an empty folder.
        ASSERT_TRUE(QDir(target).removeRecursively());
    }
}

TEST_F(ZipArchiveTest, LinkInTheTargetFolderIsNotFollowed)
{
    const QString outside = makeFolder("outside");
    const QString target = makeFolder("temp");
    // target/sub is a link to a folder outside the target, so writing sub/x.txt through it would
    // land outside.
    ASSERT_TRUE(QFile::link(outside, target + "/sub"));
    const QString zip = path("a.zip");
    writeRawZip(zip, {{"sub/x.txt", "x"}});
    EXPECT_THROW(ZipArchive(zip).extract(target), ArchiveError);
    EXPECT_EQ(everythingBelow(outside), QStringList());
    EXPECT_EQ(everythingBelow(target), QStringList({"sub"}));
}

TEST_F(ZipArchiveTest, TooMuchContentIsRefusedBeforeAnythingIsWritten)
{
    const QString zip = path("bomb.zip");
    // Zeros compress so well that the archive stays under 10 KiB, so the limits must be checked
    // against the entries' declared sizes, 2 × 614400 = 1228800 bytes, not the archive's size.
    writeRawZip(zip, {{"A.DBF", QByteArray(600 * 1024, '\0')}, {"B.DBF", QByteArray(600 * 1024, '\0')}});
    ASSERT_LT(QFileInfo(zip).size(), 10 * 1024);
    const QString target = makeFolder("temp");

    // ExtractLimits holds a byte limit then an entry limit: 1048576 bytes is below the 1228800 the
    // two entries hold, and one entry is below two.
    const struct
    {
        const char *name;
        ExtractLimits limits;
    } cases[] = {
        {"bytes", {1024 * 1024, 100}},
        {"entries", {qint64(1) << 30, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ZipArchive(zip).extract(target, {}, c.limits);
            ADD_FAILURE() << "extracted";
        } catch (const ArchiveError &error) {
            EXPECT_EQ(error.kind(), Kind::Refused) << error.what();
        }
        EXPECT_EQ(everythingBelow(target), QStringList());
    }
    // Limits count only the chosen entries: A.DBF alone is 614400 bytes and one entry, under both
    // limits.
    EXPECT_EQ(ZipArchive(zip).extract(target, {"A.DBF"}, {1024 * 1024, 100}).size(), 1);
}

TEST_F(ZipArchiveTest, DamagedArchiveGivesAClearErrorAndWritesNothing)
{
    const QString zip = path("good.zip");
    QByteArray content;
    // Number text of 20000 steps gives B a compressed stream long enough that an offset 100 bytes
    // past its name falls inside it.
    for (int i = 0; i < 20000; ++i)
        content.append(QByteArray::number(i * 7919 % 10007));
    writeRawZip(zip, {{"A.DBF", "first"}, {"B.DBF", content}});
    const QByteArray good = readFile(zip);
    // indexOf finds B.DBF first in its local header, which the entry's data follows.
    const qsizetype bData = good.indexOf("B.DBF") + 5 + 100; // inside B's compressed data

    QByteArray flipped = good;
    flipped[bData] = char(flipped[bData] ^ 0x55);
    // Cutting the file in half loses the central directory, which ZIP keeps at the end, so it
    // reads as not an archive rather than as damaged.
    const struct
    {
        const char *name;
        QByteArray bytes;
        Kind kind;
    } cases[] = {
        {"not an archive", "PROJEKTE table, not a zip file", Kind::NotAnArchive},
        {"empty file", QByteArray(), Kind::NotAnArchive},
        {"cut short", good.left(good.size() / 2), Kind::NotAnArchive},
        {"damaged data", flipped, Kind::Damaged},
    };
    const QString target = makeFolder("temp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString bad = path("bad.zip");
        writeFile(bad, c.bytes);
        try {
            ZipArchive(bad).extract(target);
            ADD_FAILURE() << "extracted";
        } catch (const ArchiveError &error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
        // The target stays empty also when the damage is found in B's data while A.DBF is intact.
        EXPECT_EQ(everythingBelow(target), QStringList());
    }

    try {
        ZipArchive(path("missing.zip")).entries();
        ADD_FAILURE() << "listed";
    } catch (const ArchiveError &error) {
        EXPECT_EQ(error.kind(), Kind::FileError);
    }
    EXPECT_THROW(ZipArchive(zip).extract(path("no such folder")), ArchiveError);
}

namespace {

// The stored (uncompressed) entry's bytes with one of them changed, or its compression
// method set to one libzip does not know, in both of its headers.
QByteArray withFlippedByte(QByteArray archive, const QByteArray &data)
{
    // The text occurs only in the stored data, so the first match is the entry's content; XOR with
    // 0x20 changes the byte and the CRC no longer fits.
    const qsizetype at = archive.indexOf(data);
    archive[at] = char(archive[at] ^ 0x20);
    return archive;
}

QByteArray withUnknownCompression(QByteArray archive)
{
    // The method field sits 8 bytes after the local header's signature and 10 after the central
    // directory header's, as the ZIP format lays them out; only its low byte is set.
    const char unknownMethod = 97;
    archive[archive.indexOf("PK\x03\x04") + 8] = unknownMethod;
    archive[archive.indexOf("PK\x01\x02") + 10] = unknownMethod;
    return archive;
}

} // namespace

// Each failure tells the planner in German what could not be done and, where the system
// refused, the cause it gave; a failed extraction leaves the target folder empty.
TEST_F(ZipArchiveTest, FailuresNameWhatAndWhyInGerman)
{
    const QString work = makeFolder("work");
    writeFile(work + "/A.DBF", QByteArray(300 * 1024, 'a'));
    const QString good = path("good.zip");
    writeRawZip(good, {{"A.DBF", "ABCDEFGH"}});
    // big.zip holds 20 copies of the table bytes, far above both the 1024-byte limit and the 64
    // KiB file size limit used below.
    const QString big = path("big.zip");
    writeRawZip(big, {{"BIG.DBF", tableBytes().repeated(20)}});
    const QString crc = path("crc.zip");
    writeFile(crc, withFlippedByte(readFile(good), "ABCDEFGH"));
    const QString method = path("method.zip");
    writeFile(method, withUnknownCompression(readFile(good)));
    const QString text = path("text.zip");
    writeFile(text, "PROJEKTE table, not a zip file");
    const QString hostile = path("hostile.zip");
    writeRawZip(hostile, {{"../dotdot.txt", "x"}});
    const QString target = makeFolder("temp");
    // locked stays writable except inside the two cases that make it read-only.
    const QString locked = makeFolder("locked");

    const struct
    {
        const char *name;
        std::function<void()> run;
        Kind kind;
        QString message;
    } cases[] = {
        {"missing archive", [&] { ZipArchive(path("fehlt.zip")).extract(target); }, Kind::FileError,
         "Die Datei " + path("fehlt.zip") + " lässt sich nicht lesen. Die Datei gibt es nicht."},
        {"folder as archive", [&] { ZipArchive(work).entries(); }, Kind::FileError,
         "Die Datei " + work + " lässt sich nicht lesen. An der Stelle der Datei steht ein Ordner."},
        {"not a zip archive", [&] { ZipArchive(text).extract(target); }, Kind::NotAnArchive,
         "Das Archiv " + text + " lässt sich nicht öffnen. Die Datei ist kein ZIP-Archiv oder unvollständig."},
        {"damaged entry", [&] { ZipArchive(crc).extract(target); }, Kind::Damaged,
         "Der Eintrag „A.DBF“ im Archiv " + crc + " lässt sich nicht lesen. Die Prüfsumme stimmt nicht."},
        {"unknown compression", [&] { ZipArchive(method).extract(target); }, Kind::Damaged,
         "Der Eintrag „A.DBF“ im Archiv " + method
             + " lässt sich nicht lesen. Das Kompressionsverfahren wird nicht unterstützt."},
        {"hostile name", [&] { ZipArchive(hostile).extract(target); }, Kind::Refused,
         "Das Archiv " + hostile
             + " wird nicht entpackt. Der Name des Eintrags „../dotdot.txt“ ist kein einfacher relativer Pfad."},
        {"too many bytes", [&] { ZipArchive(big).extract(target, {}, {1024, 10}); }, Kind::Refused,
         "Das Archiv " + big + " wird nicht entpackt. Die Einträge enthalten mehr als 1024 Bytes."},
        {"missing target folder", [&] { ZipArchive(good).extract(path("fehlt")); }, Kind::FileError,
         "Den Ordner " + path("fehlt") + " gibt es nicht."},
        {"read-only target folder",
         [&] {
             // ReadOnlyFolder lives only inside the lambda, so locked is writable again before the
             // leftover check; an ASSERT here ends only the lambda, and ADD_FAILURE reports too.
             const testsupport::ReadOnlyFolder readOnly(locked);
             ASSERT_TRUE(readOnly.refuses());
             // The message is the temporary folder's refusal: extraction first makes a temporary
             // folder in the target.
             ZipArchive(good).extract(locked);
         },
         Kind::FileError,
         "In " + locked + " lässt sich kein temporärer Ordner anlegen. Die Berechtigung zum Schreiben fehlt."},
        {"file size limit",
         [&] {
             // The limit holds only while the lambda runs; the message names BIG.DBF under the
             // target although nothing stays there.
             const xbasetest::FileSizeLimit limit(64 * 1024);
             ZipArchive(big).extract(target);
         },
         Kind::FileError,
         "Die Datei " + target + "/BIG.DBF lässt sich nicht schreiben. Die Datei überschreitet die zulässige Größe."},
        {"missing file to pack", [&] { ZipArchive(path("new.zip")).create({work + "/A.DBF", work + "/B.FPT"}); },
         Kind::FileError, "Die Datei " + work + "/B.FPT lässt sich nicht lesen. Die Datei gibt es nicht."},
        {"archive in a read-only folder",
         [&] {
             const testsupport::ReadOnlyFolder readOnly(locked);
             ASSERT_TRUE(readOnly.refuses());
             ZipArchive(locked + "/new.zip").create({work + "/A.DBF"});
         },
         Kind::FileError,
         "Die Datei " + locked + "/new.zip lässt sich nicht schreiben. Die Berechtigung zum Schreiben fehlt."},
        {"archive over the file size limit",
         [&] {
             // A 100-byte limit: the archive of 300 KiB of one letter still cannot fit it.
             const xbasetest::FileSizeLimit limit(100);
             ZipArchive(path("new.zip")).create({work + "/A.DBF"});
         },
         Kind::FileError,
         "Die Datei " + path("new.zip") + " lässt sich nicht schreiben. Die Datei überschreitet die zulässige Größe."},
    };
    // Taken before any case so that every case, including those that make files, can be checked
    // for leftovers.
    const QStringList before = everythingBelow(m_dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no failure";
        } catch (const ArchiveError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(std::string(error.what()), c.message.toStdString());
        }
        EXPECT_EQ(everythingBelow(m_dir.path()), before) << "nothing is left behind";
    }
}
