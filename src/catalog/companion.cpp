/*
 * Passes the catalogue's messages to two optional automation servers, the companion server and the
 * Topobase bridge. Each function gets the server by its identifier, invokes one method and catches
 * AutomationError, so a missing or failing server never reaches the catalogue as an exception.
 * Only WDLGTBDA reports an unreachable server, through core's bridge message.
 */
#include "catalog/companion.h"

#include "core/topobasebridge.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/automation/object.h"

#include <QString>

namespace catalog {

namespace {

const QString companionProgId = QStringLiteral("ZAZOZavi.Application");

} // namespace

void CHKZAZOZAVI(CompanionNote note)
{
    using namespace platform::automation;
    try {
        const std::shared_ptr<Object> server = getOrStartObject(companionProgId);
        // A refresh goes as REFRESHOBJLIST without arguments; every other note goes as NOTIFY with
        // the number 10.
        if (note == CompanionNote::RefreshList)
            server->invoke(QStringLiteral("REFRESHOBJLIST"), {});
        else
            server->invoke(QStringLiteral("NOTIFY"), {Value(qint64(10))});
    } catch (const AutomationError &) {
        // The companion is optional: the catalogue works the same without it.
    }
}

void openCompanionServer(const QString &catalogueTable)
{
    using namespace platform::automation;
    try {
        getOrStartObject(companionProgId)->invoke(QStringLiteral("OPENSERVER"), {Value(catalogueTable)});
    } catch (const AutomationError &) {
        // The companion is optional: the profile is current without it.
    }
}

bool showCompanionPopup()
{
    using namespace platform::automation;
    try {
        // getActiveObject starts no server, so false means no running companion answered.
        getActiveObject(companionProgId)->invoke(QStringLiteral("SHOWPOPUP"), {});
        return true;
    } catch (const AutomationError &) {
        return false;
    }
}

void WDLGTBDA(const QString &catalogueFile, const QString &password)
{
    using namespace platform::automation;
    std::shared_ptr<Object> bridge;
    // Two try blocks keep the cases apart: failing to get the bridge tells the planner it is
    // missing, while a failing dialog call is ignored.
    try {
        bridge = getOrStartObject(QStringLiteral("BrTb.Bridge"));
    } catch (const AutomationError &) {
        core::tellTopobaseBridgeMissing();
        return;
    }
    try {
        bridge->invoke(QStringLiteral("WDLGTBDA"), {Value(catalogueFile), Value(password)});
    } catch (const AutomationError &) {
        // The bridge's dialog reports its own failures.
    }
}

} // namespace catalog
