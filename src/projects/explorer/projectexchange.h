#pragma once

#include <QString>

#include <functional>

namespace maker {
class MYSERVER;
}

namespace projects {

// Export of the project table to a project export file (.PED) and import of such files.
//
// Two forms: the ZIP form, an archive of PROJEKTE.DBF and PROJEKTE.FPT; the table form, a
// table of the project table's layout named *.PED with its memo file *.FPT beside it. The
// import reads both, and older project tables (field NAME, memo file *.DBT).

// Writes the ZIP form from the table file and its memo file (the caller writes what is
// pending first); touches no table server, so it may run on a worker thread. Throws
// platform::ArchiveError when the archive cannot be written; an existing file is then
// left as it was.
void exportZip(const QString &tableFile, const QString &file);

// Writes the table form: every listed record, or the current one only. False (and the
// reason in `error`) when nothing was written, also when the current record is the end
// of the table.
bool exportTable(maker::MYSERVER &table, const QString &file, bool currentOnly, QString *error);

// The memo file the table form writes beside `file`: its name with the extension ".FPT".
QString tableFormMemoFile(const QString &file);

struct ImportOutcome
{
    enum class Status { Done, MissingMemo, Failed, GivenUp };
    Status status = Status::Failed;
    int imported = 0;  // projects written to the table (with GivenUp, those before the locked one)
    QString baseName;  // MissingMemo: the file's name without its extension
    QString error;     // Failed: why; GivenUp: the locked table
};

// Asked for each imported project whose name is listed already: the name, the drawing
// folder of the listed project and of the imported one. Yes imports it under a new name.
using DuplicateQuestion = std::function<bool(const QString &name, const QString &listedFolder,
                                             const QString &importedFolder)>;

// Asked when another program's lock refuses a project's import (the reason names the table,
// the project table or the counter's): true tries that project again, false gives up there.
using LockedQuestion = std::function<bool(const QString &reason)>;

// Appends the projects of an export file (either form) or of an older project table to the
// project table: new numbers from the counter, fields copied by name, the name trimmed. A
// ZIP form is unpacked into a private temporary folder that is removed afterwards.
// `progress` hears the name of each record before it is imported. Each project is written
// whole or not at all; one that another program's lock refuses is tried again as
// `retryLocked` answers, with the number it already took and without asking about a
// duplicate again.
ImportOutcome importProjects(maker::MYSERVER &table, const QString &file, const DuplicateQuestion &askDuplicate,
                             const LockedQuestion &retryLocked, const std::function<void(const QString &name)> &progress = {});

} // namespace projects
