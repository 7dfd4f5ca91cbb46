// CDX page encoding and decoding.
//
// Design notes
//  1. A new tree is written whole and packed: leaves filled as far as they go, interior
//     pages above them, the root last. Changes to an existing tree are made page by page
//     (decodePage/encodePage) by the index file (cdx.cpp).
//  2. Decoding trusts no number from the file: every offset, count, bit width and key part
//     length is checked against the page and the file before it is used, and every page is
//     visited at most once, so a damaged file ends in CorruptFile, never in a crash or a loop.
//  3. Leaf entries use the smallest whole number of bytes (at least 3) that holds the
//     duplicate and trailing counts for the key length and the largest record number of the
//     tree; the record number takes all remaining bits.

#include "xbase/cdx_page.h"

#include "xbase/cdx_format.h"
#include "xbase/errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace xbase::cdx {

// Reads n bytes at `at` as a little-endian number, lowest byte first; for example, bytes 0x34 0x12
// with n = 2 give 0x1234. The caller keeps at + n within b.
std::uint32_t getLE(std::string_view b, std::size_t at, std::size_t n)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// Reads four bytes, most significant first. The header's change counter and each interior entry's
// record number and child pointer are stored this way, unlike the rest of the format.
std::uint32_t getBE32(std::string_view b, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Writes the low n bytes of v, least significant first. Bits above 8n are dropped, so a value over
// 65535 written with n = 2 keeps only its low 16 bits. b must already hold at + n bytes.
void putLE(std::string &b, std::size_t at, std::uint64_t v, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Mirror of getBE32: byte 0 gets bits 24..31.
void putBE32(std::string &b, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

namespace {

// The number of bits needed to hold value, at least 1: 10 (binary 1010) gives 4, and both 0 and 1
// give 1.
unsigned bitsFor(std::uint64_t value)
{
    unsigned bits = 0;
    while (value >> bits)
        ++bits;
    return bits == 0 ? 1 : bits;
}

// Bit widths of a packed leaf entry: the record number in the low recordBits, then the duplicate
// count, then the trailing count, entryBytes bytes in all.
struct LeafLayout
{
    unsigned recordBits, duplicateBits, trailingBits, entryBytes;
};

// Both counts range over 0..keyLength, so each gets bitsFor(keyLength) bits, and the record number
// takes whatever the rounded-up byte count leaves. Key length 10 and largest record 1000: 4 bits
// per count, 10 + 8 = 18 bits, 3 bytes, recordBits 24 - 8 = 16. With largest record 100000 (17
// bits): 25 bits, 4 bytes, recordBits 24.
LeafLayout leafLayout(std::size_t keyLength, std::uint32_t maxRecno)
{
    LeafLayout l{};
    l.duplicateBits = l.trailingBits = bitsFor(keyLength);
    const unsigned total = bitsFor(maxRecno) + 2 * l.duplicateBits;
    l.entryBytes = std::max(3u, (total + 7) / 8);
    l.recordBits = l.entryBytes * 8 - 2 * l.duplicateBits;
    return l;
}

// 64 is handled apart because shifting a 64-bit value by 64 is undefined in C++; mask(8) is 0xFF
// and mask(0) is 0.
std::uint64_t mask(unsigned bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

// Every byte not set here is zero, so the left and right links and the free space start at 0 until
// they are written.
std::string newPage(std::uint16_t attributes, std::size_t count)
{
    std::string p(kPageSize, '\0');
    putLE(p, page::kAttributes, attributes, 2);
    putLE(p, page::kCount, count, 2);
    return p;
}

// Page i of the image lies at byte i * kPageSize of `pages` and has file offset offsets[i]. This
// links pages firstIndex .. firstIndex + count - 1 into a chain in that order, with kNoPage at
// both ends, so each level is linked only within itself.
void linkSiblings(std::string &pages, const std::vector<std::uint32_t> &offsets, std::size_t firstIndex, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = (firstIndex + i) * kPageSize;
        putLE(pages, at + page::kLeft, i == 0 ? kNoPage : offsets[firstIndex + i - 1], 4);
        putLE(pages, at + page::kRight, i + 1 == count ? kNoPage : offsets[firstIndex + i + 1], 4);
    }
}

// An empty leaf carrying the layout's masks and widths; its count stays 0, and fillLeaf sets its
// free space.
std::string newLeaf(const LeafLayout &layout)
{
    std::string p = newPage(page::kLeaf, 0);
    putLE(p, page::kRecordMask, mask(layout.recordBits), 4);
    p[page::kDuplicateMask] = static_cast<char>(mask(layout.duplicateBits));
    p[page::kTrailingMask] = static_cast<char>(mask(layout.trailingBits));
    p[page::kRecordBits] = static_cast<char>(layout.recordBits);
    p[page::kDuplicateBits] = static_cast<char>(layout.duplicateBits);
    p[page::kTrailingBits] = static_cast<char>(layout.trailingBits);
    p[page::kEntryBytes] = static_cast<char>(layout.entryBytes);
    return p;
}

// Counts the blanks at the key's end: "AB  " gives 2, and a key of only blanks gives its whole
// length.
std::size_t trailingBlanks(std::string_view key)
{
    const std::size_t lastNonBlank = key.find_last_not_of(' ');
    return lastNonBlank == std::string_view::npos ? key.size() : key.size() - lastNonBlank - 1;
}

// The leading bytes `key` shares with `previous`, at most `limit`; eight bytes a step.
std::size_t sharedBytes(std::string_view key, std::string_view previous, std::size_t limit)
{
    std::size_t shared = 0;
    // Whole 8-byte words are compared while they lie within limit; both views must hold at least
    // limit bytes.
    for (; shared + 8 <= limit; shared += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, key.data() + shared, 8);
        std::memcpy(&b, previous.data() + shared, 8);
        if (a != b) {
            // On a little-endian host, byte 0 of the word is its least significant, so countr_zero
            // / 8 is the index of the first differing byte. A first difference in byte 2 gives
            // 16..23 trailing zeros, hence index 2. On big-endian, the same count is taken from
            // the top.
            const std::uint64_t differ = a ^ b;
            return shared
                + std::size_t(std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                         : std::countl_zero(differ))
                / 8;
        }
    }
    // The last limit % 8 bytes go one by one.
    while (shared < limit && key[shared] == previous[shared])
        ++shared;
    return shared;
}

// Puts keys from `from` on into the leaf `p` as far as they fit (at least one) and answers
// the index after the last one placed. `Keys` gives size(), key(i) and recno(i).
template <typename Keys>
std::size_t fillLeaf(std::string &p, const Keys &keys, std::size_t keyLength, std::size_t from, const LeafLayout &layout)
{
    // Entries fill upward from kLeafEntries and key bytes fill downward from the page end; `used`
    // sums both. `trailing` lives across iterations for the rule below.
    std::size_t used = 0, count = 0, keyEnd = kPageSize, trailing = 0;
    std::size_t i = from;
    for (; i < keys.size(); ++i) {
        const std::string_view key = keys.key(i);
        // A sorted tag holds long runs of equal keys: such a key keeps the previous one's
        // trailing blanks and stores no byte of its own.
        const std::size_t shared = count > 0 ? sharedBytes(key, keys.key(i - 1), keyLength) : 0;
        if (shared < keyLength)
            trailing = trailingBlanks(key);
        // Shared bytes that lie inside the trailing blanks are not counted as duplicates, since
        // the blanks are already counted once. Key length 8, "ABC     " then "ABD     ": shared 2,
        // trailing 5, duplicate 2, stored 1 ("D"). "ABC     " after "ABC     ": shared 8, trailing
        // kept at 5, duplicate 3, stored 0. The first entry of a page has shared 0, so no page
        // depends on another.
        const std::size_t duplicate = std::min(shared, keyLength - trailing);
        const std::size_t stored = keyLength - duplicate - trailing;
        // The first entry is placed whatever its size, so each call advances by at least one key
        // while any remain, and the build loop always ends.
        if (count > 0 && used + layout.entryBytes + stored > page::kLeafSpace)
            break;
        // The record number goes in the low bits. It must fit recordBits, which leafLayout sized
        // for the largest record number it was given.
        const std::uint64_t packed = keys.recno(i) | (std::uint64_t(duplicate) << layout.recordBits)
            | (std::uint64_t(trailing) << (layout.recordBits + layout.duplicateBits));
        putLE(p, page::kLeafEntries + count * layout.entryBytes, packed, layout.entryBytes);
        keyEnd -= stored;
        std::memcpy(p.data() + keyEnd, key.data() + duplicate, stored);
        used += layout.entryBytes + stored;
        ++count;
    }
    // Count and free space are written once the loop stops, from what was actually placed.
    putLE(p, page::kCount, count, 2);
    putLE(p, page::kFreeSpace, page::kLeafSpace - used, 2);
    return i;
}

// Returns entry k's packed bits, assembled byte by byte so the result does not depend on the
// host's byte order.
std::uint64_t packedEntry(std::string_view p, std::size_t k, unsigned entryBytes)
{
    const std::size_t at = page::kLeafEntries + k * entryBytes;
    if (at + 8 <= p.size()) { // one load: the bytes past the entry are masked off
        unsigned char b[8];
        std::memcpy(b, p.data() + at, 8);
        std::uint64_t packed = 0;
        for (unsigned byte = 0; byte < 8; ++byte)
            packed |= std::uint64_t(b[byte]) << (8 * byte);
        // For an 8-byte entry, mask(64) keeps all bits.
        return packed & mask(8 * entryBytes);
    }
    std::uint64_t packed = 0;
    for (unsigned byte = 0; byte < entryBytes; ++byte)
        packed |= std::uint64_t(static_cast<unsigned char>(p[at + byte])) << (8 * byte);
    return packed;
}

// True when all seven layout fields in the leaf's header equal `layout`; the in-place edits below
// check this before reading or writing packed entries.
bool hasLayout(std::string_view p, const LeafLayout &layout)
{
    return getLE(p, page::kRecordMask, 4) == mask(layout.recordBits)
        && static_cast<unsigned char>(p[page::kDuplicateMask]) == mask(layout.duplicateBits)
        && static_cast<unsigned char>(p[page::kTrailingMask]) == mask(layout.trailingBits)
        && static_cast<unsigned char>(p[page::kRecordBits]) == layout.recordBits
        && static_cast<unsigned char>(p[page::kDuplicateBits]) == layout.duplicateBits
        && static_cast<unsigned char>(p[page::kTrailingBits]) == layout.trailingBits
        && static_cast<unsigned char>(p[page::kEntryBytes]) == layout.entryBytes;
}

// Zero for an empty list, which still gives a valid layout since bitsFor(0) is 1.
std::uint32_t largestRecno(const PageEntries &entries)
{
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        largest = std::max(largest, entries.recno(i));
    return largest;
}

[[noreturn]] void corrupt(const std::string &file, std::uint64_t offset, const std::string &what)
{
    throw CorruptFile(file, offset, what);
}

} // namespace

// Each interior entry is the key plus a 4-byte record number and a 4-byte child pointer, so
// capacity is the entry space divided by keyLength + 8, rounded down.
std::size_t interiorCapacity(std::size_t keyLength) { return (kPageSize - page::kInteriorEntries) / (keyLength + 8); }

// Builds a fresh tag header; the free list always starts empty, while the root, counter, key
// length, options and direction come from h.
std::string encodeHeader(const TreeHeader &h)
{
    // Both lengths count a terminating NUL, which the zero-filled buffer supplies; that is why the
    // error text allows kPoolSize - 2 characters.
    const std::size_t keyLen = h.keyExpression.size() + 1;
    const std::size_t forLen = h.forCondition.size() + 1;
    if (keyLen + forLen > header::kPoolSize)
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               "key expression and FOR condition together exceed "
                                   + std::to_string(header::kPoolSize - 2) + " characters");
    std::string b(kHeaderSize, '\0');
    putLE(b, header::kRoot, h.root, 4);
    putLE(b, header::kFreeList, kNoPage, 4);
    putBE32(b, header::kChangeCounter, h.changeCounter);
    putLE(b, header::kKeyLength, h.keyLength, 2);
    b[header::kOptions] = static_cast<char>(h.options);
    b[header::kSignature] = static_cast<char>(header::kSignatureValue);
    putLE(b, header::kDescending, h.descending ? 1 : 0, 2);
    // The FOR condition's position and length are recorded even when it is empty, as length 1
    // (just its NUL).
    putLE(b, header::kForPosition, keyLen, 2);
    putLE(b, header::kForLength, forLen, 2);
    putLE(b, header::kKeyPosition, 0, 2);
    putLE(b, header::kKeyExprLength, keyLen, 2);
    b.replace(header::kPool, h.keyExpression.size(), h.keyExpression);
    b.replace(header::kPool + keyLen, h.forCondition.size(), h.forCondition);
    return b;
}

// Reads only the tag's definition, without checking key length or options; decodeHeader adds those
// checks. The header must start on a page boundary and lie wholly within the file.
TreeHeader decodeDefinition(std::string_view file, std::uint32_t offset, const std::string &fileName)
{
    if (offset % kPageSize != 0 || std::uint64_t(offset) + kHeaderSize > file.size())
        corrupt(fileName, offset, "tag header outside the file");
    const std::string_view b = file.substr(offset, kHeaderSize);
    TreeHeader h;
    h.root = getLE(b, header::kRoot, 4);
    h.changeCounter = getBE32(b, header::kChangeCounter);
    h.keyLength = static_cast<std::uint16_t>(getLE(b, header::kKeyLength, 2));
    h.options = static_cast<std::uint8_t>(b[header::kOptions]);
    h.descending = getLE(b, header::kDescending, 2) != 0;

    // The key expression starts the pool; the FOR condition follows its NUL.
    const std::string_view pool = b.substr(header::kPool, header::kPoolSize);
    const std::size_t keyEnd = pool.find('\0');
    if (keyEnd == std::string_view::npos)
        corrupt(fileName, offset + header::kPool, "key expression not terminated");
    h.keyExpression = std::string(pool.substr(0, keyEnd));
    // Without kHasFor in the options, whatever follows the key expression's NUL in the pool is
    // ignored.
    if (h.options & header::kHasFor) {
        const std::size_t forEnd = pool.find('\0', keyEnd + 1);
        if (forEnd == std::string_view::npos)
            corrupt(fileName, offset + header::kPool + keyEnd + 1, "FOR condition not terminated");
        h.forCondition = std::string(pool.substr(keyEnd + 1, forEnd - keyEnd - 1));
    }
    return h;
}

// Adds to decodeDefinition the checks that the key length is 1..kMaxKeyLength and that the header
// is marked compact; either fault reports the offset of its field.
TreeHeader decodeHeader(std::string_view file, std::uint32_t offset, const std::string &fileName)
{
    TreeHeader h = decodeDefinition(file, offset, fileName);
    if (h.keyLength == 0 || h.keyLength > kMaxKeyLength)
        corrupt(fileName, offset + header::kKeyLength, "key length " + std::to_string(h.keyLength) + " out of range");
    if (!(h.options & header::kCompact))
        corrupt(fileName, offset + header::kOptions, "not a compact index header");
    return h;
}

// Builds a packed tree bottom-up in one buffer: leaves first, then each interior level, so the
// root is the last page. nextPage is called once per page, in the order pages are appended, and
// its results become image.offsets, index for index with the pages.
TreeImage encodeTree(const KeyList &keys, const std::function<std::uint32_t()> &nextPage)
{
    const std::size_t keyLength = keys.keyLength();
    // Every leaf shares one layout, sized for the largest record number in the whole list.
    std::uint32_t maxRecno = 0;
    for (std::size_t i = 0; i < keys.size(); ++i)
        maxRecno = std::max(maxRecno, keys.recno(i));
    const LeafLayout layout = leafLayout(keyLength, maxRecno);

    TreeImage image;
    // One page of the current level, named by the index of the last key in its subtree, which is
    // the key its parent entry repeats.
    struct Child
    {
        std::size_t last; // index of the last key below the child
        std::uint32_t offset;
    };
    std::vector<Child> level;

    // Leaves. Room for the most pages the keys can take, so the image is never moved while it
    // grows; room it does not use is never touched.
    const std::size_t fullEntry = layout.entryBytes + keyLength;
    // fillLeaf stops only when the next entry would not fit, so each finished leaf holds more than
    // kLeafSpace - fullEntry bytes, while no entry exceeds fullEntry; this bounds the leaf count.
    const std::size_t mostLeaves = keys.size() * fullEntry / (page::kLeafSpace - fullEntry) + 1;
    // Each level above holds at most 1/capacity of the pages below it, rounded up, so all levels
    // together come to about mostLeaves / (capacity - 1), with 8 pages added on top.
    const std::size_t mostInterior = mostLeaves / (interiorCapacity(keyLength) - 1) + 8;
    image.pages.reserve((mostLeaves + mostInterior) * kPageSize);
    image.offsets.reserve(mostLeaves + mostInterior);
    std::size_t i = 0;
    // A do-while, so an empty key list still makes one empty leaf, which then becomes the root.
    do {
        std::string p = newLeaf(layout);
        const std::size_t first = i;
        i = fillLeaf(p, keys, keyLength, i, layout);
        image.offsets.push_back(nextPage());
        // With no keys, i stays at first; last is then 0 but is never read, since a single page
        // gets no parent.
        level.push_back({i == first ? 0 : i - 1, image.offsets.back()});
        image.pages += p;
    } while (i < keys.size());
    // The leaves are the first level.size() pages of the image.
    linkSiblings(image.pages, image.offsets, 0, level.size());

    // Interior levels until one page is left.
    const std::size_t capacity = interiorCapacity(keyLength);
    while (level.size() > 1) {
        std::vector<Child> above;
        // Index in the image of this level's first page, used for linking the level once it is
        // built.
        const std::size_t levelStart = image.pages.size() / kPageSize;
        // Children are grouped capacity at a time, in order; with capacity 20, for example, 45
        // children give pages of 20, 20 and 5 entries.
        for (std::size_t c = 0; c < level.size(); c += capacity) {
            const std::size_t n = std::min(capacity, level.size() - c);
            std::string p = newPage(0, n);
            for (std::size_t k = 0; k < n; ++k) {
                const Child &child = level[c + k];
                const std::size_t at = page::kInteriorEntries + k * (keyLength + 8);
                // Each entry repeats the last key and record number of its child's subtree, the
                // rule that TreeReader::visit checks on reading.
                p.replace(at, keyLength, keys.key(child.last));
                putBE32(p, at + keyLength, keys.recno(child.last));
                putBE32(p, at + keyLength + 4, child.offset);
            }
            image.offsets.push_back(nextPage());
            // The new page's last key is its last child's, which keeps that rule on every level.
            above.push_back({level[c + n - 1].last, image.offsets.back()});
            image.pages += p;
        }
        linkSiblings(image.pages, image.offsets, levelStart, above.size());
        level = std::move(above);
    }
    // The loop ends with one page left, and it was the last one appended.
    image.root = level.front().offset;
    const std::size_t rootAt = image.pages.size() - kPageSize; // the root is the last page
    // Adds the root flag to the page's existing attributes, so a tree of one leaf is marked both
    // leaf and root.
    putLE(image.pages, rootAt, getLE(image.pages, rootAt, 2) | page::kRoot, 2);
    return image;
}

// Gives pages consecutive offsets firstPage, firstPage + kPageSize, and so on; std::exchange
// returns the current value and advances it.
TreeImage encodeTree(const KeyList &keys, std::uint32_t firstPage)
{
    std::uint32_t next = firstPage;
    return encodeTree(keys, [&next] { return std::exchange(next, next + std::uint32_t(kPageSize)); });
}

namespace {

// Where readLeaf puts the entries of a whole tree: one list.
struct IntoKeyList
{
    KeyList &list;
    void reserve(std::size_t) {}
    char *add(std::uint32_t recno) { return list.add(recno); }
    // add has already appended the entry being filled, so the key before it is at size() - 2.
    const char *previous() const { return list.key(list.size() - 2).data(); }
};

// Where readLeaf puts the entries of one page, with room for a few more: a leaf that is
// changed mostly gains keys.
struct IntoPageEntries
{
    PageEntries &entries;
    void reserve(std::size_t count) { entries.reserve(count + 8); }
    char *add(std::uint32_t recno) { return entries.add(recno); }
    const char *previous() const { return entries.key(entries.size() - 2).data(); }
};

// Where readLeaf puts the entries of a leaf that is only checked: nowhere, but for the key
// before the last.
struct IntoNothing
{
    // Two key slots that add alternates between, with previous always naming the other slot. The
    // first add fills the second half, whose previous is the first half; the next add fills the
    // first half, whose previous is the second. Slots are not cleared between uses, so only the
    // bytes readLeaf writes matter.
    std::string keys;
    bool second = false;
    explicit IntoNothing(std::size_t keyLength) : keys(2 * keyLength, ' ') {}
    void reserve(std::size_t) {}
    char *add(std::uint32_t)
    {
        second = !second;
        return keys.data() + (second ? keys.size() / 2 : 0);
    }
    const char *previous() const { return keys.data() + (second ? 0 : keys.size() / 2); }
};

// Appends the entries of the leaf `p` (at `offset`) to `entries` (IntoKeyList or IntoPageEntries).
template <typename Out>
void readLeaf(std::string_view p, std::uint32_t offset, std::size_t keyLength, Out entries, const std::string &fileName)
{
    const std::size_t count = getLE(p, page::kCount, 2);
    const unsigned recordBits = static_cast<unsigned char>(p[page::kRecordBits]);
    const unsigned duplicateBits = static_cast<unsigned char>(p[page::kDuplicateBits]);
    const unsigned trailingBits = static_cast<unsigned char>(p[page::kTrailingBits]);
    const unsigned entryBytes = static_cast<unsigned char>(p[page::kEntryBytes]);
    // A recordBits above 32 would not fit a uint32 record number, and an entryBytes above 8 would
    // not fit the 64-bit packed value. The three widths must fit the entry, and zero record bits
    // would make every record number 0.
    if (entryBytes == 0 || entryBytes > 8 || recordBits == 0 || recordBits > 32 || duplicateBits > 16
        || trailingBits > 16 || recordBits + duplicateBits + trailingBits > entryBytes * 8)
        corrupt(fileName, offset + page::kRecordBits, "leaf bit layout is impossible");
    // Only the entry array is checked here; key bytes are checked against it entry by entry below.
    if (count * entryBytes > page::kLeafSpace)
        corrupt(fileName, offset + page::kCount, "leaf holds more entries than fit");

    // Key bytes are consumed downward from the page end, with entry 0's at the very top.
    std::size_t keyEnd = kPageSize;
    const std::size_t entriesEnd = page::kLeafEntries + count * entryBytes;
    entries.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = page::kLeafEntries + k * entryBytes;
        std::uint64_t packed = 0;
        for (unsigned byte = 0; byte < entryBytes; ++byte)
            packed |= std::uint64_t(static_cast<unsigned char>(p[at + byte])) << (8 * byte);
        const auto recno = static_cast<std::uint32_t>(packed & mask(recordBits));
        const std::size_t duplicate = (packed >> recordBits) & mask(duplicateBits);
        const std::size_t trailing = (packed >> (recordBits + duplicateBits)) & mask(trailingBits);
        if (recno == 0)
            corrupt(fileName, offset + at, "record number 0");
        // The duplicate and trailing counts must together fit the key. The first entry of a leaf
        // has no earlier key on this page to share with.
        if (duplicate + trailing > keyLength || (k == 0 && duplicate > 0))
            corrupt(fileName, offset + at, "key length does not match the tag's key length");
        const std::size_t stored = keyLength - duplicate - trailing;
        // Key bytes may reach down to the end of the entry array but not into it.
        if (keyEnd < entriesEnd + stored)
            corrupt(fileName, offset + at, "key bytes overlap the entries");
        keyEnd -= stored;
        // The duplicate part is copied from the key before and the stored part from the page. The
        // trailing part is left as add returned it; PageEntries::add fills it with blanks.
        char *key = entries.add(recno);
        if (duplicate > 0)
            std::memcpy(key, entries.previous(), duplicate);
        p.substr(keyEnd, stored).copy(key + duplicate, stored);
    }
}

std::size_t interiorEntryAt(std::size_t k, std::size_t keyLength) { return page::kInteriorEntries + k * (keyLength + 8); }

// An interior page must hold 1..interiorCapacity(keyLength) entries; the upper bound also keeps
// every entry inside the page.
std::size_t checkedInteriorCount(std::string_view p, std::uint32_t offset, std::size_t keyLength,
                                 const std::string &fileName)
{
    const std::size_t count = getLE(p, page::kCount, 2);
    if (count == 0 || count > interiorCapacity(keyLength))
        corrupt(fileName, offset + page::kCount, "interior page holds " + std::to_string(count) + " keys");
    return count;
}

// Rejects any value above the root and leaf flags combined; the returned value may carry either
// flag, both or neither.
std::uint32_t checkedAttributes(std::string_view p, std::uint32_t offset, const std::string &fileName)
{
    const std::uint32_t attributes = getLE(p, page::kAttributes, 2);
    if (attributes > (page::kRoot | page::kLeaf))
        corrupt(fileName, offset + page::kAttributes, "unknown page attributes");
    return attributes;
}

// The recursive reader behind decodeTree. `entries` gathers every key in tree order, `visited`
// stops a page from being read twice, and `leaves` lists leaves in the order reached, left to
// right. leafDepth is the depth of the first leaf, or -1 before one is found.
struct TreeReader
{
    std::string_view file;
    std::size_t keyLength;
    const std::string &fileName;
    KeyList entries;
    std::unordered_set<std::uint32_t> visited;
    std::vector<std::uint32_t> leaves;
    int leafDepth = -1;

    // Bounds the recursion of visit, so a long chain of interior pages ends in CorruptFile instead
    // of exhausting the stack.
    static constexpr int kMaxDepth = 32;

    // Checks an offset before reading: it must be page-aligned, past the header area and wholly
    // within the file. referencedAt is the file position of the pointer, which the error reports.
    std::string_view pageAt(std::uint32_t offset, std::uint64_t referencedAt)
    {
        if (offset % kPageSize != 0 || offset < kHeaderSize || std::uint64_t(offset) + kPageSize > file.size())
            corrupt(fileName, referencedAt, "page pointer " + std::to_string(offset) + " outside the file");
        // A page seen before means a cycle or a page shared by two parents, and either is a fault
        // here.
        if (!visited.insert(offset).second)
            corrupt(fileName, referencedAt, "page " + std::to_string(offset) + " is reached twice");
        return file.substr(offset, kPageSize);
    }

    // Every page below the root holds at least one key, and an interior entry names the last
    // entry of its child's subtree: a page that lost its keys is found here, not by seeks
    // that miss.
    void visit(std::uint32_t offset, std::uint64_t referencedAt, int depth)
    {
        if (depth > kMaxDepth)
            corrupt(fileName, referencedAt, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
        const std::string_view p = pageAt(offset, referencedAt);
        const std::uint32_t attributes = checkedAttributes(p, offset, fileName);
        if (attributes & page::kLeaf) {
            // All leaves must be at one depth.
            if (leafDepth >= 0 && leafDepth != depth)
                corrupt(fileName, offset, "leaf pages on different levels");
            leafDepth = depth;
            leaves.push_back(offset);
            const std::size_t before = entries.size();
            readLeaf(p, offset, keyLength, IntoKeyList{entries}, fileName);
            // Only the root may be an empty leaf, as it is for a tag with no keys.
            if (depth > 0 && entries.size() == before)
                corrupt(fileName, offset + page::kCount, "leaf below the root holds no keys");
            return;
        }
        const std::size_t count = checkedInteriorCount(p, offset, keyLength, fileName);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t at = interiorEntryAt(k, keyLength);
            const std::size_t before = entries.size();
            // The child pointer follows the key and the 4-byte record number; the pointer's own
            // file position is passed on for error messages.
            visit(getBE32(p, at + keyLength + 4), offset + at + keyLength + 4, depth + 1);
            // Once the child's subtree is read, the list's last entry must match this entry's key
            // and record number exactly.
            if (entries.size() == before || entries.key(entries.size() - 1) != p.substr(at, keyLength)
                || entries.recno(entries.size() - 1) != getBE32(p, at + keyLength))
                corrupt(fileName, offset + at, "interior key differs from its child's last key");
        }
    }

    // `leaves` is in key order, so each leaf's left and right links must name its neighbours in
    // that list, with kNoPage at the two ends. Interior pages' links are not checked.
    void checkSiblings()
    {
        for (std::size_t k = 0; k < leaves.size(); ++k) {
            const std::string_view p = file.substr(leaves[k], kPageSize);
            const std::uint32_t left = getLE(p, page::kLeft, 4);
            const std::uint32_t right = getLE(p, page::kRight, 4);
            if (left != (k == 0 ? kNoPage : leaves[k - 1]))
                corrupt(fileName, leaves[k] + page::kLeft, "left link does not match the tree");
            if (right != (k + 1 == leaves.size() ? kNoPage : leaves[k + 1]))
                corrupt(fileName, leaves[k] + page::kRight, "right link does not match the tree");
        }
    }
};

} // namespace

