// Memo files: FPT (read and write) and DBT (read).
//
// Design notes
// 1. A memo is addressed only by its first block; a record owns its memo's blocks alone,
//    since copies between records and tables always copy the text, never the pointer.
// 2. Nothing is read outside the file: a block number and a stored length are checked
//    against the file size before anything is allocated or read.
// 3. A new memo is written at the end of the file. The header's next-free block is
//    written for other programs but not trusted: one that lags behind would make one memo
//    overwrite another, and one past the end (other programs never write one there, so it
//    is damage) would make the file as large as the block it names.
// 4. No write lands on blocks a record points to: a memo that replaces another goes to
//    new blocks behind the file's end, and the record, written after it, is the one write
//    that turns from the old text to the new. A program killed (or a power loss) between
//    the two leaves the record with its old fields and its old memo. The old blocks are
//    given up with the record's write but handed out again only by a pack, which rewrites
//    the memo file: the FPT format has no free list (its header holds only the next free
//    block and the block size), so other programs could not take them back either, and a
//    reader that still holds the old pointer reads the old text, never another record's.
//    A change taken back cuts the file back to its size before it (Extent) unless another
//    program allocated behind it since.
// 5. The header's next-free block is written after the memo data, so an interrupted
//    write leaves at worst unused blocks, never a header pointing into lost data.
#include "xbase/memofile.h"

#include "xbase/errors.h"
#include "xbase/format.h"

#include <algorithm>
#include <vector>

namespace xbase {
namespace {

using namespace format;

// Blocks of a shared memo file are handed out under its memo lock, as other xBase programs
// hand them out; on a file opened exclusively nobody else allocates.
class MemoLock
{
public:
    explicit MemoLock(File &file) : m_file(file.sharing() == Sharing::Shared ? &file : nullptr)
    {
        if (m_file)
            m_file->waitLock(kLockMemo, 1);
    }
    ~MemoLock()
    {
        if (m_file) {
            try {
                m_file->unlock(kLockMemo, 1);
            } catch (...) { // the lock ends with the handle at the latest
            }
        }
    }
    MemoLock(const MemoLock &) = delete;
    MemoLock &operator=(const MemoLock &) = delete;

private:
    File *m_file;
};

class FptMemo final : public MemoFile
{
public:
    explicit FptMemo(File file) : MemoFile(std::move(file))
    {
        unsigned char header[kMemoHeaderSize];
        if (m_file.readAt(0, header, sizeof header) != sizeof header)
            throw CorruptFile(m_file.path().string(), 0, "memo file shorter than its header");
        m_blockSize = readBe16(header + kFptOffBlockSize);
        if (m_blockSize == 0)
            throw CorruptFile(m_file.path().string(), kFptOffBlockSize, "memo block size is 0");
        m_firstBlock = std::uint32_t((kMemoHeaderSize + m_blockSize - 1) / m_blockSize);
    }

    MemoKind kind() const override { return MemoKind::Fpt; }

    std::string read(std::uint32_t block) const override
    {
        std::uint32_t length = 0;
        const std::uint64_t start = locate(block, length);
        std::string data(length, '\0');
        if (m_file.readAt(start + kFptBlockHeaderSize, data.data(), length) != length)
            throw CorruptFile(m_file.path().string(), start, "memo ends early");
        return data;
    }

    std::uint32_t write(std::string_view data) override
    {
        if (data.empty())
            return 0;
        const MemoLock lock(m_file);
        try {
            const std::uint32_t block = writeAtTheEnd(data);
            m_sizeAfterWrite = m_file.size();
            return block;
        } catch (...) {
            try {
                m_sizeAfterWrite = m_file.size(); // a failed write's end is this handle's too
            } catch (...) {
            }
            throw;
        }
    }

