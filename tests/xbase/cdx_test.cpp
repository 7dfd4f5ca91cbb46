/*
 * Builds small in-memory tables, indexes them in CDX files and checks what cursors see: the order
 * of a walk from either end, prefix, exact and soft seeks, scopes, unique and FOR tags, and keys
 * that follow record changes. Records live in a MemTable. CdxFile::create plus createTag builds a
 * tag from all records of the table, insertRecord and updateRecord keep the tags current from the
 * record bytes before and after a change, and flush writes. CdxFile::open then reads the file
 * back, and with a table pointer it can check and repair a tag from the records. Several tests
 * compare the tags with a model sorted by collation::compare and record number.
 */
#include "xbase/cdx.h"
#include "xbase/collation.h"
#include "xbase/errors.h"

#include "latin1.h"
#include "memtable.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <set>

using testsupport::MemTable;
using xbasetest::TempDir;
using testsupport::w1252;
using namespace xbase;

namespace {

// Record numbers in the order a cursor walks from the top.
std::vector<std::uint32_t> walk(TagCursor &cursor)
{
    std::vector<std::uint32_t> recnos;
    // goTop gives false when the tag or its scope holds no entry, and next gives false after the
    // last one, so an empty tag yields an empty list.
    for (bool ok = cursor.goTop(); ok; ok = cursor.next())
        recnos.push_back(cursor.recno());
    return recnos;
}

std::vector<std::uint32_t> walkBackwards(TagCursor &cursor)
{
    std::vector<std::uint32_t> recnos;
    // Yields the reverse of walk when the tags are sound; several tests reverse it and compare it
    // with walk to check the backward links as well.
    for (bool ok = cursor.goBottom(); ok; ok = cursor.prev())
        recnos.push_back(cursor.recno());
    return recnos;
}

// NR, NAME and AKTIV fields of width 4, 10 and 1; NAME is what the UPPER(NAME) tags are built
// from.
class NameTable : public ::testing::Test
{
protected:
    TempDir dir;
    MemTable table{{"NR", 'N', 4, 0}, {"NAME", 'C', 10, 0}, {"AKTIV", 'L', 1, 0}};

    std::uint32_t add(int nr, const std::string &name, bool active = true)
    {
        // The name goes through w1252 so that umlauts and ß take one byte each, as they do in the
        // table; a logical field takes "T" or "F".
        return table.append({std::to_string(nr), w1252(name), active ? "T" : "F"});
    }
};

} // namespace

TEST_F(NameTable, TagsWrittenAreFoundByAFreshOpenInCreationOrder)
{
    for (const char *name : {"Zeta", "alpha", "Müller", "Beta"})
        add(static_cast<int>(table.recordCount()) * 7 + 3, name);
    {
        CdxFile index = CdxFile::create(dir / "T.CDX", table.fields());
        index.createTag({"NAMEN", "UPPER(NAME)", "", false, false}, table);
        index.createTag({"nr", "STR(NR)", "AKTIV", false, true}, table);
        index.flush();
        // A flush writes everything out, so the handle holds no unwritten change afterwards.
        EXPECT_FALSE(index.modified());
    }
    CdxFile index = CdxFile::open(dir / "T.CDX", table.fields());
    // Tag names come back in upper case ("nr" becomes "NR") and in creation order, and the lookup
    // below with "namen" shows that it ignores case.
    EXPECT_EQ(index.tagNames(), (std::vector<std::string>{"NAMEN", "NR"}));
    CdxTag *names = index.tag("namen");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->definition().keyExpression, "UPPER(NAME)");
    TagCursor byName(*names);
    // The uppercased keys ALPHA, BETA, MÜLLER and ZETA give the order 2, 4, 3, 1.
    EXPECT_EQ(walk(byName), (std::vector<std::uint32_t>{2, 4, 3, 1}));

    CdxTag *numbers = index.tag("NR");
    ASSERT_NE(numbers, nullptr);
    EXPECT_TRUE(numbers->definition().descending);
    EXPECT_EQ(numbers->definition().forCondition, "AKTIV");
    TagCursor byNumber(*numbers);
    EXPECT_EQ(walk(byNumber), (std::vector<std::uint32_t>{4, 3, 2, 1}));
    EXPECT_EQ(index.tag("NOSUCH"), nullptr);
}

