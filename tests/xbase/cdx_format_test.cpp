// The CDX file format at byte level: a small index laid out by hand from the published
// compact-index layout, and damaged files made from a few changed bytes.

#include "xbase/cdx.h"
#include "xbase/errors.h"
#include "xbase/log.h"

#include "memtable.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <random>

using testsupport::MemTable;
using xbasetest::TempDir;
using namespace xbase;

namespace {

class Image
{
public:
    explicit Image(std::size_t size) : m_bytes(size, '\0') {}
    Image &put(std::size_t at, std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_bytes.at(at++) = static_cast<char>(b);
        return *this;
    }
    Image &put(std::size_t at, const std::string &text)
    {
        m_bytes.replace(at, text.size(), text);
        return *this;
    }
    const std::string &bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Table NAME C 4 with "AB", "ABC", "B" and the tag NAME on UPPER(NAME), written twice
// (create, then the tag), so the change counter is 2. The tag comes first, the directory's
// page last.
std::string handBuiltIndex()
{
    Image f(3072);
    // Tag directory header at 0: root 2560, no free page, counter 2 (big endian), key length
    // 10, compact + compound + directory, signature 1, empty expressions.
    f.put(0, {0x00, 0x0A, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x0A, 0x00, 0xE0, 0x01});
    f.put(502, {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00});
    // Tag header at 1024: root 2048, key length 4, compact + compound.
    f.put(1024, {0x00, 0x08, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x60, 0x01});
    f.put(1024 + 502, {0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00});
    f.put(1024 + 512, "UPPER(NAME)");
    // Tag leaf at 2048: root + leaf, three keys, no neighbours, 475 bytes free; 3-byte
    // entries: 18 bits record number, 3 duplicate, 3 trailing.
    f.put(2048, {0x03, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDB, 0x01,
                 0xFF, 0xFF, 0x03, 0x00, 0x07, 0x07, 0x12, 0x03, 0x03, 0x03});
    f.put(2072, {0x01, 0x00, 0x40,   // "AB  " record 1: trailing 2
                 0x02, 0x00, 0x28,   // "ABC " record 2: duplicate 2, trailing 1, stores "C"
                 0x03, 0x00, 0x60}); // "B   " record 3: trailing 3, stores "B"
    f.put(2556, "BCAB");
    // Directory leaf at 2560: one key, 481 bytes free; 3-byte entries: 16 bits record
    // number, 4 duplicate, 4 trailing. "NAME      " -> tag header at 1024, 6 trailing blanks.
    f.put(2560, {0x03, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE1, 0x01,
                 0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x0F, 0x10, 0x04, 0x04, 0x03});
    f.put(2584, {0x00, 0x04, 0x60});
    f.put(3068, "NAME");
    return f.bytes();
}

class CdxFormat : public ::testing::Test
{
protected:
    TempDir dir;
    MemTable table{{"NAME", 'C', 4, 0}};
    std::filesystem::path path = dir / "T.CDX";

    void SetUp() override
    {
        table.append({"AB"});
        table.append({"ABC"});
        table.append({"B"});
    }

    std::vector<std::uint32_t> order(CdxFile &index, const std::string &tag)
    {
        std::vector<std::uint32_t> recnos;
        TagCursor cursor(*index.tag(tag));
        for (bool ok = cursor.goTop(); ok; ok = cursor.next())
            recnos.push_back(cursor.recno());
        return recnos;
    }
};

} // namespace

TEST_F(CdxFormat, WritesTheCompactLayoutByteForByte)
{
    {
        CdxFile index = CdxFile::create(path, table.fields());
        index.createTag({"name", "UPPER(NAME)", "", false, false}, table);
        index.flush();
    }
    const std::string written = xbasetest::readBytes(path);
    const std::string expected = handBuiltIndex();
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(written[i]), static_cast<unsigned char>(expected[i])) << "offset " << i;
}

TEST_F(CdxFormat, ReadsLeavesWithTheBitLayoutTheyDeclare)
{
    // Another writer may choose wider entries: 4 bytes, 24 bits record number, 4 duplicate,
    // 4 trailing. Keys in page order: "B   " (record 3), "AX  " (1), "AB  " (2).
    Image f(3072);
    f.put(0, handBuiltIndex());
    f.put(2048, std::string(512, '\0'));
    f.put(2048, {0x03, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8, 0x01,
                 0xFF, 0xFF, 0xFF, 0x00, 0x0F, 0x0F, 0x18, 0x04, 0x04, 0x04});
    f.put(2072, {0x03, 0x00, 0x00, 0x30,   // record 3, trailing 3, stores "B"
                 0x01, 0x00, 0x00, 0x20,   // record 1, trailing 2, stores "AX"
                 0x02, 0x00, 0x00, 0x21}); // record 2, duplicate 1, trailing 2, stores "B"
    f.put(2556, "BAXB");
    // That order is right for a descending tag.
    f.put(1024 + 502, {0x01});
    xbasetest::writeBytes(path, f.bytes());
    CdxFile index = CdxFile::open(path, table.fields());
    EXPECT_TRUE(index.tag("NAME")->definition().descending);
    const auto entries = index.tag("NAME")->entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.key(0), "B   ");
    EXPECT_EQ(entries.recno(0), 3u);
    EXPECT_EQ(entries.key(1), "AX  ");
    EXPECT_EQ(entries.recno(1), 1u);
    EXPECT_EQ(entries.key(2), "AB  ");
    EXPECT_EQ(entries.recno(2), 2u);
}

