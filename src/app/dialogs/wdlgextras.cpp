#include "app/dialogs/wdlgextras.h"

#include "app/commands/extrassettings.h"
#include "platform/messageservice.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::dialogs {

using app::commands::ExtrasSetting;

wdlgExtras::wdlgExtras(QWidget *owner, const QString &workDirectory)
    : QDialog(owner), m_workDirectory(workDirectory)
{
    setObjectName(QStringLiteral("wdlgExtras"));
    setWindowTitle(QStringLiteral("Voreinstellungen"));
    auto *tabs = new QTabWidget(this);
    QMap<QString, QFormLayout *> pages;
    const QList<ExtrasSetting> &settings = app::commands::extrasSettings();
    for (int i = 0; i < settings.size(); ++i) {
        const ExtrasSetting &setting = settings[i];
        QFormLayout *&form = pages[setting.page];
        if (!form) {
            auto *page = new QWidget(tabs);
            form = new QFormLayout(page);
            tabs->addTab(page, setting.page);
        }
        Field field;
        field.setting = i;
        field.loaded = app::commands::readExtrasSetting(setting, workDirectory);
        const bool isFlag = setting.kind == ExtrasSetting::Kind::Flag || setting.kind == ExtrasSetting::Kind::TextFlag;
        if (isFlag) {
            field.flag = new QCheckBox(setting.label);
            field.flag->setObjectName(setting.name);
            field.flag->setChecked(field.loaded.trimmed() == QLatin1String("1"));
            form->addRow(field.flag);
        } else {
            field.text = new QLineEdit(field.loaded);
            field.text->setObjectName(setting.name);
            form->addRow(setting.label, field.text);
        }
        m_fields.append(field);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

int wdlgExtras::SHOW(int showState)
{
    if (showState == 3)
        setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

QWidget *wdlgExtras::editor(const QString &name) const
{
    for (const Field &field : m_fields) {
        if (app::commands::extrasSettings()[field.setting].name.compare(name, Qt::CaseInsensitive) == 0)
            return field.text ? static_cast<QWidget *>(field.text) : field.flag;
    }
    return nullptr;
}

void wdlgExtras::accept()
{
    QStringList failed;
    for (const Field &field : std::as_const(m_fields)) {
        const QString value = field.text ? field.text->text()
                                         : (field.flag->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        const bool unchangedFlag = field.flag && (field.loaded.trimmed() == QLatin1String("1")) == field.flag->isChecked();
        if (value == field.loaded || unchangedFlag)
            continue;
        const ExtrasSetting &setting = app::commands::extrasSettings()[field.setting];
        if (!app::commands::writeExtrasSetting(setting, m_workDirectory, value))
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
    QDialog::accept();
}

void showSettings(QWidget *owner, const QString &workDirectory, int showState)
{
    wdlgExtras dialog(owner, workDirectory);
    dialog.SHOW(showState);
}

} // namespace app::dialogs
