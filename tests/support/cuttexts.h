#pragma once

#include <string>
#include <utility>

class QTabBar;
class QWidget;

namespace testsupport {

// Shows the window at the size it opens with and answers every text on it that is wider
// than the space it has: labels, buttons, check boxes, radio buttons, group box titles, tabs,
// column headers and the texts of list and tree items (each shown item against its cell), each
// as "name: text", separated by "; " (empty when everything fits).
// A word-wrapped label or a check box whose caption wraps is cut when its lines need more
// height than it has; a push button's text when it is wider than the room its style draws
// it in; a tab's text when its tab is narrower or lies beyond the bar's end (on a bar that
// scrolls, when the current tab lies beyond its scroll buttons). Pages of tab controls are
// looked at one after the other, each tab current once. Hidden controls and hidden (zero-width)
// columns are left out.
std::string cutTexts(QWidget &window);

// The part of a tab bar that its visible scroll buttons leave free, as its first and last
// pixel column (the whole bar when it does not scroll).
std::pair<int, int> shownPart(const QTabBar &bar);

} // namespace testsupport