// Reads and checks a whole tree into one KeyList. checkSiblings must run after visit, which fills
// the leaf list it checks. rootPointerAt is where the root pointer is stored, and it is reported
// if the root is bad.
KeyList decodeTree(std::string_view file, std::uint32_t root, std::uint64_t rootPointerAt, std::size_t keyLength,
                   const std::string &fileName)
{
    TreeReader reader{file, keyLength, fileName, KeyList(keyLength), {}, {}, -1};
    reader.visit(root, rootPointerAt, 0);
    reader.checkSiblings();
    return std::move(reader.entries);
}

namespace {

// Walks the tree at `root`, each page once. Refusing: every fault is a CorruptFile. Otherwise a
// pointer outside the file leads nowhere and a page that is no tree page is counted but not
// followed.
std::vector<std::uint32_t> walkTree(std::string_view file, std::uint32_t root, std::uint64_t rootPointerAt,
                                    std::size_t keyLength, const std::string &fileName, bool refusing)
{
    // Iterative, with an explicit stack, so nothing recurses and depth needs no limit. Pages are
    // taken last-in-first-out, so children are visited last entry first and `pages` is not in key
    // order.
    std::vector<std::uint32_t> pages;
    std::unordered_set<std::uint32_t> visited;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> toVisit{{root, rootPointerAt}}; // page, where it is named
    while (!toVisit.empty()) {
        const auto [offset, referencedAt] = toVisit.back();
        toVisit.pop_back();
        if (offset % kPageSize != 0 || offset < kHeaderSize || std::uint64_t(offset) + kPageSize > file.size()) {
            if (!refusing)
                continue;
            corrupt(fileName, referencedAt, "page pointer " + std::to_string(offset) + " outside the file");
        }
        // A page reached again is skipped silently in both modes, unlike in decodeTree.
        if (!visited.insert(offset).second)
            continue;
        const std::string_view p = file.substr(offset, kPageSize);
        // The page is recorded before its checks, so in the tolerant mode a page that fails them
        // is still listed.
        pages.push_back(offset);
        try {
            if (checkedAttributes(p, offset, fileName) & page::kLeaf) {
                // Leaves are read through IntoNothing, which keeps no keys; the read serves only
                // to find faults.
                readLeaf(p, offset, keyLength, IntoNothing(keyLength), fileName);
                continue;
            }
            const std::size_t count = checkedInteriorCount(p, offset, keyLength, fileName);
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t at = interiorEntryAt(k, keyLength) + keyLength + 4;
                toVisit.emplace_back(getBE32(p, at), offset + at);
            }
        } catch (const CorruptFile &) {
            if (refusing)
                throw;
        }
    }
    return pages;
}

} // namespace

