#pragma once

#include <QString>

namespace catalog {

// What the catalogue asks of the program's main window, which implements this at start-up:
// the wait pointer, the status-bar text, the progress bar, minimising, and the help viewer.
// Without a shell (tests, tools) the catalogue does without.
class CatalogShell
{
public:
    virtual ~CatalogShell() = default;
    virtual void setWaitPointer(bool waiting) = 0;
    virtual void setStatusText(const QString &text) = 0;
    virtual void showProgress(bool visible) = 0;
    virtual void setProgress(int percent) = 0;
    virtual void minimise() = 0;
    // Shows a topic of a help file of the SYS folder.
    virtual void showHelp(const QString &helpFile, const QString &topic) = 0;
};

} // namespace catalog
