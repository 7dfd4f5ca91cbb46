/*
 * Shows a single information box through the platform message service; the caller learns nothing
 * back about it.
 */
#include "core/topobasebridge.h"

#include "platform/messageservice.h"

namespace core {

void tellTopobaseBridgeMissing()
{
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Topobase");
    box.text = QStringLiteral("Die Topobase-Anbindung ist nicht installiert!");
    box.icon = platform::MessageIcon::Information;
    platform::messageService().showMessage(box);
}

} // namespace core