    bool pack(std::vector<std::uint32_t> blocks, const Repoint &repoint) override
    {
        std::sort(blocks.begin(), blocks.end());
        std::vector<std::uint64_t> sizes;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            std::uint32_t length = 0;
            try {
                locate(blocks[i], length);
            } catch (const CorruptFile &) {
                return true; // damage the checks after an unclean end find and clear
            }
            if (i > 0 && blocks[i] < blocks[i - 1] + sizes.back())
                return false;
            sizes.push_back(blocksFor(length));
        }
        std::uint64_t next = m_firstBlock;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            std::uint64_t from = blocks[i];
            if (from != next) {
                if (next + sizes[i] > from) {
                    const std::uint64_t end = (m_file.size() + m_blockSize - 1) / m_blockSize;
                    copyBlocks(from, end, sizes[i]);
                    writeNextFree(end + sizes[i]);
                    repoint(std::uint32_t(from), std::uint32_t(end));
                    from = end;
                }
                copyBlocks(from, next, sizes[i]);
                repoint(std::uint32_t(from), std::uint32_t(next));
            }
            next += sizes[i];
        }
        // The header first: killed before the cut, the tail behind it is merely unused.
        writeNextFree(next);
        m_file.truncate(next * m_blockSize);
        return true;
    }

    void clear() override
    {
        m_file.truncate(std::uint64_t(m_firstBlock) * m_blockSize);
        writeNextFree(m_firstBlock);
    }

    bool holds(std::uint32_t block) const override
    {
        try {
            std::uint32_t length = 0;
            locate(block, length);
            return true;
        } catch (const CorruptFile &) {
            return false;
        }
    }

    void claimUpToTheEnd() override
    {
        const MemoLock lock(m_file);
        unsigned char stored[4];
        if (m_file.readAt(kFptOffNextFree, stored, sizeof stored) != sizeof stored)
            return;
        const std::uint64_t end = (m_file.size() + m_blockSize - 1) / m_blockSize;
        if (readBe32(stored) < end && end <= 0xFFFFFFFFu)
            writeNextFree(end);
    }

private:
    std::uint32_t writeAtTheEnd(std::string_view data)
    {
        const std::uint64_t fileSize = m_file.size();
        const std::uint64_t target = std::max<std::uint64_t>((fileSize + m_blockSize - 1) / m_blockSize, m_firstBlock);
        const std::uint64_t newBlocks = blocksFor(data.size());
        if (target + newBlocks > 0xFFFFFFFFu || data.size() > 0xFFFFFFFFu)
            throw OperationalError(OperationalError::Kind::ValueDoesNotFit,
                                   m_file.path().string() + ": memo file full");
        std::vector<unsigned char> bytes(std::size_t(newBlocks * m_blockSize), 0);
        writeBe32(bytes.data(), kFptKindText);
        writeBe32(bytes.data() + 4, std::uint32_t(data.size()));
        std::copy(data.begin(), data.end(), bytes.begin() + kFptBlockHeaderSize);
        m_file.writeAt(target * m_blockSize, bytes.data(), bytes.size());
        writeNextFree(target + newBlocks);
        return std::uint32_t(target);
    }

    void copyBlocks(std::uint64_t from, std::uint64_t to, std::uint64_t count)
    {
        std::string bytes(std::size_t(count * m_blockSize), '\0');
        bytes.resize(m_file.readAt(from * m_blockSize, bytes.data(), bytes.size()));
        m_file.writeAt(to * m_blockSize, bytes.data(), bytes.size());
    }

    std::uint64_t blocksFor(std::uint64_t length) const
    {
        return (kFptBlockHeaderSize + length + m_blockSize - 1) / m_blockSize;
    }

    // Checks block and length against the file; answers the memo's byte offset.
    std::uint64_t locate(std::uint32_t block, std::uint32_t &length) const
    {
        const std::uint64_t start = std::uint64_t(block) * m_blockSize;
        const std::uint64_t size = m_file.size();
        if (block < m_firstBlock || start + kFptBlockHeaderSize > size)
            throw CorruptFile(m_file.path().string(), start, "memo block " + std::to_string(block) +
                                                                 " lies outside the memo file");
        unsigned char head[kFptBlockHeaderSize];
        m_file.readAt(start, head, sizeof head);
        length = readBe32(head + 4);
        if (length > size - start - kFptBlockHeaderSize)
            throw CorruptFile(m_file.path().string(), start + 4,
                              "memo length " + std::to_string(length) + " runs past the end of the memo file");
        return start;
    }

