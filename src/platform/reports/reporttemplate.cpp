/*
 * Parses the line-based report template text into a ReportTemplate, stopping with a TemplateError
 * at the first fault. Each non-blank, non-comment line is split into tokens, its first token picks
 * a branch in Parser, and an Arguments cursor hands the remaining tokens to that branch in order.
 * A token left over once the branch returns is an error. Page settings write straight into the
 * result, while section keywords attach to the last section, creating one when none exists yet.
 * After the last line, each section is checked as a whole; loadTemplate decodes the file and adds
 * its path to any error.
 */
#include "platform/reports/reporttemplate.h"

#include "platform/cp1252.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace platform::reports {

namespace {

QString describe(int line, const QString &message, const QString &file)
{
    QString where = file;
    if (line > 0)
        where += (where.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("Zeile %1").arg(line);
    return where.isEmpty() ? message : where + QStringLiteral(": ") + message;
}

// Splits at whitespace; a quoted token may hold blanks and writes a literal quote as two quotes.
// Example: heading "Summe ""A""" gives the tokens heading and Summe "A". An empty pair of quotes
// gives an empty token.
QStringList tokenize(const QString &line, int lineNumber)
{
    QStringList tokens;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        QString token;
        if (line[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == u'"') {
                    // A doubled quote is one literal quote and the scan goes on; a single quote
                    // ends the token.
                    if (i + 1 < line.size() && line[i + 1] == u'"') {
                        token += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                token += line[i++];
            }
            if (!closed)
                throw TemplateError(lineNumber, QStringLiteral("Anführungszeichen nicht geschlossen"));
            // A closing quote directly followed by more text, as in "a"b, is rejected rather than
            // joined into one token.
            if (i < line.size() && !line[i].isSpace())
                throw TemplateError(lineNumber, QStringLiteral("Leerzeichen nach dem Text in Anführungszeichen erwartet"));
        } else {
            while (i < line.size() && !line[i].isSpace()) {
                if (line[i] == u'"')
                    throw TemplateError(lineNumber, QStringLiteral("Anführungszeichen mitten im Wort"));
                token += line[i++];
            }
        }
        tokens << token;
    }
    return tokens;
}

// ASCII letters, digits and underscores, not beginning with a digit.
bool isName(const QString &text)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return name.match(text).hasMatch();
}

// Walks the arguments of one line.
class Arguments
{
public:
    // The tokens after the keyword; m_next only moves forward, so each argument is read exactly
    // once.
    Arguments(QStringList tokens, int line) : m_tokens(std::move(tokens)), m_line(line) {}

    bool atEnd() const { return m_next >= m_tokens.size(); }

    // what names the missing argument in the error message.
    QString next(const QString &what)
    {
        if (atEnd())
            throw TemplateError(m_line, QStringLiteral("%1 fehlt").arg(what));
        return m_tokens[m_next++];
    }

    QString name(const QString &what)
    {
        const QString text = next(what);
        if (!isName(text))
            throw TemplateError(m_line, QStringLiteral("„%1“ ist kein gültiger Name (%2)").arg(text, what));
        return text;
    }

    double number(const QString &what, double minimum, double maximum)
    {
        const QString text = next(what);
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < minimum || value > maximum)
            throw TemplateError(m_line, QStringLiteral("„%1“ ist keine gültige Zahl für %2 (%3 bis %4)")
                                            .arg(text, what)
                                            .arg(minimum)
                                            .arg(maximum));
        return value;
    }

    // Called after each line's handler so surplus tokens are reported instead of silently ignored.
    void expectEnd()
    {
        if (!atEnd())
            throw TemplateError(m_line, QStringLiteral("überzähliges Argument „%1“").arg(m_tokens[m_next]));
    }

    int line() const { return m_line; }

private:
    QStringList m_tokens;
    int m_line;
    qsizetype m_next = 0;
};