TEST_F(NameTable, SeekFollowsPrefixExactAndSoftSemantics)
{
    const std::uint32_t haus = add(1, "Haus"), hausbau = add(2, "Hausbau"), haeuser = add(3, "Häuser"),
                        mueller = add(4, "Müller"), muellerAscii = add(5, "Mueller"), strasze = add(6, "Straße"),
                        strasse = add(7, "Strasse");
    // Records 1 and 8 share the key HAUS, so every seek for HAUS must land on record 1.
    add(8, "HAUS"); // the same key as record 1: the lower record number comes first
    CdxFile index = CdxFile::create(dir / "T.CDX", table.fields());
    TagCursor cursor(index.createTag({"NAME", "UPPER(NAME)", "", false, false}, table));

    // A record number of 0 in a case means that the cursor must end at eof.
    constexpr std::uint32_t eof = 0;
    // A Prefix seek matches any key that starts with the value. An Exact seek matches only a key
    // equal to the value padded with blanks: "HAUSBA" fails, "HAUSBAU   " succeeds. A soft seek
    // that misses leaves the cursor on the next key, or at eof when there is none.
    struct Case
    {
        const char *key;
        SeekMatch match;
        bool soft;
        bool found;
        std::uint32_t recno;
    } cases[] = {
        {"HAUS", SeekMatch::Prefix, false, true, haus},
        {"HAUSB", SeekMatch::Prefix, false, true, hausbau},
        {"HÄU", SeekMatch::Prefix, false, true, haeuser},
        {"HAUSX", SeekMatch::Prefix, false, false, eof},
        {"HAUSX", SeekMatch::Prefix, true, false, haeuser},
        {"HAUS", SeekMatch::Exact, false, true, haus},
        {"HAUSBA", SeekMatch::Exact, false, false, eof},
        {"HAUSBA", SeekMatch::Exact, true, false, hausbau},
        {"HAUSBAU   ", SeekMatch::Exact, false, true, hausbau},
        {"MÜLLER", SeekMatch::Exact, false, true, mueller},
        {"MUELLER", SeekMatch::Exact, false, true, muellerAscii},
        {"MULLER", SeekMatch::Prefix, false, false, eof},
        {"MULLER", SeekMatch::Prefix, true, false, mueller},
        {"STRAßE", SeekMatch::Exact, false, true, strasze},
        {"STRASSE", SeekMatch::Exact, false, true, strasse},
        {"straße", SeekMatch::Exact, false, false, eof},
        {"", SeekMatch::Prefix, false, true, haus},
        {"ZZZ", SeekMatch::Prefix, true, false, eof},
        {"HAUSBAU-UND-MEHR", SeekMatch::Prefix, false, false, eof},
    };
    // One cursor serves every case, so each seek must position it afresh, whatever the case before
    // left it on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // "straße" in lower case finds nothing because UPPER(NAME) keys are stored in upper case.
        // A value longer than the ten-byte key can never match.
        EXPECT_EQ(cursor.seek(w1252(c.key), c.match, c.soft), c.found);
        EXPECT_EQ(cursor.found(), c.found);
        EXPECT_EQ(cursor.eof(), c.recno == eof);
        if (c.recno != eof) {
            EXPECT_EQ(cursor.recno(), c.recno);
        }
    }
}

TEST_F(NameTable, SeeksAPartialKeyOfACompoundExpression)
{
    add(1, "Zeta");
    const std::uint32_t alpha12 = add(12, "alpha");
    const std::uint32_t beta1 = add(1, "Beta");
    const std::uint32_t aehre2 = add(2, "Ähre");
    add(12, "Beta");
    CdxFile index = CdxFile::create(dir / "T.CDX", table.fields());
    // STR(NR) is four bytes wide and padded with blanks on the left, and a blank sorts before a
    // digit. So "   1BETA" (3) and "   1ZETA" (1) come before "   2ÄHRE" (4), which comes before "
    // 12ALPHA" (2) and "  12BETA" (5).
    TagCursor cursor(index.createTag({"NR", "STR(NR)+UPPER(NAME)", "", false, false}, table));
    EXPECT_EQ(walk(cursor), (std::vector<std::uint32_t>{3, 1, 4, 2, 5}));

    EXPECT_TRUE(cursor.seek("  12"));
    EXPECT_EQ(cursor.recno(), alpha12);
    EXPECT_TRUE(cursor.seek("   1"));
    EXPECT_EQ(cursor.recno(), beta1);
    EXPECT_TRUE(cursor.seek(w1252("   2ÄH")));
    EXPECT_EQ(cursor.recno(), aehre2);
    // The key is fourteen bytes: four for STR(NR) and ten for the padded name.
    EXPECT_EQ(cursor.key(), w1252("   2ÄHRE      "));
    // A miss without soft seek leaves the cursor at eof, not on a neighbour.
    EXPECT_FALSE(cursor.seek("   3"));
    EXPECT_TRUE(cursor.eof());
}

