/*
 * Turns a bound report template into pages of text lines, independently of any paint device.
 * bindReport resolves each section's source, column and group fields to field positions and throws
 * TemplateError for anything missing. layoutPages then runs one SectionWriter per section, which
 * reads all rows, opens and closes nested groups and accumulates exact decimal sums. It emits
 * headings, details, group footers and totals as ReportLines. Once every line's height is known, a
 * Paginator cuts the lines into pages, keeping headings with what follows and repeating column
 * headings on continued pages. Page headers and footers are filled last, when the page count is
 * final.
 */
#include "platform/reports/reportlayout.h"

#include "platform/decimal.h"

#include <QMetaType>

#include <algorithm>

namespace platform::reports {

namespace {

using platform::Decimal;

// A case-insensitive linear search: the first match wins, and -1 means absent.
int indexOfField(const QStringList &names, const QString &field)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int requireField(const QStringList &names, const QString &field, const QString &alias, int line)
{
    const int index = indexOfField(names, field);
    if (index < 0)
        throw TemplateError(line, QStringLiteral("Feld %1 fehlt in der Datenquelle %2").arg(field, alias));
    return index;
}

// alias receives the source's own spelling for error messages. A section without a source is only
// allowed when the report has exactly one source, whether it has none or several.
RowSource *findSource(const Section &section, const QList<NamedSource> &sources, QString &alias)
{
    if (section.source.isEmpty()) {
        if (sources.size() != 1)
            throw TemplateError(section.line, QStringLiteral("Abschnitt ohne Datenquelle (source), "
                                                             "der Bericht hat %1 Datenquellen")
                                                  .arg(sources.size()));
        alias = sources.front().alias;
        return sources.front().rows;
    }
    for (const NamedSource &source : sources) {
        if (source.alias.compare(section.source, Qt::CaseInsensitive) == 0) {
            alias = source.alias;
            return source.rows;
        }
    }
    throw TemplateError(section.line, QStringLiteral("Datenquelle %1 nicht vorhanden").arg(section.source));
}

// Only integer and floating types count; numeric-looking strings and bools do not, so summand
// parses strings separately and formatValue prints bools as words.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A number as the exact decimal it stands for: with its field's places when known.
Decimal exactNumber(double number, int fieldDecimals)
{
    return fieldDecimals >= 0 ? Decimal::fromDouble(number, fieldDecimals) : Decimal::fromSignificantDigits(number);
}

QString formatNumber(const Decimal &number, const Column &column)
{
    // The divisor is made exact from its significant digits, so dividing by 1000 and rounding to
    // the column's places stays exact.
    if (column.decimals >= 0)
        return number.quotient(Decimal::fromSignificantDigits(column.divisor), column.decimals).text();
    // As many places as the value needs; 15 significant digits hide the binary noise.
    QString text = QString::number(number.toDouble() / column.divisor, 'g', 15);
    // A small negative value divided down can print as "-0", which a report shows as plain 0.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// Only trailing spaces go; leading blanks and tabs stay, and the painter reads leading tabs as an
// indent.
QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

// The value of a sum column as an exact decimal, not yet divided: numbers, and texts that
// read as one (blank: 0). Sums are divided once, when they are written.
Decimal summand(const QVariant &value, const Column &column, int fieldDecimals)
{
    if (value.isNull())
        return {};
    if (isNumber(value))
        return exactNumber(value.toDouble(), fieldDecimals);
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        throw ReportDataError(QStringLiteral("Feld %1: „%2“ ist keine Zahl und kann nicht summiert werden")
                                  .arg(column.field, text));
    return Decimal::fromSignificantDigits(number);
}

// bindReport has checked every placeholder against the source, so each name resolves to a field.
QString fillFields(const QString &text, const BoundSection &bound, const QVariantList &row)
{
    QString result;
    qsizetype from = 0;
    for (const QString &name : placeholders(text, 0)) {
        // Each placeholder is taken to open at the next '{' after the previous one. Its end is
        // found by counting the name and its two braces: "{Name}" advances from by 6.
        const qsizetype open = text.indexOf(u'{', from);
        result += text.mid(from, open - from);
        const int field = indexOfField(bound.fieldNames, name);
        // A default Column is used, so numbers print with as many places as they need and no
        // divisor.
        result += formatValue(row.value(field), Column{}).trimmed();
        from = open + name.size() + 2;
    }
    return result + text.mid(from);
}

QString fillPageText(QString text, const PageTexts &texts, int page, int pages)
{
    // The title is inserted first, so any placeholder text inside it is replaced as well. "{page}"
    // never matches inside "{pages}" because the closing brace differs.
    text.replace(QStringLiteral("{title}"), texts.title);
    text.replace(QStringLiteral("{pages}"), QString::number(pages));
    text.replace(QStringLiteral("{page}"), QString::number(page));
    text.replace(QStringLiteral("{date}"), texts.date.toString(QStringLiteral("dd.MM.yyyy")));
    return text;
}

// These kinds may never end a page on their own: each one is chained to the line after it.
bool keepsWithNext(LineKind kind)
{
    return kind == LineKind::SectionHeading || kind == LineKind::ColumnHeadings || kind == LineKind::GroupHeading;
}

int heightOf(const LineHeight &height, const ReportLine &line)
{
    // Without a height function every line is one line of text high; a function's answer below 1
    // is raised to 1.
    return height ? std::max(1, height(line)) : 1;
}

// The lines of one section, before they are cut into pages.
class SectionWriter
{
public:
    // There is one Level per template group and one running total per column; both start at the
    // zero a default Decimal holds.
    SectionWriter(const Section &section, const BoundSection &bound, int index, QList<ReportLine> &out)
        : m_section(section), m_bound(bound), m_index(index), m_out(out),
          m_levels(section.groups.size()), m_totals(section.columns.size())
    {
    }

    void write()
    {
        if (!m_section.heading.isEmpty())
            add(LineKind::SectionHeading, {}, m_section.heading);
        add(LineKind::ColumnHeadings, columnHeadings(), {});

        // Only the count is used: every field of the source is copied into row, so group keys and
        // footers can read any field.
        const QStringList names = m_bound.fieldNames;
        m_bound.rows->rewind();
        bool first = true;
        while (m_bound.rows->next()) {
            QVariantList row;
            for (int i = 0; i < names.size(); ++i)
                row << m_bound.rows->value(i);
            // The first row opens every level without closing any, and -1 means all group keys are
            // unchanged.
            const int changed = first ? 0 : firstChangedLevel(row);
            if (changed >= 0) {
                if (!first)
                    closeLevels(changed);
                openLevels(changed, row);
            }
            first = false;
            addRow(row);
        }
        // Levels are only open once a row has been read; an empty source closes nothing but still
        // gets its total line, with zero sums.
        if (!first)
            closeLevels(0);
        if (m_section.total)
            add(LineKind::Total, sumCells(m_totals), *m_section.total);
    }

private:
    struct Level
    {
        QString key;
        QVariantList firstRow;
        QList<Decimal> sums;
    };

    QStringList columnHeadings() const
    {
        QStringList headings;
        for (const Column &column : m_section.columns)
            headings << column.heading;
        return headings;
    }

    // Numeric keys compare as written, texts without surrounding blanks: "A " and "A" form one
    // group.
    QString groupKey(const QVariantList &row, int level) const
    {
        const QVariant value = row.value(m_bound.groupFields[level]);
        return isNumber(value) ? value.toString() : value.toString().trimmed();
    }

    // Levels are checked from the outermost inward. A change at level k reopens k and every inner
    // level, even where an inner key happens to be equal.
    int firstChangedLevel(const QVariantList &row) const
    {
        for (qsizetype level = 0; level < m_levels.size(); ++level) {
            if (groupKey(row, static_cast<int>(level)) != m_levels[level].key)
                return static_cast<int>(level);
        }
        return -1;
    }

    void openLevels(int from, const QVariantList &row)
    {
        for (int level = from; level < m_levels.size(); ++level) {
            // The row that opens a level is kept for its footer's placeholders and non-sum cells,
            // and the level's sums restart at zero.
            m_levels[level] = Level{groupKey(row, level), row, QList<Decimal>(m_section.columns.size())};
            const Group &group = m_section.groups[level];
            if (!group.heading.isEmpty())
                add(LineKind::GroupHeading, {}, fillFields(group.heading, m_bound, row), level);
        }
    }

    void closeLevels(int downTo)
    {
        // Levels close from the innermost outward, so an inner footer comes before the footer of
        // the group around it. A footer kind other than Text or Values adds no line.
        for (int level = static_cast<int>(m_levels.size()) - 1; level >= downTo; --level) {
            const Group &group = m_section.groups[level];
            const Level &open = m_levels[level];
            if (group.footer == FooterKind::Text) {
                add(LineKind::GroupFooter, sumCells(open.sums), fillFields(group.footerText, m_bound, open.firstRow),
                    level);
            } else if (group.footer == FooterKind::Values) {
                QStringList cells = sumCells(open.sums);
                for (qsizetype c = 0; c < cells.size(); ++c) {
                    const Column &column = m_section.columns[c];
                    // In a footer of values, non-sum columns show the group's first row, formatted
                    // like a detail cell.
                    if (!column.sum)
                        cells[c] = formatValue(open.firstRow.value(m_bound.columnFields[c]), column,
                                               m_bound.fieldDecimals[c]);
                }
                add(LineKind::GroupFooter, cells, {}, level);
            }
        }
    }

    void addRow(const QVariantList &row)
    {
        QStringList cells;
        for (qsizetype c = 0; c < m_section.columns.size(); ++c) {
            const Column &column = m_section.columns[c];
            const QVariant value = row.value(m_bound.columnFields[c]);
            if (column.sum) {
                // Sums run even when details are hidden, so footers and totals still add up. A
                // text that is not a number throws ReportDataError here.
                const Decimal number = summand(value, column, m_bound.fieldDecimals[c]);
                m_totals[c] += number;
                for (Level &level : m_levels)
                    level.sums[c] += number;
            }
            cells << formatValue(value, column, m_bound.fieldDecimals[c]);
        }
        if (m_section.details)
            add(LineKind::Detail, cells, {});
    }

    QStringList sumCells(const QList<Decimal> &sums) const
    {
        QStringList cells;
        for (qsizetype c = 0; c < m_section.columns.size(); ++c) {
            const Column &column = m_section.columns[c];
            cells << (column.sum ? formatNumber(sums[c], column) : QString());
        }
        return cells;
    }

    void add(LineKind kind, QStringList cells, QString text, int level = 0)
    {
        // The height stays at its default until layoutPages measures every line.
        m_out << ReportLine{kind, m_index, std::move(cells), std::move(text), level};
    }

    const Section &m_section;
    const BoundSection &m_bound;
    int m_index;
    QList<ReportLine> &m_out;
    QList<Level> m_levels;
    QList<Decimal> m_totals;
};

class Paginator
{
public:
    // m_height is held by reference and must outlive the Paginator; layoutPages uses it as a
    // temporary within its own call.
    Paginator(const BoundReport &report, int bodyLines, const LineHeight &height)
        : m_report(report), m_capacity(bodyLines), m_height(height)
    {
    }

    QList<ReportPage> run(const QList<ReportLine> &lines)
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const ReportLine &line = lines[i];
            // The chain check only breaks a page that already has content. A chain taller than the
            // page goes onto a fresh page as it is, and the next line then breaks because
            // m_remaining has fallen to zero or below. For example, with 2 lines left, a section
            // heading, column headings and a detail (chain 3) start a new page.
            const bool mustBreak = m_pages.isEmpty() || m_remaining <= 0
                                   || (m_remaining < chainHeight(lines, i) && m_pageHasContent);
            if (mustBreak)
                startPage(line);
            // A blank line is dropped at the top of a page, which includes the page just started
            // for it.
            if (line.kind == LineKind::Blank && !m_pageHasContent)
                continue;
            m_pages.last().lines << line;
            m_remaining -= line.height;
            m_pageHasContent = true;
        }
        // A report without lines still gets one page, so its page header and footer print.
        if (m_pages.isEmpty())
            m_pages << ReportPage{};
        return m_pages;
    }

private:
    // The height of the line and of the lines that must stay on its page with it.
    static int chainHeight(const QList<ReportLine> &lines, qsizetype from)
    {
        int height = lines[from].height;
        // The chain grows while the current line keeps with the next. A section heading, column
        // headings, a group heading and a 2-line detail give 1+1+1+2 = 5.
        for (qsizetype i = from; i + 1 < lines.size() && keepsWithNext(lines[i].kind); ++i)
            height += lines[i + 1].height;
        return height;
    }