// Every page of the tree, failing on the first fault.
std::vector<std::uint32_t> treePages(std::string_view file, std::uint32_t root, std::uint64_t rootPointerAt,
                                     std::size_t keyLength, const std::string &fileName)
{
    return walkTree(file, root, rootPointerAt, keyLength, fileName, true);
}

// Every page the tree reaches, however damaged. Faults are swallowed, so the pointer position
// passed as 0 is never reported.
std::vector<std::uint32_t> pagesNamed(std::string_view file, std::uint32_t root, std::size_t keyLength,
                                      const std::string &fileName)
{
    return walkTree(file, root, 0, keyLength, fileName, false);
}

// Decodes one page, whose bytes sit at file offset `offset`, into a Page: leaves through readLeaf,
// interior pages entry by entry.
Page decodePage(std::string_view bytes, std::uint32_t offset, std::size_t keyLength, const std::string &fileName)
{
    Page page(keyLength);
    page.attributes = static_cast<std::uint16_t>(checkedAttributes(bytes, offset, fileName));
    page.left = getLE(bytes, page::kLeft, 4);
    page.right = getLE(bytes, page::kRight, 4);
    if (page.leaf()) {
        readLeaf(bytes, offset, keyLength, IntoPageEntries{page.entries}, fileName);
        return page;
    }
    const std::size_t count = checkedInteriorCount(bytes, offset, keyLength, fileName);
    // Leaves room for one entry more than the page holds.
    page.entries.reserve(count + 1);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = interiorEntryAt(k, keyLength);
        const std::uint32_t child = getBE32(bytes, at + keyLength + 4);
        // Only alignment and the header area can be checked here, since one page's bytes do not
        // give the file's size.
        if (child % kPageSize != 0 || child < kHeaderSize)
            corrupt(fileName, offset + at + keyLength + 4, "page pointer " + std::to_string(child) + " outside the file");
        page.entries.push_back(bytes.substr(at, keyLength), getBE32(bytes, at + keyLength), child);
    }
    return page;
}

