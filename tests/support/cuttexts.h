#pragma once

#include <string>

class QWidget;

namespace testsupport {

// Shows the window at the size it opens with and answers every text on it that is wider
// than the space it has: labels, buttons, check boxes, radio buttons, group box titles, tabs,
// column headers and the texts of list and tree items (each shown item against its cell), each
// as "name: text", separated by "; " (empty when everything fits).
// A word-wrapped label or a check box whose caption wraps is cut when its lines need more
// height than it has; a push button's text when it is wider than the room its style draws
// it in; a tab's text when its tab is narrower or lies beyond the bar's end. Pages of tab
// controls are looked at one after the other. Hidden controls and hidden (zero-width)
// columns are left out.
std::string cutTexts(QWidget &window);

} // namespace testsupport
