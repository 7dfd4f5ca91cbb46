#pragma once

#include "platform/reports/report.h"

#include <QDialog>
#include <QPrinter>

class QPrintPreviewWidget;

namespace platform::reports {

// The preview window of a report: the pages as they will be printed, a print button
// captioned with the caller's caption, zoom and close.
class ReportPreview : public QDialog
{
    Q_OBJECT

public:
    ReportPreview(Report &report, PrintTexts texts, QWidget *owner = nullptr);

    int pageCount() const;

private:
    Report &m_report;
    PrintTexts m_texts;
    QPrinter m_printer;
    QPrintPreviewWidget *m_view;
};

} // namespace platform::reports
