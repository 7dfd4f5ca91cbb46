#pragma once

// Texts a Windows-1252 table cannot hold, typed into a window as a planner types them, and the
// bytes of a table's files to show that a refused save wrote nothing.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <vector>

namespace testsupport {

struct UnstorableCase
{
    QString text;      // as typed, "\n" between lines
    QString character; // the first character of it the code page lacks, whole
};

// Everyday texts of a plan around a character Windows-1252 lacks: one of the first 65,536,
// its neighbour, and one beyond them (a surrogate pair), after a line break.
inline std::vector<UnstorableCase> unstorableCases()
{
    return {{QStringLiteral("Grünfläche ≥ 2"), QStringLiteral("≥")},
            {QStringLiteral("GRZ ≤ 0,4 und mehr"), QStringLiteral("≤")},
            {QStringLiteral("Eins\nC 😀 D"), QStringLiteral("😀")}};
}

// What a window's save says when a field cannot store the text.
inline QString unstorableRefusal(const QString &character, const QString &field)
{
    return QStringLiteral("Das Zeichen „") + character + QStringLiteral("“ lässt sich im Feld ") + field
         + QStringLiteral(" in dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben).\r\n"
                          "Ich habe nichts gespeichert. Bitte ändern Sie den Text.");
}

// Types `text` at the end of a plain-text or line edit one character at a time (a pair of
// surrogates at once), each a change of its own, as keystrokes come. (A template, so that
// tests without widgets can include this header.)
template <class Edit>
void typeByCharacter(Edit &edit, const QString &text)
{
    constexpr bool plainText = requires { edit.insertPlainText(text); };
    if constexpr (plainText) {
        auto cursor = edit.textCursor();
        cursor.movePosition(decltype(cursor)::End);
        edit.setTextCursor(cursor);
    } else {
        edit.end(false);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if constexpr (plainText)
            edit.insertPlainText(text.mid(i, length));
        else
            edit.insert(text.mid(i, length));
        i += length - 1;
    }
}

// The bytes of the table file and of its memo file beside it (.FPT, any case), as a reader
// outside the program sees them.
inline QByteArray tableFileBytes(const QString &tableFile)
{
    QByteArray bytes;
    const QFileInfo table(tableFile);
    const QString base = table.absolutePath() + u'/' + table.completeBaseName();
    for (const QString &file : {tableFile, base + QStringLiteral(".FPT"), base + QStringLiteral(".fpt")}) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            bytes += file.toUtf8() + '\n' + f.readAll() + '\n';
    }
    return bytes;
}

} // namespace testsupport
