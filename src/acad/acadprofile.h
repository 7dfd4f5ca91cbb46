#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace acad {

// The program's settings in the settings store (HKEY_CURRENT_USER).
inline constexpr char programSettingsKey[] = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5";
inline constexpr char extrasSettingsKey[] = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras";

// The edition text: the default AutoCAD profile and what the support-path check is told.
inline constexpr char editionText[] = "Brelvane Morvellian 5";

// HKEY_CURRENT_USER key whose subkeys are the profiles of the current AutoCAD 2000 product
// (the product that HKEY_LOCAL_MACHINE Software\Autodesk\AutoCAD\R15.0 CurVer names); its
// default value is the profile AutoCAD starts with.
QString acadProfilesKey();

// Whether the profile is one of those (profile names ignore case, as registry keys do).
bool acadProfileExists(const QString &name);

// The program's folders for AutoCAD: the siblings of the SYS folder, each found ignoring case
// and written without a trailing separator.
struct ProgramFolders
{
    QString sys, prg, gfk, usr, mnu;
    QString dgm;   // empty unless the edition is Morvellian and VELTRONA.ARX is in that folder

    // The folders the support path must hold, in the order they go in front of it.
    QStringList supportFolders() const;
};

ProgramFolders programFolders(const QString &sysFolder, const QString &edition);

// The folders that are not an entry of the support path. Entries are the texts between ';';
// an entry matches a folder when both name the same path after "." and ".." parts and
// trailing separators are taken out (with case: "/inst/sys" does not hold "/inst/SYS").
QStringList missingSupportFolders(const QString &supportPath, const QStringList &folders);

// The support path with the folders in front: each folder followed by ';', then the path.
QString extendedSupportPath(const QString &supportPath, const QStringList &added);

// The plot-style folder AutoCAD is to use, by the setting ACAD-Plotstiltabelle: "0" the USR
// folder, "2" the folder of ACAD-Plotstiltabelleverzeichnis; none for any other value
// (AutoCAD keeps its own).
std::optional<QString> wantedPlotStyleFolder(const ProgramFolders &folders);

// Makes the profile AutoCAD's active one. With the 2000 family a missing profile is first
// created as a copy of the active one; both calls go to AutoCAD directly, and their errors
// (platform::automation::AutomationError, NoAcadObject) reach the caller. The read-back is
// repeated under the retry rule; when AutoCAD does not answer within its limit, a warning
// says so and the result is false. With R14 the profile is set and read back through the
// access functions. True when AutoCAD's active profile is the name afterwards; false for
// any other version.
bool CHKACADPROFILE(const QString &name);

// Puts the program's folders that AutoCAD's support path lacks in front of it (with an
// information box that lists them) and sets AutoCAD's plot-style folder as the settings
// ask. True when no folder was added; false when the path was extended, which takes effect
// when AutoCAD starts again. A support path that cannot be read is left alone: a warning
// says so and the result is true, as a restart could not help.
bool ChkAcadSupportPath(const QString &sysFolder, const QString &edition);

} // namespace acad
