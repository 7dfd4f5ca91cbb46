#pragma once

// Who uses each page of a compound index: the directory's header and tree, each tag's header
// and tree, the free list. A page used by two of them would be written by both (a free page
// handed to a new tree while a tag still reads it): data loss.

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

// Each page used twice (and a free list that loops), described; empty when none is.
inline std::vector<std::string> pagesUsedTwice(const std::filesystem::path &cdx)
{
    namespace c = xbase::cdx;
    std::string file = readBytes(cdx);
    file.resize(file.size() / c::kPageSize * c::kPageSize);
    const std::string name = cdx.string();
    std::map<std::uint32_t, std::string> user;
    std::vector<std::string> problems;
    const auto use = [&](std::uint32_t page, const std::string &by) {
        const auto [at, fresh] = user.emplace(page, by);
        if (!fresh)
            problems.push_back("page " + std::to_string(page) + " is used by " + at->second + " and " + by);
    };
    try {
        use(0, "the directory's header");
        use(c::kPageSize, "the directory's header");
        const c::TreeHeader directory = c::decodeHeader(file, 0, name);
        for (const std::uint32_t page : c::treePages(file, directory.root, 0, directory.keyLength, name))
            use(page, "the directory");
        const c::KeyList tags = c::decodeTree(file, directory.root, 0, directory.keyLength, name);
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const std::string tag = "tag " + std::string(tags.key(i));
            const std::uint32_t header = tags.recno(i);
            use(header, tag + "'s header");
            use(header + std::uint32_t(c::kPageSize), tag + "'s header");
            const c::TreeHeader h = c::decodeHeader(file, header, name);
            for (const std::uint32_t page : c::treePages(file, h.root, header, h.keyLength, name))
                use(page, tag);
        }
    } catch (const xbase::CorruptFile &e) {
        problems.push_back(std::string("the index cannot be walked: ") + e.what());
    }
    const std::vector<std::uint32_t> free = freePages(file);
    for (const std::uint32_t page : free)
        use(page, "the free list");
    if (!free.empty()) {
        const std::uint32_t next = c::getLE(file, free.back(), 4);
        if (std::find(free.begin(), free.end(), next) != free.end())
            problems.push_back("the free list loops at page " + std::to_string(next));
    }
    return problems;
}

} // namespace xbasetest
