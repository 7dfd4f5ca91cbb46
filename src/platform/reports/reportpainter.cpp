/*
 * Paints laid-out report pages onto a paged device such as a printer or PDF writer. paintReport
 * derives the line height and body lines per page from the template's font and the device's page
 * layout. It builds a PagePainter and hands its height() to layoutPages, so pagination uses the
 * same text fitting as drawing. Values are never cut: fitText wraps them at blanks and shrinks the
 * font until they fit their column and a line limit. Pages are then painted one after another,
 * with a progress callback before each.
 */
#include "platform/reports/reportpainter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

namespace platform::reports {

namespace {

// Padding, in millimetres, on each side of every cell and text box.
constexpr double kCellPaddingMm = 0.8;
constexpr int kTabWidthInChars = 4;

QFont reportFont(const ReportTemplate &layout)
{
    // An empty family falls back to the system's general font; the template's point size applies
    // either way.
    QFont font = layout.fontFamily.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                             : QFont(layout.fontFamily);
    font.setPointSizeF(layout.fontPoints);
    // No ligatures: a PDF's text should read back (and copy) as the letters it was given.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

int headerLines(const ReportTemplate &layout)
{
    // A page header takes two lines of text: its text, then a rule a quarter-line below it with
    // space after.
    return layout.pageHeader.isEmpty() ? 0 : 2;
}

int footerLines(const ReportTemplate &layout)
{
    return layout.pageFooter.isEmpty() ? 0 : 2;
}

// A font no smaller than this is tried when a value is fitted into its column.
constexpr double kSmallestPoints = 1;

// The text broken at blanks into lines no wider than `width` where the words allow it.
QStringList wrapAtBlanks(const QString &text, const QFontMetricsF &metrics, double width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines;
}

// A value as it is put on paper: never cut. It wraps at blanks; when a word is wider than
// the column, or the text would need more than `maxLines` lines, it is set in a smaller font.
struct FittedText
{
    QFont font;
    QStringList lines;
};

FittedText fitText(const QString &text, const QFont &font, double width, int maxLines, const QPaintDevice *device)
{
    FittedText fitted{font, {text}};
    // A text that fits on one line at full size is neither wrapped nor shrunk.
    if (QFontMetricsF(font, device).horizontalAdvance(text) <= width)
        return fitted;
    for (;;) {
        const QFontMetricsF metrics(fitted.font, device);
        fitted.lines = wrapAtBlanks(text, metrics, width);
        double widest = 0;
        for (const QString &line : std::as_const(fitted.lines))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const double points = fitted.font.pointSizeF();
        // The loop ends once every line fits and there are at most maxLines lines, or once the
        // font has reached the smallest size.
        if ((widest <= width && fitted.lines.size() <= maxLines) || points <= kSmallestPoints)
            return fitted;
        // A too-wide text shrinks in proportion, but by at least 5% per round: widest 120 against
        // width 100 scales 10pt to about 8.33pt. A text that is only too long shrinks by 10%.
        const double scale = widest > width ? std::min(0.95, width / widest) : 0.9;
        fitted.font.setPointSizeF(std::max(kSmallestPoints, points * scale));
    }
}

class PagePainter
{
public:
    // maxLines: the most lines of text one value may take; more set it in a smaller font.
    PagePainter(const QPaintDevice &device, const BoundReport &report, const QFont &font, double dotsPerMm,
                QRectF area, double lineHeight, int maxLines)
        : m_device(device), m_report(report), m_font(font), m_bold(font), m_dotsPerMm(dotsPerMm), m_area(area),
          m_lineHeight(lineHeight), m_maxLines(maxLines)
    {
        m_bold.setBold(true);
    }

    // The lines of text the line takes: its tallest value.
    int height(const ReportLine &line) const
    {
        const Section &section = m_report.layout.sections[line.section];
        switch (line.kind) {
        case LineKind::Blank:
            return 1;
        case LineKind::SectionHeading:
        case LineKind::GroupHeading:
            // An empty heading fits to no lines and measures 0 here; layoutPages raises that to 1.
            return int(fit(line.text, m_area.width(), m_bold, m_maxLines).lines.size());
        case LineKind::ColumnHeadings:
            return cellsHeight(section, line.cells, m_bold);
        case LineKind::Detail:
            return cellsHeight(section, line.cells, m_font);
        case LineKind::Total:
        case LineKind::GroupFooter:
            // The label and the cells are measured apart, and the taller one sets the height.
            return std::max(int(fit(line.text, labelWidth(section), m_bold, m_maxLines).lines.size()),
                            cellsHeight(section, line.cells, m_bold));
        }
        return 1;
    }

    void paint(QPainter &painter, const ReportPage &page) const
    {
        double y = m_area.top();
        if (headerLines(m_report.layout) > 0) {
            // The page header is always kept to one line and fitted to that line.
            drawText(painter, page.header, m_area.left(), m_area.width(), y, Align::Left, m_bold, 1);
            rule(painter, y + m_lineHeight * 1.25);
            y += m_lineHeight * headerLines(m_report.layout);
        }
        for (const ReportLine &line : page.lines) {
            drawLine(painter, line, y);
            // Each line moves down by the height that layoutPages took from height(), so drawing
            // and pagination agree.
            y += m_lineHeight * line.height;
        }
        if (footerLines(m_report.layout) > 0)
            drawText(painter, page.footer, m_area.left(), m_area.width(), m_area.bottom() - m_lineHeight, Align::Left,
                     m_font, 1);
    }

private:
    void drawLine(QPainter &painter, const ReportLine &line, double y) const
    {
        const Section &section = m_report.layout.sections[line.section];
        switch (line.kind) {
        case LineKind::Blank:
            return;
        case LineKind::SectionHeading:
        case LineKind::GroupHeading:
            drawText(painter, line.text, m_area.left(), m_area.width(), y, Align::Left, m_bold, m_maxLines);
            return;
        case LineKind::ColumnHeadings:
            drawCells(painter, section, line.cells, y, m_bold);
            rule(painter, y + m_lineHeight * line.height);
            return;
        case LineKind::Detail:
            drawCells(painter, section, line.cells, y, m_font);
            return;
        case LineKind::Total:
            // A total gets a rule above it, then is drawn like a group footer.
            rule(painter, y);
            [[fallthrough]];
        case LineKind::GroupFooter:
            drawText(painter, line.text, m_area.left(), labelWidth(section), y, Align::Left, m_bold, m_maxLines);
            drawCells(painter, section, line.cells, y, m_bold);
            return;
        }
    }

    double labelWidth(const Section &section) const
    {
        // The label spans the columns before the first sum column, for example 30mm + 20mm = 50mm
        // converted to dots. Without a sum column it spans the whole width.
        double width = 0;
        for (const Column &column : section.columns) {
            if (column.sum)
                return width;
            width += column.widthMm * m_dotsPerMm;
        }
        return m_area.width();
    }

    int cellsHeight(const Section &section, const QStringList &cells, const QFont &font) const
    {
        int height = 1;
        // Columns without a cell, or cells without a column, are ignored; a row of empty cells is
        // still one line high.
        for (qsizetype c = 0; c < section.columns.size() && c < cells.size(); ++c) {
            const FittedText fitted = fit(cells[c], section.columns[c].widthMm * m_dotsPerMm, font, m_maxLines);
            height = std::max(height, int(fitted.lines.size()));
        }
        return height;
    }

    void drawCells(QPainter &painter, const Section &section, const QStringList &cells, double y,
                   const QFont &font) const
    {
        double x = m_area.left();
        for (qsizetype c = 0; c < section.columns.size() && c < cells.size(); ++c) {
            const Column &column = section.columns[c];
            const double width = column.widthMm * m_dotsPerMm;
            drawText(painter, cells[c], x, width, y, column.align, font, m_maxLines);
            x += width;
        }
    }

    // A text's leading tabs indent it; the rest is fitted into the box that remains.
    struct Indented
    {
        QString text;
        double indent = 0;
    };
    Indented indented(const QString &text, const QFont &font) const
    {
        qsizetype tabs = 0;
        while (tabs < text.size() && text[tabs] == u'\t')
            ++tabs;
        if (tabs == 0)
            return {text, 0};
        const QFontMetricsF metrics(font, &m_device);
        // Each tab indents by four average character widths of the font being drawn.
        return {text.mid(tabs), static_cast<double>(tabs * kTabWidthInChars) * metrics.averageCharWidth()};
    }

    FittedText fit(const QString &text, double width, const QFont &font, int maxLines) const
    {
        const Indented value = indented(text, font);
        // The room left is the width minus padding on both sides and minus the indent. An empty
        // text or no room yields no lines, so nothing is drawn.
        const double room = width - 2 * kCellPaddingMm * m_dotsPerMm - value.indent;
        if (value.text.isEmpty() || room <= 0)
            return {font, {}};
        return fitText(value.text, font, room, maxLines, &m_device);
    }

    void drawText(QPainter &painter, const QString &text, double x, double width, double y, Align align,
                  const QFont &font, int maxLines) const
    {
        const FittedText fitted = fit(text, width, font, maxLines);
        if (fitted.lines.isEmpty())
            return;
        // The indent is measured again with the original text, because fit returns only the fitted
        // lines.
        const double indent = indented(text, font).indent;
        const double left = x + kCellPaddingMm * m_dotsPerMm + indent;
        const double room = width - 2 * kCellPaddingMm * m_dotsPerMm - indent;
        painter.setFont(fitted.font);
        const Qt::Alignment alignment = Qt::AlignVCenter | (align == Align::Right ? Qt::AlignRight : Qt::AlignLeft);
        for (const QString &line : fitted.lines) {
            // Each line gets its own box one line of text high, vertically centred, with the next
            // box directly below.
            painter.drawText(QRectF(left, y, room, m_lineHeight), alignment, line);
            y += m_lineHeight;
        }
    }

    void rule(QPainter &painter, double y) const
    {
        painter.drawLine(QPointF(m_area.left(), y), QPointF(m_area.right(), y));
    }

    const QPaintDevice &m_device;
    const BoundReport &m_report;
    QFont m_font;
    QFont m_bold;
    double m_dotsPerMm;
    QRectF m_area;
    double m_lineHeight;
    int m_maxLines;
};

} // namespace

void applyPageLayout(const ReportTemplate &layout, QPagedPaintDevice &device)
{
    const double margin = layout.marginMm;
    // The page is always A4, with the template's margin on all four sides, in millimetres.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     layout.orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                                  : QPageLayout::Portrait,
                                     QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter));
}

