/*
 * Writes a zip at path with libzip, replacing any file there, adding one entry per RawEntry in
 * order with its name stored as raw bytes (ZIP_FL_ENC_RAW).
 */
#include "support/rawzip.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace testsupport {

void writeRawZip(const QString &path, const std::vector<RawEntry> &entries)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const RawEntry &entry : entries) {
        // The buffer is not copied or freed (freep 0); libzip reads it at zip_close, so the
        // entries must stay alive until then.
        zip_source_t *source = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << entry.name.constData() << ": " << zip_strerror(archive);
        if (entry.symlink) {
            // The Unix mode sits in the high 16 bits of the external attributes; S_IFLNK marks the
            // entry a symbolic link whose data is its target.
            ASSERT_EQ(zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                       zip_uint32_t(S_IFLNK | 0777) << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

} // namespace testsupport
