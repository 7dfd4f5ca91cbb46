// Entries of a tag in memory: sorted fixed-size records in blocks.
//
// Design notes
//  1. Blocks are never empty; each holds at most m_blockCapacity records (about 16 KB), so an
//     insertion or removal moves at most that many bytes. A full block is split in half
//     before it takes another entry (the new half with room for a whole block); an emptied
//     block is removed. A built tag fills its blocks up.
//  2. A block is found by binary search over the blocks' last records, then the entry by
//     binary search in the block.
//  3. Positions are (block, index): moving the entries around changes them, so every change
//     takes the positions it must keep and mends them (the cursors of the tag).

#include "xbase/cdx_entries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace xbase::detail {

namespace {

constexpr std::size_t kBlockBytes = 16 * 1024;
constexpr std::size_t kMaxMergedRuns = 8; // more runs in order are sorted as if in none

int prefixCompare(std::string_view key, std::string_view probe) { return key.substr(0, probe.size()).compare(probe); }

} // namespace

TagEntries::TagEntries(std::size_t keyLength)
    : m_keyLength(keyLength), m_blockCapacity(std::max<std::size_t>(4, kBlockBytes / (keyLength + 4)))
{
}

std::string_view TagEntries::record(std::size_t block, std::size_t index) const noexcept
{
    return std::string_view(m_blocks[block]).substr(index * recordSize(), recordSize());
}

TagEntries::Position TagEntries::next(Position p) const noexcept
{
    if (++p.index * recordSize() < m_blocks[p.block].size())
        return p;
    return {p.block + 1, 0};
}

TagEntries::Position TagEntries::prev(Position p) const noexcept
{
    if (p.index > 0)
        return {p.block, p.index - 1};
    return {p.block - 1, count(p.block - 1) - 1};
}

std::string_view TagEntries::key(Position p) const noexcept { return record(p.block, p.index).substr(0, m_keyLength); }