TEST_F(NameTable, DescendingOrderSeeksTheFirstMatchInItsOwnDirection)
{
    const std::uint32_t haus = add(1, "Haus"), hausbau = add(2, "Hausbau"), haeuser = add(3, "Häuser");
    const std::uint32_t anton = add(4, "Anton");
    CdxFile index = CdxFile::create(dir / "T.CDX", table.fields());
    // Descending: the walk runs from the greatest key down, so HÄUSER comes first and ANTON last.
    TagCursor cursor(index.createTag({"NAME", "UPPER(NAME)", "", false, true}, table));
    EXPECT_EQ(walk(cursor), (std::vector<std::uint32_t>{haeuser, hausbau, haus, anton}));
    EXPECT_EQ(walkBackwards(cursor), (std::vector<std::uint32_t>{anton, haus, hausbau, haeuser}));

    // A prefix seek takes the first match in the tag's own direction, and in descending order that
    // is HAUSBAU, not HAUS.
    EXPECT_TRUE(cursor.seek("HAUS"));
    EXPECT_EQ(cursor.recno(), hausbau);
    EXPECT_TRUE(cursor.seek("HAUS", SeekMatch::Exact));
    EXPECT_EQ(cursor.recno(), haus);
    // A soft miss moves on in descending direction: HAUSX lies between HÄUSER and HAUSBAU, so the
    // cursor lands on HAUSBAU.
    EXPECT_FALSE(cursor.seek("HAUSX", SeekMatch::Prefix, true));
    EXPECT_EQ(cursor.recno(), hausbau); // the next key in descending order
    // Nothing lies below "AA" in descending direction, so the soft seek ends at eof.
    EXPECT_FALSE(cursor.seek("AA", SeekMatch::Prefix, true));
    EXPECT_TRUE(cursor.eof());
}

TEST_F(NameTable, UniqueTagsKeepTheFirstRecordAndForConditionsSelectRecords)
{
    add(1, "Haus");
    add(2, "HAUS");
    add(3, "Anton", false);
    CdxFile index = CdxFile::create(dir / "T.CDX", table.fields());
    // A unique tag keeps only the first record of each key. HAUS (record 1) and HAUS (record 2)
    // collapse into record 1, and the inactive Anton stays because this tag has no FOR condition.
    CdxTag &unique = index.createTag({"EINZELN", "UPPER(NAME)", "", true, false}, table);
    CdxTag &active = index.createTag({"AKTIV", "UPPER(NAME)", "AKTIV .AND. NR < 100", false, false}, table);
    TagCursor uniqueCursor(unique), activeCursor(active);
    EXPECT_EQ(walk(uniqueCursor), (std::vector<std::uint32_t>{3, 1}));
    EXPECT_EQ(walk(activeCursor), (std::vector<std::uint32_t>{1, 2}));

    // Record 3 becomes active, record 1 leaves the condition.
    const std::string before3 = table.at(3), before1 = table.at(1);
    table.at(3) = table.make({"3", "Anton", "T"});
    table.at(1) = table.make({"100", "Haus", "T"});
    // updateRecord needs the record bytes before the change to find the old key, so the old bytes
    // are taken before the table is overwritten.
    index.updateRecord(before3, table.at(3), 3);
    index.updateRecord(before1, table.at(1), 1);
    EXPECT_EQ(walk(activeCursor), (std::vector<std::uint32_t>{3, 2}));

    const std::uint32_t fourth = table.append({"4", "haus", "T"});
    // The new record's key HAUS is already held by record 1, so the unique tag does not change.
    // The reopen below shows that the file agrees after the flush.
    index.insertRecord(table.at(fourth), fourth);
    EXPECT_EQ(walk(uniqueCursor), (std::vector<std::uint32_t>{3, 1}));
    index.flush();
    CdxFile reopened = CdxFile::open(dir / "T.CDX", table.fields());
    TagCursor reopenedUnique(*reopened.tag("EINZELN"));
    EXPECT_EQ(walk(reopenedUnique), (std::vector<std::uint32_t>{3, 1}));
}

