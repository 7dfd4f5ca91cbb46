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
        TextFlag,    // a text "1" / "0"
        Choice,      // one of `choices`
        Folder,      // a folder, chosen with the folder dialog
        File,        // a file, chosen with the file dialog (`filter`)
    };
    // How the program reads a flag: on only for 1, or on for anything but 0 (missing
    // included).
    enum class Sense { OnWhenOne, OnUnlessZero };
    struct Choice
    {
        QString value;   // as stored
        QString label;   // as shown
    };

    QString page;       // the dialog page it is shown on
    QString label;      // German label
    Store store = Store::Registry;
    Kind kind = Kind::Text;
    QString location;   // registry: key below HKEY_CURRENT_USER; INI: section
    QString name;       // registry value name or INI key
    Sense sense = Sense::OnWhenOne;
    // Choice: the program's values; the first is what it does with a missing or unknown one.
    QList<Choice> choices = {};
    // Choice: the program takes a stored text that contains a choice's value as that choice.
    bool choiceContained = false;
    QString filter = {};   // File: the file dialog's filter
};

const QList<ExtrasSetting> &extrasSettings();

// The stored value as text ("" when it is missing).
QString readExtrasSetting(const ExtrasSetting &setting, const QString &workDirectory);
// Stores the value; false when the store refused it.
bool writeExtrasSetting(const ExtrasSetting &setting, const QString &workDirectory, const QString &value);

// What the program does with a stored flag value.
bool flagIsOn(const ExtrasSetting &setting, const QString &stored);
// The choice the program acts on for a stored value: its index in `choices`.
int choiceOf(const ExtrasSetting &setting, const QString &stored);
// The value the program uses for a missing one, for settings whose default is a value
// (the folder the new-project assistant proposes); empty for the others.
QString defaultOf(const ExtrasSetting &setting, const QString &workDirectory);

} // namespace app::commands
