#pragma once

#include "acad/acadglobals.h"

#include <chrono>
#include <memory>

class QObject;

namespace app {

// Holds every AutoCAD access function to one overall time limit while it lives: the retry
// limit counted from its construction, however many calls (each with its own retry point)
// run meanwhile. After that moment every retry point gives up at its next check. The retry
// settings in force before are put back at its end.
class OverallRetryBound
{
public:
    OverallRetryBound();
    ~OverallRetryBound();
    OverallRetryBound(const OverallRetryBound &) = delete;
    OverallRetryBound &operator=(const OverallRetryBound &) = delete;

    // Runs `wait` (a question the user answers in his own time) without counting its time
    // against the limit: the moment the bound ends moves on by as long as it took.
    template <class Wait>
    auto uncounted(Wait &&wait)
    {
        struct Extend
        {
            OverallRetryBound &bound;
            std::chrono::steady_clock::time_point began;
            ~Extend() { *bound.m_deadline += bound.m_saved.now() - began; }
        } extend{*this, m_saved.now()};
        return wait();
    }

private:
    acad::RetrySettings m_saved;
    std::shared_ptr<std::chrono::steady_clock::time_point> m_deadline;
};

// The part of the program's close that concerns AutoCAD. When AutoCAD runs: with the setting
// "Allgemein-ACADEnde_Bestätigen" not 0 the user is asked (owner `owner`) whether to quit it
// too; yes, or no question, unloads the program's ARX modules, brings AutoCAD to the front and
// quits it; no leaves it visible. An error on the way is shown in a warning; the close goes on.
// All of it is bounded by one retry limit (OverallRetryBound); the time the user takes to
// answer the question is not counted.
void quitAcadOnExit(QObject *owner);

} // namespace app
