/*
 * Builds the settings dialog from the shared list of settings and stores back only what the user
 * changed. The constructor walks extrasSettings once. It puts the rows into one tab per page name,
 * in the order the names first appear, and keeps one Field per setting holding the setting's
 * index, its control and the value as read. On accept, changedValue compares each control with its
 * starting state; only values that differ are written, and any failed writes are listed together
 * in one warning. The chooser can be replaced through setChooser.
 */
#include "app/dialogs/wdlgextras.h"

#include "platform/messageservice.h"
#include "ui/dialogunits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::dialogs {

using app::commands::ExtrasSetting;

namespace {

QString chooseWithDialog(QWidget *owner, const ExtrasSetting &setting, const QString &current)
{
    // Folder settings get a directory picker; every other kind gets the file picker with the
    // setting's filter. Both answer an empty string when the user cancels.
    if (setting.kind == ExtrasSetting::Kind::Folder)
        return QFileDialog::getExistingDirectory(owner, setting.label, current);
    return QFileDialog::getOpenFileName(owner, setting.label, current, setting.filter);
}

} // namespace

wdlgExtras::wdlgExtras(QWidget *owner, const QString &workDirectory)
    : QDialog(owner), m_workDirectory(workDirectory), m_chooser(chooseWithDialog)
{
    setObjectName(QStringLiteral("wdlgExtras"));
    setWindowTitle(QStringLiteral("Voreinstellungen"));
    auto *tabs = new QTabWidget(this);
    QMap<QString, QFormLayout *> pages;
    const QList<ExtrasSetting> &settings = app::commands::extrasSettings();
    m_fields.reserve(settings.size());
    for (int i = 0; i < settings.size(); ++i) {
        const ExtrasSetting &setting = settings[i];
        // This is a reference into the map. A page name seen for the first time has a null layout
        // here, which creates its tab; later settings of the same page reuse that layout.
        QFormLayout *&form = pages[setting.page];
        if (!form) {
            auto *page = new QWidget(tabs);
            form = new QFormLayout(page);
            tabs->addTab(page, setting.page);
        }
        // One field is appended for each setting, in the same order, so field.setting always
        // equals the field's own position in m_fields.
        Field &field = m_fields.emplace_back();
        field.setting = i;
        field.loaded = app::commands::readExtrasSetting(setting, workDirectory);
        switch (setting.kind) {
        case ExtrasSetting::Kind::Flag:
        case ExtrasSetting::Kind::TextFlag:
            field.flag = new QCheckBox(setting.label);
            field.flag->setObjectName(setting.name);
            // Flag and TextFlag both become check boxes; flagIsOn turns the stored text, including
            // an empty one, into the checked state.
            field.flag->setChecked(app::commands::flagIsOn(setting, field.loaded));
            form->addRow(field.flag);
            break;
        case ExtrasSetting::Kind::Choice:
            field.choice = new QComboBox;
            field.choice->setObjectName(setting.name);
            for (const ExtrasSetting::Choice &choice : setting.choices)
                field.choice->addItem(choice.label);
            // choiceOf maps the stored value onto an index of the list.
            field.choice->setCurrentIndex(app::commands::choiceOf(setting, field.loaded));
            form->addRow(setting.label, field.choice);
            break;
        case ExtrasSetting::Kind::Folder:
        case ExtrasSetting::Kind::File:
            form->addRow(setting.label, pathEditor(field, setting));
            break;
        case ExtrasSetting::Kind::Text:
            // Plain text shows the stored value as it is, an empty one included. Folders and files
            // instead show the default when nothing is stored (see pathEditor).
            field.shown = field.loaded;
            field.text = new QLineEdit(field.shown);
            field.text->setObjectName(setting.name);
            form->addRow(setting.label, field.text);
            break;
        }
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    ui::resizeToDialogUnits(*this, {340, 230});
}

QWidget *wdlgExtras::pathEditor(Field &field, const ExtrasSetting &setting)
{
    const QString fallback = app::commands::defaultOf(setting, m_workDirectory);
    // Because changedValue compares against shown, an untouched field showing the default is not
    // written. The default is stored only when the user changes the text.
    field.shown = field.loaded.isEmpty() ? fallback : field.loaded;
    field.text = new QLineEdit(field.shown);
    field.text->setObjectName(setting.name);
    auto *choose = new QPushButton(QStringLiteral("..."));
    choose->setObjectName(setting.name + QStringLiteral("_WAEHLEN"));
    choose->setToolTip(setting.kind == ExtrasSetting::Kind::Folder ? QStringLiteral("Ordner auswählen")
                                                                   : QStringLiteral("Datei auswählen"));
    choose->setFixedWidth(ui::dialogUnitsToPixels(choose->font(), {18, 12}).width());
    QLineEdit *text = field.text;
    connect(choose, &QPushButton::clicked, this, [this, text, &setting] {
        const QString chosen = m_chooser(this, setting, text->text());
        // A chosen folder gets a trailing slash unless it already ends in one, for example
        // "C:/Daten" becomes "C:/Daten/". A cancelled choice is empty and leaves the text as it
        // was.
        if (!chosen.isEmpty())
            text->setText(setting.kind == ExtrasSetting::Kind::Folder && !chosen.endsWith(u'/') ? chosen + u'/' : chosen);
    });
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field.text, 1);
    layout->addWidget(choose);
    return row;
}

