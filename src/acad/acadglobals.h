#pragma once

#include "platform/automation/object.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace maker {
class IniFileSpec;
}

namespace acad {

class TopLevelWindows;

// How long the access functions repeat a failed AutoCAD call, and the clock they measure it
// with. The clock is monotonic, so the limit holds across midnight and clock changes; tests
// put in a short limit or a clock of their own.
struct RetrySettings
{
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    Clock now = [] { return std::chrono::steady_clock::now(); };
    std::chrono::milliseconds limit{60000};
};

// The program-wide state of the AutoCAD connection. Window thread only.
struct AcadGlobals
{
    // The AutoCAD object: AutoCAD's Application, reached through the automation client.
    // Empty until the start of AutoCAD gets or creates it.
    std::shared_ptr<platform::automation::Object> goAcad;
    // AutoCAD's ACADVER as read at its start; empty before. Every version decision is a
    // substring test on it ("15": the 2000 family, "14": R14).
    QString gcAcadVersion;
    // AutoCAD's caption as last read by ACADSENDCOMMAND: a text, or empty when that read failed.
    platform::automation::Value gcAcadCaption;

    RetrySettings retry;
    // The INI file whose section System names the ProgID suffix (key ACADVERSION); none: no suffix.
    const maker::IniFileSpec *ini = nullptr;
    // The desktop's top-level windows; none: no window is ever found.
    TopLevelWindows *windows = nullptr;
};

AcadGlobals &globals();

} // namespace acad
