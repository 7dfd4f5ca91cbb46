#pragma once

#include "xbase/file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

// The old image of one record, kept in a small file of this layer beside the table
// (format.h) while a write of that record is in flight that a kill or a power loss can cut:
// the system copies a write into its cache a page at a time and ends it between pages when
// the program is being killed, so a record across a page boundary can be left with its
// first part new and the rest old (and a power loss can keep any of its pages). The image and
// its mark are written before the record, the mark is cleared after it; a mark found by
// someone who alone may write records now (an exclusive open, or the table's append lock,
// under which every change of ours is written and cleared) was left by a writer that died.
// Other engines never open the file, and may have changed the table since: so the new image,
// the table's header length and record count and the writer's page size are kept too, and
// the old image goes back only over a record that is still what the cut write can have left,
// and a mix of both images (DbfFile::putBackCutRecord).
class RecordUndo
{
public:
    // Opens the undo file of `table`, creating it when missing, with room for images of
    // `recordLength` bytes. Throws OperationalError (Unsupported, in the planner's words, when
    // a symbolic link stands in its place: it is never opened through one). Every handle
    // holds a shared open lock on it; the last one to let go removes it (close(), or the
    // destructor) unless it holds an image, so the file is there only while the table is open
    // for writing or after a writer died in its write.
    RecordUndo(const std::filesystem::path &table, std::size_t recordLength);
    ~RecordUndo();
    RecordUndo(const RecordUndo &) = delete;
    RecordUndo &operator=(const RecordUndo &) = delete;

    static std::filesystem::path pathOf(const std::filesystem::path &table);

    // Which record a write is for, and what tells that table from a later one.
    struct Place
    {
        std::uint32_t recno = 0;
        std::uint32_t headerLength = 0;
        std::uint32_t recordCount = 0; // of the table when the images are kept
    };
    struct Image
    {
        Place place;
        std::uint32_t pageSize = 0; // of the writer's system
        std::string before;         // the record as it was
        std::string after;          // the record as the write leaves it
        // Whether `onDisk` can be what the write left of the record: between each two of the
        // writer's page boundaries the old image's bytes or the new one's (the old image whole
        // and the new one whole among them).
        bool leftByTheWrite(std::string_view onDisk) const;
    };

    // Whether the mark is set: an image is kept. Costs no system call.
    bool pending() const;
    // Keeps `before` and `after` (of equal length) as record `place.recno`'s, then sets the mark.
    void keep(const Place &place, std::string_view before, std::string_view after);
    void release();

    // The record number the mark stands for.
    std::uint32_t markedRecord() const;
    // Whether the mark was set by an older version of this layer, which kept no new image.
    bool markedByOlderVersion() const;
    // The images the mark stands for, or nothing when they are not whole (a power loss can keep
    // the mark and lose what was written before it): the check sum disagrees.
    std::optional<Image> kept() const;

    void close();

private:
    void removeIfLast();

    File m_file;
    std::size_t m_recordLength;
};

} // namespace xbase
