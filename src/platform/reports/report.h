#pragma once

#include "platform/reports/reportlayout.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace platform::reports {

struct ReportSource
{
    QString alias;
    std::shared_ptr<RowSource> rows;
};

// The texts a report is put out under: the title names the preview window, the print job
// and the PDF document (and fills {title}); the print file is the name the print dialog
// proposes for printing into a file (its base name, as a PDF); the caption is the print
// button's text in the preview and the print dialog's caption; the status text is shown
// while pages are printed.
struct PrintTexts
{
    QString title;
    QString printFile;
    QString caption;
    QString statusText;
};

// A report: a template file and the data sources it names. Construction reads the
// template, ties it to the sources and reads the rows once; when any of that fails the
// report is not valid, errorText() says why (with the template's line), and every output
// answers false without showing anything.
class Report
{
public:
    // templateName is taken relative to folder and looked up ignoring case.
    Report(const QString &folder, const QString &templateName, QList<ReportSource> sources);

    bool isValid() const { return m_report.has_value(); }
    // Why the report is not valid, or why the last output failed; empty otherwise.
    const QString &errorText() const { return m_error; }

    // Paints the report onto a device that has its page set already (a QPrinter or
    // QPdfWriter). False with errorText() when the report is not valid or the output fails.
    bool render(QPagedPaintDevice &device, const QString &title);

    // Writes the report as a PDF file; no display needed. A failed write leaves no file.
    bool writePdf(const QString &file, const QString &title);

    // Prints on the printer as it is set up (print() gives it the template's page before
    // the print dialog), showing the status text with the pages' progress. Needs a
    // QApplication.
    bool printTo(QPrinter &printer, const PrintTexts &texts, QWidget *owner = nullptr);

    // Asks for the printer with the print dialog, starting on the printer chosen in the
    // printer set-up, then prints; false when cancelled.
    bool print(const PrintTexts &texts, QWidget *owner = nullptr);

    // Shows the preview window modally; its print button prints through print().
    bool preview(const PrintTexts &texts, QWidget *owner = nullptr);

    const ReportTemplate &layout() const;

private:
    QList<ReportSource> m_sources;
    std::optional<BoundReport> m_report;
    QString m_error;
};

} // namespace platform::reports
