#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace platform {

// An INI file read and written with the Windows profile functions' rules:
// - The file is Windows-1252 text; lines end with CR LF (a bare LF is read as well).
// - "[name]" opens a section; "key=value" lines follow. Section and key names are matched
//   ignoring case and surrounding blanks; the first matching section and key win.
// - A value loses its surrounding blanks and one pair of enclosing '"' or '\'' quotes.
//   There are no trailing comments: "a=1 ; note" reads "1 ; note".
// - A missing file, section or key reads as the default; a key with an empty value reads
//   as the empty text.
// - Writing replaces the first matching key's line in place (keeping its spelling), or
//   adds the key after the section's last line, or adds the section at the end of the
//   file; every other line stays as it was. The file is created when missing and replaced
//   in one step by a new file written beside it (<file>.new-<process>-<n>), so a failed or
//   cut-off write leaves the old file untouched; writers take turns through a lock file
//   (<file>.lock).
//
// The path is looked up ignoring case at every access (platform::resolvePath), and the
// file is read afresh at every access, so changes by another program are seen at once.
// The lock file is never followed where it is a symbolic link: such a write is refused. With
// Links::Refuse the same holds for the file itself (a program's own bookkeeping file, which
// must never replace a file a link names); with Links::Follow the file a link names is
// replaced, as the planner's settings on a share expect.
class IniFile
{
public:
    enum class Links { Follow, Refuse };
    explicit IniFile(QString path, Links links = Links::Follow);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    qint32 readInt(const QString &section, const QString &key, qint32 defaultValue) const;

    // False with the reason in lastError() when the file could not be written, or when the
    // section, key or value holds a line break (which would forge further lines), the
    // section a ']' or the key a '=' or nothing.
    [[nodiscard]] bool writeString(const QString &section, const QString &key, const QString &value);
    [[nodiscard]] bool writeInt(const QString &section, const QString &key, qint32 value);
    // Several keys in one replacement of the file: all of them are written, or none.
    struct Entry
    {
        QString section, key, value;
    };
    [[nodiscard]] bool writeStrings(const QList<Entry> &entries);

    // Removes what writes of the file cut off by a kill left beside it by programs that no
    // longer run: their new files, their lock file and the file that guards the removal of a
    // stale lock file (<file>.lock.rmlock; for both QLockFile's own check). Links under such
    // names stay, as does what they name. Answers how many files went.
    int removeLeftovers() const;

    // The reason of the last failed read (a file that exists but cannot be read) or write;
    // empty after one that succeeded.
    const QString &lastError() const { return m_lastError; }

private:
    bool readLines(QStringList &lines) const;

    QString m_path;
    Links m_links;
    mutable QString m_lastError;
};

// Puts `bytes` in the place of the program's own file `path` (looked up ignoring case) the
// way an IniFile is written: whole, through a new file beside it that takes its name in one
// step. Never through a symbolic link: a link standing in its place is refused and stays as it
// is, as does what it names. Answers why the file was not written, in German and naming it;
// empty when it was.
QString writeOwnFile(const QString &path, const QByteArray &bytes);

// A profile value as a whole number, as the Windows profile functions read it: blanks,
// then an optional sign, then digits up to the first character that is no digit; "0x",
// "0o" and "0b" switch to hexadecimal, octal and binary. No digits give 0; the number
// wraps around at 32 bits. An empty value gives the default.
qint32 parseProfileInt(QStringView value, qint32 defaultValue);

} // namespace platform
