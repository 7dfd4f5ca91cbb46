#pragma once

#include "maker/mydir.h"

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace projects {

// The settings key of the project window's pages.
inline constexpr char settingsKey[] = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projektmanager";

// The files of a project folder that match the mask (MyDir). A folder field that is empty
// (or only blanks) names no folder: nothing is listed, and never the work directory.
QList<maker::MyDirEntry> listFolder(const QString &folder, const QString &mask);

// The full path of a file of a project folder: the folder found ignoring case, then the
// name (which must be a bare file name). Empty when the folder field is empty or the name
// holds a folder separator.
QString fileInFolder(const QString &folder, const QString &name);

// The file description of the overwrite question: "<lead>" + name + ", " + size + " Bytes"
// + "\r\n" + date + ", " + time + "\r\n" + "\r\n".
QString fileDescription(const QString &lead, const QString &shownName, const QString &path);

// Asks "Datei %text1% mit Datei %text2% überschreiben?" for an existing target; true on Yes.
bool confirmOverwrite(const QString &target, const QString &source, QObject *owner);

// Copies each source into the folder, asking before an existing file is overwritten (a
// source that is the target itself is never copied). The copy goes to a temporary file
// beside the target and replaces it only when complete. A failed copy is reported. Answers
// the number of files copied.
int copyIntoFolder(const QStringList &sources, const QString &folder, QObject *owner);

// Asks (caption and question text given) and erases the file on Yes; a failed erase is
// reported. True when the file was erased.
bool deleteAfterQuestion(const QString &path, const QString &caption, const QString &question, QObject *owner);

// Renames a file of the folder; refuses names with folder separators, empty names and
// names of existing files, and reports every failure. True when renamed.
bool renameInFolder(const QString &folder, const QString &oldName, const QString &newName, QObject *owner);

// "Ich konnte die Datei <file> nicht öffnen!" in an error box captioned "Fehler".
void reportOpenFailure(const QString &file, QObject *owner);
// "Für Dateien vom Typ <extension> ist auf diesem Rechner kein Programm eingerichtet!"
void reportNoProgramFor(const QString &sampleName, QObject *owner);

// The sample name whose type decides the program that "new file" starts: the first listed
// file, else "DUMMY." + the extension of the type pattern; empty when the pattern has no
// plain extension (such as "*.*"). No file is created for it.
QString newFileSample(const QStringList &listedNames, const QString &typePattern);

} // namespace projects