TEST_F(NameTable, ACursorWhoseEntryMovesIsUnpositionedAndFindsItAgainByKey)
{
    add(1, "Berta");
    add(2, "Cäsar");
    const std::uint32_t anton = add(3, "Anton");
    CdxFile index = CdxFile::create(dir / "T.CDX", table.fields());
    CdxTag &tag = index.createTag({"NAME", "UPPER(NAME)", "", false, false}, table);
    TagCursor cursor(tag), other(tag);
    ASSERT_TRUE(cursor.seek("ANTON"));
    ASSERT_TRUE(other.seek("BERTA"));

    const std::string before = table.at(anton);
    table.at(anton) = table.make({"3", "Dora", "T"});
    // Anton's key moves from ANTON to DORA, so the cursor that stood on that entry loses its
    // position, while the cursor on BERTA keeps its entry.
    index.updateRecord(before, table.at(anton), anton);
    EXPECT_TRUE(cursor.eof());
    EXPECT_EQ(other.recno(), 1u); // untouched entries keep their cursors
    // keyOf builds the record's key from the tag expression, and goTo puts the cursor back on that
    // key and record number. DORA is now last, after BERTA and CÄSAR.
    ASSERT_TRUE(cursor.goTo(*tag.keyOf(table.at(anton)), anton));
    EXPECT_TRUE(cursor.prev());
    EXPECT_EQ(cursor.recno(), 2u);
    EXPECT_TRUE(cursor.next());
    EXPECT_EQ(cursor.recno(), anton);
    EXPECT_FALSE(cursor.next());
    EXPECT_TRUE(cursor.eof());
}

TEST(CdxScope, ScopesOnADrawingHistoryKey)
{
    TempDir dir;
    MemTable history{{"P_NR", 'N', 8, 0}, {"Z_NAME", 'C', 12, 0}, {"D_BEARB", 'D', 8, 0}};
    history.append({"5", "plan.dwg", "20240101"});
    history.append({"5", "plan.dwg", ""});
    history.append({"5", "Plan.dwg", "20231201"});
    history.append({"5", "plan2.dwg", "20240101"});
    history.append({"6", "plan.dwg", "20240101"});
    CdxFile index = CdxFile::create(dir / "ZEICHN.CDX", history.fields());
    // The key is 8 bytes of STR(P_NR,8,0), 12 of UPPER(Z_NAME) and 8 of DTOS(D_BEARB), 28 in all.
    // drawingKey covers the first 20, so it picks one drawing of one project.
    TagCursor cursor(index.createTag({"ZEICHN", "STR(P_NR,8,0)+UPPER(Z_NAME)+DTOS(D_BEARB)", "", false, false}, history));

    const std::string drawingKey = "       5PLAN.DWG    ";
    // setTopScope returns the scope it replaces, which is nullopt on a fresh cursor.
    EXPECT_EQ(cursor.setTopScope(drawingKey), std::nullopt);
    // A bottom scope with a trailing 0xFF byte takes in every date after the drawing part of the
    // key.
    cursor.setBottomScope(drawingKey + "\xFF");
    // Record 3's "Plan.dwg" gets the same uppercased key. The blank date of record 2 sorts before
    // 20231201 (record 3), which sorts before 20240101 (record 1).
    EXPECT_EQ(walk(cursor), (std::vector<std::uint32_t>{2, 3, 1})); // the blank date first
    EXPECT_EQ(walkBackwards(cursor), (std::vector<std::uint32_t>{1, 3, 2}));
    EXPECT_TRUE(cursor.seek(drawingKey + "2023"));
    EXPECT_EQ(cursor.recno(), 3u);
    // A seek honours the scope: "PLAN2" exists in the tag but lies above the bottom scope.
    EXPECT_FALSE(cursor.seek("       5PLAN2")); // exists, but outside the scope
    // "       4" lies below the top scope, so the soft seek stops on the first entry inside the
    // scope, record 2.
    EXPECT_FALSE(cursor.seek("       4", SeekMatch::Prefix, true)); // soft seek stays in scope
    EXPECT_EQ(cursor.recno(), 2u);

    const std::string none(18, 'X');
    EXPECT_EQ(cursor.setTopScope(none), drawingKey);
    cursor.setBottomScope(none);
    // A scope that takes in no key leaves goTop without an entry and the cursor at eof.
    EXPECT_FALSE(cursor.goTop());
    EXPECT_TRUE(cursor.eof());

    // Empty top and bottom scopes shut out no record, so all five come back.
    cursor.setTopScope("");
    cursor.setBottomScope("");
    EXPECT_EQ(walk(cursor).size(), 5u);
    cursor.setTopScope(std::nullopt);
    // The bottom scope is compared over its own length: "       5PLAN2.DW" lies above "
    // 5PLAN.DWG" because '2' sorts after '.', so the PLAN2 record and project 6 stay out.
    cursor.setBottomScope("       5PLAN.DWG");
    EXPECT_EQ(walk(cursor), (std::vector<std::uint32_t>{2, 3, 1}));
}

