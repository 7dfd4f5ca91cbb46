#pragma once

// The entries of one tag in memory, in the tag's order. An entry is a record of fixed size:
// the key's collation weights, then the record number in big-endian bytes, so plain byte
// comparison of two records is the order of (key, record number). Records lie back to back
// in blocks of bounded size: a tag is built by one sort and a copy, a change moves the bytes
// of one block at most, and a walk reads memory in sequence.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::detail {

class TagEntries
{
public:
    // A place in the order: an entry of a block. end() lies past the last block. A change
    // moves entries, so a position outlives a change only when passed to it in `keep`.
    struct Position
    {
        std::size_t block = 0, index = 0;
        auto operator<=>(const Position &) const = default;
    };

    explicit TagEntries(std::size_t keyLength);

    std::size_t keyLength() const noexcept { return m_keyLength; }
    std::size_t recordSize() const noexcept { return m_keyLength + 4; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }

    Position begin() const noexcept { return {0, 0}; }
    Position end() const noexcept { return {m_blocks.size(), 0}; }
    Position next(Position p) const noexcept; // end() after the last entry
    Position prev(Position p) const noexcept; // p must not be begin()
    std::string_view key(Position p) const noexcept;
    std::uint32_t recno(Position p) const noexcept;

    // The first entry whose key, compared over probe.size() bytes, is not below (lowerBound)
    // or is above (upperBound) `probe`; end() when there is none.
    Position lowerBound(std::string_view probe) const;
    Position upperBound(std::string_view probe) const;
    // The entry of `key` (keyLength() bytes) and `recno`, or end().
    Position find(std::string_view key, std::uint32_t recno) const;

    // Adds the entry unless it is there already. The positions in `keep` go on naming the
    // entries they named.
    void insert(std::string_view key, std::uint32_t recno, const std::vector<Position *> &keep);
    // Removes the entry at `at`; the positions in `keep`, none of them `at`, go on naming
    // their entries.
    void erase(Position at, const std::vector<Position *> &keep);

    // Replaces every entry by `records`, whole records back to back and in order.
    void assign(std::string_view records);
    // Whether the entries are exactly `records` (as assign() takes them).
    bool holdsExactly(std::string_view records) const;

    // The record of an entry, written to `out` (recordSize() bytes); the key may lie at `out`
    // already, else apart from it.
    void makeRecord(std::string_view key, std::uint32_t recno, char *out) const;
    // Sorts whole records, laid out back to back, into the order.
    void sortRecords(std::string &records) const;

private:
    std::string_view record(std::size_t block, std::size_t index) const noexcept;
    // Moves the second half of a block into a new block after it; the positions in `keep` go
    // on naming the entries they named (one past a block's last entry moves with the half
    // that ends the block).
    void split(std::size_t block, const std::vector<Position *> &keep);
    // Sorts records made of a few runs already in order by merging them; false (and the
    // records left alone) when they are not.
    bool mergeRuns(std::string &records) const;
    std::size_t count(std::size_t block) const noexcept { return m_blocks[block].size() / recordSize(); }
    // The first entry whose record `before` does not hold for, or end(); `before` holds for
    // a leading run of the order.
    template <class Before>
    Position firstNotBefore(Before before) const;

    std::size_t m_keyLength;
    std::size_t m_blockCapacity; // entries a block holds before it is split
    std::size_t m_size = 0;
    std::vector<std::string> m_blocks; // none empty
};

} // namespace xbase::detail
