#pragma once

#include <QString>
#include <QStringList>

namespace acad {

// Finds a running AutoCAD or starts one, prepares it for the program and loads the product's
// AutoCAD-side modules. In order: the start profile is chosen (acadStartProfile) and, when
// AutoCAD knows it, written as the profile AutoCAD starts with; CHKACADCURVER runs; unless
// the INI value System/LoadMap is "0", AutoCAD is got or started under acadProgId(), its
// version awaited (at most globals().start.versionWait, and no longer once its process has
// ended; then a warning, and the start goes on without AutoCAD), the profile made active
// (CHKACADPROFILE), AutoCAD shown or hidden by the setting ShowAcadOnStartup (1: shown) and
// its support path checked (ChkAcadSupportPath). When the support path had to be extended,
// AutoCAD is quit and got again, once: should the path still lack a folder after that
// restart, a warning says so and AutoCAD is kept as it is. Then, when an AutoCAD object is
// held, the start-up lines (acadStartupLines) are typed into it. Finally the object (a
// std::shared_ptr<platform::automation::Object>, empty without AutoCAD) is published in the
// global store as OACAD.
//
// Afterwards globals().goAcad and gcAcadVersion are set when the start succeeded; a failed
// one leaves the object empty and the version as it was. Messages go through the message
// service, log lines to globals().environment.logging. Nothing escapes to the caller.
void ACADSTART();

// Makes an AutoCAD Map or Land Desktop release the current AutoCAD version in the
// installation keys (HKEY_LOCAL_MACHINE Software\Autodesk\AutoCAD), telling the user what it
// changed. False after it warned that no such release was found.
bool CHKACADCURVER();

// The AutoCAD profile to start with: the setting ACAD-Profil, else the INI value ACAD/Profil,
// else the edition text "Brelvane Morvellian 5".
QString acadStartProfile();

// The lines typed into AutoCAD at its start, in order; the first unloads the Topobase basis
// module and comes only when asked for (the setting TB_BASIS_UNLOAD is "1").
QStringList acadStartupLines(bool unloadTopobaseBasis);

} // namespace acad