    void startPage(const ReportLine &next)
    {
        m_pages << ReportPage{};
        m_remaining = m_capacity;
        m_pageHasContent = false;
        // Only a page continuing a section (a group heading, detail, footer or total first)
        // repeats the column headings. The repeated line uses up room without setting
        // m_pageHasContent, so the next chain check cannot break again at once.
        const bool continuesSection = next.kind != LineKind::SectionHeading && next.kind != LineKind::ColumnHeadings
                                      && next.kind != LineKind::Blank;
        if (continuesSection) {
            const Section &section = m_report.layout.sections[next.section];
            QStringList headings;
            for (const Column &column : section.columns)
                headings << column.heading;
            ReportLine repeated{LineKind::ColumnHeadings, next.section, headings, {}, 0};
            repeated.height = heightOf(m_height, repeated);
            m_pages.last().lines << repeated;
            m_remaining -= repeated.height;
        }
    }

    const BoundReport &m_report;
    int m_capacity;
    const LineHeight &m_height;
    QList<ReportPage> m_pages;
    int m_remaining = 0;
    bool m_pageHasContent = false;
};

} // namespace

// The QString is kept beside what(), so the message survives without a round trip through
// std::string.
ReportDataError::ReportDataError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

BoundReport bindReport(ReportTemplate layout, const QList<NamedSource> &sources)
{
    BoundReport report;
    // layout is a copy taken by value; the column decimals filled in below change only this copy,
    // which the bound report then keeps.
    for (Section &section : layout.sections) {
        BoundSection bound;
        QString alias;
        bound.rows = findSource(section, sources, alias);
        bound.fieldNames = bound.rows->fieldNames();
        for (Column &column : section.columns) {
            bound.columnFields << requireField(bound.fieldNames, column.field, alias, section.line);
            // Decimals are looked up per column from the source's field, with -1 where the source
            // does not know them.
            bound.fieldDecimals << bound.rows->decimals(bound.columnFields.last());
            if (column.decimals < 0)
                column.decimals = bound.fieldDecimals.last();
        }
        for (const Group &group : section.groups) {
            bound.groupFields << requireField(bound.fieldNames, group.field, alias, section.line);
            // Placeholders in group headings and footers are checked here, so fillFields never
            // meets an unknown field later.
            for (const QString &text : {group.heading, group.footerText}) {
                for (const QString &name : placeholders(text, section.line))
                    requireField(bound.fieldNames, name, alias, section.line);
            }
        }
        report.sections << bound;
    }
    report.layout = std::move(layout);
    return report;
}

