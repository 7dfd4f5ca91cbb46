#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// Raises this process's soft limit of open file descriptors (RLIMIT_NOFILE) to its hard limit,
// so that many open tables, connections and windows do not run it out while the system allows
// more. Answers the soft limit in force afterwards.
quint64 raiseDescriptorLimit();

// Whether `count` more file descriptors can be opened now (each is opened and closed again).
bool descriptorsFree(int count);

// Drawing a new window takes file descriptors (the window system's memory for its picture,
// fonts, icons); without them its first paint waits for ever and the whole program with it.
inline constexpr int descriptorsForAWindow = 8;

// A window or box that is not shown, because it could not be drawn now. what() (UTF-8) is
// German and names the window and the reason.
class WindowRefused : public std::runtime_error
{
public:
    explicit WindowRefused(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Throws WindowRefused ("<window> lässt sich jetzt nicht anzeigen: Es sind zu viele Dateien
// geöffnet.") unless descriptorsForAWindow descriptors are free. `window` names it as a
// sentence begins: "Das Info-Fenster".
void requireWindowResources(const QString &window);

} // namespace platform
