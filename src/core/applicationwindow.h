#pragma once

#include "core/openprojects.h"
#include "core/windowface.h"

#include <QObject>
#include <QString>

namespace core {

// What the application object needs of its application window, the shell window: the shell
// provides an object of this kind (living as long as the shell does), and the application
// object guards it, so a request never reaches a shell that is gone.
class ApplicationWindow : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows or hides the shell window.
    virtual void showWindow(bool visible) = 0;
    // The name of the shell's active project (AKTIVESPROJEKT), as the user sees it.
    virtual QString AKTIVESPROJEKT() const = 0;
    // Opens the object catalogue at an object code and start page (both may be empty), after
    // the catalogue access check.
    virtual void EXTRASOBJEKTVERWALTUNG(const QString &code, const QString &page) = 0;
    // The registry of open project windows for automation clients.
    virtual OpenProjects &openProjects() = 0;
};

// The shell window as automation clients see it (APPLICATIONWINDOW): OPENPROJECTS,
// ACTIVEDOCUMENTNAME (read and write) and ACTIVEDOCUMENT.
class ShellWindowFace : public WindowFace
{
public:
    explicit ShellWindowFace(ApplicationWindow *window);

private:
    ApplicationWindow &shell() const;

    std::shared_ptr<OpenProjectsFace> m_openProjects;
};

} // namespace core
