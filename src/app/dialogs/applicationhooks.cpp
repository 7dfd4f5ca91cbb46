/*
 * Hands the application object its about box, its help-file opener and the balance-window counter.
 * The lambdas copy the folder strings, so they stay usable after the caller's strings are gone.
 */
#include "app/dialogs/applicationhooks.h"

#include "app/commands/lawtexts.h"
#include "app/dialogs/wdtainfo.h"
#include "balance/ui/wdtaflbil.h"
#include "core/mor2000.h"

namespace app::dialogs {

void connectApplicationObject(core::MOR2000 &application, const QString &workDirectory, const QString &programFolder,
                              std::function<QString()> version)
{
    // version() is called each time the box opens, not when the hook is connected.
    application.setAboutBox([=] { SHOWABOUTBOX(nullptr, workDirectory, programFolder, version()); });
    application.setHelpFileOpener([=](const QString &name) { return app::commands::SHOWHELPFILE(workDirectory, name); });
    application.setBalanceWindowCounter(balance::ui::WDTAFLBIL::openCount);
}

} // namespace app::dialogs
