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

// What the start of AutoCAD and the drawing functions take from the program-wide settings.
// The application frame fills it at start-up; until then every folder is empty and nothing
// is logged.
struct AcadEnvironment
{
    QString sysFolder;       // the installation's SYS folder (gcSYSPath); its siblings PRG,
                             // GFK, USR, MNU and DGM are the program's AutoCAD folders
    QString programFolder;   // the folder of the program file (for log lines)
    QString startFolder;     // the folder the program started in (gcStartDir): the working
                             // folder RESTOREWORKPATH returns to
    std::function<void(const QString &)> logging;   // one log line (LOGGING); none: no log
};

// Bounds of the waits while AutoCAD starts.
struct StartLimits
{
    // How long the start waits for a freshly started or attached AutoCAD to name its version
    // (ACADVER) before it goes on without AutoCAD. A read that has begun is finished first,
    // so the wait may run over by one retry limit.
    std::chrono::milliseconds versionWait{120000};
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
    StartLimits start;
    AcadEnvironment environment;
    // The working folder (see workfolder.h); empty: the start folder.
    QString workFolder;
    // The INI file whose section System names the ProgID suffix (key ACADVERSION); none: no suffix.
    const maker::IniFileSpec *ini = nullptr;
    // The desktop's top-level windows; none: no window is ever found.
    TopLevelWindows *windows = nullptr;
};

AcadGlobals &globals();

// One line to environment.logging; nothing when no log is set.
void acadLog(const QString &text);

} // namespace acad