// Re-encodes a Page from scratch and returns nullopt when its entries do not fit one page. A leaf
// gets a layout sized for its own largest record number, which may differ from the one it was read
// with.
std::optional<std::string> encodePage(const Page &page, std::size_t keyLength)
{
    std::string p;
    if (page.leaf()) {
        const LeafLayout layout = leafLayout(keyLength, largestRecno(page.entries));
        p = newLeaf(layout);
        // fillLeaf stops early when space runs out, and anything short of all entries is reported
        // as not fitting.
        if (fillLeaf(p, page.entries, keyLength, 0, layout) != page.entries.size())
            return std::nullopt;
    } else {
        if (page.entries.size() > interiorCapacity(keyLength))
            return std::nullopt;
        p = newPage(0, page.entries.size());
        for (std::size_t k = 0; k < page.entries.size(); ++k) {
            const std::size_t at = interiorEntryAt(k, keyLength);
            std::memcpy(p.data() + at, page.entries.key(k).data(), keyLength);
            putBE32(p, at + keyLength, page.entries.recno(k));
            putBE32(p, at + keyLength + 4, page.entries.child(k));
        }
    }
    // Attributes and links come from the Page, replacing what newPage or newLeaf set.
    putLE(p, page::kAttributes, page.attributes, 2);
    putLE(p, page::kLeft, page.left, 4);
    putLE(p, page::kRight, page.right, 4);
    return p;
}

