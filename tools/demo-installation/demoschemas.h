#pragma once

#include "balance/balanceschemas.h"

#include <QList>

// Two balance schemas over the demo's area types, when the installation has none yet: one
// by land-use class ("Nach Nutzungsart") and one by ownership ("Öffentlich und privat").
// False with a message on the console when a schema cannot be written.
bool addSampleSchemas(const QList<balance::AreaType> &areaTypes);
