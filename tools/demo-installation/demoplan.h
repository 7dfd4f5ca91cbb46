#pragma once

#include <QString>

// The drawing BPLAN12.DWG in `drawingsFolder`, with a preview of its plan, written when
// missing: the drawing whose balance tables the first sample project holds.
bool addSamplePlanDrawing(const QString &drawingsFolder);