// Inserts entry `inserted` of `page` into the leaf's current bytes in place, without re-encoding
// the page. page.entries already holds the new entry, while bytes hold the page without it.
// Returns OtherLayout when the bytes cannot be edited this way and Full when the result would not
// fit; the bytes change only on Inserted.
LeafInsert insertIntoLeaf(std::string &bytes, const Page &page, std::size_t inserted, std::size_t keyLength)
{
    const std::size_t before = page.entries.size() - 1; // the entries `bytes` hold
    if (!page.leaf() || bytes.size() != kPageSize || getLE(bytes, page::kCount, 2) != before)
        return LeafInsert::OtherLayout;
    // The layout of a page depends on its largest record number through the entry width
    // alone, so the bytes' layout stays right as long as the new record number fits it.
    LeafLayout layout = leafLayout(keyLength, page.entries.recno(inserted));
    const unsigned entryBytes = static_cast<unsigned char>(bytes[page::kEntryBytes]);
    // The page's entry width must hold the new record number and fit the 64-bit packed value.
    if (entryBytes < layout.entryBytes || entryBytes > 8)
        return LeafInsert::OtherLayout;
    layout.entryBytes = entryBytes;
    // Record bits follow the width actually used on the page, which may be wider than the new
    // record number needs.
    layout.recordBits = entryBytes * 8 - layout.duplicateBits - layout.trailingBits;
    if (!hasLayout(bytes, layout))
        return LeafInsert::OtherLayout;
    const auto storedOf = [&](std::uint64_t packed) {
        const std::size_t duplicate = (packed >> layout.recordBits) & mask(layout.duplicateBits);
        const std::size_t trailing = (packed >> (layout.recordBits + layout.duplicateBits)) & mask(layout.trailingBits);
        return keyLength - duplicate - trailing;
    };
    // Key bytes of the entries before the new one, and of those after it: the free space
    // gives their sum, so only the shorter side is read.
    const std::size_t keyBytes = page::kLeafSpace - getLE(bytes, page::kFreeSpace, 2) - before * entryBytes;
    std::size_t headBytes = 0, tailBytes = 0;
    // With 10 entries and the new one at 3, for example, entries 0..2 are read; with the new one
    // at 8, entries 8 and 9.
    if (inserted <= before / 2) {
        for (std::size_t k = 0; k < inserted; ++k)
            headBytes += storedOf(packedEntry(bytes, k, entryBytes));
        tailBytes = keyBytes - headBytes;
    } else {
        for (std::size_t k = inserted; k < before; ++k)
            tailBytes += storedOf(packedEntry(bytes, k, entryBytes));
        headBytes = keyBytes - tailBytes;
    }

    // The new entry and the one after it (its duplicate bytes now refer to the new key) are
    // encoded afresh; the entries further on keep their bytes and only move, down the page:
    // the next entry shares at most the new key's stored bytes more than before.
    struct Encoded
    {
        std::uint64_t packed = 0;
        std::size_t duplicate = 0, stored = 0;
    };
    const auto encode = [&](std::size_t k) {
        const std::string_view key = page.entries.key(k);
        // Unlike fillLeaf, the shared part below is limited by this key's own trailing blanks.
        // Equal keys have equal blanks, so both ways give the same counts.
        const std::size_t trailing = trailingBlanks(key);
        Encoded e;
        if (k > 0)
            e.duplicate = sharedBytes(key, page.entries.key(k - 1), keyLength - trailing);
        e.stored = keyLength - e.duplicate - trailing;
        e.packed = page.entries.recno(k) | (std::uint64_t(e.duplicate) << layout.recordBits)
            | (std::uint64_t(trailing) << (layout.recordBits + layout.duplicateBits));
        return e;
    };
    // hasNext is false when the new entry goes last; otherwise entry `inserted` of the old bytes
    // is the one that will follow it.
    const bool hasNext = inserted < before;
    const Encoded added = encode(inserted);
    const Encoded next = hasNext ? encode(inserted + 1) : Encoded{};
    // The following entry's old stored size, which its fresh encoding replaces.
    const std::size_t nextWas = hasNext ? storedOf(packedEntry(bytes, inserted, entryBytes)) : 0;
    // The new total is one more entry slot and all the old key bytes, plus the two fresh
    // encodings, less the following entry's old bytes.
    const std::size_t used = (before + 1) * entryBytes + headBytes + tailBytes + added.stored + next.stored - nextWas;
    if (used > page::kLeafSpace)
        return LeafInsert::Full;

    char *p = bytes.data();
    // Key bytes of the entries before the new one fill the top headBytes of the page, and the new
    // key's bytes go right below them.
    const std::size_t top = kPageSize - headBytes; // the new entry's bytes end here
    // The rest are the keys after the following entry; they keep their contents and shift by the
    // size change of the two re-encoded keys. New stored 4, next 5 before and 5 after: they move
    // down 4 + 5 - 5 = 4.
    const std::size_t restBytes = tailBytes - nextWas;
    const std::size_t restFrom = top - tailBytes;
    const std::size_t restTo = top - added.stored - next.stored - restBytes;
    // memmove, since source and destination can overlap.
    std::memmove(p + restTo, p + restFrom, restBytes);
    std::memcpy(p + top - added.stored, page.entries.key(inserted).data() + added.duplicate, added.stored);
    if (hasNext)
        std::memcpy(p + top - added.stored - next.stored, page.entries.key(inserted + 1).data() + next.duplicate,
                    next.stored);

    const std::size_t entryAt = page::kLeafEntries + inserted * entryBytes;
    // Entries from `inserted` on shift up one slot, and the new entry and its re-encoded successor
    // are then written over the first two of them.
    std::memmove(p + entryAt + entryBytes, p + entryAt, (before - inserted) * entryBytes);
    putLE(bytes, entryAt, added.packed, entryBytes);
    if (hasNext)
        putLE(bytes, entryAt + entryBytes, next.packed, entryBytes);
    // Header fields come from the Page; the layout fields already match.
    putLE(bytes, page::kAttributes, page.attributes, 2);
    putLE(bytes, page::kCount, before + 1, 2);
    putLE(bytes, page::kLeft, page.left, 4);
    putLE(bytes, page::kRight, page.right, 4);
    putLE(bytes, page::kFreeSpace, page::kLeafSpace - used, 2);
    return LeafInsert::Inserted;
}