QList<ReportPage> layoutPages(const BoundReport &report, int bodyLines, const PageTexts &texts,
                              const LineHeight &height)
{
    QList<ReportLine> lines;
    for (qsizetype s = 0; s < report.sections.size(); ++s) {
        // Every section after the first is preceded by a blank line; the paginator drops it when
        // it lands at the top of a page.
        if (s > 0)
            lines << ReportLine{LineKind::Blank, static_cast<int>(s), {}, {}, 0};
        SectionWriter(report.layout.sections[s], report.sections[s], static_cast<int>(s), lines).write();
    }
    for (ReportLine &line : lines)
        line.height = heightOf(height, line);
    // A capacity of at least 2 always leaves room for repeated column headings plus one line.
    QList<ReportPage> pages = Paginator(report, std::max(bodyLines, 2), height).run(lines);
    const int count = static_cast<int>(pages.size());
    // Headers and footers are filled only after paginating, because {pages} needs the final count.
    for (int i = 0; i < count; ++i) {
        pages[i].header = fillPageText(report.layout.pageHeader, texts, i + 1, count);
        pages[i].footer = fillPageText(report.layout.pageFooter, texts, i + 1, count);
    }
    return pages;
}

QString formatValue(const QVariant &value, const Column &column, int fieldDecimals)
{
    if (value.isNull())
        return {};
    // isNumber is tested first, so only non-numeric types reach the date, bool and text cases.
    if (isNumber(value))
        return formatNumber(exactNumber(value.toDouble(), fieldDecimals), column);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    return trimmedEnd(value.toString());
}

} // namespace platform::reports
