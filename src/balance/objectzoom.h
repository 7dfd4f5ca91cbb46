#pragma once

#include <QString>

#include <optional>

namespace balance {

// The command line that has AutoCAD zoom to the object of a handle: "(C:OBJZEIG \"<handle>\") ".
// Handles come from balance tables that another program may have written, so only a real
// AutoCAD handle (1 to 10 hexadecimal digits, blanks around it ignored) makes a line; any
// other text makes none.
std::optional<QString> zoomLine(const QString &handle);

// Sends the zoom line of the handle to AutoCAD and brings AutoCAD to the front. False when the
// handle is no AutoCAD handle (nothing is sent) or AutoCAD did not take the line.
bool zoomToObject(const QString &handle);

} // namespace balance
