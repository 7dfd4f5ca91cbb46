#pragma once

// Encoding and decoding of CDX trees and headers (layout in cdx_format.h). Pure functions
// over byte buffers: they know nothing of tags, expressions or collation.

#include "xbase/cdx_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::cdx {

// An unsigned number of `n` bytes (at most 4) from `at`, low byte first; four bytes from
// `at`, high byte first (the change counter). The put functions write them in place.
std::uint32_t getLE(std::string_view b, std::size_t at, std::size_t n);
std::uint32_t getBE32(std::string_view b, std::size_t at);
void putLE(std::string &b, std::size_t at, std::uint64_t v, std::size_t n);
void putBE32(std::string &b, std::size_t at, std::uint32_t v);

// The keys of one tree in page order, as pages store them: full-length key bytes, held back
// to back, each with its record number (in the tag directory: the tag header's offset).
class KeyList
{
public:
    explicit KeyList(std::size_t keyLength) : m_keyLength(keyLength) {}

    std::size_t keyLength() const noexcept { return m_keyLength; }
    std::size_t size() const noexcept { return m_recnos.size(); }
    std::string_view key(std::size_t i) const { return std::string_view(m_keys).substr(i * m_keyLength, m_keyLength); }
    std::uint32_t recno(std::size_t i) const { return m_recnos[i]; }

    void reserve(std::size_t n)
    {
        m_keys.reserve(n * m_keyLength);
        m_recnos.reserve(n);
    }
    // Adds an entry and answers its key bytes for the caller to fill.
    char *add(std::uint32_t recno)
    {
        m_recnos.push_back(recno);
        m_keys.resize(m_keys.size() + m_keyLength, ' ');
        return m_keys.data() + m_keys.size() - m_keyLength;
    }
    void add(std::string_view key, std::uint32_t recno) { key.copy(add(recno), m_keyLength); }

    bool operator==(const KeyList &) const = default;

private:
    std::size_t m_keyLength;
    std::string m_keys;
    std::vector<std::uint32_t> m_recnos;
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
// The same without checking the key length and the options: what a damaged header still
// tells of its tag (its expressions). CorruptFile when even they cannot be read.
TreeHeader decodeDefinition(std::string_view file, std::uint32_t offset, const std::string &fileName);

// The pages of a tree holding `keys`: leaves first, then each interior level, the root last.
// Each page goes where `nextPage` says when it is made (`offsets`, in the order of `pages`);
// with `firstPage`, one after the other from there.
struct TreeImage
{
    std::string pages;
    std::vector<std::uint32_t> offsets;
    std::uint32_t root = 0;
};
TreeImage encodeTree(const KeyList &keys, const std::function<std::uint32_t()> &nextPage);
TreeImage encodeTree(const KeyList &keys, std::uint32_t firstPage);

// All entries of the tree at `root`, in page order. Every page pointer is checked (inside the
// file, on a page boundary, visited once, leaves on one level, sibling links consistent),
// and so is every leaf's bit layout; a fault is a CorruptFile at the offending offset.
// `rootPointerAt` is the file offset of the root pointer, named when the root is bad.
KeyList decodeTree(std::string_view file, std::uint32_t root, std::uint64_t rootPointerAt, std::size_t keyLength,
                   const std::string &fileName);

// Every page of the tree at `root`, walked from it, each once: each one inside the file and a
// page as decodePage reads it (the keys are not compared with each other); a fault is a
// CorruptFile. A page named twice is no fault here (decodeTree refuses it): a split that a
// killed program left half written names pages from the old parent and from the new one
// until both are written, and which pages such a tree holds on to is still known.
std::vector<std::uint32_t> treePages(std::string_view file, std::uint32_t root, std::uint64_t rootPointerAt,
                                     std::size_t keyLength, const std::string &fileName);
// The pages a tree that treePages refuses still names: every page reached from `root` through
// pointers inside the file, each once; a page that is no tree page is counted, not followed.
std::vector<std::uint32_t> pagesNamed(std::string_view file, std::uint32_t root, std::size_t keyLength,
                                      const std::string &fileName);

// One page on its own, for changes made in place. Leaf entries carry record numbers; interior
// entries carry, in addition, the child page (their key and record number are those of the
// child subtree's last entry). Keys are the full key bytes.
class PageEntries
{
public:
    explicit PageEntries(std::size_t keyLength = 0) : m_keyLength(keyLength) {}

