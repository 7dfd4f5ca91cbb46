#pragma once

#include "maker/catalogtables.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace catalog {

// The object profiles as plain operations on the profile table (maker::dbObjProf). Each
// profile has a catalogue table <DATEI>.DBF (with .FPT and .CDX) in the work directory.
// Operations answer false, or an empty text, when they failed; `error` then holds the
// German text to show.

inline const QString STANDARD_PROFILE = QStringLiteral("Standard");

// Runs the long work of an operation (copying, packing, unpacking): without one it runs at
// once; a window passes its copy-progress dialog's RUN, which runs it on a worker thread while
// the dialog moves. That work uses only table servers it makes itself.
using WorkRunner = std::function<void(const std::function<void()> &work)>;

// The file of a profile table in the work directory: "BRNT0012" + ".DBF" and so on.
QString profileFile(const QString &datei, const QString &extension);

// A name counts as taken when a stored name begins with it, ignoring case ("Plan" is taken
// while "Planung" exists). Positions the table on that profile.
bool isProfileNameTaken(maker::dbObjProf &profiles, const QString &name);

// The name a new profile gets: the name while it is free; else the digits 1, 2, 3 ... are
// appended one after another ("Plan1", "Plan12", ...) until it is, and `renamed` hears each
// step's name.
QString uniqueProfileName(maker::dbObjProf &profiles, const QString &name,
                          const std::function<void(const QString &)> &renamed);

// APPENDPROFILE: appends a profile record with the unique name, the description, the next
// number of the counter "OBJPROF" and DATEI "BRNT" + that number in four digits, and answers
// DATEI. A number whose table name a profile lists or whose table files exist is passed over
// for the next one. The record is left locked and not committed: the caller commits it once the
// profile's table exists, or deletes it (the number is used up either way). Refuses an
// empty name.
QString APPENDPROFILE(maker::dbObjProf &profiles, const QString &name, const QString &description,
                      const std::function<void(const QString &)> &renamed, QString *error);

// The current profile as the manager shows it: the stored name when a profile is named so
// (`missing` hears the name when not), else "Standard". Positions the table on it.
QString locateCurrentProfile(maker::dbObjProf &profiles, const std::function<void(const QString &)> &missing);

// Makes the profile whose trimmed name equals the trimmed name exactly the current one: its
// name goes to the INI key System/Profil and to the registry value CurrentProfile. False
// (nothing written) when no profile is named so or a place could not be written.
bool makeProfileCurrent(maker::dbObjProf &profiles, const QString &name, QString *error);

// Copies the catalogue table `sourceDatei` (read through the table layer, so only written
// records travel) into a new profile: the record from APPENDPROFILE is committed once the
// copy's table stands with its code order; on failure it is deleted and nothing is left.
// Answers the new DATEI.
QString copyProfile(maker::dbObjProf &profiles, const QString &sourceDatei, const QString &name,
                    const QString &description, const std::function<void(const QString &)> &renamed,
                    QString *error, const WorkRunner &run = {});

// Writes name and description of the profile in record `recno`. Refused: an empty name, a
// new name for "Standard", a name another profile takes (the rule above). When the profile
// was the current one, the stored current name follows the new name.
bool renameProfile(maker::dbObjProf &profiles, quint32 recno, const QString &name, const QString &description,
                   QString *error);

// Deletes the profile in record `recno` with its table's files (.DBF, .FPT, .CDX, .NTX).
// Refused: "Standard", the current profile, a record another program holds locked, a table
// that is open (in this program or another).
bool deleteProfile(maker::dbObjProf &profiles, quint32 recno, QString *error);

enum class ExportForm { Archive, Table };

// The files a profile export of that form writes for the chosen file: the archive, or the
// table and its memo file beside it.
QStringList profileExportFiles(const QString &file, ExportForm form);

// The first of `files` that belongs to the program's own tables in the work directory (an
// export never writes one); empty when none does. When it counts only because the profile
// list cannot be read, `unreadableList` gets why (see core::isProgramTable).
QString programTableAmong(const QStringList &files, QString *unreadableList = nullptr);
// What the user is told when an export would write that file of the program's tables; with
// the reason the profile list could not be read, when that is why.
QString programTableRefusal(const QString &file, const QString &unreadableList = {});

// Exports the catalogue table `datei`: as a ZIP archive of <DATEI>.DBF and <DATEI>.FPT, made
// in a private temporary folder from a copy read through the table layer, or as a plain
// table at `file` with its memo file beside it (same name, ".FPT"). A failure leaves an
// existing archive as it was. Refused, with nothing written, when a file it would write
// belongs to the program's own tables.
bool exportProfile(const QString &datei, const QString &file, ExportForm form, QString *error);

// The memo file the plain form has beside `file`: every "OED" (any case) of the name
// replaced by "FPT".
QString exportMemoFile(const QString &file);

// Imports an export file (either form) as a new profile named after the file (without its
// last extension), described as "<name> (importiert am dd.mm.yyyy)". An archive is unpacked
// only into a private temporary folder, checked; a file that is neither an archive nor a
// table is refused; nothing is written beside it. Values of OBJBEF and BEFEHL must be one
// LISP symbol, as typed ones. Answers the new DATEI.
QString importProfile(maker::dbObjProf &profiles, const QString &file,
                      const std::function<void(const QString &)> &renamed, QString *error,
                      const WorkRunner &run = {});

// Opens the catalogue table of an export file (archive or plain table) for reading: an
// archive must hold one table; it is unpacked into `folder`, which the caller keeps while
// the table is read. Answers the table file to open, or empty with `error` set.
QString exportedTable(const QString &file, const QString &folder, QString *error);

// The code of the first record of `table` whose BEFEHL is not one LISP symbol; empty when
// every record's command may be drawn.
QString firstUnsafeCommand(maker::MYSERVER &table);

// exportedTable, checked for an import: the table has the field CODE_NR (else the error is
// `withoutCodes`) and every BEFEHL is one LISP symbol (else "Das Objekt <code> hat einen
// ungültigen AutoCAD-Befehl." followed by `unsafeAddition`). Reads through a table server of its
// own.
QString importableTable(const QString &file, const QString &folder, const QString &withoutCodes,
                        const QString &unsafeAddition, QString *error);

} // namespace catalog