TEST(CdxModel, StaysConsistentWithASortedModelUnderRandomChanges)
{
    TempDir dir;
    MemTable table{{"CODE_NR", 'C', 6, 0}, {"OBJ_ID", 'C', 4, 0}, {"WERT1", 'N', 3, 0}};
    // Umlauts, ß, digits and a blank make keys that need the collation and that often share
    // leading bytes.
    const std::vector<std::string> letters = {"a", "A", "ä", "Ä", "o", "Ö", "u", "ü", "s", "ß", "1", "9", " ", "z"};
    std::mt19937 random(4711);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto word = [&](std::size_t maxLength) {
        std::string w;
        for (std::size_t i = pick(maxLength) + 1; i > 0; --i)
            w += w1252(letters[pick(letters.size())]);
        return w;
    };
    const auto makeRecord = [&] { return table.make({word(6), word(4), std::to_string(pick(1000))}); };

    const TagDefinition definitions[] = {
        {"CODE_NR", "UPPER(CODE_NR)", "", false, false},
        {"OBJ_ID", "UPPER(OBJ_ID)+STR(WERT1,3)", "WERT1 < 500", false, true},
    };
    // The model: every record's key, sorted by collation and record number, reversed for a
    // descending tag.
    const auto expected = [&](const CdxTag &tag) {
        // keyOf gives no key when the FOR condition fails (WERT1 < 500 on the second tag), so
        // those records stay out of the model.
        std::vector<std::pair<std::string, std::uint32_t>> model;
        for (std::uint32_t r = 1; r <= table.recordCount(); ++r)
            if (auto key = tag.keyOf(table.record(r)))
                model.emplace_back(*key, r);
        std::sort(model.begin(), model.end(), [](const auto &a, const auto &b) {
            const int c = collation::compare(a.first, b.first);
            return c < 0 || (c == 0 && a.second < b.second);
        });
        // Reversing the whole list also puts equal keys in descending record order, and the
        // descending tag must match that.
        if (tag.definition().descending)
            std::reverse(model.begin(), model.end());
        return model;
    };
    const auto check = [&](CdxFile &index, int step) {
        for (const TagDefinition &d : definitions) {
            SCOPED_TRACE("step " + std::to_string(step) + ", tag " + d.name);
            CdxTag &tag = *index.tag(d.name);
            const auto model = expected(tag);
            std::vector<std::pair<std::string, std::uint32_t>> actual;
            TagCursor cursor(tag);
            for (bool ok = cursor.goTop(); ok; ok = cursor.next())
                actual.emplace_back(cursor.key(), cursor.recno());
            ASSERT_EQ(actual, model);
            std::vector<std::uint32_t> backwards = walkBackwards(cursor);
            std::reverse(backwards.begin(), backwards.end());
            ASSERT_EQ(backwards, walk(cursor));
            // A prefix seek lands on the first model entry with that prefix.
            const std::string prefix = collation::upper(word(2));
            const auto hit = std::find_if(model.begin(), model.end(),
                                          [&](const auto &e) { return e.first.compare(0, prefix.size(), prefix) == 0; });
            ASSERT_EQ(cursor.seek(prefix), hit != model.end()) << prefix;
            if (hit != model.end()) {
                ASSERT_EQ(cursor.recno(), hit->second);
            }
        }
    };

    std::optional<CdxFile> index = CdxFile::create(dir / "BIL.CDX", table.fields());
    for (const TagDefinition &d : definitions)
        index->createTag(d, table);
    for (int step = 0; step < 1500; ++step) {
        // Edits and flag changes need an existing record, so an empty table always gets an append.
        const std::size_t action = table.recordCount() == 0 ? 0 : pick(4);
        if (action == 0) { // append
            const std::uint32_t recno = table.append(makeRecord());
            index->insertRecord(table.record(recno), recno);
        } else if (action == 1) { // edit
            const auto recno = static_cast<std::uint32_t>(pick(table.recordCount()) + 1);
            const std::string before = table.at(recno);
            std::string after = makeRecord();
            // Byte 0 is the deletion flag. Keeping it makes an edit change only the fields, and
            // the flag changes are tested on their own below.
            after[0] = before[0];
            table.at(recno) = after;
            index->updateRecord(before, after, recno);
        } else { // delete or recall: the flag is not part of any key
            const auto recno = static_cast<std::uint32_t>(pick(table.recordCount()) + 1);
            const std::string before = table.at(recno);
            table.at(recno)[0] = action == 2 ? '*' : ' ';
            // The flag is in no key, so the tags must stay the same; updateRecord is still called,
            // as it would be for any change.
            index->updateRecord(before, table.at(recno), recno);
        }
        if (step % 100 == 99) {
            check(*index, step);
            index->flush();
            // The index is reopened without records, so nothing can be repaired: the second check
            // proves that what was flushed is what was kept in memory.
            index.emplace(CdxFile::open(dir / "BIL.CDX", table.fields(), nullptr));
            check(*index, step);
        }
    }
}

