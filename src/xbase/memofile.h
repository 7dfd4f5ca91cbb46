#pragma once

#include "xbase/file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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
    // Writes the header of an empty FPT memo file (block size 64) into `file`, a new one.
    static void createFpt(File &file);

    virtual MemoKind kind() const = 0;
    const std::filesystem::path &path() const { return m_file.path(); }
    // Throws CorruptFile when the block number or the stored length points outside the file.
    virtual std::string read(std::uint32_t block) const = 0;
    // What the memo writes of one change altered, to be put back when the change is taken
    // back: the file's size and header before the change (extent()).
    struct Extent
    {
        std::uint64_t size = 0;
        std::string header;
    };
    Extent extent() const;
    // Stores `data` as a new memo in blocks no record points to (behind the file's end) and
    // answers its first block (0 for empty data). The blocks of a memo it replaces stay as
    // they are: the record still points to them until its own write, and nothing hands them
    // out again before a pack. A take-back restores the extent() taken before the change's
    // first memo write.
    virtual std::uint32_t write(std::string_view data) = 0;
    // For a pack, alone with the table: moves the memos beginning at `blocks` (every memo the
    // table's records point to) down behind one another from the first block on, and cuts
    // the file behind the last, so the blocks of replaced and deleted memos come back. Each
    // memo is copied to blocks no memo takes (through the file's end when its new place
    // overlaps its old one) and `repoint(from, to)` writes its record before anything is
    // written over its old blocks. A list whose memos overlap or do not lie in the file
    // (damage) leaves the file as it is.
    // Answers false, and leaves the file as it is, when two of the memos share blocks.
    using Repoint = std::function<void(std::uint32_t from, std::uint32_t to)>;
    virtual bool pack(std::vector<std::uint32_t> blocks, const Repoint &repoint) = 0;
    // Drops every memo (the table was emptied).
    virtual void clear() = 0;
    // Whether a memo begins at `block` and ends inside the file.
    virtual bool holds(std::uint32_t block) const = 0;
    // Raises the header's next free block to the file's end where it lies before it: after a
    // power loss the header can come back older than the memos behind it, which other
    // programs would then hand out again.
    virtual void claimUpToTheEnd() = 0;
    // Takes back the memos a change wrote since `undo`: unless another program has allocated
    // blocks behind this handle's since, the file's size and header as before (else the new
    // memos' blocks are merely left unused).
    void restore(const Extent &undo);
    void syncData() { m_file.syncData(); }
    // File::emptyIfReplaced for the memo file.
    void emptyIfReplaced() noexcept { m_file.emptyIfReplaced(); }
    void close() { m_file.close(); }

protected:
    explicit MemoFile(File file) : m_file(std::move(file)) {}
    File m_file;
    std::uint64_t m_sizeAfterWrite = 0; // the file's size as this handle's last write left it
};

} // namespace xbase
