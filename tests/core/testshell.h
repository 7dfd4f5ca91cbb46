#pragma once

// A stand-in for the shell window as the application object sees it, and for project windows
// that register with it: it remembers what the requests asked of it.

#include "core/applicationwindow.h"

#include <QStringList>

namespace testsupport {

class TestShell : public core::ApplicationWindow
{
public:
    void showWindow(bool visible) override { m_visible = visible; }
    QString AKTIVESPROJEKT() const override { return m_activeProject; }
    void EXTRASOBJEKTVERWALTUNG(const QString &code, const QString &page) override
    {
        m_catalogueCalls.append(code + u'|' + page);
    }
    core::OpenProjects &openProjects() override { return m_openProjects; }

    bool m_visible = false;
    QString m_activeProject;
    QStringList m_catalogueCalls;
    core::OpenProjects m_openProjects;
};

// A project window's face with one member, CAPTION, its window's name.
class TestProjectFace : public core::WindowFace
{
public:
    explicit TestProjectFace(QObject *window) : core::WindowFace(window)
    {
        addProperty("CAPTION", [this] { return platform::automation::Value(target().objectName()); });
    }
};

// Opens a project window as the project window does: caption, active document name, register.
inline QObject *openTestProject(TestShell &shell, const QString &caption)
{
    auto *window = new QObject(&shell);
    window->setObjectName(caption);
    shell.openProjects().setActiveDocumentName(caption);
    shell.openProjects().REGISTERPROJECT(caption, std::make_shared<TestProjectFace>(window));
    return window;
}

// Closes it as the project window does (deregister, clear the name), or, with orderly false,
// destroys it without deregistering.
inline void closeTestProject(TestShell &shell, QObject *window, bool orderly)
{
    if (orderly) {
        shell.openProjects().UNREGISTERPROJECT(window);
        shell.openProjects().setActiveDocumentName(QString());
    }
    delete window;
}

} // namespace testsupport
