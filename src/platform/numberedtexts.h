#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// Numbered texts: every text the program takes by number has a built-in default, and a
// text catalogue per language may replace it. The catalogues stand in for the language
// resource libraries BR_<LANGUAGE>.DLL and live in the SYS folder as BR_<LANGUAGE>.TXT
// (found ignoring case).
//
// Catalogue format (UTF-8, lines ended by LF or CR LF):
//   # a comment line; blank lines are ignored
//   61001=Loading...
//   60801=%text1% ist nicht vorhanden!\r\nBitte installieren Sie Brelvane neu!
// A line is a number (0 to 4294967295), "=" and the text, which runs to the end of the
// line with nothing trimmed; in it "\r", "\n", "\t" and "\\" stand for CR, LF, tab and a
// backslash. A line that breaks these rules, and a number given a second time, is left out
// and noted in problems(); the rest of the catalogue is used.
class TextCatalogue
{
public:
    TextCatalogue() = default;   // no texts: every lookup gives the default

    // A missing or unreadable file gives an empty catalogue with the reason in problems().
    static TextCatalogue fromFile(const QString &path);
    static TextCatalogue fromBytes(const QByteArray &bytes);

    std::optional<QString> text(quint32 number) const;
    QString text(quint32 number, const QString &defaultText) const;
    qsizetype size() const { return m_texts.size(); }
    const QStringList &problems() const { return m_problems; }

private:
    QHash<quint32, QString> m_texts;
    QStringList m_problems;
};

// The catalogue file of a language setting, as the language libraries are chosen:
// "DEUTSCH", "ENGLISH", "ITALIANO" and "FRANCAIS" (any case) give BR_<LANGUAGE>.TXT,
// anything else, the empty text included, BR_DEUTSCH.TXT.
QString catalogueFileName(const QString &language);

// The catalogue of that language from the SYS folder.
TextCatalogue loadLanguageCatalogue(const QString &sysFolder, const QString &language);

// The catalogue that LoadProgramString() reads; empty until one is set.
void setProgramTexts(TextCatalogue catalogue);
const TextCatalogue &programTexts();

// The text with that number from the program's catalogue, or the default text when the
// catalogue or the number is missing.
QString LoadProgramString(quint32 number, const QString &defaultText);

} // namespace platform
