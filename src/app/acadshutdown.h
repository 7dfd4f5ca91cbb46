#pragma once

#include "acad/acadglobals.h"

class QObject;

namespace app {

// Holds every AutoCAD access function to one overall time limit while it lives: the retry
// limit counted from its construction, however many calls (each with its own retry point)
// run meanwhile. After that moment every retry point gives up at its next check. The retry
// settings in force before are put back at its end.
class OverallRetryBound
{
public:
    OverallRetryBound();
    ~OverallRetryBound();
    OverallRetryBound(const OverallRetryBound &) = delete;
    OverallRetryBound &operator=(const OverallRetryBound &) = delete;

private:
    acad::RetrySettings m_saved;
};

// The part of the program's close that concerns AutoCAD. When AutoCAD runs: with the setting
// "Allgemein-ACADEnde_Bestätigen" not 0 the user is asked (owner `owner`) whether to quit it
// too; yes, or no question, unloads the program's ARX modules, brings AutoCAD to the front and
// quits it; no leaves it visible. An error on the way is shown in a warning; the close goes on.
// All of it is bounded by one retry limit (OverallRetryBound).
void quitAcadOnExit(QObject *owner);

} // namespace app
