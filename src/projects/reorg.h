#pragma once

#include <QString>
#include <QStringList>

namespace projects {

// The start-up reorganisation. Operations that need files gone which the program holds open
// (index files above all) write their masks into REORG.TXT in the work directory, one per line
// ended by CR LF (a "|" also separates two masks), relative to the installation folder, with
// "\" between folders: "DBK\*.CDX". A line whose first character after leading blanks is ";"
// is a comment.

// The installation folder: the work directory's parent when the work directory is its folder
// DBK (any case), else the work directory itself. Ends with "/".
QString installationFolder(const QString &workDirectory);

// The masks of a REORG.TXT text, in file order, leading blanks removed; comments and empty
// pieces left out. A mask that could reach outside the installation folder is left out too:
// an absolute path, a drive letter, a "/" or a ".." component.
QStringList reorgMasks(const QString &text);

// Runs the reorganisation when REORG.TXT exists in the work directory: erases every file that
// matches one of its masks (only in the folder a mask names, not below it; a file this program
// holds open, or that cannot be erased, stays without a message), erases REORG.TXT, and sets
// the counter "P_NR" of the id counter table to one more than the highest project number in
// PROJEKTE.DBF (records marked deleted do not count; no project table: the counter stays).
// A file whose table another program has open (another running copy of this program, say)
// stays too: a warning box "Reorganisation" and the log name it, and REORG.TXT is kept so
// that the next start repeats the reorganisation.
void CHKREORG(const QString &workDirectory);

} // namespace projects
