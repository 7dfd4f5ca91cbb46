#include "xbase/cdx_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using xbase::detail::TagEntries;

namespace {

using Entry = std::pair<std::string, std::uint32_t>; // key bytes as stored, record number

std::vector<Entry> walk(const TagEntries &entries)
{
    std::vector<Entry> result;
    for (auto at = entries.begin(); at != entries.end(); at = entries.next(at))
        result.emplace_back(entries.key(at), entries.recno(at));
    return result;
}

std::vector<Entry> walkBackwards(const TagEntries &entries)
{
    std::vector<Entry> result;
    for (auto at = entries.end(); at != entries.begin();) {
        at = entries.prev(at);
        result.emplace_back(entries.key(at), entries.recno(at));
    }
    std::reverse(result.begin(), result.end());
    return result;
}

} // namespace

// Long keys leave room for few entries in a block, so a few hundred entries split blocks and
// empty them again. The model is a set of (key, record number); a handful of positions, like
// the cursors of a tag, must go on naming their entries through every change.
TEST(TagEntries, StayInOrderAndKeepPositionsThroughSplitsAndEmptiedBlocks)
{
    constexpr std::size_t kKeyLength = 240;
    TagEntries entries(kKeyLength);
    std::set<Entry> model;
    std::mt19937 random(17);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto randomKey = [&] {
        std::string key(kKeyLength, '\x01');
        key[0] = static_cast<char>('a' + pick(6)); // many equal keys, ordered by record number
        key[kKeyLength - 1] = static_cast<char>(pick(2) ? '\xFF' : '\x00'); // only the last byte differs
        return key;
    };
    std::vector<std::pair<TagEntries::Position, Entry>> kept;
    const auto keptPositions = [&] {
        std::vector<TagEntries::Position *> positions;
        for (auto &[position, entry] : kept)
            positions.push_back(&position);
        return positions;
    };

    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Insertions win at first, removals later: the entries grow to hundreds and shrink to none.
        const bool grow = model.empty() || pick(100) < (step < 2000 ? 70u : 25u);
        if (grow) {
            const Entry e{randomKey(), static_cast<std::uint32_t>(pick(300) + 1)};
            model.insert(e);
            entries.insert(e.first, e.second, keptPositions());
        } else {
            const Entry e = *std::next(model.begin(), std::ptrdiff_t(pick(model.size())));
            const TagEntries::Position at = entries.find(e.first, e.second);
            ASSERT_NE(at, entries.end());
            std::erase_if(kept, [&](const auto &k) { return k.first == at; });
            model.erase(e);
            entries.erase(at, keptPositions());
        }
        ASSERT_EQ(entries.size(), model.size());
        for (const auto &[position, entry] : kept) {
            ASSERT_EQ(entries.key(position), entry.first);
            ASSERT_EQ(entries.recno(position), entry.second);
        }
        if (!model.empty() && kept.size() < 5) {
            const Entry e = *std::next(model.begin(), std::ptrdiff_t(pick(model.size())));
            kept.emplace_back(entries.find(e.first, e.second), e);
        }
        if (step % 50 == 0) {
            const std::vector<Entry> expected(model.begin(), model.end());
            ASSERT_EQ(walk(entries), expected);
            ASSERT_EQ(walkBackwards(entries), expected);
            // Bounds over a one-byte prefix against the model.
            const std::string probe(1, static_cast<char>('a' + pick(7)));
            const auto countBelow = [&](bool orEqual) {
                return std::count_if(model.begin(), model.end(), [&](const Entry &m) {
                    const int c = m.first.compare(0, 1, probe);
                    return c < 0 || (orEqual && c == 0);
                });
            };
            const auto index = [&](TagEntries::Position p) {
                std::ptrdiff_t i = 0;
                for (auto at = entries.begin(); at != p; at = entries.next(at))
                    ++i;
                return i;
            };
            ASSERT_EQ(index(entries.lowerBound(probe)), countBelow(false));
            ASSERT_EQ(index(entries.upperBound(probe)), countBelow(true));
        }
    }
}

TEST(TagEntries, AnEntryAddedTwiceIsHeldOnceAndAMissingOneIsNotFound)
{
    TagEntries entries(3);
    entries.insert("abc", 7, {});
    entries.insert("abc", 7, {});
    entries.insert("abc", 8, {});
    EXPECT_EQ(walk(entries), (std::vector<Entry>{{"abc", 7}, {"abc", 8}}));
    EXPECT_EQ(entries.find("abc", 9), entries.end());
    EXPECT_EQ(entries.find("abd", 7), entries.end());
}

// Records shorter than, as long as and longer than the eight bytes the radix sort reads;
// keys that agree in those bytes and differ after them; equal keys that only the record
// number orders, in any order of arrival; and records that come in one, a few or more
// runs already in order, as keys that grow with the record number do.
TEST(TagEntries, SortRecordsGivesTheOrderOfWholeRecords)
{
    const auto joined = [](const std::vector<std::string> &records) {
        std::string all;
        for (const std::string &r : records)
            all += r;
        return all;
    };
    for (const std::size_t keyLength : {1u, 3u, 4u, 5u, 12u, 40u}) {
        TagEntries entries(keyLength);
        std::mt19937 random(static_cast<unsigned>(keyLength));
        std::vector<std::string> records;
        for (std::uint32_t i = 0; i < 3000; ++i) {
            std::string key(keyLength, 'k');
            for (std::size_t b = 0; b < keyLength; b += 7) // few distinct bytes: long shared prefixes
                key[b] = static_cast<char>(random() % 3 == 0 ? '\xF0' : 'k' + random() % 2);
            std::string record(entries.recordSize(), '\0');
            entries.makeRecord(key, static_cast<std::uint32_t>(random() % 100000 + 1), record.data());
            records.push_back(record);
        }
        std::vector<std::string> sorted = records;
        std::sort(sorted.begin(), sorted.end());
        const std::string expected = joined(sorted);
        for (const std::size_t runs : {0u, 1u, 2u, 8u, 9u}) { // 0: in no order at all
            SCOPED_TRACE("key length " + std::to_string(keyLength) + ", runs " + std::to_string(runs));
            std::vector<std::string> input = records;
            if (runs > 0) {
                // Record i goes to run i % runs; each run is in order.
                std::vector<std::vector<std::string>> parts(runs);
                for (std::size_t i = 0; i < sorted.size(); ++i)
                    parts[i % runs].push_back(sorted[i]);
                input.clear();
                for (const auto &part : parts)
                    input.insert(input.end(), part.begin(), part.end());
            }
            std::string all = joined(input);
            entries.sortRecords(all);
            EXPECT_EQ(all, expected);
        }
    }
}