TEST(CdxTree, ManyKeysSpanInteriorLevelsAndSurviveReopening)
{
    TempDir dir;
    MemTable table{{"CODE_NR", 'C', 20, 0}, {"NR", 'N', 6, 0}};
    std::mt19937 random(99);
    // With 6000 records and 20-byte keys, each tag needs more leaves than one interior page can
    // point to on its own, which forces interior levels.
    for (int i = 0; i < 6000; ++i)
        table.append({"K" + std::to_string(random() % 100000), std::to_string(i)});
    std::vector<cdx::KeyList> before;
    {
        CdxFile index = CdxFile::create(dir / "BIG.CDX", table.fields());
        before.push_back(index.createTag({"CODE", "UPPER(CODE_NR)", "", false, false}, table).entries());
        before.push_back(index.createTag({"NR_AB", "STR(NR)", "", false, true}, table).entries());
        index.flush();
    }
    // More than 100 pages of 512 bytes shows that the tree really grew beyond a few pages.
    EXPECT_GT(std::filesystem::file_size(dir / "BIG.CDX"), 100u * 512u);
    // Passing the table lets open check the tags against the records, and modified staying false
    // shows that no tag was found wrong.
    CdxFile index = CdxFile::open(dir / "BIG.CDX", table.fields(), &table);
    EXPECT_FALSE(index.modified()); // nothing needed repair
    for (std::size_t t = 0; t < before.size(); ++t) {
        EXPECT_EQ(index.tagAt(t).entries().size(), table.recordCount());
        EXPECT_TRUE(index.tagAt(t).entries() == before[t]) << index.tagAt(t).name();
    }
}