// Cuts a leaf in place down to entries first .. first + keep - 1. firstKey is entry `first`'s full
// key, needed because the bytes hold only the part it did not share. Returns false, with bytes
// untouched, when the page is not a matching leaf or the range or key is wrong.
bool cutLeaf(std::string &bytes, const Page &page, std::size_t first, std::size_t keep, std::string_view firstKey,
             std::size_t keyLength)
{
    // A buffer of the wrong size counts as holding no entries, so every range fails.
    const std::size_t count = bytes.size() == kPageSize ? getLE(bytes, page::kCount, 2) : 0;
    if (!page.leaf() || keep == 0 || first + keep > count || firstKey.size() != keyLength)
        return false;
    // The layout for the Page's largest record number must be the one on the bytes.
    const LeafLayout layout = leafLayout(keyLength, largestRecno(page.entries));
    if (!hasLayout(bytes, layout))
        return false;
    const unsigned entryBytes = layout.entryBytes;
    const auto duplicateOf = [&](std::uint64_t packed) {
        return (packed >> layout.recordBits) & mask(layout.duplicateBits);
    };
    const auto storedOf = [&](std::uint64_t packed) {
        return keyLength - duplicateOf(packed)
            - ((packed >> (layout.recordBits + layout.duplicateBits)) & mask(layout.trailingBits));
    };
    std::size_t skipped = 0, rest = 0; // key bytes before the first kept entry, and after it
    for (std::size_t k = 0; k < first; ++k)
        skipped += storedOf(packedEntry(bytes, k, entryBytes));
    for (std::size_t k = first + 1; k < first + keep; ++k)
        rest += storedOf(packedEntry(bytes, k, entryBytes));
    // The first kept entry shares nothing with an entry before it any more: it stores the
    // bytes it shared too.
    const std::uint64_t head = packedEntry(bytes, first, entryBytes);
    // The first kept entry now stores its duplicate bytes too, while its trailing blanks stay
    // implied; duplicate 4 and stored 2, for example, become stored 6.
    const std::size_t headWas = storedOf(head), headStored = duplicateOf(head) + headWas;
    const std::size_t used = keep * entryBytes + headStored + rest;
    if (used > page::kLeafSpace)
        return false;

    char *p = bytes.data();
    // Kept entries move to the front of the entry array; memmove, since the ranges can overlap.
    std::memmove(p + page::kLeafEntries, p + page::kLeafEntries + first * entryBytes, keep * entryBytes);
    // The head entry is rewritten with a duplicate count of 0, keeping its record number and
    // trailing count.
    putLE(bytes, page::kLeafEntries, head & ~(mask(layout.duplicateBits) << layout.recordBits), entryBytes);
    const std::size_t restTo = kPageSize - headStored - rest;
    // The rest move up toward the page end, to just below the first kept key. This happens before
    // that key is written, because its new place can cover the rest's old one.
    std::memmove(p + restTo, p + kPageSize - skipped - headWas - rest, rest);
    std::memcpy(p + kPageSize - headStored, firstKey.data(), headStored);
    // What the cut entries held becomes free space, zero as a new page's is.
    std::fill(p + page::kLeafEntries + keep * entryBytes, p + restTo, '\0');
    putLE(bytes, page::kAttributes, page.attributes, 2);
    putLE(bytes, page::kCount, keep, 2);
    putLE(bytes, page::kLeft, page.left, 4);
    putLE(bytes, page::kRight, page.right, 4);
    putLE(bytes, page::kFreeSpace, page::kLeafSpace - used, 2);
    return true;
}