    void writeNextFree(std::uint64_t block)
    {
        unsigned char bytes[4];
        writeBe32(bytes, std::uint32_t(block));
        m_file.writeAt(kFptOffNextFree, bytes, 4);
    }

    std::uint32_t m_blockSize = 0;
    std::uint32_t m_firstBlock = 0;
};

class DbtMemo final : public MemoFile
{
public:
    explicit DbtMemo(File file) : MemoFile(std::move(file))
    {
        if (m_file.size() < kMemoHeaderSize)
            throw CorruptFile(m_file.path().string(), 0, "memo file shorter than its header");
    }

    MemoKind kind() const override { return MemoKind::Dbt; }

    std::string read(std::uint32_t block) const override
    {
        const std::uint64_t start = std::uint64_t(block) * kDbtBlockSize;
        const std::uint64_t size = m_file.size();
        if (block == 0 || start >= size)
            throw CorruptFile(m_file.path().string(), start,
                              "memo block " + std::to_string(block) + " lies outside the memo file");
        unsigned char mark[8] = {};
        const std::size_t got = m_file.readAt(start, mark, sizeof mark);
        if (got == sizeof mark && std::equal(mark, mark + 4, kDbase4MemoMark)) {
            const std::uint32_t stored = readLe32(mark + 4);
            if (stored < 8 || stored - 8 > size - start - 8)
                throw CorruptFile(m_file.path().string(), start + 4, "memo length runs past the end of the memo file");
            std::string data(stored - 8, '\0');
            m_file.readAt(start + 8, data.data(), data.size());
            return data;
        }
        std::string data;
        char chunk[kDbtBlockSize];
        for (std::uint64_t at = start; at < size; at += sizeof chunk) {
            const std::size_t n = m_file.readAt(at, chunk, sizeof chunk);
            const char *end = std::find(chunk, chunk + n, char(kDbtTerminator));
            data.append(chunk, std::size_t(end - chunk));
            if (end != chunk + n || n < sizeof chunk)
                break;
        }
        return data;
    }

    std::uint32_t write(std::string_view) override
    {
        throw OperationalError(OperationalError::Kind::Unsupported,
                               m_file.path().string() + ": dBASE III memo files are read only; convert the table");
    }

    bool pack(std::vector<std::uint32_t>, const Repoint &) override { return true; } // never written, nothing to take back

    void clear() override
    {
        throw OperationalError(OperationalError::Kind::Unsupported,
                               m_file.path().string() + ": dBASE III memo files are read only; convert the table");
    }

    bool holds(std::uint32_t block) const override { return block != 0 && std::uint64_t(block) * kDbtBlockSize < m_file.size(); }

    void claimUpToTheEnd() override {} // nothing is ever written into it
};

} // namespace

std::unique_ptr<MemoFile> MemoFile::open(MemoKind kind, const std::filesystem::path &path, Access access,
                                         Sharing sharing)
{
    File file = File::open(path, access, sharing);
    if (kind == MemoKind::Fpt)
        return std::make_unique<FptMemo>(std::move(file));
    return std::make_unique<DbtMemo>(std::move(file));
}

MemoFile::Extent MemoFile::extent() const
{
    Extent extent;
    extent.size = m_file.size();
    extent.header.resize(kMemoHeaderSize);
    extent.header.resize(m_file.readAt(0, extent.header.data(), extent.header.size()));
    return extent;
}

void MemoFile::restore(const Extent &undo)
{
    const MemoLock lock(m_file);
    // Blocks another program allocated after this one's stay, and with them the end and the
    // header.
    if (m_file.size() != m_sizeAfterWrite)
        return;
    m_file.truncate(undo.size);
    m_file.writeAt(0, undo.header.data(), undo.header.size());
}

void MemoFile::createFpt(File &file)
{
    unsigned char header[kMemoHeaderSize] = {};
    writeBe32(header + kFptOffNextFree, std::uint32_t(kMemoHeaderSize / kFptDefaultBlockSize));
    writeBe16(header + kFptOffBlockSize, std::uint16_t(kFptDefaultBlockSize));
    file.writeAt(0, header, sizeof header);
}

} // namespace xbase