    std::size_t keyLength() const noexcept { return m_keyLength; }
    std::size_t size() const noexcept { return m_refs.size(); }
    bool empty() const noexcept { return m_refs.empty(); }
    std::string_view key(std::size_t i) const { return std::string_view(m_keys).substr(i * m_keyLength, m_keyLength); }
    std::uint32_t recno(std::size_t i) const { return m_refs[i].recno; }
    std::uint32_t child(std::size_t i) const { return m_refs[i].child; }

    void reserve(std::size_t n)
    {
        m_keys.reserve(n * m_keyLength);
        m_refs.reserve(n);
    }
    // `key` must be keyLength() bytes.
    void insert(std::size_t i, std::string_view key, std::uint32_t recno, std::uint32_t child = 0);
    void push_back(std::string_view key, std::uint32_t recno, std::uint32_t child = 0)
    {
        insert(size(), key, recno, child);
    }
    // Adds an entry at the end and answers its key bytes (blanks) for the caller to fill.
    char *add(std::uint32_t recno, std::uint32_t child = 0);
    void set(std::size_t i, std::string_view key, std::uint32_t recno, std::uint32_t child);
    void erase(std::size_t i);
    // Moves the entries from `first` on to the end of `to`.
    void moveTail(std::size_t first, PageEntries &to);
    void append(const PageEntries &other);

    bool operator==(const PageEntries &) const = default;

private:
    struct Ref
    {
        std::uint32_t recno = 0;
        std::uint32_t child = 0;
        bool operator==(const Ref &) const = default;
    };
    void checkKey(std::string_view key) const;

    std::size_t m_keyLength;
    std::string m_keys; // back to back, keyLength() bytes each: one allocation for a page's keys
    std::vector<Ref> m_refs;
};

struct Page
{
    explicit Page(std::size_t keyLength = 0) : entries(keyLength) {}

    std::uint16_t attributes = 0;
    std::uint32_t left = kNoPage, right = kNoPage;
    PageEntries entries;

    bool leaf() const noexcept { return attributes & page::kLeaf; }
};

// Reads the page at `offset` (its 512 bytes in `bytes`) with the checks decodeTree makes of
// one page; CorruptFile when it fails them.
Page decodePage(std::string_view bytes, std::uint32_t offset, std::size_t keyLength, const std::string &fileName);
// The page's 512 bytes, or nothing when its entries do not fit into one page. A leaf takes
// the bit layout its own largest record number needs.
std::optional<std::string> encodePage(const Page &page, std::size_t keyLength);
// Puts the entry `inserted` of the leaf `page` into `bytes`, a leaf holding the page's other
// entries with the right free space (as encodePage writes it; bytes from elsewhere are
// checked with freeSpaceIsRight): the entries before it keep their bytes, those after it
// move. Bytes as encodePage writes them give what it writes for the whole page. `bytes` stay
// as they were when the entry does not fit (Full) or the page needs another bit layout for
// it, or the bytes do not hold the other entries (OtherLayout).
enum class LeafInsert { Inserted, Full, OtherLayout };
LeafInsert insertIntoLeaf(std::string &bytes, const Page &page, std::size_t inserted, std::size_t keyLength);
// Cuts the leaf `bytes` (as encodePage writes them) down to its entries from `first` on,
// `keep` of them, whose first has the key `firstKey`, and gives them the attributes and links
// of `page`, a leaf whose entries need the same bit layout: what encodePage writes for those
// entries in that layout. False when the layout differs or the entries do not fit.
bool cutLeaf(std::string &bytes, const Page &page, std::size_t first, std::size_t keep, std::string_view firstKey,
             std::size_t keyLength);
// Whether the free space a leaf that decodePage read names is what its entries leave;
// another program may write it otherwise.
bool freeSpaceIsRight(std::string_view leaf, std::size_t keyLength);
bool fits(const Page &page, std::size_t keyLength);
std::size_t interiorCapacity(std::size_t keyLength);

// A page no tree uses any more: kept in the file's free list, which starts in the tag
// directory's header and goes on in the first four bytes of each free page.
std::string freePage(std::uint32_t nextFree);
std::uint32_t nextFreePage(std::string_view bytes);
// The pages of the free list that starts at `head` in `file`, in its order, as far as its
// links lead to whole pages inside the file behind the directory's header, each page once
// (a link back to a page met before ends it): whatever such a page holds, another engine
// may leave more than the link in a page it frees.
std::vector<std::uint32_t> freeChain(std::string_view file, std::uint32_t head);

} // namespace xbase::cdx
