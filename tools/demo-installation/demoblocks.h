#pragma once

#include <QString>

// Writes the demo installation's block drawings into the folder (one of the CAD program's
// support folders), each only when missing: symbols the demo catalogue names (trees, a
// north arrow, a parking space, ...) and a legend block, each with a preview picture, so
// that the block chooser and the pages' previews show them. False when one cannot be
// written.
bool addDemoBlocks(const QString &folder);
