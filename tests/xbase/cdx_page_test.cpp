// A key added to a leaf is put into the leaf's bytes in place: the result must be the bytes a
// whole encoding of the page gives, for every place of the new key and every compression of
// its neighbours.

#include "xbase/cdx_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace xbase::cdx;

namespace {

constexpr std::size_t kKeyLength = 12;

Page leafOf(const std::vector<std::string> &keys, std::uint32_t firstRecno = 1)
{
    Page page(kKeyLength);
    page.attributes = page::kLeaf;
    page.left = 1024;
    page.right = 2048;
    std::uint32_t recno = firstRecno;
    for (const std::string &key : keys)
        page.entries.push_back(key + std::string(kKeyLength - key.size(), ' '), recno++);
    return page;
}

// Inserts `key` at `at` both ways; the bytes must agree and read back as the page.
void expectInPlaceEqualsWhole(Page page, std::size_t at, const std::string &key, std::uint32_t recno)
{
    std::string bytes = *encodePage(page, kKeyLength);
    page.entries.insert(at, key, recno);
    ASSERT_EQ(insertIntoLeaf(bytes, page, at, kKeyLength), LeafInsert::Inserted);
    const std::optional<std::string> whole = encodePage(page, kKeyLength);
    ASSERT_TRUE(whole);
    EXPECT_EQ(bytes, *whole);
    EXPECT_TRUE(freeSpaceIsRight(bytes, kKeyLength));
    const Page read = decodePage(bytes, 4096, kKeyLength, "T.CDX");
    ASSERT_EQ(read.entries.size(), page.entries.size());
    for (std::size_t k = 0; k < read.entries.size(); ++k)
        EXPECT_EQ(read.entries.key(k), page.entries.key(k)) << k;
}

} // namespace

TEST(CdxLeafInsert, EqualsAWholeEncodingAtTheStartTheMiddleAndTheEnd)
{
    // Shared leading bytes and trailing blanks on both sides of every place, an empty key
    // and keys that equal their neighbour.
    const Page page = leafOf({"AB", "ABC", "ABCD", "ABCD", "ABX", "B", "BA       Z", "C"});
    const struct
    {
        const char *name;
        std::size_t at;
        std::string key;
    } cases[] = {
        {"start, shares nothing with the next", 0, "0"},
        {"start, shares the next's leading bytes", 0, "A"},
        {"start, empty key", 0, ""},
        {"middle, takes the next's duplicate bytes", 2, "ABCA"},
        {"middle, equals both neighbours", 3, "ABCD"},
        {"middle, shares more with the next than the previous did", 5, "AZZZ"},
        {"middle, long key between short ones", 6, "BA      Y"},
        {"middle, shorter stored part for the next", 4, "ABCDE"},
        {"end, shares with the previous", 8, "CC"},
        {"end, a full-length key", 8, "DDDDDDDDDDDD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectInPlaceEqualsWhole(page, c.at, c.key + std::string(kKeyLength - c.key.size(), ' '), 99);
    }
    expectInPlaceEqualsWhole(leafOf({}), 0, "ONLY" + std::string(kKeyLength - 4, ' '), 1);
}

TEST(CdxLeafInsert, FillsAPageKeyByKeyAsAWholeEncodingWouldUntilItIsFull)
{
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        Page page = leafOf({});
        std::string bytes = *encodePage(page, kKeyLength);
        for (std::uint32_t recno = 1;; ++recno) {
            std::string key(kKeyLength, ' ');
            const std::size_t length = random() % (kKeyLength + 1);
            for (std::size_t i = 0; i < length; ++i)
                key[i] = static_cast<char>('A' + random() % 3); // many shared leading bytes
            const std::size_t at = random() % (page.entries.size() + 1);
            page.entries.insert(at, key, recno);
            const std::string before = bytes;
            const LeafInsert result = insertIntoLeaf(bytes, page, at, kKeyLength);
            if (result == LeafInsert::Full) {
                EXPECT_FALSE(encodePage(page, kKeyLength));
                EXPECT_EQ(bytes, before);
                break;
            }
            ASSERT_EQ(result, LeafInsert::Inserted);
            ASSERT_EQ(bytes, *encodePage(page, kKeyLength)) << "round " << round << ", key " << recno;
        }
    }
}

