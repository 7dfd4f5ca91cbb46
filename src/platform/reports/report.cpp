/*
 * Wraps a report template and its row sources into one object that is checked once at construction
 * and can then be rendered, written as PDF, printed or previewed. The constructor binds the
 * template to the sources and runs a trial layout, so template and data errors surface before any
 * output is asked for. Every output method returns false at once when that failed. Otherwise each
 * one lays out and paints the bound report again through paintReport. Each output records a data
 * failure in m_error and clears it on success.
 */
#include "platform/reports/report.h"

#include "platform/pathresolver.h"
#include "platform/reports/printerchoice.h"
#include "platform/reports/reportpainter.h"
#include "platform/reports/reportpreview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace platform::reports {

namespace {

// Enough lines per page to read every row once while checking the report.
constexpr int kCheckPageLines = 60;

} // namespace

Report::Report(const QString &folder, const QString &templateName, QList<ReportSource> sources)
    : m_sources(std::move(sources))
{
    // The template path is resolved before the try block, so every error message below can name
    // it.
    const QString path = resolvePath(QDir(folder).filePath(templateName));
    try {
        // NamedSource holds raw pointers; m_sources keeps the shared RowSources alive as long as
        // the bound report points at them.
        QList<NamedSource> named;
        for (const ReportSource &source : std::as_const(m_sources)) {
            // A source without rows is left out, so a template naming its alias fails to bind.
            if (source.rows)
                named << NamedSource{source.alias, source.rows.get()};
        }
        BoundReport bound = bindReport(loadTemplate(path), named);
        // The pages are thrown away; the trial layout only makes every row be read and summed
        // once, so unsummable text raises ReportDataError here already.
        layoutPages(bound, kCheckPageLines, PageTexts{});
        m_report = std::move(bound);
    } catch (const TemplateError &error) {
        // The error is rebuilt with the resolved path added, so the text names the file as well as
        // the line.
        m_error = QString::fromStdString(TemplateError(error.line(), error.message(), path).what());
    } catch (const ReportDataError &error) {
        m_error = error.message();
    }
}

const ReportTemplate &Report::layout() const
{
    // An invalid report still answers with a template, a shared empty one.
    static const ReportTemplate empty;
    return m_report ? m_report->layout : empty;
}

bool Report::render(QPagedPaintDevice &device, const QString &title)
{
    if (!m_report)
        return false;
    try {
        paintReport(*m_report, device, PageTexts{title, QDate::currentDate()});
    } catch (const ReportDataError &error) {
        m_error = error.message();
        return false;
    }
    m_error.clear();
    return true;
}

bool Report::writePdf(const QString &file, const QString &title)
{
    if (!m_report)
        return false;
    // The writer lives in its own block so that it is destroyed before the file's existence is
    // checked.
    bool written = false;
    {
        QPdfWriter writer(file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Brelvane Morvellian 5"));
        applyPageLayout(m_report->layout, writer);
        written = render(writer, title);
    }
    // A failure comes before the first page is painted, so no file has been started.
    if (written && !QFile::exists(file)) {
        m_error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden").arg(file);
        return false;
    }
    return written;
}

bool Report::printTo(QPrinter &printer, const PrintTexts &texts, QWidget *owner)
{
    if (!m_report)
        return false;
    printer.setDocName(texts.title);
    // An empty cancel text gives a dialog without a cancel button; the range 0..1 is replaced by
    // the page count at the first page.
    QProgressDialog progress(texts.statusText, QString(), 0, 1, owner);
    progress.setWindowTitle(texts.caption);
    progress.setMinimumDuration(0);
    try {
        // Before each page, the maximum becomes the page count and the value the pages already
        // done. Processing events lets the dialog repaint while painting blocks the loop.
        paintReport(*m_report, printer, PageTexts{texts.title, QDate::currentDate()}, [&](int page, int pages) {
            progress.setMaximum(pages);
            progress.setValue(page - 1);
            QApplication::processEvents();
        });
    } catch (const ReportDataError &error) {
        m_error = error.message();
        return false;
    }
    m_error.clear();
    return true;
}

bool Report::print(const PrintTexts &texts, QWidget *owner)
{
    if (!m_report)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    startOnChosenPrinter(printer);
    applyPageLayout(m_report->layout, printer);
    // The dialog proposes a file named after the document: the print file until it is
    // printed, then the title names the job.
    printer.setDocName(texts.printFile);
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(texts.caption);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // printTo replaces the document name with the title before any page is painted.
    return printTo(printer, texts, owner);
}

bool Report::preview(const PrintTexts &texts, QWidget *owner)
{
    if (!m_report)
        return false;
    // The window is modal and its result is ignored, so a valid report always answers true.
    ReportPreview window(*this, texts, owner);
    window.exec();
    return true;
}

} // namespace platform::reports
