#include "platform/reports/reportpainter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

namespace platform::reports {

namespace {

constexpr double kCellPaddingMm = 0.8;
constexpr int kTabWidthInChars = 4;

QFont reportFont(const ReportTemplate &layout)
{
    QFont font = layout.fontFamily.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                             : QFont(layout.fontFamily);
    font.setPointSizeF(layout.fontPoints);
    // No ligatures: a PDF's text should read back (and copy) as the letters it was given.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

int headerLines(const ReportTemplate &layout)
{
    return layout.pageHeader.isEmpty() ? 0 : 2;
}

int footerLines(const ReportTemplate &layout)
{
    return layout.pageFooter.isEmpty() ? 0 : 2;
}

class PagePainter
{
public:
    PagePainter(QPainter &painter, const BoundReport &report, const QFont &font, double dotsPerMm,
                QRectF area, double lineHeight)
        : m_painter(painter), m_report(report), m_font(font), m_bold(font), m_dotsPerMm(dotsPerMm),
          m_area(area), m_lineHeight(lineHeight)
    {
        m_bold.setBold(true);
    }

    void paint(const ReportPage &page)
    {
        double y = m_area.top();
        if (headerLines(m_report.layout) > 0) {
            drawText(page.header, m_area.left(), m_area.width(), y, Align::Left, m_bold);
            rule(y + m_lineHeight * 1.25);
            y += m_lineHeight * headerLines(m_report.layout);
        }
        for (const ReportLine &line : page.lines) {
            drawLine(line, y);
            y += m_lineHeight;
        }
        if (footerLines(m_report.layout) > 0)
            drawText(page.footer, m_area.left(), m_area.width(), m_area.bottom() - m_lineHeight, Align::Left, m_font);
    }

private:

    void drawLine(const ReportLine &line, double y)
    {
        const Section &section = m_report.layout.sections[line.section];
        switch (line.kind) {
        case LineKind::Blank:
            return;
        case LineKind::SectionHeading:
        case LineKind::GroupHeading:
            drawText(line.text, m_area.left(), m_area.width(), y, Align::Left, m_bold);
            return;
        case LineKind::ColumnHeadings:
            drawCells(section, line.cells, y, m_bold);
            rule(y + m_lineHeight);
            return;
        case LineKind::Detail:
            drawCells(section, line.cells, y, m_font);
            return;
        case LineKind::Total:
            rule(y);
            [[fallthrough]];
        case LineKind::GroupFooter:
            drawText(line.text, m_area.left(), labelWidth(section), y, Align::Left, m_bold);
            drawCells(section, line.cells, y, m_bold);
            return;
        }
    }

    double labelWidth(const Section &section) const
    {
        double width = 0;
        for (const Column &column : section.columns) {
            if (column.sum)
                return width;
            width += column.widthMm * m_dotsPerMm;
        }
        return m_area.width();
    }

    void drawCells(const Section &section, const QStringList &cells, double y, const QFont &font)
    {
        double x = m_area.left();
        for (qsizetype c = 0; c < section.columns.size() && c < cells.size(); ++c) {
            const Column &column = section.columns[c];
            const double width = column.widthMm * m_dotsPerMm;
            drawText(cells[c], x, width, y, column.align, font);
            x += width;
        }
    }

    void drawText(const QString &text, double x, double width, double y, Align align, const QFont &font)
    {
        if (text.isEmpty())
            return;
        const QFontMetricsF metrics(font, m_painter.device());
        qsizetype tabs = 0;
        while (tabs < text.size() && text[tabs] == u'\t')
            ++tabs;
        const double padding = kCellPaddingMm * m_dotsPerMm;
        const double indent = static_cast<double>(tabs * kTabWidthInChars) * metrics.averageCharWidth();
        const QRectF box(x + padding + indent, y, width - 2 * padding - indent, m_lineHeight);
        if (box.width() <= 0)
            return;
        const QString shown = metrics.elidedText(text.mid(tabs), Qt::ElideRight, box.width());
        m_painter.setFont(font);
        m_painter.drawText(box, Qt::AlignVCenter | (align == Align::Right ? Qt::AlignRight : Qt::AlignLeft), shown);
    }

    void rule(double y)
    {
        m_painter.drawLine(QPointF(m_area.left(), y), QPointF(m_area.right(), y));
    }

    QPainter &m_painter;
    const BoundReport &m_report;
    QFont m_font;
    QFont m_bold;
    double m_dotsPerMm;
    QRectF m_area;
    double m_lineHeight;
};

} // namespace

void applyPageLayout(const ReportTemplate &layout, QPagedPaintDevice &device)
{
    const double margin = layout.marginMm;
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
    const int bodyLines = static_cast<int>(std::floor(paintRect.height() / lineHeight))
                          - headerLines(report.layout) - footerLines(report.layout);
    if (bodyLines < 2)
        throw ReportDataError(QStringLiteral("Die Seite ist zu klein für den Bericht"));
    const QList<ReportPage> pages = layoutPages(report, bodyLines, texts);

    QPainter painter;
    if (!painter.begin(&device))
        throw ReportDataError(QStringLiteral("Die Ausgabe des Berichts kann nicht beginnen"));
    PagePainter pagePainter(painter, report, font, dotsPerMm, QRectF(0, 0, paintRect.width(), paintRect.height()),
                            lineHeight);
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        if (onPage)
            onPage(i + 1, count);
        if (i > 0)
            device.newPage();
        pagePainter.paint(pages[i]);
    }
    painter.end();
    return count;
}

} // namespace platform::reports