TEST_F(CdxFormat, DamagedFilesAreReportedWithTheOffendingOffset)
{
    struct Case
    {
        const char *what;
        std::size_t at;
        std::vector<int> bytes;
        std::uint64_t reportedOffset;
    } cases[] = {
        {"tag root not on a page boundary", 1024, {0x00, 0x03}, 1024},
        {"tag root beyond the end", 1024, {0x00, 0x00, 0x01}, 1024},
        {"tag root pointing at the directory header", 1024, {0x00, 0x02}, 1024},
        {"directory root pointing at its own header", 0, {0x00, 0x00}, 0},
        {"wrong key length", 1024 + 12, {0x05}, 1024 + 12},
        {"key length zero", 1024 + 12, {0x00}, 1024 + 12},
        {"impossible entry width", 2048 + 23, {0x00}, 2048 + 20},
        {"more entries than fit", 2048 + 2, {0xC8}, 2048 + 2},
        {"record number zero", 2072, {0x00}, 2072},
        {"duplicate count on the first key", 2072, {0x01, 0x00, 0x48}, 2072},
        {"right link pointing elsewhere", 2048 + 8, {0x00, 0x0A, 0x00, 0x00}, 2048 + 8},
        {"unknown page attributes", 2048, {0x07}, 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Image f(3072);
        f.put(0, handBuiltIndex());
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            f.put(c.at + i, {c.bytes[i]});
        xbasetest::writeBytes(path, f.bytes());
        try {
            CdxFile::open(path, table.fields());
            ADD_FAILURE() << "accepted";
        } catch (const CorruptFile &e) {
            EXPECT_EQ(e.offset(), c.reportedOffset) << e.what();
            EXPECT_EQ(e.file(), path.string());
        }
    }

    xbasetest::writeBytes(path, handBuiltIndex().substr(0, 1000));
    EXPECT_THROW(CdxFile::open(path, table.fields()), CorruptFile);
}

TEST_F(CdxFormat, ADamagedTagIsRebuiltWhenTheCallerGivesTheRecords)
{
    Image f(3072);
    f.put(0, handBuiltIndex());
    f.put(2072, {0x00});   // record number 0
    xbasetest::writeBytes(path, f.bytes());
    EXPECT_THROW(CdxFile::open(path, table.fields()), CorruptFile);
    {
        CdxFile index = CdxFile::open(path, table.fields(), &table);
        EXPECT_TRUE(index.modified());
        EXPECT_EQ(order(index, "NAME"), (std::vector<std::uint32_t>{1, 2, 3}));
        index.flush();
    }
    CdxFile index = CdxFile::open(path, table.fields());
    EXPECT_EQ(order(index, "NAME"), (std::vector<std::uint32_t>{1, 2, 3}));

    // A record number past the table's end is damage too, when the records are known.
    MemTable shorter{{"NAME", 'C', 4, 0}};
    shorter.append({"AB"});
    shorter.append({"ABC"});
    CdxFile repaired = CdxFile::open(path, table.fields(), &shorter);
    EXPECT_EQ(order(repaired, "NAME"), (std::vector<std::uint32_t>{1, 2}));
}

// An expression this program cannot compile costs its tag, not the index: the file opens
// without it, with a log line; a new record, which that tag would need a key for, is refused.
TEST_F(CdxFormat, AnExpressionOutsideTheLanguageCostsOnlyItsTag)
{
    std::vector<std::string> log;
    xbase::setLogSink([&](const std::string &line) { log.push_back(line); });
    Image f(3072);
    f.put(0, handBuiltIndex());
    f.put(1024 + 512, "SOUNDEX(NA)");
    xbasetest::writeBytes(path, f.bytes());
    CdxFile index = CdxFile::open(path, table.fields(), &table);
    xbase::setLogSink({});
    EXPECT_TRUE(index.tagNames().empty());
    EXPECT_EQ(index.unreadableTagNames(), std::vector<std::string>{"NAME"});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Tag NAME: beschädigt"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("ohne ihn"), std::string::npos) << log[0];
    EXPECT_THROW(index.checkChange(std::nullopt, table.make({"C"})), CorruptFile);
    EXPECT_NO_THROW(index.checkChange(table.make({"AB"}), table.make({"X"}))); // it names no field of the table
}

TEST(CdxRobustness, RandomDamageNeverCrashesOrHangs)
{
    TempDir dir;
    MemTable table{{"CODE_NR", 'C', 12, 0}, {"NR", 'N', 5, 0}};
    std::mt19937 random(1234);
    for (int i = 0; i < 800; ++i)
        table.append({"C" + std::to_string(random() % 5000), std::to_string(i)});
    const auto path = dir / "R.CDX";
    {
        CdxFile index = CdxFile::create(path, table.fields());
        index.createTag({"CODE", "UPPER(CODE_NR)", "", false, false}, table);
        index.createTag({"NR", "STR(NR)", "NR > 10", false, true}, table);
        index.flush();
    }
    const std::string good = xbasetest::readBytes(path);
    int refused = 0;
    for (int round = 0; round < 600; ++round) {
        std::string bad = good;
        for (int n = static_cast<int>(random() % 4) + 1; n > 0; --n)
            bad[random() % bad.size()] = static_cast<char>(random() & 0xFF);
        xbasetest::writeBytes(path, bad);
        try {
            CdxFile index = CdxFile::open(path, table.fields());
            for (std::size_t t = 0; t < index.tagCount(); ++t) {
                TagCursor cursor(index.tagAt(t));
                for (bool ok = cursor.goTop(); ok; ok = cursor.next())
                    ;
            }
        } catch (const CorruptFile &) {
            ++refused;
        } catch (const OperationalError &) {
            ++refused; // an expression damaged into something outside the language
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(CdxFormat, ChangesAProgramDidNotWriteBeforeItEndedAreRebuiltFromTheRecords)
{
    {
        CdxFile index = CdxFile::create(path, table.fields());
        index.createTag({"NAME", "UPPER(NAME)", "", false, false}, table);
    }
    EXPECT_EQ(xbasetest::readBytes(path).substr(480, 4), std::string(4, '\0'));
    std::string leftBehind;
    {
        CdxFile index = CdxFile::open(path, table.fields());
        const std::uint32_t recno = table.append({"AA"});
        index.insertRecord(table.record(recno), recno);
        leftBehind = xbasetest::readBytes(path); // what a program that ends here leaves
    }
    EXPECT_EQ(leftBehind.substr(480, 4), "OPEN");
    EXPECT_EQ(xbasetest::readBytes(path).substr(480, 4), std::string(4, '\0'));

    xbasetest::writeBytes(path, leftBehind);
    CdxFile asWritten = CdxFile::open(path, table.fields());
    EXPECT_EQ(order(asWritten, "NAME"), (std::vector<std::uint32_t>{1, 2, 3}));
    CdxFile rebuilt = CdxFile::open(path, table.fields(), &table);
    EXPECT_EQ(order(rebuilt, "NAME"), (std::vector<std::uint32_t>{4, 1, 2, 3}));
}

// Another program may name a free space in a leaf that its keys do not leave: a key added to
// that leaf must not be placed by it.
TEST_F(CdxFormat, ALeafWhoseFreeSpaceIsWrongTakesANewKeyRight)
{
    Image f(3072);
    f.put(0, handBuiltIndex());
    f.put(2048 + 12, {0x00, 0x01}); // 256 bytes free, where the keys leave 475
    xbasetest::writeBytes(path, f.bytes());
    {
        CdxFile index = CdxFile::open(path, table.fields());
        const std::uint32_t recno = table.append({"AC"});
        index.insertRecord(table.record(recno), recno);
        index.flush();
    }
    const std::string written = xbasetest::readBytes(path);
    EXPECT_EQ(written.substr(2048 + 12, 2), std::string("\xD7\x01", 2)); // 475 less an entry and "C"
    CdxFile index = CdxFile::open(path, table.fields());
    EXPECT_EQ(order(index, "NAME"), (std::vector<std::uint32_t>{1, 2, 4, 3}));
}

// Another program's key order (or an older one of ours): the keys are used in this program's
// order at once, and the file is rewritten in it at the next write, which the log tells.
TEST_F(CdxFormat, AnIndexInAnotherKeyOrderIsUsedInOursAndRewrittenWithALogLine)
{
    std::vector<std::string> log;
    xbase::setLogSink([&](const std::string &line) { log.push_back(line); });
    Image f(3072);
    f.put(0, handBuiltIndex());
    f.put(2558, {'Z', 'Z'}); // keys out of order
    xbasetest::writeBytes(path, f.bytes());
    {
        CdxFile index = CdxFile::open(path, table.fields());
        EXPECT_EQ(order(index, "NAME"), (std::vector<std::uint32_t>{3, 1, 2}));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("Sortierfolge"), std::string::npos) << log[0];
        EXPECT_NE(log[0].find(path.string()), std::string::npos) << log[0];
        EXPECT_EQ(xbasetest::readBytes(path), f.bytes()); // not rewritten on opening
        index.flush();
    }
    CdxFile index = CdxFile::open(path, table.fields());
    EXPECT_EQ(order(index, "NAME"), (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_EQ(log.size(), 1u); // written in this order now
    xbase::setLogSink({});
}
