#pragma once

// The on-disk formats of the table layer, written down once. Every multi-byte number in a
// DBF or DBT file is little-endian; every number in an FPT file is big-endian.
//
// DBF table file
// ==============
// Header (32 bytes at offset 0)
// | OFFSET | SIZE | MEANING                                                             |
// |      0 |    1 | version: 0x03 plain, 0x83 dBASE III with DBT memo, 0xF5 FoxPro 2.x  |
// |        |      | with FPT memo, 0x30/0x31/0x32 Visual FoxPro                          |
// |      1 |    3 | date of the last change: year - 1900, month, day (some programs      |
// |        |      | write the year modulo 100: read below 80 as 20xx)                    |
// |      4 |    4 | number of records (deleted ones included)                            |
// |      8 |    2 | header length: offset of the first record                            |
// |     10 |    2 | record length, deletion flag included                                |
// |     12 |   16 | reserved (zero)                                                      |
// |     28 |    1 | table flags (Visual FoxPro: 0x01 structural index, 0x02 memo)        |
// |     29 |    1 | language driver: code page of the text (0x03 = Windows-1252)         |
// |     30 |    2 | reserved (zero)                                                      |
// Field descriptors follow, 32 bytes each, ended by the byte 0x0D:
// | OFFSET | SIZE | MEANING                                                             |
// |      0 |   11 | field name, upper case, NUL padded (at most 10 characters)           |
// |     11 |    1 | type letter: C N F D L M (written), I B T Y G P ... (read)           |
// |     12 |    4 | offset of the field in the record (FoxPro; dBASE III leaves 0)       |
// |     16 |    1 | length in bytes                                                      |
// |     17 |    1 | decimals (N, F)                                                      |
// |     18 |    1 | field flags (Visual FoxPro; zero when written): 0x01 system field    |
// |        |      | (hidden), 0x02 nullable, 0x04 binary                                 |
// |     19 |   13 | reserved (zero when written)                                         |
// Visual FoxPro tables have 263 more header bytes after 0x0D (the database backlink);
// the header length covers them. Records follow at the header length, each one byte
// ' ' (0x20, live) or '*' (0x2A, deleted) and then the fields in descriptor order.
// The byte 0x1A follows the last record.
//
// Field contents
// | TYPE | LENGTH | CONTENT                                                                |
// | C    | 1..254 | text in the table's code page, padded with blanks                      |
// | N F  | 1..20  | number as text, right-aligned, '.' as decimal point, blanks = 0; read  |
// |      |        | also in exponent form ("1.5E+03"), and all '*' (the mark of a number   |
// |      |        | too large for the field) as 0                                          |
// | D    | 8      | YYYYMMDD; eight blanks or "00000000" = the empty date                  |
// | L    | 1      | T t Y y = true; F f N n blank '?' = false                              |
// | M    | 10     | number of the first memo block as text, right-aligned; blanks = none   |
// | M    | 4      | (Visual FoxPro) number of the first memo block, little-endian; 0 = none |
// | I    | 4      | signed 32-bit integer                                                  |
// | B    | 8      | IEEE double                                                            |
// | Y    | 8      | signed 64-bit integer, units of 1/10000 (currency)                     |
// | T    | 8      | 32-bit Julian day number, then 32-bit milliseconds since midnight      |
// | V Q  | 1..254 | (Visual FoxPro) varchar / varbinary: the value, padded; when its       |
// |      |        | varying-length bit is set, the last byte holds the value's length      |
// | 0    | 1..    | (Visual FoxPro) the null flags, see below                              |
//
// Null flags (Visual FoxPro)
// A table of version 0x30..0x32 whose fields are nullable or of varying length has a last,
// hidden system field _NULLFLAGS of type '0' (descriptor flags 0x05). Its bits are handed
// out in field order, bit 0 of its first byte first: a V or Q field takes one bit, set when
// the value is shorter than the field; a nullable field (descriptor flag 0x02) takes one,
// set when the field is NULL (its bytes are then blank); a nullable V or Q field takes both,
// the varying-length bit first. A new record has every bit clear; writing a value into a
// field clears its null bit.
//
// FPT memo file (FoxPro)
// ======================
// Header (512 bytes at offset 0)
// | OFFSET | SIZE | MEANING                                                             |
// |      0 |    4 | number of the next free block (big-endian)                          |
// |      4 |    2 | reserved                                                            |
// |      6 |    2 | block size in bytes (big-endian; this layer writes 64)              |
// |      8 |  504 | reserved (zero)                                                     |
// Block n begins at n * block size; the blocks that overlap the header are never used.
// A memo is a run of consecutive blocks:
// | OFFSET | SIZE | MEANING                                                             |
// |      0 |    4 | kind: 0 picture, 1 text, 2 object (big-endian)                      |
// |      4 |    4 | length of the data in bytes (big-endian)                            |
// |      8 |    n | data, then padding up to the end of the last block                  |
//
// DBT memo file (dBASE III)
// =========================
// Header (512 bytes at offset 0)
// | OFFSET | SIZE | MEANING                                                             |
// |      0 |    4 | number of the next free block (little-endian)                       |
// |      4 |  508 | reserved                                                            |
// Blocks are 512 bytes; block n begins at n * 512. A dBASE III memo is text ended by
// 0x1A (usually 0x1A 0x1A). A memo that begins FF FF 08 00 (dBASE IV) is followed by a
// 4-byte little-endian length that counts these 8 bytes too.
//
// Record undo file (this layer's own, beside the table: its stem with the extension UND)
// =========================================================================================
// | OFFSET     | SIZE | MEANING                                                         |
// |          0 |    4 | mark: 2 while the images below belong to a write in flight, 0   |
// |            |      | otherwise; 1 (an older version's, whose file ends after the old |
// |            |      | image) is never used (little-endian, as the numbers below)      |
// |          4 |    4 | number of the record                                            |
// |          8 |    4 | n: length of each image (the table's record length)             |
// |         12 |    4 | CRC-32 of bytes 4..11 and of every byte from 16 to the end      |
// |         16 |    n | the old image: the record's bytes as they were on disk          |
// |     16 + n |    4 | the table's header length                                       |
// |     20 + n |    4 | the table's record count when the images were kept              |
// |     24 + n |    4 | the writer's page size: a kill cuts the write only between      |
// |            |      | pages of the file, a power loss keeps or loses whole pages      |
// |     28 + n |    n | the new image: the record's bytes as the write leaves them      |
// The file is as long as its header, the two images and their numbers; it is grown under a
// write lock on its byte 0. An older version's file has bytes 0..16 + n as here, with the
// mark 1 and the check sum over bytes 4..11 and the old image only (so that version finds
// this one's check sum wrong and never writes its image back). recordundo.h tells who writes
// and who reads it.

