#pragma once

#include <QDir>
#include <QString>

namespace core {

// The program's per-user settings key "SOFTWARE\Talvoro\Brelvane\Morvellian5", or one of its
// subkeys ("Extras", "Fenster", "Projekte").
inline QString settingsKey(const QString &subkey = {})
{
    const QString key = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5");
    return subkey.isEmpty() ? key : key + u'\\' + subkey;
}

// The folder below which the new-project assistant proposes a new project's folders when
// the setting "PROJEKT_PFAD" names none: "Projekte" beside the work directory, inside the
// installation.
inline QString defaultProjectFolder(const QString &workDirectory)
{
    return QDir::cleanPath(QDir(workDirectory).absoluteFilePath(QStringLiteral("../Projekte"))) + u'/';
}

} // namespace core
