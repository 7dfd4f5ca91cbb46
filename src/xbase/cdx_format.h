#pragma once

// On-disk layout of compound index files (.CDX), the FoxPro compact format that other xBase
// tools read. Everything here is bytes on disk; the in-memory model lives in cdx.h.
//
// A file is a sequence of 512-byte pages. It holds several independent B-trees of the same
// kind: the tag directory, whose header is at offset 0 and whose keys are the tag names, and
// one tree per tag. The directory's leaf entries carry, in place of a record number, the file
// offset of the tag's header.
//
// Header of a tree (tag directory or tag), two pages:
//
// | OFFSET | SIZE | MEANING                                                                   |
// |--------|------|---------------------------------------------------------------------------|
// | 0      | 4    | offset of the root page (little endian, as every number unless noted)     |
// | 4      | 4    | tag directory: offset of the first free page, -1 when none; a free page   |
// |        |      | holds the offset of the next one in its first 4 bytes                     |
// | 8      | 4    | change counter (big endian, as other engines of the family write it),     |
// |        |      | raised each time the file is written (in the tag directory with every     |
// |        |      | change, so other programs know to read again)                             |
// | 12     | 2    | key length in bytes (1..240; 10 for the directory)                        |
// | 14     | 1    | options: 0x01 unique, 0x08 has FOR condition, 0x20 compact, 0x40          |
// |        |      | compound, 0x80 tag directory                                              |
// | 15     | 1    | signature, 1                                                              |
// | 16     | 464  | zero                                                                      |
// | 480    | 4    | tag directory only: "OPEN" while a program is changing the index and its  |
// |        |      | pages on disk may be incomplete, else zero (this layer's own mark; other  |
// |        |      | tools leave it). Set under the index's write lock; a mark whose program   |
// |        |      | no longer holds the index lock (nor the "changing" lock, format.h) was    |
// |        |      | left by a program that died: the index is rebuilt from the table          |
// | 484    | 4    | tag directory only: "DIRT" while the table may have changed since it was  |
// |        |      | last known to agree with its indexes on disk, else zero (this layer's own |
// |        |      | mark, in the same reserved bytes, which other tools leave)                |
// | 488    | 4    | tag directory only: how many sessions of this layer changed the table     |
// |        |      | since then and have not closed cleanly (little endian). A session raises  |
// |        |      | it (and sets "DIRT") under the index write lock and syncs both before its |
// |        |      | first change, holds the session lock (format.h) from then on, and at its  |
// |        |      | clean close, after syncing table, memos and index, lowers it; the last    |
// |        |      | one clears "DIRT". A mark or count that no live session holds the lock    |
// |        |      | for was left by a program that died or by a power loss: the next          |
// |        |      | open that finds nobody in the middle of a change checks every tag against |
// |        |      | the table; a read-write one then counts itself as the only session        |
// | 492    | 10   | zero                                                                      |
// | 502    | 2    | 0 ascending, 1 descending                                                 |
// | 504    | 2    | offset of the FOR condition in the expression pool                        |
// | 506    | 2    | length of the FOR condition including its NUL (1 when there is none)      |
// | 508    | 2    | offset of the key expression in the expression pool (0)                   |
// | 510    | 2    | length of the key expression including its NUL                            |
// | 512    | 512  | expression pool: key expression, NUL, FOR condition, NUL                  |
//
// Page header, both kinds:
//
// | OFFSET | SIZE | MEANING                                                                   |
// |--------|------|---------------------------------------------------------------------------|
// | 0      | 2    | attributes: 0x01 root, 0x02 leaf (0 is an interior page below the root)   |
// | 2      | 2    | number of keys on the page                                                |
// | 4      | 4    | offset of the page to the left on the same level, -1 when none            |
// | 8      | 4    | offset of the page to the right on the same level, -1 when none           |
//
// Interior page: from offset 12, `count` entries of key length + 8 bytes each: the key (the
// last key of the child's subtree), the record number of that last entry (4 bytes, big
// endian) and the child page's offset (4 bytes, big endian).
//
// Leaf page:
//
// | OFFSET | SIZE | MEANING                                                                   |
// |--------|------|---------------------------------------------------------------------------|
// | 12     | 2    | free bytes left in the page                                               |
// | 14     | 4    | record number mask                                                        |
// | 18     | 1    | duplicate count mask                                                      |
// | 19     | 1    | trailing count mask                                                       |
// | 20     | 1    | bits of the record number                                                 |
// | 21     | 1    | bits of the duplicate count                                               |
// | 22     | 1    | bits of the trailing count                                                |
// | 23     | 1    | bytes of one entry (the three bit fields together)                        |
// | 24     | ...  | `count` entries growing upward; key bytes growing downward from 512       |
//
// A leaf entry is one little-endian integer of "bytes of one entry" bytes: the record number
// in its low bits, then the duplicate count (leading bytes shared with the previous key on
// the same page; 0 for the first), then the trailing count (trailing blanks left out). The
// remaining key length - duplicate - trailing bytes of each key are stored back to back
// from the end of the page downward, the first key's bytes last in the page.
//
// Keys are the Windows-1252 bytes of the key expression's value, padded with blanks to the
// key length; pages list them in the tag's order (the table layer's collation, record number
// for equal keys, all reversed for a descending tag). Tag names in the directory are upper
// case, padded with blanks to 10 bytes, in byte order.