// Locks
// =====
// Programs sharing a table coordinate as the CDX family of xBase engines does on POSIX
// systems, so this program and theirs exclude each other. Open modes are flock() on the
// table file; everything else is a byte-range lock (POSIX open-file-description locks: they
// belong to one open handle, so two handles of one process exclude each other just as two
// processes do, and closing another handle of the same file drops none of them). The ranges
// lie far beyond the data, which they never touch.
//
// Table file (.DBF):
// | OFFSET               | SIZE        | MEANING                                              |
// | flock()              | whole file  | open: shared by every shared open, exclusive by an   |
// |                      |             | exclusive one, for as long as it is open             |
// | 0x7FFFFFFE           | 1           | append (write lock): held while a record is appended |
// |                      |             | and its count written; this layer holds it for every |
// |                      |             | change of a shared table, with its memos and keys,   |
// |                      |             | briefly, so others wait for it                       |
// | 0x7FFFFFFE - recno   | 1           | record lock (write lock) of record recno             |
// | 0x77FFFFFF           | 0x07FFFFFF  | file lock: every record's byte at once (records 1 to |
// |                      |             | 0x07FFFFFF)                                          |
// | 0x100000000 + n      | 1 (of       | this layer's own waiting range: a program of ours    |
// |                      | 0x10000)    | waiting for the append lock holds a read lock on one |
// |                      |             | byte of it, another byte for each wait, so that      |
// |                      |             | programs take turns (appendturns.h). Beyond every    |
// |                      |             | 32-bit offset: no layout of the family locks there,  |
// |                      |             | with flock() or without it (0x7FFFFFFF is where a    |
// |                      |             | build without it keeps its open mode)                |
// | 0x100010000          | 1           | this layer's own turn (write lock): held by the      |
// |                      |             | program of ours whose turn at the append lock it is, |
// |                      |             | between its appends too (appendturns.h)              |
// Index file (.CDX):
// | 0x7FFFFFFE           | 1           | read lock while pages are read, write lock while     |
// |                      |             | they are changed; whoever takes either compares the  |
// |                      |             | free-page pointer and change counter (bytes 4..11)   |
// |                      |             | with what it saw last and reads pages again when     |
// |                      |             | they moved                                           |
// | 0x7FFFFFF0           | 1           | this layer's own: held (write lock) by a program     |
// |                      |             | whose "changing" mark stays on the file after it     |
// |                      |             | let go of the index lock (changes held until a flush |
// |                      |             | under the file lock); other engines never lock it    |
// | 0x7FFFFFF1           | 1           | this layer's own session lock: held (read lock) by   |
// |                      |             | every session counted in the directory header        |
// |                      |             | (cdx_format.h), from its first change of the table   |
// |                      |             | to its clean close; other engines never lock it      |
// Memo file (.FPT):
// | 0                    | 1           | write lock while a memo block is allocated           |
// Record and file locks are refused at once when another handle holds a conflicting one;
// the append and index locks are waited for. A handle opened read-only cannot hold write
// locks: its exclusive open is a shared flock(), which keeps out exclusive opens but not
// shared ones, and it takes no record or file locks.

#include <cstddef>
#include <cstdint>