// A build sorts all keys at once (entries kept in blocks of a few hundred): thousands of
// records whose keys share their first eight bytes, repeat often and need the collation
// (case, umlauts) must come out in the model's order, for every kind of tag.
TEST(CdxTree, ABuildOfManyRecordsGivesTheOrderOfCollationAndRecordNumber)
{
    TempDir dir;
    MemTable table{{"CODE_NR", 'C', 14, 0}, {"NR", 'N', 6, 0}};
    const std::vector<std::string> tails = {"a", "A", "ä", "Ä", "ß", "z", " ", "0", "Ö", "o"};
    std::mt19937 random(5);
    for (int i = 0; i < 5000; ++i) {
        // Every code starts with the same seven bytes "GEBIET-", followed by one to four
        // collation-sensitive characters, so only the bytes after a long shared prefix decide the
        // order.
        std::string code = "GEBIET-";
        for (int k = random() % 4; k >= 0; --k)
            code += w1252(tails[random() % tails.size()]);
        table.append({code, std::to_string(random() % 700)});
    }
    const TagDefinition definitions[] = {
        {"CODE", "CODE_NR", "", false, false},
        {"OBEN", "UPPER(CODE_NR)", "", false, true},
        {"EINMAL", "UPPER(CODE_NR)", "", true, false},
        {"BEDINGT", "CODE_NR+STR(NR,6)", "NR < 350", false, false},
    };
    CdxFile index = CdxFile::create(dir / "MODELL.CDX", table.fields());
    for (const TagDefinition &d : definitions) {
        SCOPED_TRACE(d.name);
        CdxTag &tag = index.createTag(d, table);
        std::vector<std::pair<std::string, std::uint32_t>> model;
        std::set<std::string> seen;
        for (std::uint32_t r = 1; r <= table.recordCount(); ++r) {
            std::optional<std::string> key = tag.keyOf(table.record(r));
            // For a unique tag only the first record of each key enters the model, because records
            // are visited in ascending number. A key of nullopt (NR >= 350 on BEDINGT) leaves the
            // record out.
            if (key && (seen.insert(*key).second || !d.unique))
                model.emplace_back(*key, r);
        }
        // The sort is stable, so equal keys keep ascending record order without a second
        // comparison.
        std::stable_sort(model.begin(), model.end(),
                         [](const auto &a, const auto &b) { return collation::compare(a.first, b.first) < 0; });
        if (d.descending)
            std::reverse(model.begin(), model.end());
        std::vector<std::pair<std::string, std::uint32_t>> built;
        TagCursor cursor(tag);
        for (bool ok = cursor.goTop(); ok; ok = cursor.next())
            built.emplace_back(cursor.key(), cursor.recno());
        EXPECT_EQ(built, model);
    }
}

TEST(CdxTags, RefusesBadDefinitions)
{
    TempDir dir;
    MemTable table{{"NAME", 'C', 250, 0}, {"NR", 'N', 4, 0}};
    CdxFile index = CdxFile::create(dir / "T.CDX", table.fields());
    const TagDefinition bad[] = {
        {"1NAME", "NR", "", false, false},                // name must start with a letter
        {"ELEVENCHARS", "STR(NR)", "", false, false},    // name too long
        {"ZAHL", "NR", "", false, false},                 // a number is no key
        {"LANG", "NAME", "", false, false},               // 250 bytes exceed 240
        {"BEDINGT", "STR(NR)", "NAME", false, false},     // FOR must be logical
        {"FREMD", "SOUNDEX(NAME)", "", false, false},     // outside the language
    };
    for (const TagDefinition &d : bad)
        EXPECT_THROW(index.createTag(d, table), OperationalError) << d.name;
    EXPECT_EQ(index.tagCount(), 0u);
}

TEST_F(NameTable, AHandleSeesWhatAnotherProgramWroteAfterRefresh)
{
    add(1, "Berta");
    CdxFile writer = CdxFile::create(dir / "T.CDX", table.fields());
    writer.createTag({"NAME", "UPPER(NAME)", "", false, false}, table);
    writer.flush();
    CdxFile reader = CdxFile::open(dir / "T.CDX", table.fields());
    TagCursor cursor(*reader.tag("NAME"));
    ASSERT_TRUE(cursor.goTop());
    // refresh reports false while no other handle has written since this one read the file.
    EXPECT_FALSE(reader.refresh()); // nothing changed yet

    const std::uint32_t anton = add(2, "Anton");
    writer.insertRecord(table.record(anton), anton);
    writer.createTag({"NR", "STR(NR)", "", false, false}, table);
    writer.flush();
    // After the writer's flush, refresh picks up both the new key and the new tag. A cursor on the
    // old tree stays attached but loses its position, so the walk below starts it again from the
    // top.
    EXPECT_TRUE(reader.refresh());
    EXPECT_TRUE(cursor.eof()); // still attached, no longer positioned
    EXPECT_EQ(walk(cursor), (std::vector<std::uint32_t>{anton, 1}));
    EXPECT_EQ(reader.tagNames(), (std::vector<std::string>{"NAME", "NR"}));

    // Both wrote: the reader's unwritten change cannot be merged without the records.
    const std::uint32_t caesar = add(3, "Cäsar");
    writer.insertRecord(table.record(caesar), caesar);
    writer.flush();
    const std::uint32_t dora = add(4, "Dora");
    reader.insertRecord(table.record(dora), dora);
    // The reader's own insert is not yet written while the file has changed under it, and without
    // records the two cannot be combined, so refresh throws.
    EXPECT_THROW(reader.refresh(), OperationalError);
    // With the table given, refresh merges both sides, and the reader keeps its change as
    // unwritten.
    EXPECT_TRUE(reader.refresh(&table));
    EXPECT_EQ(walk(cursor), (std::vector<std::uint32_t>{anton, 1, caesar, dora}));
    EXPECT_TRUE(reader.modified());
}

