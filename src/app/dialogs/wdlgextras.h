#pragma once

#include "app/commands/extrassettings.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace app::dialogs {

// The settings dialog: one page per group of settings the program reads (registry values
// and BRELVANE.INI keys, see app/commands/extrassettings.h). Each control shows what the
// program does with the stored value, a missing one included: flags as check boxes,
// choices as lists, folders and files as fields with a chooser. "OK" stores every value the
// user changed, "Abbrechen" stores nothing.
class wdlgExtras : public QDialog
{
    Q_OBJECT

public:
    // Asks for a folder or file for the setting, starting at the current text; empty when
    // the user cancels.
    using Chooser = std::function<QString(QWidget *owner, const app::commands::ExtrasSetting &setting,
                                          const QString &current)>;

    wdlgExtras(QWidget *owner, const QString &workDirectory);

    // Shows the dialog modally; `showState` 3 shows it maximised.
    int SHOW(int showState = 0);

    // The editor of a setting by its value or key name (tests and the shell's focus).
    QWidget *editor(const QString &name) const;
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    void accept() override;

private:
    struct Field
    {
        int setting = 0;
        QLineEdit *text = nullptr;
        QCheckBox *flag = nullptr;
        QComboBox *choice = nullptr;
        QString loaded;   // as stored, "" when missing
        QString shown;    // what the text field showed at first (the program's default when missing)
    };

    QWidget *pathEditor(Field &field, const app::commands::ExtrasSetting &setting);
    // The value to store when the user changed the field, or nothing.
    std::optional<QString> changedValue(const Field &field) const;

    QString m_workDirectory;
    QList<Field> m_fields;
    Chooser m_chooser;
};

// EXTRASVOREINSTELLUNGEN / EXTRASVERZEICHNISSE.
void showSettings(QWidget *owner, const QString &workDirectory, int showState);

} // namespace app::dialogs
