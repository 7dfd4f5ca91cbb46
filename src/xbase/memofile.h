#pragma once

#include "xbase/file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xbase {

enum class MemoKind { Fpt, Dbt };

// A memo file beside a table. Memos are addressed by the number of their first block
// (0 = no memo) and handed out as the raw bytes stored, in the table's code page.
class MemoFile
{
public:
    virtual ~MemoFile() = default;

    static std::unique_ptr<MemoFile> open(MemoKind kind, const std::filesystem::path &path, Access access,
                                          Sharing sharing);
    // Writes an empty FPT memo file (block size 64), replacing any file of that name.
    static void createFpt(const std::filesystem::path &path);

    virtual MemoKind kind() const = 0;
    // Throws CorruptFile when the block number or the stored length points outside the file.
    virtual std::string read(std::uint32_t block) const = 0;
    // What the memo writes of one change of a record altered, to be put back when the change
    // is taken back: the file's size and header before the change (extent()), and the bytes
    // of the record's old memos that the writes went over or cut off.
    struct Extent
    {
        std::uint64_t size = 0;
        std::string header;
        std::vector<std::pair<std::uint64_t, std::string>> overwritten; // offset, bytes before
    };
    Extent extent() const;
    // Stores `data` as the memo of a record whose memo began at `oldBlock` (0 = none) and
    // answers the block the memo now begins at (0 for empty data). `undo`, taken by extent()
    // before the change's first memo write, learns what this write goes over.
    virtual std::uint32_t write(std::uint32_t oldBlock, std::string_view data, Extent &undo) = 0;
    // Drops every memo (the table was emptied).
    virtual void clear() = 0;
    // Whether a memo begins at `block` and ends inside the file.
    virtual bool holds(std::uint32_t block) const = 0;
    // Raises the header's next free block to the file's end where it lies before it: after a
    // power loss the header can come back older than the memos behind it, which other
    // programs would then hand out again.
    virtual void claimUpToTheEnd() = 0;
    // Puts back what the writes recorded in `undo` altered: the old memos' bytes, and, unless
    // another program has allocated blocks behind this handle's since, the file's size and
    // header (else the new memos' blocks are merely left unused).
    void restore(const Extent &undo);

    void syncData() { m_file.syncData(); }
    void close() { m_file.close(); }

protected:
    explicit MemoFile(File file) : m_file(std::move(file)) {}
    File m_file;
    std::uint64_t m_sizeAfterWrite = 0; // the file's size as this handle's last write left it
};

} // namespace xbase
