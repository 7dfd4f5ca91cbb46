#include "acad/acadglobals.h"

namespace acad {

AcadGlobals &globals()
{
    static AcadGlobals state;
    return state;
}

} // namespace acad
