#pragma once

#include <QString>

namespace maker {

// Upper case as the table layer's UPPER has it (a-z and ä ö ü to their capitals; ß and the
// other accented letters stay); characters outside Windows-1252 are kept as they are. Every
// key sought in an order on UPPER(...) is built with it: QString::toUpper turns "ß" into "SS"
// and "é" into "É", which no such key holds.
QString collationUpper(const QString &text);

} // namespace maker
