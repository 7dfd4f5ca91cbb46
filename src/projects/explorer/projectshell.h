#pragma once

#include <QString>

class QWidget;

namespace projects {

// What the project explorer, the new-project assistant and the load and delete dialogs ask
// of the shell window.
class ProjectShell
{
public:
    virtual ~ProjectShell() = default;

    // Whether the project of that name (upper case) has an open project window.
    virtual bool ISOPENPROJEKT(const QString &upperName) const = 0;
    // Opens or focuses the project's window on the page (with the file chosen on it).
    virtual void DATEIPROJEKTBEARBEITEN(const QString &name, const QString &page = QStringLiteral("TAB_INFO"),
                                        const QString &file = {}) = 0;
    // Set when the project table changed, so that the explorer rebuilds its tree.
    virtual bool PROJEKTCHANGED() const = 0;
    virtual void setPROJEKTCHANGED(bool changed) = 0;
    // The open project chooser (explorer, load or delete dialog), nullptr when none.
    virtual void setNPROJEKTLADEN(QWidget *chooser) = 0;
    // Opens a new-project assistant.
    virtual void DATEIPROJEKTNEU() = 0;
};

} // namespace projects