// Recomputes the entry and key bytes from the packed entries and compares their total with the
// stored free space; it is also false when the total exceeds kLeafSpace. The layout fields are
// used as read, without being checked.
bool freeSpaceIsRight(std::string_view leaf, std::size_t keyLength)
{
    const unsigned recordBits = static_cast<unsigned char>(leaf[page::kRecordBits]);
    const unsigned duplicateBits = static_cast<unsigned char>(leaf[page::kDuplicateBits]);
    const unsigned trailingBits = static_cast<unsigned char>(leaf[page::kTrailingBits]);
    const unsigned entryBytes = static_cast<unsigned char>(leaf[page::kEntryBytes]);
    const std::size_t count = getLE(leaf, page::kCount, 2);
    std::size_t used = count * entryBytes;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t packed = packedEntry(leaf, k, entryBytes);
        used += keyLength - ((packed >> recordBits) & mask(duplicateBits))
            - ((packed >> (recordBits + duplicateBits)) & mask(trailingBits));
    }
    return used <= page::kLeafSpace && getLE(leaf, page::kFreeSpace, 2) == page::kLeafSpace - used;
}

// An interior page fits up to interiorCapacity entries. A leaf is measured entry by entry with the
// layout encodePage would choose, giving up as soon as kLeafSpace is passed.
bool fits(const Page &page, std::size_t keyLength)
{
    if (!page.leaf())
        return page.entries.size() <= interiorCapacity(keyLength);
    const LeafLayout layout = leafLayout(keyLength, largestRecno(page.entries));
    std::size_t used = 0;
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        const std::string_view key = page.entries.key(i);
        const std::size_t trailing = trailingBlanks(key);
        const std::size_t duplicate = i > 0 ? sharedBytes(key, page.entries.key(i - 1), keyLength - trailing) : 0;
        used += layout.entryBytes + keyLength - duplicate - trailing;
        if (used > page::kLeafSpace)
            return false;
    }
    return true;
}

