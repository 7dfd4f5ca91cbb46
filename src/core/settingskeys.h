#pragma once

#include <QString>

namespace core {

// The program's per-user settings key "SOFTWARE\Talvoro\Brelvane\Morvellian5", or one of its
// subkeys ("Extras", "Fenster", "Projekte").
inline QString settingsKey(const QString &subkey = {})
{
    const QString key = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5");
    return subkey.isEmpty() ? key : key + u'\\' + subkey;
}

} // namespace core
