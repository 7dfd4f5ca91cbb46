#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace maker {
class IniFileSpec;
class dbAutoInc;
} // namespace maker

namespace core {

// The program-wide values that the program's parts share. INITGLOBALS sets them at start-up,
// DESTROYGLOBALS clears them once every window is closed. Window thread only.
//
// Folder paths keep the spelling of the work directory and end with "/". The sibling folders
// of the work directory are found by replacing its last "DBK" component (see siblingFolder).
struct ProgramGlobals
{
    QString gcDBKPath;   // the work directory, the folder of the tables
    QString gcSYSPath;
    QString gcPRGPath;
    QString gcGFKPath;
    QString gcMNUPath;
    QString gcDGMPath;
    QString gcStartDir;   // the folder the program was started in
    QString gcComputerName;
    QString gcLanguage;   // the language setting, upper-cased; empty: German
    std::unique_ptr<maker::IniFileSpec> goIni;
    std::unique_ptr<maker::dbAutoInc> goAutoInc;   // the id counter table AUTOINC.DBF

    ProgramGlobals();
    ~ProgramGlobals();
};

ProgramGlobals &program();

// The folder beside the work directory: the last path component spelled "DBK" (ignoring case)
// becomes `name`, every other component keeps its spelling, and the result ends with "/".
// The folder is then looked up ignoring case. A work directory without a "DBK" component
// gives the work directory itself.
QString siblingFolder(const QString &workDirectory, const QString &name);

// Start-up: opens the INI file "Brelvane.INI" of the work directory and the log, sets the
// folder variables (logging each), opens the id counter table (seeding "P_NR" with 1000),
// and publishes OINI, CGFKPATH, CDBKPATH, CDGMPATH, DBZAEHLER, the focus brushes, the
// select-all flag and the edit font in the global store. Never changes the current folder.
void INITGLOBALS(const QString &workDirectory);

// Writes "WorkDir" (the program's folder, with a trailing "/") and "StandardProfile".
void INITREGISTRY(const QString &programFolder);

// The version text: the first 50 bytes of SYS/VERSION.DAT, trimmed; empty when unreadable.
// Without a work directory, that of the program-wide values.
QString GETVER();
QString GETVER(const QString &workDirectory);

// The registered file types, one entry "*." + extension for every extension the desktop's
// file-type (MIME) database knows, sorted, each once.
QStringList GETFILETYPES();

// Waits that many seconds by a clock that runs on across midnight and clock changes; the
// windows go on painting and timers run meanwhile, user input waits.
void WAITSECONDS(double seconds);

// Releases the program-wide objects: the INI object, the id counter table, the log (after the
// lines "Ende..." and 50 "*"), the language texts and the global store.
void DESTROYGLOBALS();

} // namespace core