int paintReport(const BoundReport &report, QPagedPaintDevice &device, const PageTexts &texts,
                const std::function<void(int page, int pages)> &onPage)
{
    const QRect paintRect = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    const QFont font = reportFont(report.layout);
    const double lineHeight = QFontMetricsF(font, &device).lineSpacing();
    // With a paint height of 3000 pixels and a line spacing of 60, this gives 50 lines; a header
    // and a footer leave 46 for the body, and a value may take 11 lines.
    const int bodyLines = static_cast<int>(std::floor(paintRect.height() / lineHeight))
                          - headerLines(report.layout) - footerLines(report.layout);
    if (bodyLines < 2)
        throw ReportDataError(QStringLiteral("Die Seite ist zu klein für den Bericht"));
    // A value may take a quarter of the page's lines: a section heading, the column headings
    // and a first row, or repeated headings and a row, always share a page.
    const PagePainter pagePainter(device, report, font, dotsPerMm, QRectF(0, 0, paintRect.width(), paintRect.height()),
                                  lineHeight, std::max(1, bodyLines / 4));
    // Pagination runs before the painter begins, so a ReportDataError from the data is thrown
    // before the device has been started.
    const QList<ReportPage> pages =
        layoutPages(report, bodyLines, texts, [&](const ReportLine &line) { return pagePainter.height(line); });

    QPainter painter;
    if (!painter.begin(&device))
        throw ReportDataError(QStringLiteral("Die Ausgabe des Berichts kann nicht beginnen"));
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        // The callback gets the 1-based page about to be painted and the total. A new page is
        // started only between pages, never before the first.
        if (onPage)
            onPage(i + 1, count);
        if (i > 0)
            device.newPage();
        pagePainter.paint(painter, pages[i]);
    }
    painter.end();
    return count;
}

} // namespace platform::reports