TEST(CdxLeafInsert, LeavesTheBytesAloneWhenTheRecordNumberNeedsWiderEntries)
{
    Page page = leafOf({"A", "B"});
    std::string bytes = *encodePage(page, kKeyLength);
    const std::string before = bytes;
    page.entries.push_back("C" + std::string(kKeyLength - 1, ' '), 1u << 24);
    EXPECT_EQ(insertIntoLeaf(bytes, page, 2, kKeyLength), LeafInsert::OtherLayout);
    EXPECT_EQ(bytes, before);
}

// A split cuts both halves of a full leaf from its bytes, and puts the new key into the half
// it falls into: every cut, with and without a new key, must give the bytes of a whole
// encoding.
TEST(CdxLeafCut, EqualsAWholeEncodingOfTheKeptEntriesWithAndWithoutANewKey)
{
    std::mt19937 random(7);
    for (int round = 0; round < 10; ++round) {
        Page full = leafOf({});
        for (std::uint32_t recno = 1;; ++recno) {
            std::string key(kKeyLength, ' ');
            const std::size_t length = random() % (kKeyLength + 1);
            for (std::size_t i = 0; i < length; ++i)
                key[i] = static_cast<char>('A' + random() % 3); // many shared leading bytes
            Page grown = full;
            std::size_t at = 0;
            while (at < grown.entries.size() && !(key < grown.entries.key(at)))
                ++at;
            grown.entries.insert(at, key, recno);
            if (!encodePage(grown, kKeyLength))
                break;
            full = std::move(grown);
        }
        const std::string bytes = *encodePage(full, kKeyLength);
        const std::size_t count = full.entries.size();
        for (std::size_t first = 0; first < count; ++first) {
            for (std::size_t keep = 1; first + keep <= count; keep += 1 + random() % 4) {
                SCOPED_TRACE("round " + std::to_string(round) + ", entries " + std::to_string(first) + " on, "
                             + std::to_string(keep) + " of them");
                Page kept = full;
                kept.entries = PageEntries(kKeyLength);
                for (std::size_t k = first; k < first + keep; ++k)
                    kept.entries.push_back(full.entries.key(k), full.entries.recno(k));
                kept.attributes = page::kLeaf | page::kRoot;
                kept.right = 4096;
                std::string cut = bytes;
                ASSERT_TRUE(cutLeaf(cut, kept, first, keep, kept.entries.key(0), kKeyLength));
                ASSERT_EQ(cut, *encodePage(kept, kKeyLength));
                if (keep == count)
                    continue; // no room for one more

                const std::size_t at = random() % (keep + 1);
                const std::string added(kept.entries.key(at < keep ? at : keep - 1));
                kept.entries.insert(at, added, 5000);
                cut = bytes;
                ASSERT_TRUE(cutLeaf(cut, kept, first, keep, kept.entries.key(at == 0 ? 1 : 0), kKeyLength));
                ASSERT_EQ(insertIntoLeaf(cut, kept, at, kKeyLength), LeafInsert::Inserted) << "at " << at;
                ASSERT_EQ(cut, *encodePage(kept, kKeyLength)) << "at " << at;
            }
        }
    }
}

TEST(CdxLeafCut, LeavesTheBytesAloneWhenTheKeptEntriesNeedAnotherLayout)
{
    Page page = leafOf({"A", "B", "C"});
    page.entries.set(2, page.entries.key(2), 1u << 24, 0);
    std::string bytes = *encodePage(page, kKeyLength);
    const std::string before = bytes;
    page.entries.erase(2); // small record numbers alone take narrower entries
    EXPECT_FALSE(cutLeaf(bytes, page, 0, 2, page.entries.key(0), kKeyLength));
    EXPECT_EQ(bytes, before);
    const Page more = leafOf({"A", "B", "C", "D"});
    EXPECT_FALSE(cutLeaf(bytes, more, 0, 4, more.entries.key(0), kKeyLength)); // more than the bytes hold
    EXPECT_FALSE(cutLeaf(bytes, more, 2, 2, more.entries.key(0), kKeyLength));
    EXPECT_EQ(bytes, before);
}