const QStringList kPagePlaceholders = {QStringLiteral("title"), QStringLiteral("page"),
                                       QStringLiteral("pages"), QStringLiteral("date")};

// Page header and footer may only use the four page placeholders; any other name fails here.
QString pageText(Arguments &args, const QString &what)
{
    const QString text = args.next(what);
    for (const QString &name : placeholders(text, args.line())) {
        if (!kPagePlaceholders.contains(name))
            throw TemplateError(args.line(), QStringLiteral("unbekannter Platzhalter {%1}; erlaubt sind "
                                                            "{title}, {page}, {pages} und {date}")
                                                 .arg(name));
    }
    return text;
}

// Only checks that each placeholder is a valid name; whether the field exists in the source is not
// checked here.
QString fieldText(Arguments &args, const QString &what)
{
    const QString text = args.next(what);
    for (const QString &name : placeholders(text, args.line())) {
        if (!isName(name))
            throw TemplateError(args.line(), QStringLiteral("„{%1}“ ist kein Feldname").arg(name));
    }
    return text;
}

// Options come in any order and may repeat, with a later value replacing an earlier one; only the
// width is required.
Column parseColumn(Arguments &args)
{
    Column column;
    column.field = args.name(QStringLiteral("Feldname der Spalte"));
    bool hasWidth = false;
    while (!args.atEnd()) {
        const QString option = args.next(QString());
        if (option == u"width") {
            column.widthMm = args.number(QStringLiteral("die Breite"), 1, 1000);
            hasWidth = true;
        } else if (option == u"heading") {
            column.heading = args.next(QStringLiteral("Überschrift"));
        } else if (option == u"align") {
            const QString align = args.next(QStringLiteral("Ausrichtung"));
            if (align == u"left")
                column.align = Align::Left;
            else if (align == u"right")
                column.align = Align::Right;
            else
                throw TemplateError(args.line(), QStringLiteral("Ausrichtung „%1“: left oder right erwartet").arg(align));
        } else if (option == u"decimals") {
            // The cast truncates, so "decimals 2.7" gives 2.
            column.decimals = static_cast<int>(args.number(QStringLiteral("die Nachkommastellen"), 0, 15));
        } else if (option == u"divide") {
            // The lower bound is above zero, so the divisor can never be zero or negative.
            column.divisor = args.number(QStringLiteral("den Teiler"), 1e-9, 1e15);
        } else if (option == u"sum") {
            column.sum = true;
        } else {
            throw TemplateError(args.line(), QStringLiteral("unbekannte Spaltenangabe „%1“").arg(option));
        }
    }
    if (!hasWidth)
        throw TemplateError(args.line(), QStringLiteral("Spalte %1 ohne Breite (width)").arg(column.field));
    return column;
}

Group parseGroup(Arguments &args)
{
    Group group;
    group.field = args.name(QStringLiteral("Feldname der Gruppe"));
    while (!args.atEnd()) {
        const QString option = args.next(QString());
        if (option == u"heading") {
            group.heading = fieldText(args, QStringLiteral("Gruppenüberschrift"));
        } else if (option == u"footer") {
            const QString footer = fieldText(args, QStringLiteral("Gruppenfuß"));
            // The exact word values selects the value footer, so that word cannot itself be a
            // footer text. An empty footer text still gives FooterKind::Text, but finish does not
            // count it as a label.
            if (footer == u"values") {
                group.footer = FooterKind::Values;
            } else {
                group.footer = FooterKind::Text;
                group.footerText = footer;
            }
        } else {
            throw TemplateError(args.line(), QStringLiteral("unbekannte Gruppenangabe „%1“").arg(option));
        }
    }
    return group;
}