int wdlgExtras::SHOW(int showState)
{
    // Any value other than 3 leaves the window state as it is.
    if (showState == 3)
        setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

QWidget *wdlgExtras::editor(const QString &name) const
{
    for (const Field &field : m_fields) {
        // Names are compared without regard to case; the first matching field wins. A name that
        // matches no field gives nullptr.
        if (app::commands::extrasSettings()[field.setting].name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A field's editor is whichever control pointer is set: the check box, else the list, else
        // the text field.
        if (field.flag)
            return field.flag;
        if (field.choice)
            return field.choice;
        return field.text;
    }
    return nullptr;
}

std::optional<QString> wdlgExtras::changedValue(const Field &field) const
{
    const ExtrasSetting &setting = app::commands::extrasSettings()[field.setting];
    if (field.flag) {
        // A flag counts as changed only when its checked state differs from what the stored value
        // meant. An untouched box is therefore never rewritten, even when the stored text was
        // empty.
        if (field.flag->isChecked() == app::commands::flagIsOn(setting, field.loaded))
            return std::nullopt;
        return field.flag->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (field.choice) {
        if (field.choice->currentIndex() == app::commands::choiceOf(setting, field.loaded))
            return std::nullopt;
        // A choice is stored as its value, not as the label the list shows.
        return setting.choices.at(field.choice->currentIndex()).value;
    }
    // A text field that the user edits back to its starting text counts as unchanged and is not
    // written.
    if (field.text->text() == field.shown)
        return std::nullopt;
    return field.text->text();
}

void wdlgExtras::accept()
{
    QStringList failed;
    for (const Field &field : std::as_const(m_fields)) {
        const std::optional<QString> value = changedValue(field);
        if (!value)
            continue;
        const ExtrasSetting &setting = app::commands::extrasSettings()[field.setting];
        // Each changed value is written on its own; one failed write does not stop the others.
        if (!app::commands::writeExtrasSetting(setting, m_workDirectory, *value))
            failed.append(setting.label);
    }
    if (!failed.isEmpty()) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Voreinstellungen");
        box.text = QStringLiteral("Diese Einstellungen konnten nicht gespeichert werden:\r\n") + failed.join(QStringLiteral("\r\n"));
        box.icon = platform::MessageIcon::Warning;
        box.owner = this;
        platform::messageService().showMessage(box);
    }
    // The dialog closes even after failures, and the warning is the only report of them.
    QDialog::accept();
}

void showSettings(QWidget *owner, const QString &workDirectory, int showState)
{
    wdlgExtras dialog(owner, workDirectory);
    // The result of SHOW is ignored because storing happens in accept.
    dialog.SHOW(showState);
}

} // namespace app::dialogs
