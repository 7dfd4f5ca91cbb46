#pragma once

#include <QUrl>

namespace app::commands {

// Hands a document, folder, web address or mailto link to the desktop's program for it.
// The program installs the desktop's one; tests install a recording double.
class ShellOpener
{
public:
    virtual ~ShellOpener() = default;
    // False when the desktop has no program for it (the callers say nothing then).
    virtual bool open(const QUrl &url) = 0;
};

// QDesktopServices::openUrl.
class DesktopShellOpener : public ShellOpener
{
public:
    bool open(const QUrl &url) override;
};

// The opener in use; until one is installed, the desktop's.
ShellOpener &shellOpener();
// Installs `opener` (nullptr: the desktop's again); answers the one installed before.
ShellOpener *installShellOpener(ShellOpener *opener);

} // namespace app::commands
