// Index orders on real tables: the production index opened with the table, tags following
// the work area's changes, seeks, scopes and relations.

#include "xbase/collation.h"
#include "xbase/errors.h"
#include "xbase/log.h"
#include "xbase/orders.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

using namespace xbase;
using xbasetest::TempDir;

namespace {

// Returns a character field with its trailing blanks removed; std::get throws
// std::bad_variant_access if the field does not yield a string. Example: "Hausbau" in a 30-wide
// field comes back as "Hausbau".
std::string text(const WorkArea &area, const char *field)
{
    std::string value = std::get<std::string>(area.get(field));
    // For an all-blank value find_last_not_of gives npos, npos + 1 wraps to 0, and erase(0) leaves
    // an empty string.
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

// The values of `field` in the order the area walks from the top.
std::vector<std::string> walk(WorkAreaOrders &orders, WorkArea &area, const char *field)
{
    std::vector<std::string> values;
    // goTop and skip move in the active order, or in record order when no tag is set, and the loop
    // ends at eof.
    for (orders.goTop(); !area.eof(); orders.skip())
        values.push_back(text(area, field));
    return values;
}

// Appends one project and commits it, so every open tag gets the new record's key before the next
// call.
void appendProject(WorkArea &area, int number, const std::string &name)
{
    area.appendBlank();
    area.put("P_NR", double(number));
    area.put("P_NAME", name);
    area.commit();
}

// Each test gets its own temporary directory with PROJEKTE.DBF holding four projects and the tags
// PROJEKTE and PROJ_NR in its production index.
class ProjectTable : public ::testing::Test
{
protected:
    TempDir dir;
    // Upper-case name; one test opens the table as "projekte.dbf" and still expects the same table
    // and index.
    std::filesystem::path path = dir / "PROJEKTE.DBF";

    void SetUp() override
    {
        // Each field is given as name, type, width and decimals: P_NR is numeric 8 wide, P_NAME is
        // text 30 wide.
        WorkArea::create(path, {{"P_NR", 'N', 8, 0}, {"P_NAME", 'C', 30, 0}});
        WorkArea area(path);
        WorkAreaOrders orders(area);
        // The insertion order fixes the record numbers: Hausbau 1, Müller-Siedlung 2, Altstadt 3,
        // mühlenweg 4. Later tests rely on these numbers.
        for (const auto &[nr, name] : std::vector<std::pair<int, std::string>>{
                 {1000, "Hausbau"}, {999, "Müller-Siedlung"}, {1001, "Altstadt"}, {1002, "mühlenweg"}})
            appendProject(area, nr, name);
        // Both tags are created after the appends, so they are built from records already in the
        // table.
        orders.createTag({"PROJEKTE", "UPPER(P_NAME)", "", false, false});
        // STR pads to 8 characters on the left, so "     999" sorts before "    1000" because a
        // blank sorts before a digit.
        orders.createTag({"PROJ_NR", "STR(P_NR,8,0)", "", false, false});
    }
};

} // namespace

// A fresh open has no active order (order() is ""), and setOrder with a number picks a tag by its
// 1-based position in tagNames.
TEST_F(ProjectTable, TheProductionIndexOpensWithTheTable)
{
    WorkArea area(dir / "projekte.dbf");
    WorkAreaOrders orders(area);
    EXPECT_EQ(orders.tagNames(), (std::vector<std::string>{"PROJEKTE", "PROJ_NR"}));
    EXPECT_EQ(orders.order(), "");
    ASSERT_TRUE(orders.setOrder(std::size_t(1)));
    EXPECT_EQ(orders.order(), "PROJEKTE");
    // The key is UPPER(P_NAME), so lower-case mühlenweg sorts as MÜHLENWEG; it comes before
    // MÜLLER-SIEDLUNG because H sorts before L.
    EXPECT_EQ(walk(orders, area, "P_NAME"),
              (std::vector<std::string>{"Altstadt", "Hausbau", "mühlenweg", "Müller-Siedlung"}));
    // Tag names are matched regardless of case, and order() reports the stored spelling.
    ASSERT_TRUE(orders.setOrder("proj_nr"));
    EXPECT_EQ(walk(orders, area, "P_NAME"),
              (std::vector<std::string>{"Müller-Siedlung", "Hausbau", "Altstadt", "mühlenweg"})); // 999 first
    // An unknown name returns false and leaves the previous order active.
    EXPECT_FALSE(orders.setOrder("NOSUCH"));
    EXPECT_EQ(orders.order(), "PROJ_NR");
    ASSERT_TRUE(orders.setOrder(""));
    // With the order cleared, the walk follows record numbers again, and record 1 is Hausbau.
    EXPECT_EQ(walk(orders, area, "P_NAME").front(), "Hausbau"); // record order again
}

TEST_F(ProjectTable, ATableCreatedOverAnOlderOneDropsTheOlderIndex)
{
    // Creating the table again, even under a lower-case name, deletes the existing PROJEKTE.CDX,
    // so no stale tags refer to the new structure.
    WorkArea::create(dir / "projekte.dbf", {{"A", 'C', 4, 0}});
    EXPECT_FALSE(std::filesystem::exists(dir / "PROJEKTE.CDX"));
    WorkArea area(path);
    WorkAreaOrders orders(area);
    // Opening under the upper-case path finds no index, and appends then work without any tag to
    // maintain.
    EXPECT_TRUE(orders.tagNames().empty());
    area.appendBlank();
    area.put("A", std::string("neu"));
    area.commit();
    EXPECT_EQ(text(area, "A"), "neu");
}

TEST_F(ProjectTable, SeeksByPrefixAndExactlyWithUmlauts)
{
    WorkArea area(path);
    WorkAreaOrders orders(area);
    orders.setOrder("PROJEKTE");
    // The default match is a prefix match, so the first key starting with HAUS counts as found.
    EXPECT_TRUE(orders.seek("HAUS")); // a project named Haus does not exist: Hausbau is found
    EXPECT_EQ(text(area, "P_NAME"), "Hausbau");
    // An exact seek needs the whole key to match; on failure it leaves the area at eof.
    EXPECT_FALSE(orders.seek("HAUS", SeekMatch::Exact));
    EXPECT_TRUE(area.eof());
    // Seek text is compared with the stored UPPER key, so the search string has to be upper-case
    // too, umlauts included.
    EXPECT_TRUE(orders.seek("MÜHLENWEG", SeekMatch::Exact));
    EXPECT_EQ(text(area, "P_NAME"), "mühlenweg");
    EXPECT_TRUE(orders.seek("MÜL"));
    EXPECT_EQ(text(area, "P_NAME"), "Müller-Siedlung");
    // With the third argument true, a failed seek stays on the next greater key instead of going
    // to eof.
    EXPECT_FALSE(orders.seek("MUZ", SeekMatch::Prefix, true));
    EXPECT_EQ(text(area, "P_NAME"), "mühlenweg"); // Ü sorts after every U
    // Text with no counterpart in the table's code page fails like any missing key and leaves eof.
    EXPECT_FALSE(orders.seek("ЖЖ")); // not even a Windows-1252 character
    EXPECT_TRUE(area.eof());
    // Skipping back from eof lands on the last record in the active order.
    orders.skip(-1);
    EXPECT_EQ(text(area, "P_NAME"), "Müller-Siedlung"); // from eof back to the last in order

    orders.setOrder("PROJ_NR");
    // PROJ_NR keys are 8 characters with leading blanks, so an exact seek has to give the padded
    // form.
    EXPECT_TRUE(orders.seek("    1001", SeekMatch::Exact));
    EXPECT_EQ(text(area, "P_NAME"), "Altstadt");
    // Skip follows key order: 1001 is followed by 1002.
    orders.skip();
    EXPECT_EQ(text(area, "P_NAME"), "mühlenweg");
}

TEST_F(ProjectTable, TagsFollowAppendsEditsDeletesAndRecalls)
{
    {
        WorkArea area(path);
        WorkAreaOrders orders(area);
        orders.setOrder("PROJEKTE");
        appendProject(area, 1003, "Bahnhof");
        ASSERT_TRUE(orders.seek("ALT"));
        area.put("P_NAME", std::string("Zentrum"));
        // Altstadt becomes Zentrum, the last key, so the pending edit is committed by skip and the
        // next step is eof.
        orders.skip(); // commits the edit; the walk goes on from the record's new place
        EXPECT_TRUE(area.eof());
        EXPECT_TRUE(orders.seek("HAUSBAU"));
        // deleteRecord marks the record deleted, and with deleted records hidden a seek no longer
        // finds it.
        area.deleteRecord();
        EXPECT_FALSE(orders.seek("HAUSBAU")); // deleted records stay hidden
        EXPECT_EQ(walk(orders, area, "P_NAME"),
                  (std::vector<std::string>{"Bahnhof", "mühlenweg", "Müller-Siedlung", "Zentrum"}));
        // Writes the index before the area closes, so the reopen below sees every change made in
        // this block.
        orders.flush();
    }
    WorkArea area(path);
    WorkAreaOrders orders(area);
    orders.setOrder("PROJEKTE");
    // setDeletedHidden takes no work area, so the setting is restored to true before the walk and
    // for later tests.
    setDeletedHidden(false);
    EXPECT_TRUE(orders.seek("HAUSBAU"));
    // After recall the record shows again in the walk of the reopened table.
    area.recall();
    setDeletedHidden(true);
    EXPECT_EQ(walk(orders, area, "P_NAME"),
              (std::vector<std::string>{"Bahnhof", "Hausbau", "mühlenweg", "Müller-Siedlung", "Zentrum"}));
}

TEST(CdxWorkArea, ScopesOnTheDrawingHistory)
{
    TempDir dir;
    const auto path = dir / "ZEICHN.DBF";
    // D_BEARB is a date field; the tag below concatenates number, upper-case name and date into a
    // 28-character key.
    WorkArea::create(path, {{"P_NR", 'N', 8, 0}, {"Z_NAME", 'C', 12, 0}, {"D_BEARB", 'D', 8, 0}});
    WorkArea area(path);
    WorkAreaOrders orders(area);
    // Plan.dwg joins the plan.dwg drawing because the key uses UPPER; plan2.dwg and project 6 fall
    // outside its key prefix.
    for (const auto &[nr, name, date] : std::vector<std::tuple<int, std::string, Date>>{
             {5, "plan.dwg", {2024, 1, 1}}, {5, "plan.dwg", {}}, {5, "Plan.dwg", {2023, 12, 1}},
             {5, "plan2.dwg", {2024, 1, 1}}, {6, "plan.dwg", {2024, 1, 1}}}) {
        area.appendBlank();
        area.put("P_NR", double(nr));
        area.put("Z_NAME", name);
        area.put("D_BEARB", date);
    }
    // The key is 8 + 12 + 8 characters. The empty date gives blanks from DTOS and sorts first,
    // ahead of every real date.
    orders.createTag({"ZEICHN", "STR(P_NR,8,0)+UPPER(Z_NAME)+DTOS(D_BEARB)", "", false, false});
    ASSERT_TRUE(orders.setOrder("ZEICHN"));
    // Collects each visible record's date in German notation, walking the active order from the
    // top within any scope.
    const auto dates = [&] {
        std::vector<std::string> values;
        for (orders.goTop(); !area.eof(); orders.skip())
            values.push_back(std::get<Date>(area.get("D_BEARB")).toGerman());
        return values;
    };

    // Eight characters of padded number and twelve of padded name: the key prefix shared by every
    // version of drawing 5/PLAN.DWG.
    const std::string drawingKey = "       5PLAN.DWG    ";
    orders.setTopScope(drawingKey);
    // The bottom scope is the prefix followed by ÿ, which sorts after every date suffix, so all
    // dated versions stay in scope.
    orders.setBottomScope(drawingKey + "ÿ");
    EXPECT_EQ(dates(), (std::vector<std::string>{"  .  .    ", "01.12.2023", "01.01.2024"}));
    // goBottom and skip(-1) stay inside the scope: the next to last of the three entries is
    // 01.12.2023.
    orders.goBottom();
    orders.skip(-1);
    EXPECT_EQ(std::get<Date>(area.get("D_BEARB")).toGerman(), "01.12.2023");

    // A new dated record of the drawing appears in the scope at once.
    area.appendBlank();
    area.put("P_NR", 5.0);
    area.put("Z_NAME", std::string("PLAN.DWG"));
    area.put("D_BEARB", Date{2024, 2, 1});
    // After the commit the new key lies between the scope bounds, so the walk shows four dates.
    area.commit();
    EXPECT_EQ(dates().size(), 4u);

    // Eighteen X's sort after every key in the tag, so an empty range is set.
    const std::string none(18, 'X');
    // setTopScope returns the scope it replaces, here the drawing key.
    EXPECT_EQ(orders.setTopScope(none), drawingKey);
    orders.setBottomScope(none);
    orders.goTop();
    EXPECT_TRUE(area.eof());

    // Empty strings remove both scopes, so all five loaded records and the appended one are
    // visible again.
    orders.setTopScope("");
    orders.setBottomScope("");
    EXPECT_EQ(dates().size(), 6u);
}

TEST(CdxWorkArea, ARelationPositionsTheChildOnEveryMoveOfTheParent)
{
    TempDir dir;
    // DATABASE lists tables and STRUCTURE lists their fields; both are joined on NR.
    WorkArea::create(dir / "DATABASE.DBF", {{"NR", 'N', 4, 0}, {"DBF_NAME", 'C', 12, 0}});
    WorkArea::create(dir / "STRUCTURE.DBF", {{"NR", 'N', 4, 0}, {"NAME", 'C', 10, 0}});
    WorkArea tables(dir / "DATABASE.DBF");
    WorkArea fields(dir / "STRUCTURE.DBF");
    WorkAreaOrders tableOrders(tables), fieldOrders(fields);
    for (const auto &[nr, name] : std::vector<std::pair<int, std::string>>{{1, "PROJEKTE"}, {2, "AUTOINC"}, {3, "LEER"}}) {
        tables.appendBlank();
        tables.put("NR", double(nr));
        tables.put("DBF_NAME", name);
    }
    for (const auto &[nr, name] : std::vector<std::pair<int, std::string>>{
             {2, "SEARCHKEY"}, {1, "P_NR"}, {2, "COUNTER"}, {1, "p_name"}, {12, "A"}}) {
        fields.appendBlank();
        fields.put("NR", double(nr));
        fields.put("NAME", name);
    }
    tableOrders.createTag({"NR", "STR(NR)", "", false, false});
    tableOrders.createTag({"NAME", "UPPER(DBF_NAME)", "", false, false});
    // The child key is STR(NR), which is 10 characters, followed by the upper-cased name, so a
    // table's fields sort by name within its number.
    fieldOrders.createTag({"NR", "STR(NR)+UPPER(NAME)", "", false, false});
    ASSERT_TRUE(fieldOrders.setOrder("NR"));
    ASSERT_TRUE(tableOrders.setOrder("NAME"));
    // After each move the parent evaluates STR(NR) and the child seeks it in its own active order,
    // landing on that number's first field.
    tableOrders.setRelation(fieldOrders, "STR(NR)");

    ASSERT_TRUE(tableOrders.seek("AUTOINC"));
    // AUTOINC has NR 2; COUNTER sorts before SEARCHKEY, so the child stands on COUNTER.
    EXPECT_EQ(text(fields, "NAME"), "COUNTER");
    tableOrders.skip(); // LEER: no fields
    EXPECT_EQ(text(tables, "DBF_NAME"), "LEER");
    // No field has NR 3, so the failed seek leaves the child at eof.
    EXPECT_TRUE(fields.eof());
    tableOrders.skip();
    EXPECT_EQ(text(tables, "DBF_NAME"), "PROJEKTE");
    EXPECT_EQ(text(fields, "NAME"), "p_name"); // "P_NAME" < "P_NR"
    tableOrders.goTop();
    EXPECT_EQ(text(fields, "NAME"), "COUNTER");
    // goTo by record number also moves the child: record 1 is PROJEKTE.
    tableOrders.goTo(1);
    EXPECT_EQ(text(fields, "NAME"), "p_name");
    tableOrders.skip();
    // Skipping past the last parent puts the parent at eof, and the child follows to eof.
    EXPECT_TRUE(tables.eof());
    EXPECT_TRUE(fields.eof());

    // STRUCTURE would become the parent of its own parent, so setRelation throws.
    EXPECT_THROW(fieldOrders.setRelation(tableOrders, "STR(NR)"), OperationalError); // a circle
    EXPECT_THROW(tableOrders.setRelation(tableOrders, "STR(NR)"), OperationalError);
    tableOrders.clearRelations();
    tableOrders.setOrder("");
    // A child needs an active order to seek in; DATABASE has none after setOrder(""), so it is
    // refused as a child.
    EXPECT_THROW(fieldOrders.setRelation(tableOrders, "STR(NR)"), OperationalError); // no order
}

TEST(CdxWorkArea, OrdersStayConsistentWithASortedModel)
{
    TempDir dir;
    const auto path = dir / "FL_PLAN.DBF";
    WorkArea::create(path, {{"CODE_NR", 'C', 8, 0}, {"OBJ_ID", 'C', 6, 0}, {"WERT1", 'N', 3, 0}});
    // The letters mix upper and lower case, umlauts, ß, digits and a blank, so keys exercise the
    // collation, case folding and padding.
    const std::vector<std::string> letters = {"a", "A", "ä", "Ä", "ö", "u", "Ü", "ß", "1", "2", " "};
    std::mt19937 random(815);
    // Returns a uniformly chosen index in 0..n-1 from the fixed-seed generator, so every run
    // replays the same steps.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // Builds 1 to maxLength letters. Each one is a single character in the table's code page, so
    // the 8-wide and 6-wide fields always take the whole word.
    const auto word = [&](std::size_t maxLength) {
        std::string w;
        for (std::size_t i = pick(maxLength) + 1; i > 0; --i)
            w += letters[pick(letters.size())];
        return w;
    };
    struct Row
    {
        std::string code, handle;
        bool deleted = false;
    };
    // Model of the table keyed by record number. Records are never removed, so the keys are always
    // 1..n.
    std::map<std::uint32_t, Row> model;

    // The model's order: visible rows by collated upper-case key (padded), then record number.
    const auto expected = [&](bool byHandle) {
        std::vector<std::pair<std::string, std::uint32_t>> keys;
        const CodePage &cp = CodePage::windows1252();
        for (const auto &[recno, row] : model) {
            if (row.deleted)
                continue;
            std::string key = collation::upper(cp.fromUtf8(byHandle ? row.handle : row.code));
            key.resize(byHandle ? 6 : 8, ' ');
            keys.emplace_back(key, recno);
        }
        // Equal keys are ordered by record number, the order the tags are expected to return
        // duplicates in.
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
            const int c = collation::compare(a.first, b.first);
            return c < 0 || (c == 0 && a.second < b.second);
        });
        std::vector<std::uint32_t> recnos;
        for (const auto &k : keys)
            recnos.push_back(k.second);
        return recnos;
    };

    // Held through pointers so both objects can be rebuilt every 100 steps.
    auto area = std::make_unique<WorkArea>(path);
    auto orders = std::make_unique<WorkAreaOrders>(*area);
    // The tags are created on an empty table, so every key enters through appends and edits.
    orders->createTag({"CODE_NR", "UPPER(CODE_NR)", "", false, false});
    orders->createTag({"OBJ_ID", "UPPER(OBJ_ID)", "", false, false});
    for (int step = 0; step < 600; ++step) {
        // Actions 0 and 1 append (two chances in five), 2 edits the code, 3 deletes and 4 recalls.
        // An empty model allows only appends.
        const std::size_t action = model.empty() ? 0 : pick(5);
        if (action <= 1) {
            area->appendBlank();
            Row row{word(8), word(6)};
            area->put("CODE_NR", row.code);
            area->put("OBJ_ID", row.handle);
            area->commit();
            // The model is keyed by the number the area assigned, not by a counter of its own.
            model[area->recNo()] = row;
        } else {
            // Picks any existing record, deleted or not, and recalling a record that is not
            // deleted is allowed.
            const auto recno = static_cast<std::uint32_t>(pick(model.size()) + 1);
            orders->goTo(recno);
            Row &row = model[recno];
            if (action == 2) {
                row.code = word(8);
                area->put("CODE_NR", row.code);
                area->commit();
            } else if (action == 3) {
                area->deleteRecord();
                row.deleted = true;
            } else {
                area->recall();
                row.deleted = false;
            }
        }
        // Every 50 steps both tags are walked forward from goTop and backward from goBottom, and
        // the two walks must agree with each other and with the model.
        if (step % 50 == 49) {
            for (const char *tag : {"CODE_NR", "OBJ_ID"}) {
                SCOPED_TRACE(std::string(tag) + " at step " + std::to_string(step));
                orders->setOrder(tag);
                std::vector<std::uint32_t> forward, backward;
                for (orders->goTop(); !area->eof(); orders->skip())
                    forward.push_back(area->recNo());
                for (orders->goBottom(); !area->bof(); orders->skip(-1))
                    backward.push_back(area->recNo());
                // Reversing the backward walk lets it be compared with the forward walk directly.
                std::reverse(backward.begin(), backward.end());
                ASSERT_EQ(forward, expected(std::string(tag) == "OBJ_ID"));
                ASSERT_EQ(backward, forward);
            }
            if (step % 100 == 99) { // through the files once more
                // The orders object works on the area it was given, so it is destroyed before the
                // area is replaced; the reopen then reads the tags back from the files.
                orders.reset();
                area = std::make_unique<WorkArea>(path);
                orders = std::make_unique<WorkAreaOrders>(*area);
            }
        }
    }
}

