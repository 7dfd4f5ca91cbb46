#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace app::commands {

// What the data reorganisation needs from the shell window.
class ReorganisationHost
{
public:
    virtual ~ReorganisationHost() = default;
    // Closes this program's own table windows, so that none keeps an index open.
    virtual void closeTableWindows() = 0;
    virtual void setStatusText(const QString &text) = 0;
    // The project-table check, which builds the project table's missing index anew.
    virtual void checkProjectTable() = 0;
    virtual void beep() = 0;
    // Ends the program without the exit question.
    virtual void endWithoutExitQuery() = 0;
};

// The file left for the next start: the masks of the index files, relative to the
// installation folder.
inline const QByteArray kReorgFileContents = QByteArrayLiteral("DBK\\*.NTX\r\nDBK\\*.CDX\r\n");

// Erases the index files of the work directory matching `mask` ("*.NTX", "*.CDX"), in name
// order, each announced through `announce` ("Lösche Indexdatei <name>"). A file is erased
// only when nobody uses it: it must open for writing, and the table of the same name
// beside it (when there is one) must be free of every other program's open. Answers the
// names erased.
QStringList eraseIndexFiles(const QString &workDirectory, const QString &mask,
                            const std::function<void(const QString &)> &announce);

// The "Datenreorganisation" command: asks, closes the program's table windows, erases the
// NTX and CDX files, runs the project-table check, writes REORG.TXT and ends the program.
// REORG.TXT is never written through a symbolic link: one in its place stays, and a warning
// box names the file and the cause. Declining changes nothing. Boxes are owned by `owner`.
void EXTRASREORGANISATION(const QString &workDirectory, ReorganisationHost &host, QObject *owner = nullptr);

} // namespace app::commands