namespace xbase::format {

// DBF header
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kOffVersion = 0;
constexpr std::size_t kOffLastChange = 1;
constexpr std::size_t kOffRecordCount = 4;
constexpr std::size_t kOffHeaderLength = 8;
constexpr std::size_t kOffRecordLength = 10;
constexpr std::size_t kOffTableFlags = 28;
constexpr std::size_t kOffLanguageDriver = 29;

// Field descriptor
constexpr std::size_t kFieldNameSize = 11;
constexpr std::size_t kMaxFieldNameLength = 10;
constexpr std::size_t kOffFieldType = 11;
constexpr std::size_t kOffFieldOffset = 12;
constexpr std::size_t kOffFieldLength = 16;
constexpr std::size_t kOffFieldDecimals = 17;
constexpr std::size_t kOffFieldFlags = 18;

// Field flags (Visual FoxPro) and the null flags field
constexpr std::uint8_t kFieldNullable = 0x02;
constexpr char kNullFlagsType = '0';
constexpr char kNullFlagsName[] = "_NULLFLAGS";

// Fills a number field whose number is too large for it
constexpr char kNumberOverflowMark = '*';

constexpr std::uint8_t kHeaderTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr char kLiveFlag = ' ';
constexpr char kDeletedFlag = '*';

// Version bytes
constexpr std::uint8_t kDbase3 = 0x03;
constexpr std::uint8_t kDbase3Memo = 0x83;
constexpr std::uint8_t kFoxPro2Memo = 0xF5;
constexpr std::uint8_t kVisualFoxPro = 0x30;
constexpr std::uint8_t kVisualFoxProAutoinc = 0x31;
constexpr std::uint8_t kVisualFoxProVarchar = 0x32;

constexpr std::uint8_t kLanguageDriverWindows1252 = 0x03;

constexpr std::size_t kMaxFields = 255;
constexpr std::size_t kMaxNumericLength = 20;

// Memo files
constexpr std::size_t kMemoHeaderSize = 512;
constexpr std::size_t kFptOffNextFree = 0;
constexpr std::size_t kFptOffBlockSize = 6;
constexpr std::size_t kFptBlockHeaderSize = 8;
constexpr std::uint32_t kFptDefaultBlockSize = 64;
constexpr std::uint32_t kFptKindText = 1;
constexpr std::uint32_t kDbtBlockSize = 512;
constexpr std::uint8_t kDbtTerminator = 0x1A;
constexpr std::uint8_t kDbase4MemoMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr std::size_t kMemoPointerTextLength = 10;
constexpr std::size_t kMemoPointerBinaryLength = 4;

// Lock ranges (see the table above)
constexpr std::uint64_t kLockAppend = 0x7FFFFFFEull;
constexpr std::uint64_t kLockWaitingStart = 0x100000000ull;
constexpr std::uint64_t kLockWaitingLength = 0x10000;
constexpr std::uint64_t kLockTurn = kLockWaitingStart + kLockWaitingLength;
constexpr std::uint64_t kLockRecordEnd = 0x7FFFFFFEull; // record n at kLockRecordEnd - n
constexpr std::uint64_t kLockFileStart = 0x77FFFFFFull;
constexpr std::uint64_t kLockFileLength = 0x07FFFFFFull;
constexpr std::uint64_t kLockIndex = 0x7FFFFFFEull;
constexpr std::uint64_t kLockIndexChanging = 0x7FFFFFF0ull;
constexpr std::uint64_t kLockIndexSession = 0x7FFFFFF1ull;
constexpr std::uint64_t kLockMemo = 0;
constexpr std::uint8_t kFlagStructuralIndex = 0x01;
constexpr std::uint64_t kLockUndoGrowth = 0; // of the record undo file

// Record undo file (see above)
constexpr std::size_t kUndoOffMark = 0;
constexpr std::size_t kUndoOffRecno = 4;
constexpr std::size_t kUndoOffLength = 8;
constexpr std::size_t kUndoOffCheckSum = 12;
constexpr std::size_t kUndoImage = 16;
constexpr std::size_t kUndoOffHeaderLength = 0; // these four after the old image
constexpr std::size_t kUndoOffRecordCount = 4;
constexpr std::size_t kUndoOffPageSize = 8;
constexpr std::size_t kUndoNewImage = 12;
constexpr std::uint32_t kUndoMarked = 2;
constexpr std::uint32_t kUndoMarkedByOlderVersion = 1;

constexpr std::uint64_t recordLockOffset(std::uint32_t recno) { return kLockRecordEnd - recno; }

// Byte-order helpers over raw bytes; callers have checked the bounds.
inline std::uint16_t readLe16(const unsigned char *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t readLe32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t readLe64(const unsigned char *p)
{
    return std::uint64_t(readLe32(p)) | (std::uint64_t(readLe32(p + 4)) << 32);
}
inline std::uint16_t readBe16(const unsigned char *p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t readBe32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}
inline void writeLe16(unsigned char *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void writeLe32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline void writeBe16(unsigned char *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
inline void writeBe32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * (3 - i)));
}

} // namespace xbase::format
