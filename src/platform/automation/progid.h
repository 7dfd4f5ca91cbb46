#pragma once

#include <QString>

namespace platform::automation {

// The D-Bus bus name under which the object of a ProgID is served and looked up. Server and
// client both go through this function, so they always agree. The rule:
//   1. the ProgID is lower-cased (ProgIDs are matched without regard to case, bus names are not);
//   2. every character other than a-z, 0-9, "_", "-" and "." becomes "_";
//   3. every dot-separated component that is empty or begins with a digit gets "_" in front.
// "Morvellian2000.Application.15" gives "morvellian2000.application._15".
// Throws AutomationError (BadArgument) for a ProgID without a dot or one whose bus name would
// exceed the bus's limit of 255 characters.
QString busNameForProgId(const QString &progId);

} // namespace platform::automation
