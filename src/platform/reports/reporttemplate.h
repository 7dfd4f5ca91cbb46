#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace platform::reports {

// Report templates (*.rpt): a small line-based text format of our own, Windows-1252 like
// every text file the program shares with the installation.
//
//   # A line starting with '#' is a comment; blank lines are ignored.
//   # Each line is a keyword and its arguments, separated by blanks. An argument with
//   # blanks is written in double quotes; a double quote inside quotes is written "".
//
//   Page settings (each at most once, before the first section):
//     font "DejaVu Sans" 9          font family and size in points (default: sans, 9)
//     orientation landscape         portrait (default) or landscape
//     margins 15                    margin on every side in millimetres (default 15)
//     pageheader "{title}"          top line of every page
//     pagefooter "Seite {page} von {pages}"   bottom line of every page
//       Page header and footer may use {title} (the title the caller prints under),
//       {page}, {pages} and {date} (today, dd.MM.yyyy).
//
//   Sections, printed one after the other; the first "section" line may be left out:
//     section "Einzelnachweis"      begins a section; its heading is printed once
//     source fl_bi                  the data source (alias) of the section; may be left
//                                   out when the report has exactly one source
//     column FIELD width 30 heading "Bezeichnung" [align left|right] [decimals 2]
//            [divide 10000] [sum]
//         one column of the section, left to right; width in millimetres; numbers are
//         written with "." as decimal separator, with the given decimals (else with the
//         field's own, when the source has them, else as short as exact), after dividing
//         by the divisor; "sum" adds the column up for the
//         group footers and the total. A text's leading tabs indent it.
//     group FIELD [heading "Schlüssel {CODE_NR}"] [footer "Summe {CODE_NR}" | footer values]
//         rows with the same trimmed text in FIELD form a group (the rows come in the
//         order of the source); groups nest in the order of their lines. The heading is
//         printed before a group's rows; the footer after them, with the group's sums in
//         the sum columns and either the text (left of the first sum column) or, with
//         "footer values", the group's first row in every other column. Both texts may
//         use {FIELD} for a field of the group's first row.
//     details no                    print only the group and total lines (default yes)
//     total "Gesamt"                a last line with the section's sums
//   A section with a total or a footer text must not begin with a sum column: the text
//   goes left of the first one.
//
// Column headings are repeated at the top of every page a section continues on.

enum class Align { Left, Right };
enum class Orientation { Portrait, Landscape };
enum class FooterKind { None, Text, Values };

struct Column
{
    QString field;
    double widthMm = 0;
    QString heading;
    Align align = Align::Left;
    int decimals = -1;       // -1: the field's own (bound), else as many as the value needs
    double divisor = 1;
    bool sum = false;
};

struct Group
{
    QString field;
    QString heading;         // empty: no heading line
    FooterKind footer = FooterKind::None;
    QString footerText;
};

struct Section
{
    int line = 0;            // where the section begins in the template (for messages)
    QString heading;
    QString source;          // empty: the report's only source
    QList<Column> columns;
    QList<Group> groups;
    bool details = true;
    std::optional<QString> total;
};

struct ReportTemplate
{
    QString fontFamily;      // empty: the default sans-serif font
    double fontPoints = 9;
    Orientation orientation = Orientation::Portrait;
    double marginMm = 15;
    QString pageHeader;
    QString pageFooter;
    QList<Section> sections;
};

// A template that cannot be read, with the line at fault (0 for the file as a whole) and,
// once known, the file; what() reads "<file>, Zeile <line>: <message>".
class TemplateError : public std::runtime_error
{
public:
    TemplateError(int line, const QString &message, const QString &file = {});
    int line() const { return m_line; }
    const QString &message() const { return m_message; }
    const QString &file() const { return m_file; }

private:
    int m_line;
    QString m_message;
    QString m_file;
};

// Throws TemplateError for a malformed template.
ReportTemplate parseTemplate(const QString &text);

// Reads and parses the file; throws TemplateError also when it cannot be read.
ReportTemplate loadTemplate(const QString &path);

// The {NAME} placeholders of a text, in order; throws TemplateError (with the given line)
// for an unclosed or empty brace.
QStringList placeholders(const QString &text, int line);

} // namespace platform::reports
