#pragma once

#include <QString>

#include <functional>

namespace core {
class MOR2000;
}

namespace app::dialogs {

// Gives the application object the about box (SHOWMESSAGE "BRNT_INFO") and the help-file
// opener (SHOWGESETZ) of the frame and the count of open balance windows (LFLBILOPEN).
// `version` gives the version text when the box opens.
void connectApplicationObject(core::MOR2000 &application, const QString &workDirectory, const QString &programFolder,
                              std::function<QString()> version);

} // namespace app::dialogs