class Parser
{
public:
    // Line numbers count every physical line from 1, including blank and comment lines, so
    // messages match the file. Stripping a trailing '\r' lets files with CRLF line endings parse
    // the same as LF files.
    ReportTemplate run(const QString &text)
    {
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            if (line.endsWith(u'\r'))
                line.chop(1);
            const int number = static_cast<int>(i + 1);
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
                continue;
            // The trimmed line is not empty, so it yields at least one token and takeFirst is
            // safe; a line of just two quotes gives an empty keyword, which then fails as unknown.
            QStringList tokens = tokenize(trimmed, number);
            const QString keyword = tokens.takeFirst();
            Arguments args(tokens, number);
            handle(keyword, args);
            args.expectEnd();
        }
        finish();
        return m_result;
    }

private:
    void handle(const QString &keyword, Arguments &args)
    {
        if (keyword == u"font") {
            // Placement and duplicates are checked before any argument is read, so those errors
            // win over argument errors.
            pageSetting(args, keyword);
            m_result.fontFamily = args.next(QStringLiteral("Schriftart"));
            m_result.fontPoints = args.number(QStringLiteral("die Schriftgröße"), 4, 72);
        } else if (keyword == u"orientation") {
            pageSetting(args, keyword);
            const QString value = args.next(QStringLiteral("Ausrichtung der Seite"));
            if (value == u"portrait")
                m_result.orientation = Orientation::Portrait;
            else if (value == u"landscape")
                m_result.orientation = Orientation::Landscape;
            else
                throw TemplateError(args.line(), QStringLiteral("„%1“: portrait oder landscape erwartet").arg(value));
        } else if (keyword == u"margins") {
            pageSetting(args, keyword);
            m_result.marginMm = args.number(QStringLiteral("den Rand"), 0, 100);
        } else if (keyword == u"pageheader") {
            pageSetting(args, keyword);
            m_result.pageHeader = pageText(args, QStringLiteral("Text des Seitenkopfs"));
        } else if (keyword == u"pagefooter") {
            pageSetting(args, keyword);
            m_result.pageFooter = pageText(args, QStringLiteral("Text des Seitenfußes"));
        } else if (keyword == u"section") {
            Section section;
            section.line = args.line();
            section.heading = args.next(QStringLiteral("Überschrift des Abschnitts"));
            m_result.sections << section;
        } else if (keyword == u"source") {
            Section &section = current(args);
            if (!section.source.isEmpty())
                throw TemplateError(args.line(), QStringLiteral("Datenquelle des Abschnitts doppelt angegeben"));
            section.source = args.name(QStringLiteral("Name der Datenquelle"));
        } else if (keyword == u"column") {
            current(args).columns << parseColumn(args);
        } else if (keyword == u"group") {
            current(args).groups << parseGroup(args);
        } else if (keyword == u"details") {
            const QString value = args.next(QStringLiteral("yes oder no"));
            if (value != u"yes" && value != u"no")
                throw TemplateError(args.line(), QStringLiteral("„%1“: yes oder no erwartet").arg(value));
            current(args).details = value == u"yes";
        } else if (keyword == u"total") {
            Section &section = current(args);
            // The check is whether total is set, not whether its text is empty, so a second total
            // fails even after total "".
            if (section.total)
                throw TemplateError(args.line(), QStringLiteral("Gesamtsumme des Abschnitts doppelt angegeben"));
            section.total = args.next(QStringLiteral("Text der Gesamtsumme"));
        } else {
            throw TemplateError(args.line(), QStringLiteral("unbekanntes Schlüsselwort „%1“").arg(keyword));
        }
    }

    // Each page keyword is allowed once and only while no section exists, including one created
    // implicitly by current; a font line after a column line fails.
    void pageSetting(const Arguments &args, const QString &keyword)
    {
        if (!m_result.sections.isEmpty())
            throw TemplateError(args.line(), QStringLiteral("%1 gehört vor den ersten Abschnitt").arg(keyword));
        if (m_seenPageSettings.contains(keyword))
            throw TemplateError(args.line(), QStringLiteral("%1 doppelt angegeben").arg(keyword));
        m_seenPageSettings << keyword;
    }

    // An implicit first section records the line of the keyword that created it, for finish's
    // messages.
    Section &current(const Arguments &args)
    {
        if (m_result.sections.isEmpty()) {
            Section section;
            section.line = args.line();
            m_result.sections << section;
        }
        return m_result.sections.last();
    }

    void finish()
    {
        if (m_result.sections.isEmpty())
            throw TemplateError(0, QStringLiteral("Die Vorlage enthält keinen Abschnitt"));
        for (const Section &section : std::as_const(m_result.sections)) {
            if (section.columns.isEmpty())
                throw TemplateError(section.line, QStringLiteral("Abschnitt ohne Spalten"));
            // A label exists when a total is set, even with empty text, or when some group has a
            // non-empty footer text.
            const bool hasLabel = section.total || std::any_of(section.groups.begin(), section.groups.end(), [](const Group &g) {
                return g.footer == FooterKind::Text && !g.footerText.isEmpty();
            });
            // Labels are printed left of the first sum column, so a first column marked sum leaves
            // them no room.
            if (hasLabel && section.columns.front().sum)
                throw TemplateError(section.line, QStringLiteral("Summentext ohne Platz: die erste Spalte ist eine "
                                                                 "Summenspalte"));
            // With details off and neither groups nor a total, the section would print no lines.
            if (!section.details && section.groups.isEmpty() && !section.total)
                throw TemplateError(section.line, QStringLiteral("Abschnitt mit „details no“ ohne Gruppe und Summe "
                                                                 "druckt nichts"));
        }
    }

    ReportTemplate m_result;
    QStringList m_seenPageSettings;
};

} // namespace

