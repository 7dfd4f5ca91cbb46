// Feeds arbitrary bytes to the reader of animation clips, as the whole file.
#include "platform/aviclip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const platform::AviClip clip = platform::parseAviClip(QByteArrayView(data, qsizetype(size)));
    if (clip.error.isEmpty() == clip.frames.isEmpty())
        __builtin_trap();
    for (const QImage &frame : clip.frames)
        if (frame.size() != clip.frames.first().size())
            __builtin_trap();
    return 0;
}