std::uint32_t TagEntries::recno(Position p) const noexcept
{
    const auto *b = reinterpret_cast<const unsigned char *>(record(p.block, p.index).data() + m_keyLength);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

template <class Before>
TagEntries::Position TagEntries::firstNotBefore(Before before) const
{
    const auto lastOf = [&](const std::string &b) { return std::string_view(b).substr(b.size() - recordSize()); };
    const auto block = std::size_t(
        std::partition_point(m_blocks.begin(), m_blocks.end(), [&](const std::string &b) { return before(lastOf(b)); })
        - m_blocks.begin());
    if (block == m_blocks.size())
        return end();
    std::size_t lo = 0, hi = count(block);
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (before(record(block, mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return {block, lo};
}

TagEntries::Position TagEntries::lowerBound(std::string_view probe) const
{
    return firstNotBefore(
        [&](std::string_view r) { return prefixCompare(r.substr(0, m_keyLength), probe) < 0; });
}

TagEntries::Position TagEntries::upperBound(std::string_view probe) const
{
    return firstNotBefore(
        [&](std::string_view r) { return prefixCompare(r.substr(0, m_keyLength), probe) <= 0; });
}

TagEntries::Position TagEntries::find(std::string_view key, std::uint32_t recno) const
{
    std::string rec(recordSize(), '\0');
    makeRecord(key, recno, rec.data());
    const Position p = firstNotBefore([&](std::string_view r) { return r < rec; });
    return p != end() && record(p.block, p.index) == rec ? p : end();
}

void TagEntries::insert(std::string_view key, std::uint32_t recno, const std::vector<Position *> &keep)
{
    std::string rec(recordSize(), '\0');
    makeRecord(key, recno, rec.data());
    Position at = firstNotBefore([&](std::string_view r) { return r < rec; });
    if (at != end() && record(at.block, at.index) == rec)
        return;
    if (at == end()) { // past the last entry: the last block takes it
        if (m_blocks.empty())
            m_blocks.emplace_back();
        at = {m_blocks.size() - 1, count(m_blocks.size() - 1)};
    }
    if (count(at.block) >= m_blockCapacity) {
        // A full block is halved before it takes the entry: the halves have room, and the
        // block is not first copied into one twice its size.
        std::vector<Position *> positions = keep;
        positions.push_back(&at);
        split(at.block, positions);
    }
    const std::size_t block = at.block, lo = at.index;
    m_blocks[block].insert(lo * recordSize(), rec);
    ++m_size;
    for (Position *p : keep)
        if (p->block == block && p->index >= lo)
            ++p->index;
}

void TagEntries::split(std::size_t block, const std::vector<Position *> &keep)
{
    const std::size_t half = count(block) / 2;
    std::string right;
    right.reserve((m_blockCapacity + 1) * recordSize());
    right.assign(std::string_view(m_blocks[block]).substr(half * recordSize()));
    m_blocks[block].resize(half * recordSize());
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(block) + 1, std::move(right));
    for (Position *p : keep) {
        if (p->block > block)
            ++p->block;
        else if (p->block == block && p->index >= half)
            *p = {block + 1, p->index - half};
    }
}

void TagEntries::erase(Position at, const std::vector<Position *> &keep)
{
    m_blocks[at.block].erase(at.index * recordSize(), recordSize());
    --m_size;
    const bool emptied = m_blocks[at.block].empty();
    if (emptied)
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(at.block));
    for (Position *p : keep) {
        if (p->block == at.block && p->index > at.index)
            --p->index;
        else if (emptied && p->block > at.block)
            --p->block;
    }
}

void TagEntries::assign(std::string_view records)
{
    const std::size_t blockBytes = m_blockCapacity * recordSize();
    m_blocks.clear();
    m_blocks.reserve(records.size() / blockBytes + 1);
    for (std::size_t at = 0; at < records.size(); at += blockBytes)
        m_blocks.emplace_back(records.substr(at, blockBytes));
    m_size = records.size() / recordSize();
}

bool TagEntries::holdsExactly(std::string_view records) const
{
    if (records.size() != m_size * recordSize())
        return false;
    std::size_t at = 0;
    for (const std::string &block : m_blocks) {
        if (records.compare(at, block.size(), block) != 0)
            return false;
        at += block.size();
    }
    return true;
}

void TagEntries::makeRecord(std::string_view key, std::uint32_t recno, char *out) const
{
    if (key.data() != out) // a build writes the weights in place first
        std::memcpy(out, key.data(), m_keyLength);
    out[m_keyLength] = static_cast<char>(recno >> 24);
    out[m_keyLength + 1] = static_cast<char>(recno >> 16);
    out[m_keyLength + 2] = static_cast<char>(recno >> 8);
    out[m_keyLength + 3] = static_cast<char>(recno);
}

bool TagEntries::mergeRuns(std::string &records) const
{
    const std::size_t size = recordSize();
    const std::size_t n = records.size() / size;
    const auto at = [&](const std::string &r, std::size_t i) { return r.data() + i * size; };
    const auto less = [&](const char *a, const char *b) { return std::memcmp(a, b, size) < 0; };
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < n && starts.size() <= kMaxMergedRuns; ++i)
        if (less(at(records, i), at(records, i - 1)))
            starts.push_back(i);
    if (starts.size() > kMaxMergedRuns)
        return false;
    while (starts.size() > 1) {
        std::string merged;
        merged.reserve(records.size());
        std::vector<std::size_t> mergedStarts;
        for (std::size_t r = 0; r < starts.size(); r += 2) {
            mergedStarts.push_back(merged.size() / size);
            const std::size_t end = r + 2 < starts.size() ? starts[r + 2] : n;
            std::size_t a = starts[r], b = r + 1 < starts.size() ? starts[r + 1] : end;
            const std::size_t aEnd = b;
            while (a < aEnd || b < end) {
                const bool takeA = b == end || (a < aEnd && less(at(records, a), at(records, b)));
                merged.append(at(records, takeA ? a++ : b++), size);
            }
        }
        records.swap(merged);
        starts.swap(mergedStarts);
    }
    return true;
}

void TagEntries::sortRecords(std::string &records) const
{
    // Keys that grow with the record number (counters, handles, dates) come in a few runs
    // already in order, which a merge or two puts together.
    if (mergeRuns(records))
        return;
    // Otherwise the records' first eight bytes, read as a number, order them by a radix sort,
    // a byte a pass (a byte all records share needs no pass); records that share those bytes
    // are then ordered among themselves, and runs of equal keys from a build in record order
    // are in order already. Positions are sorted; the records move into place once.
    struct Item
    {
        std::uint64_t head;
        std::uint32_t index;
    };
    const std::size_t size = recordSize();
    const std::size_t n = records.size() / size;
    const auto *bytes = reinterpret_cast<const unsigned char *>(records.data());
    const auto headOf = [&](const unsigned char *r) {
        std::uint64_t head = 0;
        if (size >= 8) {
            for (std::size_t b = 0; b < 8; ++b)
                head = (head << 8) | r[b];
        } else {
            for (std::size_t b = 0; b < 8; ++b)
                head = (head << 8) | (b < size ? r[b] : 0u);
        }
        return head;
    };
    auto items = std::make_unique_for_overwrite<Item[]>(n);
    auto moved = std::make_unique_for_overwrite<Item[]>(n);
    std::array<std::array<std::size_t, 256>, 8> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t head = headOf(bytes + i * size);
        items[i] = {head, static_cast<std::uint32_t>(i)};
        for (std::size_t d = 0; d < 8; ++d)
            ++counts[d][(head >> (8 * d)) & 0xFF];
    }
    for (std::size_t d = 0; d < 8; ++d) {
        if (std::find(counts[d].begin(), counts[d].end(), n) != counts[d].end())
            continue;
        std::size_t start = 0;
        for (std::size_t &c : counts[d])
            start += std::exchange(c, start);
        for (std::size_t i = 0; i < n; ++i)
            moved[counts[d][(items[i].head >> (8 * d)) & 0xFF]++] = items[i];
        items.swap(moved);
    }
    if (size > 8) {
        const auto less = [&](const Item &a, const Item &b) {
            return std::memcmp(bytes + std::size_t(a.index) * size + 8, bytes + std::size_t(b.index) * size + 8, size - 8)
                < 0;
        };
        for (std::size_t first = 0; first < n;) {
            std::size_t last = first + 1;
            while (last < n && items[last].head == items[first].head)
                ++last;
            Item *from = items.get() + first, *to = items.get() + last;
            if (!std::is_sorted(from, to, less))
                std::sort(from, to, less);
            first = last;
        }
    }
    std::string sorted;
    sorted.reserve(records.size());
    for (std::size_t i = 0; i < n; ++i)
        sorted.append(records, std::size_t(items[i].index) * size, size);
    records.swap(sorted);
}

} // namespace xbase::detail
