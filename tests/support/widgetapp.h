#pragma once

namespace testsupport {

// Makes sure a QApplication exists (widget tests run with QT_QPA_PLATFORM=offscreen).
void ensureWidgetApplication();

} // namespace testsupport
