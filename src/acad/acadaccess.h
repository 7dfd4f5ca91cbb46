#pragma once

#include "acad/toplevelwindows.h"

#include "platform/automation/value.h"

#include <QStringList>

#include <optional>

namespace acad {

using platform::automation::Arguments;
using platform::automation::Value;

// The AutoCAD access functions. Each runs its AutoCAD operation under the retry rule
// (retry.h): a failed call is repeated at once until it succeeds or more than the limit
// (60 s) has passed since the first try; then the function gives an empty result. None shows
// a message or lets an error reach its caller. They use the AutoCAD object and the version
// text of globals(); an empty object or an AutoCAD that has gone fails at once.

// The Application and document methods ACADCALL knows.
enum class AcadCall { QUIT, SAVEAS, OPEN, LISTARX, LOADARX, UNLOADARX };

// The properties ACADGETPROP reads (all but VISIBLE) and ACADSETPROP writes (all but CAPTION).
enum class AcadProperty { VISIBLE, CAPTION, SUPPORTPATH, ACTIVEPROFILE, PRINTERSTYLESHEETPATH };

struct AcadResult
{
    bool done = false;   // false: AutoCAD did not take the call within the limit, or refused it
    Value value;         // LOADARX, SAVEAS: AutoCAD's result; others: empty
    QStringList names;   // LISTARX: the loaded ARX modules; empty after a failure
    std::optional<QString> refusal;   // SAVEAS: AutoCAD's description when it refused the file (not done)
};

// Calls the method; of the arguments only the first is used (the path or module name).
// SAVEAS is repeated only while AutoCAD is busy or does not answer: a file it refuses to
// write ends the call at once with the refusal.
// OPEN with the 2000 family activates a document open under the same full path (components
// found ignoring case, links followed) instead of opening the file again; a drawing of the
// same name in another folder is opened beside it. With any other version the active
// document opens the file.
AcadResult ACADCALL(AcadCall call, const Arguments &args = {});

// The property's value; empty after a failure, for VISIBLE, and for the preference
// properties with a version text that is neither R14 nor the 2000 family. R14 has no
// PRINTERSTYLESHEETPATH: it reads as "" without asking AutoCAD.
Value ACADGETPROP(AcadProperty property);

// Writes the property. False only when AutoCAD did not take the value within the limit;
// a property that is not written in this version (CAPTION, PRINTERSTYLESHEETPATH with R14,
// preferences with an unknown version) does nothing and gives true.
bool ACADSETPROP(AcadProperty property, const Value &value);

// The system variable (name put in upper case) of the active document, or empty.
Value ACADGETVARIABLE(const QString &name);

// AutoCAD's program identifier: "AutoCAD.Application", followed by "." and the INI value
// ACADVERSION of section System when that is not empty.
QString acadProgId();

// True when a running AutoCAD answers to acadProgId(). The AutoCAD object stays as it is.
bool CHKOLEOPEN();

// The product name and release of the current AutoCAD from its installation keys:
// "<ProductName>, Release <Release>"; missing values read as empty texts.
QString GETACADVERSION();

// The top-level window titled with AutoCAD's caption (read now, else the one cached by
// ACADSENDCOMMAND), or 0 when no caption is known or no such window exists.
TopLevelWindows::Handle ACADHANDLE();

// Shows AutoCAD's main window maximised and makes it the foreground window, when found.
void ACADSHOW();

// Unloads those of the named modules that AutoCAD lists as loaded: each name is put in upper
// case with ".ARX" appended unless it holds ".ARX", and unloaded under that name.
void ACADUNLOADARX(const QStringList &names);

} // namespace acad
