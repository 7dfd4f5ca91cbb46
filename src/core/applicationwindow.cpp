/*
 * Exposes the shell window to automation clients as three properties. OPENPROJECTS hands out one
 * face made with the window, and the other two go through the window's open-projects registry each
 * time. ACTIVEDOCUMENTNAME also takes a written value as the active document's name.
 */
#include "core/applicationwindow.h"

namespace core {

using platform::automation::Object;
using platform::automation::Value;

ShellWindowFace::ShellWindowFace(ApplicationWindow *window)
    : WindowFace(window), m_openProjects(std::make_shared<OpenProjectsFace>(window, window->openProjects()))
{
    addProperty("OPENPROJECTS", [this] {
        target();
        return Value(std::shared_ptr<Object>(m_openProjects));
    });
    addProperty(
        "ACTIVEDOCUMENTNAME", [this] { return Value(shell().openProjects().activeDocumentName()); },
        [this](const Value &name) { shell().openProjects().setActiveDocumentName(name.text()); });
    addProperty("ACTIVEDOCUMENT", [this] {
        return Value(std::shared_ptr<Object>(shell().openProjects().ACTIVEDOCUMENT()));
    });
}

ApplicationWindow &ShellWindowFace::shell() const
{
    // The cast holds because the constructor only accepts an ApplicationWindow as the target.
    return static_cast<ApplicationWindow &>(target());
}

} // namespace core
