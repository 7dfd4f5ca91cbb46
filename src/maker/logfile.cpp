/*
 * Appends one timestamped Windows-1252 line per call to a QFile opened at construction; singleLine
 * turns each text into a single escaped line of bounded length before it is written.
 */
#include "maker/logfile.h"

#include "platform/cp1252.h"
#include "platform/pathresolver.h"
#include "platform/shorttext.h"

#include <QDir>

#include <algorithm>

namespace maker {

MV_LogFile::MV_LogFile(const QString &fileOrPath, bool append, const QString &baseFolder)
    : m_file(platform::resolvePath(
          QDir(baseFolder).filePath(QString(fileOrPath).replace(QLatin1Char('\\'), QLatin1Char('/')))))
{
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!m_file.open(mode))
        qWarning("log file %s: %s", qPrintable(m_file.fileName()), qPrintable(m_file.errorString()));
}

QString MV_LogFile::singleLine(const QString &text)
{
    QString line;
    line.reserve(std::min(text.size(), maxLineText));
    for (const QChar ch : text) {
        if (line.size() >= maxLineText) {
            line.truncate(maxLineText);
            // Cutting after a high surrogate would leave half a pair; the note gives the input's
            // full character count.
            if (line.back().isHighSurrogate())
                line.chop(1);   // never half a character
            return line + QStringLiteral("… (gekürzt, %1 Zeichen)").arg(platform::characterCount(text));
        }
        const char16_t code = ch.unicode();
        // Tab and every character outside C0, DEL, C1 and the two Unicode line and paragraph
        // separators are kept; for example 0x1B becomes "\x1b".
        if (code == u'\t' || !(code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029))
            line.append(ch);
        else if (code == u'\r')
            line.append(QLatin1String("\\r"));
        else if (code == u'\n')
            line.append(QLatin1String("\\n"));
        else
            line.append(QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0')));
    }
    return line;
}

bool MV_LogFile::WriteDateTime(const QString &text)
{
    return WriteDateTime(text, QDateTime::currentDateTime());
}

bool MV_LogFile::WriteDateTime(const QString &text, const QDateTime &stamp)
{
    if (!m_file.isOpen())
        return false;
    const QString line = stamp.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")) + singleLine(text)
                         + QStringLiteral("\r\n");
    const QByteArray bytes = platform::toWindows1252(line);
    // Both a complete write and a successful flush are needed.
    return m_file.write(bytes) == bytes.size() && m_file.flush();
}

void MV_LogFile::Close()
{
    m_file.close();
}

} // namespace maker
