/*
 * A modal one-line input dialog: a plain-text prompt, a line edit that can mask its input, and OK
 * and Abbrechen buttons wired to accept and reject. SHOW() runs it and keeps the result and the
 * text for EINGABE() and RESULT().
 */
#include "maker/ui/wdlgeingabe.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace maker {

WDLGEINGABE::WDLGEINGABE(QWidget *owner, const QString &prompt, bool masked)
    : QDialog(owner), m_edit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Eingabe"));
    auto *label = new QLabel(prompt, this);
    // Plain text, so a prompt containing markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    m_edit->setObjectName(QStringLiteral("EINGABE"));
    if (masked)
        m_edit->setEchoMode(QLineEdit::Password);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

int WDLGEINGABE::SHOW()
{
    const bool confirmed = exec() == QDialog::Accepted;
    m_result = confirmed ? 1 : 2;
    // Read only on confirmation; a cancel leaves EINGABE() empty even when text was typed.
    m_eingabe = confirmed ? m_edit->text() : QString();
    return m_result;
}

} // namespace maker
