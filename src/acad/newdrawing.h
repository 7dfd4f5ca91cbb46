#pragma once

#include <QString>

#include <optional>

namespace acad {

// The rules of the new-drawing dialog (ui/wdlgacadstart.h), without a window.

// The drawing template the program's settings name: the setting ACAD-Prototyp, else the INI
// value ACAD/Prototyp (globals().ini); empty when neither is set.
QString configuredDrawingTemplate();

// "OK" is offered exactly while the drawing has a name.
bool newDrawingCanBeAccepted(const QString &name);

// The warning for a name that gives no drawing: blanks only, perhaps with ".DWG" (the file
// would be a hidden ".DWG"), or a character no file name can hold (\ / : * ? " < > | or a
// control character); none for any other name.
std::optional<QString> drawingNameWarning(const QString &name);

// "ignorieren" is offered exactly while there is a template to ignore.
bool templateCanBeIgnored(const QString &templateFile);

// The warning for a template that is to be used but names no existing file (found ignoring
// case; blanks at the end do not count); none when it is ignored, empty or there.
std::optional<QString> missingTemplateWarning(const QString &templateFile, bool ignored);

} // namespace acad