// Keys must be exactly the entries' key length; any other size throws std::logic_error, not
// CorruptFile.
void PageEntries::checkKey(std::string_view key) const
{
    if (key.size() != m_keyLength)
        throw std::logic_error("a page entry's key of " + std::to_string(key.size()) + " bytes where keys have "
                               + std::to_string(m_keyLength));
}

// Keys are kept back to back in m_keys, m_keyLength bytes each, with m_refs parallel to them;
// inserting at i shifts both from i on.
void PageEntries::insert(std::size_t i, std::string_view key, std::uint32_t recno, std::uint32_t child)
{
    checkKey(key);
    m_keys.insert(i * m_keyLength, key);
    m_refs.insert(m_refs.begin() + std::ptrdiff_t(i), Ref{recno, child});
}

// Appends an entry with an all-blank key and returns a pointer for the caller to fill; the pointer
// holds only until m_keys next grows.
char *PageEntries::add(std::uint32_t recno, std::uint32_t child)
{
    m_refs.push_back({recno, child});
    m_keys.resize(m_keys.size() + m_keyLength, ' ');
    return m_keys.data() + m_keys.size() - m_keyLength;
}

void PageEntries::set(std::size_t i, std::string_view key, std::uint32_t recno, std::uint32_t child)
{
    checkKey(key);
    m_keys.replace(i * m_keyLength, m_keyLength, key);
    m_refs[i] = {recno, child};
}

void PageEntries::erase(std::size_t i)
{
    m_keys.erase(i * m_keyLength, m_keyLength);
    m_refs.erase(m_refs.begin() + std::ptrdiff_t(i));
}

// Moves entries first..end to the end of `to`, keeping their order, and drops them from this list.
void PageEntries::moveTail(std::size_t first, PageEntries &to)
{
    if (to.m_keyLength != m_keyLength)
        throw std::logic_error("page entries of different key lengths");
    to.m_keys.append(m_keys, first * m_keyLength);
    to.m_refs.insert(to.m_refs.end(), m_refs.begin() + std::ptrdiff_t(first), m_refs.end());
    m_keys.resize(first * m_keyLength);
    m_refs.resize(first);
}

// Appends copies of all of other's entries, which must share this key length.
void PageEntries::append(const PageEntries &other)
{
    if (other.m_keyLength != m_keyLength)
        throw std::logic_error("page entries of different key lengths");
    m_keys += other.m_keys;
    m_refs.insert(m_refs.end(), other.m_refs.begin(), other.m_refs.end());
}

// A freed page is zero except for its first four bytes, which name the next free page.
std::string freePage(std::uint32_t nextFree)
{
    std::string p(kPageSize, '\0');
    putLE(p, 0, nextFree, 4);
    return p;
}

std::uint32_t nextFreePage(std::string_view bytes) { return getLE(bytes, 0, 4); }

// Follows the free list from head and returns its pages in order. It stops without error at the
// first offset that is misaligned, inside the header area, past the end of the file or already
// seen, so a cycle ends the chain.
std::vector<std::uint32_t> freeChain(std::string_view file, std::uint32_t head)
{
    std::vector<std::uint32_t> chain;
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t at = head; at % kPageSize == 0 && at >= kHeaderSize
         && std::uint64_t(at) + kPageSize <= file.size() && seen.insert(at).second;
         at = nextFreePage(file.substr(at, kPageSize)))
        chain.push_back(at);
    return chain;
}

} // namespace xbase::cdx
