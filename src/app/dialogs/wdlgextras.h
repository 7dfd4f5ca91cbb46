#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QLineEdit;

namespace app::dialogs {

// The settings dialog: one page per group of settings the program reads (registry values
// and BRELVANE.INI keys, see app/commands/extrassettings.h). "OK" stores every changed
// value, "Abbrechen" stores nothing.
class wdlgExtras : public QDialog
{
    Q_OBJECT

public:
    wdlgExtras(QWidget *owner, const QString &workDirectory);

    // Shows the dialog modally; `showState` 3 shows it maximised.
    int SHOW(int showState = 0);

    // The editor of a setting by its value or key name (tests and the shell's focus).
    QWidget *editor(const QString &name) const;

    void accept() override;

private:
    struct Field
    {
        int setting = 0;
        QLineEdit *text = nullptr;
        QCheckBox *flag = nullptr;
        QString loaded;
    };

    QString m_workDirectory;
    QList<Field> m_fields;
};

// EXTRASVOREINSTELLUNGEN / EXTRASVERZEICHNISSE.
void showSettings(QWidget *owner, const QString &workDirectory, int showState);

} // namespace app::dialogs