TEST_F(ProjectTable, PackRenumbersRecordsAndRebuildsTheTags)
{
    // Opened exclusively, the mode in which this test calls pack.
    WorkArea area(path, {Sharing::Exclusive});
    WorkAreaOrders orders(area);
    orders.setOrder("PROJ_NR");
    ASSERT_TRUE(orders.seek("     999"));
    area.deleteRecord();
    // Pack removes record 2 (999), so Altstadt becomes record 2 and mühlenweg record 3, and the
    // tags are rebuilt with the new numbers.
    area.pack();
    EXPECT_EQ(area.recordCount(), 3u);
    // PROJ_NR order after the pack: 1000, 1001, 1002.
    EXPECT_EQ(walk(orders, area, "P_NAME"), (std::vector<std::string>{"Hausbau", "Altstadt", "mühlenweg"}));
    ASSERT_TRUE(orders.seek("    1002"));
    EXPECT_EQ(area.recNo(), 3u);
}

TEST_F(ProjectTable, AReadOnlyTableNeverWritesItsIndex)
{
    const auto cdx = dir / "PROJEKTE.CDX";
    // Keeps the changed bytes so the end of the test can show the file was left exactly as written
    // here.
    std::string bytes = xbasetest::readBytes(cdx);
    bytes[1024 + 12] = 5; // the first tag's key length: repaired in memory on open
    xbasetest::writeBytes(cdx, bytes);
    {
        // Shared and read-only: the open has to work from memory and write nothing back.
        WorkArea area(path, {Sharing::Shared, Access::ReadOnly});
        WorkAreaOrders orders(area);
        ASSERT_TRUE(orders.setOrder("PROJEKTE"));
        EXPECT_EQ(walk(orders, area, "P_NAME"),
                  (std::vector<std::string>{"Altstadt", "Hausbau", "mühlenweg", "Müller-Siedlung"}));
        // Creating a tag would write the index, so it throws on a read-only table.
        EXPECT_THROW(orders.createTag({"NEU", "STR(P_NR)", "", false, false}), OperationalError);
        // flush is called on purpose; even so the file on disk must not change.
        orders.flush();
    }
    EXPECT_EQ(xbasetest::readBytes(cdx), bytes);
}

