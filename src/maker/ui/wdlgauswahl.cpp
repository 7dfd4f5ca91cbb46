#include "maker/ui/wdlgauswahl.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace maker {

WDLGAUSWAHL::WDLGAUSWAHL(QWidget *owner, const QString &title, const QStringList &texts)
    : QDialog(owner), m_list(new QListWidget(this))
{
    setWindowTitle(title);
    m_list->setObjectName(QStringLiteral("AUSWAHL"));
    m_list->addItems(texts);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

int WDLGAUSWAHL::SHOW()
{
    const bool confirmed = exec() == QDialog::Accepted;
    m_result = confirmed ? 1 : 2;
    const QListWidgetItem *chosen = confirmed ? m_list->currentItem() : nullptr;
    m_auswahl = chosen ? chosen->text() : QString();
    return m_result;
}

} // namespace maker
