#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

namespace maker {

// The program's log file. Each WriteDateTime() writes one line:
//   "dd.MM.yyyy hh:mm:ss " + text + CR LF
// in Windows-1252, and flushes it, so the lines written before a crash are kept.
//
// A log line is one line whatever the text holds: CR, LF and every other control character
// except the tab are written as a visible escape ("\r", "\n", "\xNN"), so text that comes
// from outside cannot forge a further line. A line is also cut to a readable length (see
// singleLine), so a client passing megabytes cannot flood the log.
//
// A relative file name, such as the bare "<computer name>.LOG", is taken relative to
// baseFolder. A log that cannot be opened or written is not an error of the caller: the
// write answers false and the program goes on.
class MV_LogFile
{
public:
    MV_LogFile(const QString &fileOrPath, bool append, const QString &baseFolder);

    bool IsOpen() const { return m_file.isOpen(); }
    bool WriteDateTime(const QString &text);
    bool WriteDateTime(const QString &text, const QDateTime &stamp);
    void Close();

    // The text as it goes into a log line (see above): escaped, and when longer than
    // maxLineText characters, cut there with a note of how long it was.
    static QString singleLine(const QString &text);
    static constexpr qsizetype maxLineText = 1000;

private:
    QFile m_file;
};

} // namespace maker
