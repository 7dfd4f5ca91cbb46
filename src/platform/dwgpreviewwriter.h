#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

namespace platform {

// A drawing file of the 2000 form ("AC1015") whose image section holds `preview` as a
// 24-bit bitmap, in the layout readDwgPreview reads (see dwgpreview.h); `body` follows the
// image section and stands for the drawing's own data. Programs that make drawings
// without the CAD program (its stand-in, the demo installation) write these, so that the
// drawing has a preview like one the CAD program saved.
QByteArray dwgFileWithPreview(const QImage &preview, QByteArrayView body);

} // namespace platform
