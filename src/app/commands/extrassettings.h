#pragma once

#include <QList>
#include <QString>

namespace app::commands {

// The settings the program reads, as the settings dialog edits them: per-user registry
// values below the program's key (most of them in its "Extras" subkey) and keys of
// BRELVANE.INI in the work directory. The catalogue maintenance code ("Wartungszugang") is
// left out on purpose: whoever may use it sets it.
struct ExtrasSetting
{
    enum class Store { Registry, Ini };
    enum class Kind {
        Text,        // a line of text
        Flag,        // a registry integer 1 / 0
        TextFlag,    // a registry text "1" / "0"
    };

    QString page;       // the dialog page it is shown on
    QString label;      // German label
    Store store = Store::Registry;
    Kind kind = Kind::Text;
    QString location;   // registry: key below HKEY_CURRENT_USER; INI: section
    QString name;       // registry value name or INI key
};

const QList<ExtrasSetting> &extrasSettings();

// The stored value as the dialog shows it ("" for a missing text, the number for flags).
QString readExtrasSetting(const ExtrasSetting &setting, const QString &workDirectory);
// Stores the value; false when the store refused it.
bool writeExtrasSetting(const ExtrasSetting &setting, const QString &workDirectory, const QString &value);

} // namespace app::commands