TEST(CompanionFiles, TakeTheCaseOfTheTableExtensionAndUpperCaseOnesAreStillFound)
{
    TempDir dir;
    // A memo field makes the table use a companion memo file next to the lower-case bal.dbf.
    WorkArea::create(dir / "bal.dbf", {{"CODE", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
    {
        WorkArea area(dir / "bal.dbf");
        WorkAreaOrders orders(area);
        area.appendBlank();
        area.put("CODE", std::string("B"));
        area.commit();
        orders.createTag({"CODE", "CODE", "", false, false});
        // The second argument puts this tag in a separate index file named more instead of the
        // production index.
        orders.createTag({"EXTRA", "CODE", "", false, false}, "more");
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "bal.fpt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "bal.cdx"));
    // Every companion file takes the lower-case extension of bal.dbf, and no upper-case twin is
    // created.
    EXPECT_TRUE(std::filesystem::exists(dir / "more.cdx"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bal.FPT"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bal.CDX"));

    // Files an older version wrote in capitals.
    std::filesystem::rename(dir / "bal.cdx", dir / "bal.CDX");
    std::filesystem::rename(dir / "bal.fpt", dir / "bal.FPT");
    // The table is opened under its lower-case name while its index and memo files now have
    // upper-case extensions.
    WorkArea area(dir / "bal.dbf");
    WorkAreaOrders orders(area);
    // Only the production index opens with the table; the EXTRA tag in more.cdx is not listed.
    EXPECT_EQ(orders.tagNames(), std::vector<std::string>{"CODE"});
    area.put("NOTE", std::string("Notiz"));
    area.commit();
    EXPECT_EQ(std::get<std::string>(area.get("NOTE")), "Notiz");
    // The memo write went into bal.FPT, and no lower-case file was created beside the renamed
    // ones.
    EXPECT_FALSE(std::filesystem::exists(dir / "bal.cdx"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bal.fpt"));
}

// A damaged index never hides records: a tag whose structure fails a check is rebuilt from
// the table with a log line, and an index whose tag directory is gone lets the table open.
TEST(DamagedIndex, IsRebuiltFromTheTableWithALogLineOrLeftOutWhenItsDirectoryIsGone)
{
    TempDir dir;
    const auto path = dir / "CODES.DBF";
    WorkArea::create(path, {{"CODE", 'C', 10, 0}});
    {
        WorkArea area(path);
        WorkAreaOrders orders(area);
        // 300 codes C1001..C1300; the index is read page by page in the damage steps below.
        for (int i = 1; i <= 300; ++i) {
            area.appendBlank();
            area.put("CODE", "C" + std::to_string(1000 + i));
        }
        area.commit();
        orders.createTag({"CODE", "CODE", "", false, false});
    }
    std::vector<std::string> log;
    // Collects log lines so the test can count them and check their text.
    setLogSink([&](const std::string &line) { log.push_back(line); });
    // Each call opens the table anew, so any repair happens during that open, and each code must
    // be found by an exact seek.
    const auto everyCodeFound = [&] {
        WorkArea area(path);
        WorkAreaOrders orders(area);
        if (!orders.setOrder("CODE"))
            return false;
        for (int i = 1; i <= 300; ++i)
            if (!orders.seek("C" + std::to_string(1000 + i), SeekMatch::Exact))
                return false;
        return true;
    };
    const auto cdx = dir / "CODES.CDX";
    std::string bytes = xbasetest::readBytes(cdx);

    // A leaf below the root that claims to hold no keys.
    std::size_t leaf = 1024;
    while (leaf < bytes.size() && bytes[leaf] != 0x02)
        leaf += 512;
    ASSERT_LT(leaf, bytes.size());
    std::string damaged = bytes;
    damaged[leaf + 2] = damaged[leaf + 3] = 0;
    xbasetest::writeBytes(cdx, damaged);
    EXPECT_TRUE(everyCodeFound());
    // The first open logs exactly one line naming the rebuilt tag.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("neu aufgebaut"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("CODE"), std::string::npos) << log[0];
    // The rebuilt tag was written to the file, so the second open finds nothing to repair and logs
    // nothing.
    EXPECT_TRUE(everyCodeFound()); // written anew: no further repair
    EXPECT_EQ(log.size(), 1u);

    // The tag directory's header destroyed: no tag is known, the table opens without the index.
    damaged = xbasetest::readBytes(cdx);
    std::fill_n(damaged.begin(), 512, '\xAA');
    xbasetest::writeBytes(cdx, damaged);
    log.clear();
    {
        WorkArea area(path);
        WorkAreaOrders orders(area);
        // With no tag known, the table still opens, and one log line reports it.
        EXPECT_TRUE(orders.tagNames().empty());
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("ohne"), std::string::npos) << log[0];
        orders.createTag({"CODE", "CODE", "", false, false}); // replaces the damaged file
    }
    EXPECT_TRUE(everyCodeFound());
    // The sink captures the local vector by reference, so it is removed before the vector goes out
    // of scope.
    setLogSink({});
}

namespace {

// The open modes the damaged-index tests switch between.
constexpr OpenOptions kSharedOpen{Sharing::Shared, Access::ReadWrite};
constexpr OpenOptions kExclusiveOpen{Sharing::Exclusive, Access::ReadWrite};

// Captures log lines for as long as it lives; the destructor removes the sink, whose lambda holds
// this. Two instances must not overlap, because the second replaces the first one's sink.
struct Log
{
    std::vector<std::string> lines;
    Log()
    {
        setLogSink([this](const std::string &line) { lines.push_back(line); });
    }
    ~Log() { setLogSink({}); }
};

// CODES.DBF with 60 records and the tags CODE ("CODE") and NAME ("UPPER(NAME)"); answers
// the offset of NAME's header in the index.
std::size_t twoTagTable(const std::filesystem::path &path)
{
    WorkArea::create(path, {{"CODE", 'C', 10, 0}, {"NAME", 'C', 10, 0}, {"NOTE", 'C', 10, 0}});
    {
        WorkArea area(path, kExclusiveOpen);
        WorkAreaOrders orders(area);
        orders.createTag({"CODE", "CODE", "", false, false});
        orders.createTag({"NAME", "UPPER(NAME)", "", false, false});
        for (int i = 1; i <= 60; ++i) {
            area.appendBlank();
            area.put("CODE", "C" + std::to_string(1000 + i));
            area.put("NAME", "n" + std::to_string(500 - i));
        }
    }
    const std::string bytes = xbasetest::readBytes(std::filesystem::path(path).replace_extension(".CDX"));
    // The expression text is found in the file and 512 is subtracted. Example: if "UPPER(NAME)"
    // starts at offset X, NAME's header is taken to be at X - 512.
    return bytes.find("UPPER(NAME)") - 512; // the expression pool is the header's second page
}

// Same values as twoTagTable uses for record i, committed at once so both tags are updated.
void appendCode(WorkArea &area, int i)
{
    area.appendBlank();
    area.put("CODE", "C" + std::to_string(1000 + i));
    area.put("NAME", "n" + std::to_string(500 - i));
    area.commit();
}

// Every record found by its key in each of `tags` (CODE, NAME), through an exclusive open.
void expectEveryRecordFound(const std::filesystem::path &path, const std::vector<std::string> &tags)
{
    WorkArea area(path, kExclusiveOpen);
    WorkAreaOrders orders(area);
    for (const std::string &tag : tags) {
        ASSERT_TRUE(orders.setOrder(tag)) << tag;
        for (std::uint32_t recno = 1; recno <= area.recordCount(); ++recno) {
            // Positions through the area, not the order, so the record number drives the loop
            // whichever tag is active.
            area.goTo(recno);
            std::string key = text(area, tag.c_str());
            if (tag == "NAME")
                std::transform(key.begin(), key.end(), key.begin(), [](char c) { return char(std::toupper(c)); });
            EXPECT_TRUE(orders.seek(key, SeekMatch::Exact)) << tag << ", record " << recno;
        }
    }
}

} // namespace

// A tag header with key length 0 costs only that tag: it is rebuilt from its expression,
// which the header still holds; the other tag stays in use, and both follow appends.
TEST(DamagedIndex, ATagHeaderWithKeyLengthZeroIsRebuiltFromItsExpressionAndTheOtherTagsStay)
{
    // Runs once for a shared open and once for an exclusive open.
    for (const bool shared : {true, false}) {
        TempDir dir;
        const auto path = dir / "CODES.DBF";
        const std::size_t header = twoTagTable(path);
        const auto cdx = dir / "CODES.CDX";
        std::string bytes = xbasetest::readBytes(cdx);
        // Zeroes two bytes of NAME's header, which the test name gives as its key length.
        bytes[header + 12] = bytes[header + 13] = 0;
        xbasetest::writeBytes(cdx, bytes);
        {
            Log log;
            WorkArea area(path, shared ? kSharedOpen : kExclusiveOpen);
            WorkAreaOrders orders(area);
            // Both tags stay listed: NAME was rebuilt from its expression while the table opened.
            EXPECT_EQ(orders.tagNames(), (std::vector<std::string>{"CODE", "NAME"}));
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find("Tag NAME: beschädigt"), std::string::npos) << log.lines[0];
            EXPECT_NE(log.lines[0].find("neu aufgebaut"), std::string::npos) << log.lines[0];
            // An exclusive open also runs a full reindex on top of the repair.
            if (!shared)
                orders.reindex();
            EXPECT_EQ(orders.tagNames(), (std::vector<std::string>{"CODE", "NAME"}));
            // Appends 61..65 must reach both tags, which the reopen below checks.
            for (int i = 61; i <= 65; ++i)
                appendCode(area, i);
        }
        Log log;
        // The reopen must not log again, so the rebuild has been written to the file in both
        // modes.
        expectEveryRecordFound(path, {"CODE", "NAME"});
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
}

// A key expression that cannot be read costs its tag, not the table: the table opens
// without it (the log line of other damage), the other tag stays in use, and only changes
// that tag might need are refused (a new record always; a change of a field its text
// names). An exclusive reindex rebuilds the rest and reports the tag it cannot rebuild;
// creating the tag anew replaces it in its place.
TEST(DamagedIndex, AKeyExpressionThatCannotBeReadCostsThatTagAndOnlyTheChangesItWouldNeed)
{
    // The first expression cannot be parsed and names no field; the second names NAME. Both are
    // rejected on open.
    for (const auto &[expression, namesName] : {std::pair<std::string, bool>{"((((((", false},
                                                {"IIF(EMPTY(NAME),CODE,NAME)", true}}) {
        TempDir dir;
        const auto path = dir / "CODES.DBF";
        const std::size_t header = twoTagTable(path);
        const auto cdx = dir / "CODES.CDX";
        std::string bytes = xbasetest::readBytes(cdx);
        // Overwrites the whole expression page with the new text followed by NUL bytes.
        bytes.replace(header + 512, 512, expression + std::string(512 - expression.size(), '\0'));
        xbasetest::writeBytes(cdx, bytes);
        {
            Log log;
            WorkArea area(path, kSharedOpen);
            WorkAreaOrders orders(area);
            // Only CODE is usable; NAME is left out instead of being rebuilt.
            EXPECT_EQ(orders.tagNames(), std::vector<std::string>{"CODE"}) << expression;
            ASSERT_EQ(log.lines.size(), 1u) << expression;
            EXPECT_NE(log.lines[0].find("Tag NAME: beschädigt"), std::string::npos) << log.lines[0];
            EXPECT_NE(log.lines[0].find("ohne ihn"), std::string::npos) << log.lines[0];

            // NOTE appears in neither expression text, so this commit goes through in both cases.
            area.goTo(1);
            area.put("NOTE", std::string("frei"));
            EXPECT_NO_THROW(area.commit()) << expression;
            // Deleting and recalling change no field, so neither is refused.
            area.deleteRecord();
            area.recall();
            area.put("NAME", std::string("neu"));
            // Only an expression whose text names NAME blocks a change to NAME; refresh rereads
            // the stored record, so record 1 keeps n499.
            if (namesName) {
                EXPECT_THROW(area.commit(), CorruptFile) << expression;
                area.refresh();
                EXPECT_EQ(text(area, "NAME"), "n499") << expression;
            } else {
                EXPECT_NO_THROW(area.commit()) << expression;
            }
            // A new record would need a key in every tag, including the one that cannot be built,
            // so the append is refused and the count stays at 60.
            area.appendBlank();
            area.put("CODE", std::string("C2000"));
            EXPECT_THROW(area.commit(), CorruptFile) << expression;
            area.refresh();
            EXPECT_EQ(area.recordCount(), 60u) << expression;
        }
        {
            WorkArea area(path, kExclusiveOpen);
            WorkAreaOrders orders(area);
            // The exclusive reindex rebuilds CODE and throws CorruptFile naming NAME; returning
            // without an error counts as a failure.
            try {
                orders.reindex();
                ADD_FAILURE() << expression << ": the reindex answered success without the tag";
            } catch (const CorruptFile &e) {
                EXPECT_NE(std::string(e.what()).find("NAME"), std::string::npos) << e.what();
            }
        }
        {
            WorkArea area(path, kSharedOpen);
            WorkAreaOrders orders(area);
            // Creating NAME again writes its expression back at the same offset, which readBytes
            // checks below.
            orders.createTag({"NAME", "UPPER(NAME)", "", false, false});
            EXPECT_EQ(xbasetest::readBytes(cdx).find("UPPER(NAME)"), header + 512) << expression;
            appendCode(area, 61);
        }
        Log log;
        // After the new NAME tag and one more append, every record is found in both tags with no
        // log line.
        expectEveryRecordFound(path, {"CODE", "NAME"});
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
}

// A cut key could equal another record's key; text in other fields is cut as ever.
TEST(CdxWorkArea, TextTooLongForAKeyFieldIsRefusedNotCut)
{
    TempDir dir;
    const auto path = dir / "FL.DBF";
    // Only CODE_NR is named by a key expression; BEZEICHN is in no tag.
    WorkArea::create(path, {{"CODE_NR", 'C', 8, 0}, {"BEZEICHN", 'C', 8, 0}});
    WorkArea area(path);
    WorkAreaOrders orders(area);
    orders.createTag({"CODE_NR", "UPPER(LEFT(CODE_NR,4))", "", false, false});
    area.appendBlank();
    area.put("CODE_NR", std::string("WA1"));

    // Ten characters do not fit the 8-wide field. Because CODE_NR is named in a key expression the
    // put is refused, even though the key uses only the first four characters.
    EXPECT_THROW(area.put("CODE_NR", std::string("WA1-LANG-9")), OperationalError);
    EXPECT_EQ(text(area, "CODE_NR"), "WA1"); // the buffer is as it was
    // Eleven characters, but only trailing blanks go past the width, so the value is accepted as
    // WA1-LANG.
    area.put("CODE_NR", std::string("WA1-LANG   ")); // only blanks fall away
    area.put("BEZEICHN", std::string("Wohngebiet"));
    area.commit();
    EXPECT_EQ(text(area, "CODE_NR"), "WA1-LANG");
    // BEZEICHN is in no tag, so "Wohngebiet" is cut to its first 8 characters.
    EXPECT_EQ(text(area, "BEZEICHN"), "Wohngebi");
    try {
        // Nine characters after conversion to the code page, one more than the width, so the put
        // fails with ValueDoesNotFit and a message naming the field.
        area.put("CODE_NR", std::string("ÄÖÜäöüßxy"));
        ADD_FAILURE() << "a cut key was accepted";
    } catch (const OperationalError &e) {
        EXPECT_EQ(e.kind(), OperationalError::Kind::ValueDoesNotFit);
        EXPECT_NE(std::string(e.what()).find("CODE_NR"), std::string::npos) << e.what();
    }
}

TEST(CdxWorkArea, LongKeysAppendedInAnyOrderKeepAShallowSoundTree)
{
    // Keys of 200 bytes leave room for only two entries on an interior page: splits there
    // must not let the tree grow a level for every new leaf.
    struct Case { const char *what; int (*number)(int); };
    // Each case turns the loop index into the number written into the name, which sets the order
    // in which keys reach the tag.
    const Case cases[] = {
        {"ascending", [](int i) { return i; }},
        {"descending", [](int i) { return 1999 - i; }},
        {"scattered", [](int i) { return (i * 7919) % 2000; }},
        {"ascending, then scattered", [](int i) { return i < 1000 ? i : (i * 7919) % 2000; }},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::filesystem::path path = dir / "PROJEKTE.DBF";
        WorkArea::create(path, {{"P_NR", 'N', 8, 0}, {"P_NAME", 'C', 200, 0}});
        {
            WorkArea area(path);
            WorkAreaOrders orders(area);
            // The tag is created on the empty table in its own open, so all 2000 keys arrive
            // through appends and page splits.
            orders.createTag({"PROJEKTE", "UPPER(P_NAME)", "", false, false});
        }
        std::vector<std::string> names;
        {
            WorkArea area(path);
            WorkAreaOrders orders(area);
            for (int i = 0; i < 2000; ++i) {
                char name[64];
                // %04d keeps the number at four digits, so string order equals numeric order, and
                // the names are upper-case ASCII that UPPER leaves as they are.
                std::snprintf(name, sizeof name, "BEBAUUNGSPLAN NR. %04d AM MUEHLBACH", c.number(i));
                names.emplace_back(name);
                appendProject(area, 1000 + i, name);
            }
        }
        // Byte-wise std::sort of these names gives the order the tag must walk in.
        std::sort(names.begin(), names.end());
        WorkArea area(path);
        WorkAreaOrders orders(area);
        orders.setOrder("PROJEKTE");
        EXPECT_EQ(walk(orders, area, "P_NAME"), names) << c.what;
    }
}