// Keeps line, message and file separately so loadTemplate can rebuild the error with the path
// added.
TemplateError::TemplateError(int line, const QString &message, const QString &file)
    : std::runtime_error(describe(line, message, file).toStdString()), m_line(line), m_message(message),
      m_file(file)
{
}

// Walks brace pairs from left to right. Example: "Seite {page} von {pages}" gives page and pages.
// A '}' before the next '{' is stray ("a}b{" fails), and a '{' before the closing brace is
// unclosed ("{a{b}" fails), so braces cannot nest and cannot be escaped.
QStringList placeholders(const QString &text, int line)
{
    QStringList names;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'{', from);
        const qsizetype stray = text.indexOf(u'}', from);
        if (stray >= 0 && (open < 0 || stray < open))
            throw TemplateError(line, QStringLiteral("„}“ ohne „{“ in „%1“").arg(text));
        if (open < 0)
            return names;
        const qsizetype close = text.indexOf(u'}', open + 1);
        const qsizetype nextOpen = text.indexOf(u'{', open + 1);
        // A second '{' before the closing brace means the first one is never closed.
        if (close < 0 || (nextOpen >= 0 && nextOpen < close))
            throw TemplateError(line, QStringLiteral("Platzhalter nicht geschlossen in „%1“").arg(text));
        const QString name = text.mid(open + 1, close - open - 1);
        if (name.isEmpty())
            throw TemplateError(line, QStringLiteral("leerer Platzhalter {} in „%1“").arg(text));
        names << name;
        from = close + 1;
    }
}

// A fresh Parser per call, because the Parser collects results and seen settings across lines.
ReportTemplate parseTemplate(const QString &text)
{
    return Parser().run(text);
}

ReportTemplate loadTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError(0, QStringLiteral("Die Datei kann nicht gelesen werden (%1)").arg(file.errorString()),
                            path);
    try {
        // The bytes are decoded as Windows-1252 before parsing.
        return parseTemplate(fromWindows1252(file.readAll()));
    } catch (const TemplateError &error) {
        // Only TemplateError is caught; it is rethrown with the same line and message and the path
        // added, so what() names the file.
        throw TemplateError(error.line(), error.message(), path);
    }
}

} // namespace platform::reports
