/*
 * Keeps one opener for the whole process: the pointer set by installShellOpener when there is one,
 * else a desktop opener built on first use inside shellOpener, which answers whichever of the two
 * is current.
 */
#include "app/commands/shellopener.h"

#include <QDesktopServices>

namespace app::commands {

namespace {
ShellOpener *g_installed = nullptr;
}

bool DesktopShellOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }

ShellOpener &shellOpener()
{
    static DesktopShellOpener desktop;
    return g_installed ? *g_installed : desktop;
}

ShellOpener *installShellOpener(ShellOpener *opener)
{
    // The previous pointer is handed back so that a caller can install it again when done, for
    // example a test restoring the desktop's opener with the value it got.
    ShellOpener *previous = g_installed;
    g_installed = opener;
    return previous;
}

} // namespace app::commands
