#pragma once

#include <QRgb>

namespace platform {

// The CAD program's colour index: 1 to 255 are colours, 0 is ByBlock and 256 ByLayer (the
// colour of the block or layer the object lies on, no colour of its own).
inline constexpr int kColorByBlock = 0;
inline constexpr int kColorByLayer = 256;

// The screen colour of a colour index of 1 to 255 in the standard colour table: 1 to 9 the
// named colours, 10 to 249 twenty-four hues of 15 degrees in ten shades each (even indexes
// full, odd ones half saturated, growing darker), 250 to 255 greys. Other indexes answer
// black.
QRgb acadColorRgb(int index);

} // namespace platform
