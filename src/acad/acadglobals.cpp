/*
 * Holds the one shared AcadGlobals instance and forwards log lines to its logger.
 */
#include "acad/acadglobals.h"

namespace acad {

AcadGlobals &globals()
{
    static AcadGlobals state;
    return state;
}

void acadLog(const QString &text)
{
    if (globals().environment.logging)
        globals().environment.logging(text);
}

} // namespace acad
