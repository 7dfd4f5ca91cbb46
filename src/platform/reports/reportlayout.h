#pragma once

#include "platform/reports/reporttemplate.h"
#include "platform/reports/rowsource.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace platform::reports {

// Turning a template and its rows into pages of lines, without any paint device: the
// painter only places the lines. A line is one line of text high unless the painter says
// it needs more (LineHeight).

// A data source of a report under the alias its template names (compared ignoring case).
struct NamedSource
{
    QString alias;
    RowSource *rows = nullptr;   // not owned
};

// The template with each section tied to its source and each field name to its position.
struct BoundSection
{
    RowSource *rows = nullptr;
    QList<int> columnFields;     // per template column
    QList<int> fieldDecimals;    // per template column: its field's decimals (-1: not known)
    QList<int> groupFields;      // per template group
    QStringList fieldNames;      // of the source, for {FIELD} placeholders
};

struct BoundReport
{
    ReportTemplate layout;
    QList<BoundSection> sections;
};

// Throws TemplateError (at the section's line) for a source or field the template names
// that is not there, or a section without a source while the report has several. A column
// without decimals of its own takes those of its field when the source gives them.
BoundReport bindReport(ReportTemplate layout, const QList<NamedSource> &sources);

// A value that a report cannot print, e.g. text in a sum column.
class ReportDataError : public std::runtime_error
{
public:
    explicit ReportDataError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class LineKind { SectionHeading, ColumnHeadings, GroupHeading, Detail, GroupFooter, Total, Blank };

struct ReportLine
{
    LineKind kind = LineKind::Blank;
    int section = 0;
    // ColumnHeadings, Detail, GroupFooter, Total: one text per column (empty where a
    // footer or total has no value).
    QStringList cells;
    // SectionHeading, GroupHeading: the heading; GroupFooter, Total: the label printed
    // left of the first sum column (empty for a footer of values).
    QString text;
    int level = 0;               // group nesting, 0 for the outermost group
    int height = 1;              // lines of text the line takes on the page (wrapped values)
};

struct ReportPage
{
    QString header;              // placeholders replaced
    QString footer;
    QList<ReportLine> lines;
};

struct PageTexts
{
    QString title;
    QDate date;
};

// How many lines of text a line takes on paper (at least 1): the painter wraps a value that
// is wider than its column.
using LineHeight = std::function<int(const ReportLine &)>;

// The pages of the report, each with lines of at most bodyLines lines of text in all (at
// least 2, so that repeated column headings leave room); without `height` every line takes
// one. Reads every source from its start. Throws ReportDataError.
QList<ReportPage> layoutPages(const BoundReport &report, int bodyLines, const PageTexts &texts,
                              const LineHeight &height = {});

// A value as a column prints it: numbers taken as the exact decimals of their field
// (`fieldDecimals`, -1: their 15 significant digits), divided by the column's divisor and
// rounded to the column's decimals half away from zero (platform::Decimal, as every output of
// the program rounds), written with "."; dates dd.MM.yyyy; texts without trailing blanks.
QString formatValue(const QVariant &value, const Column &column, int fieldDecimals = -1);

} // namespace platform::reports
