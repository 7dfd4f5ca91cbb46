#pragma once

#include "platform/reports/reportlayout.h"

#include <functional>

class QPagedPaintDevice;

namespace platform::reports {

// Gives the device the template's page: A4, its orientation and margins.
void applyPageLayout(const ReportTemplate &layout, QPagedPaintDevice &device);

// Lays the report out for the device's page and font metrics and paints it page by page
// (a QPrinter, a QPdfWriter, or the printer of a preview). Each page: the page header
// with a rule below, the lines, the page footer on the last line. onPage, when given, is
// called before each page is painted (page counted from 1, number of pages).
// Answers the number of pages. Throws ReportDataError, also when the page is too small for
// a header, two lines and a footer.
int paintReport(const BoundReport &report, QPagedPaintDevice &device, const PageTexts &texts,
                const std::function<void(int page, int pages)> &onPage = {});

} // namespace platform::reports
