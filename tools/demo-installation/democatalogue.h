#pragma once

#include <QString>

namespace maker {
class dbAutoInc;
}

// Writes the demo catalogue into the work directory `dbk` (with a trailing "/") unless it
// has a master table BRNT already: the master table and the profile "Standard" on a copy of
// it, with its number from the counter "OBJPROF". False when a table cannot be written.
bool addDemoCatalogue(const QString &dbk, maker::dbAutoInc &counters);