#include <cstddef>
#include <cstdint>

namespace xbase::cdx {

inline constexpr std::size_t kPageSize = 512;
inline constexpr std::size_t kHeaderSize = 2 * kPageSize;
inline constexpr std::size_t kMaxKeyLength = 240;
inline constexpr std::size_t kTagNameLength = 10;
inline constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;

namespace header {
inline constexpr std::size_t kRoot = 0;
inline constexpr std::size_t kFreeList = 4;
inline constexpr std::size_t kChangeCounter = 8;
inline constexpr std::size_t kKeyLength = 12;
inline constexpr std::size_t kOptions = 14;
inline constexpr std::size_t kSignature = 15;
inline constexpr std::size_t kDescending = 502;
inline constexpr std::size_t kForPosition = 504;
inline constexpr std::size_t kForLength = 506;
inline constexpr std::size_t kKeyPosition = 508;
inline constexpr std::size_t kKeyExprLength = 510;
inline constexpr std::size_t kPool = 512;
inline constexpr std::size_t kUnwritten = 480;
inline constexpr char kUnwrittenMark[4] = {'O', 'P', 'E', 'N'};
inline constexpr std::size_t kChangedSinceClose = 484;
inline constexpr char kChangedSinceCloseMark[4] = {'D', 'I', 'R', 'T'};
inline constexpr std::size_t kChangingSessions = 488;
inline constexpr std::size_t kPoolSize = 512;

inline constexpr std::uint8_t kUnique = 0x01;
inline constexpr std::uint8_t kHasFor = 0x08;
inline constexpr std::uint8_t kCompact = 0x20;
inline constexpr std::uint8_t kCompound = 0x40;
inline constexpr std::uint8_t kDirectory = 0x80;
inline constexpr std::uint8_t kSignatureValue = 1;
} // namespace header

namespace page {
inline constexpr std::size_t kAttributes = 0;
inline constexpr std::size_t kCount = 2;
inline constexpr std::size_t kLeft = 4;
inline constexpr std::size_t kRight = 8;
inline constexpr std::size_t kInteriorEntries = 12;

inline constexpr std::size_t kFreeSpace = 12;
inline constexpr std::size_t kRecordMask = 14;
inline constexpr std::size_t kDuplicateMask = 18;
inline constexpr std::size_t kTrailingMask = 19;
inline constexpr std::size_t kRecordBits = 20;
inline constexpr std::size_t kDuplicateBits = 21;
inline constexpr std::size_t kTrailingBits = 22;
inline constexpr std::size_t kEntryBytes = 23;
inline constexpr std::size_t kLeafEntries = 24;
inline constexpr std::size_t kLeafSpace = kPageSize - kLeafEntries; // 488

inline constexpr std::uint16_t kRoot = 0x01;
inline constexpr std::uint16_t kLeaf = 0x02;
} // namespace page

} // namespace xbase::cdx
