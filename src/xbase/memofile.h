#pragma once

#include "xbase/file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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
    // Stores `data` as the memo of a record whose memo began at `oldBlock` (0 = none) and
    // answers the block the memo now begins at (0 for empty data).
    virtual std::uint32_t write(std::uint32_t oldBlock, std::string_view data) = 0;
    // Drops every memo (the table was emptied).
    virtual void clear() = 0;

    // The file's size and header, taken before the memos of a new record are written and
    // put back when the record cannot be added: its memos, written at the end, go again
    // (unless another program has allocated blocks behind them since).
    struct Extent
    {
        std::uint64_t size = 0;
        std::string header;
    };
    Extent extent() const;
    void restore(const Extent &extent);

    void syncData() { m_file.syncData(); }
    void close() { m_file.close(); }

protected:
    explicit MemoFile(File file) : m_file(std::move(file)) {}
    File m_file;
    std::uint64_t m_sizeAfterWrite = 0; // the file's size as this handle's last write left it
};

} // namespace xbase
