/*
 * Loads numbered program texts from a catalogue file and keeps one catalogue for the whole
 * program. fromFile resolves the path ignoring case and hands the bytes to fromBytes. fromBytes
 * parses them line by line and collects rejected lines as numbered problems, which fromFile then
 * prefixes with the path. loadLanguageCatalogue picks the file name from the language, and
 * setProgramTexts installs the catalogue that LoadProgramString reads, falling back to the
 * caller's default text.
 */
#include "platform/numberedtexts.h"

#include "platform/pathresolver.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

TextCatalogue g_programTexts;

// Turns escape pairs into their characters. A backslash at the very end, or before any other
// character, makes the whole text invalid: a\x gives nullopt.
std::optional<QString> unescape(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            result.append(text[i]);
            continue;
        }
        // Advancing i here also makes the loop step past the escaped character.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i].unicode()) {
        case u'r': result.append(QLatin1Char('\r')); break;
        case u'n': result.append(QLatin1Char('\n')); break;
        case u't': result.append(QLatin1Char('\t')); break;
        case u'\\': result.append(QLatin1Char('\\')); break;
        default: return std::nullopt;
        }
    }
    return result;
}

} // namespace

TextCatalogue TextCatalogue::fromFile(const QString &path)
{
    const QString resolved = resolvePath(path);
    QFile file(resolved);
    // A folder is checked first because opening it for reading need not fail.
    if (QFileInfo(resolved).isDir() || !file.open(QIODevice::ReadOnly)) {
        TextCatalogue empty;
        empty.m_problems.append(QStringLiteral("%1: %2").arg(resolved, file.errorString()));
        return empty;
    }
    TextCatalogue catalogue = fromBytes(file.readAll());
    // fromBytes notes problems as "line: reason"; the prefix turns them into "path:line: reason".
    for (QString &problem : catalogue.m_problems)
        problem.prepend(resolved + QLatin1Char(':'));
    return catalogue;
}

TextCatalogue TextCatalogue::fromBytes(const QByteArray &bytes)
{
    TextCatalogue catalogue;
    // Splitting on LF leaves a CR at the end of CR LF lines, which is chopped below. The empty
    // piece after a final LF is skipped as blank.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only a '#' in the first column starts a comment; a line with blanks before its '#' is
        // parsed as an entry and reported.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto problem = [&](const char *why) {
            catalogue.m_problems.append(QStringLiteral("%1: %2").arg(i + 1).arg(QLatin1String(why)));
        };
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        bool isNumber = false;
        // equals > 0 demands at least one character before '='. toUInt ignores surrounding blanks,
        // so the check on the first character rejects " 5=x", while "5 =x" still reads 5; a number
        // above 4294967295 fails toUInt.
        const quint32 number = equals > 0 ? line.left(equals).toUInt(&isNumber) : 0;
        if (!isNumber || !line.front().isDigit()) {
            problem("no text number before \"=\"");
            continue;
        }
        const std::optional<QString> text = unescape(line.mid(equals + 1));
        if (!text) {
            problem("unknown escape after \"\\\"");
            continue;
        }
        // The duplicate check comes after unescaping. A bad text on a repeated line is therefore
        // reported as an escape problem, and the first valid text stays.
        if (catalogue.m_texts.contains(number)) {
            problem("number given twice; the first text is used");
            continue;
        }
        catalogue.m_texts.insert(number, *text);
    }
    return catalogue;
}

std::optional<QString> TextCatalogue::text(quint32 number) const
{
    const auto it = m_texts.constFind(number);
    if (it == m_texts.constEnd())
        return std::nullopt;
    return *it;
}

QString TextCatalogue::text(quint32 number, const QString &defaultText) const
{
    return m_texts.value(number, defaultText);
}

QString catalogueFileName(const QString &language)
{
    static const QStringList known{QStringLiteral("DEUTSCH"), QStringLiteral("ENGLISH"),
                                   QStringLiteral("ITALIANO"), QStringLiteral("FRANCAIS")};
    const QString upper = language.toUpper();
    // Example: "english" gives BR_ENGLISH.TXT, while "Spanish" or "" gives BR_DEUTSCH.TXT, the
    // first known name.
    return QStringLiteral("BR_%1.TXT").arg(known.contains(upper) ? upper : known.front());
}

TextCatalogue loadLanguageCatalogue(const QString &sysFolder, const QString &language)
{
    // A sysFolder that already ends in '/' gives a doubled slash, which resolve drops as an empty
    // part.
    return TextCatalogue::fromFile(sysFolder + QLatin1Char('/') + catalogueFileName(language));
}

void setProgramTexts(TextCatalogue catalogue)
{
    // Replaces the whole catalogue; texts fetched earlier through LoadProgramString keep the
    // values they got then.
    g_programTexts = std::move(catalogue);
}

const TextCatalogue &programTexts()
{
    return g_programTexts;
}

QString LoadProgramString(quint32 number, const QString &defaultText)
{
    return g_programTexts.text(number, defaultText);
}

} // namespace platform
