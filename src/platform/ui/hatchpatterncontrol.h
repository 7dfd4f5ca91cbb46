#pragma once

#include "platform/hatchpattern.h"

#include <QWidget>

#include <optional>

namespace platform {

// The CAD program's hatch-pattern preview: shows one pattern of a pattern file, named as
// the file's full path immediately followed by the pattern name in parentheses
// ("/support/demo.pat(ZIEGEL)"), turned by an angle and enlarged by a scale. Metric: a
// pattern unit is a millimetre, else an inch. Shows nothing for a pattern it cannot find.
class HatchPatternControl : public QWidget
{
    Q_OBJECT

public:
    explicit HatchPatternControl(QWidget *parent = nullptr);

    QString Pattern() const { return m_reference; }
    void SetPattern(const QString &reference);
    bool Metric() const { return m_metric; }
    void SetMetric(bool metric);
    // The hatch's angle in degrees and scale factor; a scale that is no positive number
    // counts as 1.
    void setAngleAndScale(double angle, double scale);

    // The pattern shown; nothing when none is.
    const std::optional<HatchPattern> &shownPattern() const { return m_pattern; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_reference;
    std::optional<HatchPattern> m_pattern;
    bool m_metric = true;
    double m_angle = 0;
    double m_scale = 1;
};

} // namespace platform
