#pragma once

// Encoding and decoding of CDX trees and headers (layout in cdx_format.h). Pure functions
// over byte buffers: they know nothing of tags, expressions or collation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::cdx {

// One key as pages store it: the full-length key bytes and the record number (the tag
// header's offset in the tag directory).
struct KeyEntry
{
    std::string key;
    std::uint32_t recno = 0;
};

struct TreeHeader
{
    std::uint32_t root = 0;
    std::uint32_t changeCounter = 0;
    std::uint16_t keyLength = 0;
    std::uint8_t options = 0;
    bool descending = false;
    std::string keyExpression;
    std::string forCondition;
};

// The two header pages of a tree. An expression pool that would overflow is an
// OperationalError (InvalidArgument).
std::string encodeHeader(const TreeHeader &header);

// Reads a header at `offset` of `file`; CorruptFile (named `fileName`) when it is not one.
TreeHeader decodeHeader(std::string_view file, std::uint32_t offset, const std::string &fileName);

// The pages of a tree holding `entries` (in tree order), to be placed at `firstPage`:
// leaves first, then each interior level, the root last.
struct TreeImage
{
    std::string pages;
    std::uint32_t root = 0;
};
TreeImage encodeTree(const std::vector<KeyEntry> &entries, std::size_t keyLength, std::uint32_t firstPage);

// All entries of the tree at `root`, in page order. Every page pointer is checked (inside the
// file, on a page boundary, visited once, leaves on one level, sibling links consistent),
// and so is every leaf's bit layout; a fault is a CorruptFile at the offending offset.
// `rootPointerAt` is the file offset of the root pointer, named when the root is bad.
std::vector<KeyEntry> decodeTree(std::string_view file, std::uint32_t root, std::uint64_t rootPointerAt,
                                 std::size_t keyLength, const std::string &fileName);

} // namespace xbase::cdx
