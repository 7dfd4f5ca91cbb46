#pragma once

// Who uses each page of a compound index: the directory's header and tree, each tag's header
// and tree, the free list. A page used by two of them would be written by both (a free page
// handed to a new tree while a tag still reads it): data loss. A page none of them uses is
// lost to the file until it is written anew.

#include "tempdir.h"
#include "xbase/cdx_page.h"
#include "xbase/errors.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace xbasetest {

// The pages of the free list, in its order, as far as its links stay inside the file.
inline std::vector<std::uint32_t> freePages(const std::string &file)
{
    std::vector<std::uint32_t> pages;
    std::set<std::uint32_t> seen;
    for (std::uint32_t at = xbase::cdx::getLE(file, xbase::cdx::header::kFreeList, 4);
         at % xbase::cdx::kPageSize == 0 && at >= xbase::cdx::kHeaderSize && at + xbase::cdx::kPageSize <= file.size()
         && seen.insert(at).second;
         at = xbase::cdx::getLE(file, at, 4))
        pages.push_back(at);
    return pages;
}

// Who uses each page of an index file, as a walk from its directory finds them.
struct PageUse
{
    std::size_t pages = 0;                      // whole pages in the file, the directory's header included
    std::map<std::uint32_t, std::string> user;  // page -> its first user
    std::size_t treePages = 0;                  // pages of the directory's and the tags' trees
    std::size_t freePages = 0;
    std::vector<std::string> problems;          // pages used twice, a list that loops, a walk that failed

    // Pages no header, tree or free list reaches: lost to the index until it is written anew.
    std::vector<std::uint32_t> unreached() const
    {
        std::vector<std::uint32_t> lost;
        for (std::uint64_t page = 0; page < pages * xbase::cdx::kPageSize; page += xbase::cdx::kPageSize)
            if (!user.contains(std::uint32_t(page)))
                lost.push_back(std::uint32_t(page));
        return lost;
    }
};

inline PageUse pageUse(const std::filesystem::path &cdx)
{
    namespace c = xbase::cdx;
    std::string file = readBytes(cdx);
    file.resize(file.size() / c::kPageSize * c::kPageSize);
    const std::string name = cdx.string();
    PageUse use;
    use.pages = file.size() / c::kPageSize;
    const auto usedBy = [&](std::uint32_t page, const std::string &by) {
        const auto [at, fresh] = use.user.emplace(page, by);
        if (!fresh)
            use.problems.push_back("page " + std::to_string(page) + " is used by " + at->second + " and " + by);
    };
    const auto tree = [&](const c::TreeHeader &header, std::uint32_t headerAt, const std::string &by) {
        c::decodeTree(file, header.root, headerAt, header.keyLength, name); // each page named once, among other checks
        for (const std::uint32_t page : c::treePages(file, header.root, headerAt, header.keyLength, name)) {
            usedBy(page, by);
            ++use.treePages;
        }
    };
    try {
        usedBy(0, "the directory's header");
        usedBy(c::kPageSize, "the directory's header");
        const c::TreeHeader directory = c::decodeHeader(file, 0, name);
        tree(directory, 0, "the directory");
        const c::KeyList tags = c::decodeTree(file, directory.root, 0, directory.keyLength, name);
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const std::string tag = "tag " + std::string(tags.key(i));
            const std::uint32_t header = tags.recno(i);
            usedBy(header, tag + "'s header");
            usedBy(header + std::uint32_t(c::kPageSize), tag + "'s header");
            const c::TreeHeader h = c::decodeHeader(file, header, name);
            tree(h, header, tag);
        }
    } catch (const xbase::CorruptFile &e) {
        use.problems.push_back(std::string("the index cannot be walked: ") + e.what());
    }
    const std::vector<std::uint32_t> free = freePages(file);
    for (const std::uint32_t page : free)
        usedBy(page, "the free list");
    use.freePages = free.size();
    if (!free.empty()) {
        const std::uint32_t next = c::getLE(file, free.back(), 4);
        if (std::find(free.begin(), free.end(), next) != free.end())
            use.problems.push_back("the free list loops at page " + std::to_string(next));
    }
    return use;
}

// Each page used twice (and a free list that loops), described; empty when none is.
inline std::vector<std::string> pagesUsedTwice(const std::filesystem::path &cdx) { return pageUse(cdx).problems; }

} // namespace xbasetest
