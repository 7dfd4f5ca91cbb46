// Feeds arbitrary bytes to the reader of the preview picture in drawing files, as the
// whole file.
#include "platform/dwgpreview.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>

namespace {

// Qt's image readers complain about every damaged picture; the fuzzer's output should show
// only what went wrong.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;
    const platform::DwgPreview preview =
        platform::parseDwgPreview(QByteArrayView(data, qsizetype(size)));
    if ((preview.status == platform::DwgPreviewStatus::Image) == preview.image.isNull())
        __builtin_trap();
    return 0;
}