// Keys added and removed one by one are written page by page in place: leaves split, interior
// levels and new roots grow, emptied or merged pages go to the free list and come back from
// it. Each reopen reads the tree with every structure check and compares it with the table.
TEST(CdxTree, KeysChangedInPlaceKeepTheTreeSoundAndReuseFreedPages)
{
    TempDir dir;
    MemTable table{{"CODE_NR", 'C', 12, 0}};
    std::mt19937 random(7);
    const auto path = dir / "INPLACE.CDX";
    {
        CdxFile index = CdxFile::create(path, table.fields());
        index.createTag({"CODE", "CODE_NR", "", false, false}, table);
        // Both tags share one expression, the second descending, so a single run of changes
        // exercises a tree in each direction.
        index.createTag({"CODE_AB", "CODE_NR", "", false, true}, table);
    }
    // Opening without records makes the structure checks the only safeguard, and every tag is
    // compared in full with the table.
    const auto reopenAndCompare = [&](const char *when) {
        SCOPED_TRACE(when);
        CdxFile index = CdxFile::open(path, table.fields(), nullptr);
        for (std::size_t t = 0; t < 2; ++t) {
            cdx::KeyList model(12);
            std::vector<std::pair<std::string, std::uint32_t>> sorted;
            for (std::uint32_t r = 1; r <= table.recordCount(); ++r)
                sorted.emplace_back(table.at(r).substr(1, 12), r);
            std::sort(sorted.begin(), sorted.end());
            if (t == 1)
                std::reverse(sorted.begin(), sorted.end());
            for (const auto &[key, recno] : sorted)
                model.add(key, recno);
            ASSERT_TRUE(index.tagAt(t).entries() == model) << index.tagAt(t).name();
        }
    };
    // Each batch runs on a fresh handle and ends with a flush, so the pages are written in place
    // before the next reopen.
    const auto change = [&](auto &&work) {
        CdxFile index = CdxFile::open(path, table.fields());
        work(index);
        index.flush();
    };
    change([&](CdxFile &index) {
        for (int i = 0; i < 20000; ++i) {
            // 'K' and seven digits make eight characters, and the array also holds the terminating
            // null.
            char key[13];
            std::snprintf(key, sizeof key, "K%07u", unsigned(random() % 10000000));
            const std::uint32_t recno = table.append({key});
            index.insertRecord(table.record(recno), recno);
        }
    });
    reopenAndCompare("after 20,000 inserts");
    const auto grown = std::filesystem::file_size(path);
    change([&](CdxFile &index) { // most keys move from the start of the order to its end
        for (std::uint32_t recno = 1; recno <= table.recordCount(); ++recno) {
            if (random() % 10 == 0)
                continue;
            const std::string before = table.at(recno);
            // substr(2, 7) skips the flag byte and the 'K', so each moved key becomes 'X' followed
            // by the old seven digits and sorts after every remaining 'K' key.
            table.at(recno) = table.make({"X" + before.substr(2, 7)});
            index.updateRecord(before, table.at(recno), recno);
        }
    });
    reopenAndCompare("after most keys moved");
    // Every moved key leaves pages in the K range and fills pages in the X range. Growing by less
    // than the first size shows that freed pages were used again.
    EXPECT_LT(std::filesystem::file_size(path), grown * 2);
}
