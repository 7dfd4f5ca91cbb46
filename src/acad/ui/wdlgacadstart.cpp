/*
 * Builds the new-drawing dialog in two layers: WDLGACADSTART_KF creates and lays out the controls,
 * and WDLGACADSTART fills the template field from the configuration, connects the controls'
 * signals to its handlers and centres the dialog. Typing in the name field re-checks whether OK
 * may be pressed. Typing in the template field re-checks whether the ignore box may be used.
 * Ticking that box locks the template field and its browse button. OK and Abbrechen hand the
 * outcome to the owner through its dynamic properties CZEICHNUNG and LPROTOTYP, then close with
 * result 1 or 0.
 */
#include "acad/ui/wdlgacadstart.h"

#include "acad/acadglobals.h"
#include "acad/newdrawing.h"

#include "platform/messageservice.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace acad {

// Every control is parented to its group box or to the dialog, so Qt deletes them all with the
// dialog and the members are never freed by hand.
WDLGACADSTART_KF::WDLGACADSTART_KF(QWidget *owner)
    : QDialog(owner),
      m_grb1(new QGroupBox(QStringLiteral("&Zeichnung"), this)),
      m_ftName(new QLabel(QStringLiteral("&Name:"), m_grb1)),
      m_sleZeichnungsname(new QLineEdit(QStringLiteral("NAMENLOS"), m_grb1)),
      m_grb2(new QGroupBox(QStringLiteral("&Zeichnungsvorlage"), this)),
      m_ftPrototyp(new QLabel(QStringLiteral("Na&me:"), m_grb2)),
      m_slePrototyp(new QLineEdit(m_grb2)),
      m_pbPrototyp(new QPushButton(QStringLiteral("..."), m_grb2)),
      m_chkbPrototyp(new QCheckBox(QStringLiteral("&ignorieren"), m_grb2)),
      m_pbOk(new QPushButton(QStringLiteral("OK"), this)),
      m_pbAbbruch(new QPushButton(QStringLiteral("Abbrechen"), this))
{
    setWindowTitle(QStringLiteral("Brelvane Morvellian - Neue Zeichnung"));
    setModal(true);
    // The object names let the controls be found by name with findChild.
    m_grb1->setObjectName(QStringLiteral("GRB1"));
    m_ftName->setObjectName(QStringLiteral("FT_NAME"));
    m_sleZeichnungsname->setObjectName(QStringLiteral("SLE_ZEICHNUNGSNAME"));
    m_grb2->setObjectName(QStringLiteral("GRB2"));
    m_ftPrototyp->setObjectName(QStringLiteral("FT_PROTOTYP"));
    m_slePrototyp->setObjectName(QStringLiteral("SLE_PROTOTYP"));
    m_pbPrototyp->setObjectName(QStringLiteral("PB_PROTOTYP"));
    m_chkbPrototyp->setObjectName(QStringLiteral("CHKB_PROTOTYP"));
    m_pbOk->setObjectName(QStringLiteral("PB_OK"));
    m_pbAbbruch->setObjectName(QStringLiteral("PB_ABBRUCH"));

    m_sleZeichnungsname->setToolTip(QStringLiteral("Name der neuen Zeichnung"));
    m_slePrototyp->setToolTip(QStringLiteral("Zu verwendende Zeichnungsvorlage"));
    m_pbPrototyp->setToolTip(QStringLiteral("Zeichnungsvorlagendatei suchen"));
    m_chkbPrototyp->setToolTip(QStringLiteral("Eingestellte Zeichnungsvorlagendatei ignorieren"));
    // The buddies make the labels' mnemonics move focus to their line edits: Alt+N reaches the
    // name field and Alt+M the template field.
    m_ftName->setBuddy(m_sleZeichnungsname);
    m_ftPrototyp->setBuddy(m_slePrototyp);
    // Enter anywhere in the dialog presses OK. With auto-default left on, the browse or cancel
    // button would become the default while it has focus and would take Enter instead.
    m_pbOk->setDefault(true);
    m_pbPrototyp->setAutoDefault(false);
    m_pbAbbruch->setAutoDefault(false);

    auto *drawing = new QGridLayout(m_grb1);
    drawing->addWidget(m_ftName, 0, 0);
    drawing->addWidget(m_sleZeichnungsname, 0, 1);
    auto *drawingTemplate = new QGridLayout(m_grb2);
    drawingTemplate->addWidget(m_ftPrototyp, 0, 0);
    drawingTemplate->addWidget(m_slePrototyp, 0, 1);
    drawingTemplate->addWidget(m_pbPrototyp, 0, 2);
    // The ignore box spans all three columns of the second row, under the label, the field and the
    // browse button.
    drawingTemplate->addWidget(m_chkbPrototyp, 1, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pbOk);
    buttons->addWidget(m_pbAbbruch);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grb1);
    layout->addWidget(m_grb2);
    layout->addLayout(buttons);
}

WDLGACADSTART::WDLGACADSTART(QWidget *owner) : WDLGACADSTART_KF(owner), m_owner(owner)
{
    // The connections are made only after this, so setting the text here fires no EDITCHANGE; that
    // is why the ignore box's enabled state is set by hand on the next line.
    setPROTOTYP(configuredDrawingTemplate());
    m_chkbPrototyp->setEnabled(templateCanBeIgnored(PROTOTYP()));

    // The lambdas pass the sending control, so one handler per signal kind can tell the controls
    // apart. A later setZEICHNUNGSNAME that changes the text goes through textChanged and so
    // updates whether OK is enabled.
    connect(m_sleZeichnungsname, &QLineEdit::textChanged, this, [this] { EDITCHANGE(m_sleZeichnungsname); });
    connect(m_slePrototyp, &QLineEdit::textChanged, this, [this] { EDITCHANGE(m_slePrototyp); });
    // clicked fires on user clicks and click(), not on setChecked, so only an actual click locks
    // or unlocks the template controls.
    connect(m_chkbPrototyp, &QCheckBox::clicked, this, [this] { BUTTONCLICK(m_chkbPrototyp); });
    connect(m_pbPrototyp, &QPushButton::clicked, this, &WDLGACADSTART::PB_PROTOTYP);
    connect(m_pbOk, &QPushButton::clicked, this, &WDLGACADSTART::PB_OK);
    connect(m_pbAbbruch, &QPushButton::clicked, this, &WDLGACADSTART::PB_ABBRUCH);

    // adjustSize comes first so that rect() has the final size. Example: with an available area of
    // 1920×1040 and a 400×200 dialog, the centres are (959,519) and (199,99), so the top left
    // lands at (760,420). screen() may be null, and then the dialog is not moved.
    adjustSize();
    if (QScreen *desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
}

QString WDLGACADSTART::ZEICHNUNGSNAME() const
{
    return m_sleZeichnungsname->text();
}

void WDLGACADSTART::setZEICHNUNGSNAME(const QString &name)
{
    m_sleZeichnungsname->setText(name);
}

QString WDLGACADSTART::PROTOTYP() const
{
    return m_slePrototyp->text();
}

// Returns the text read back from the field, not the argument.
QString WDLGACADSTART::setPROTOTYP(const QString &templateFile)
{
    m_slePrototyp->setText(templateFile);
    return m_slePrototyp->text();
}

void WDLGACADSTART::EDITCHANGE(QLineEdit *control)
{
    // Only the control that changed is re-evaluated; the other field's dependent control keeps its
    // state.
    if (control == m_sleZeichnungsname)
        m_pbOk->setEnabled(newDrawingCanBeAccepted(ZEICHNUNGSNAME()));
    else if (control == m_slePrototyp)
        m_chkbPrototyp->setEnabled(templateCanBeIgnored(PROTOTYP()));
}

void WDLGACADSTART::BUTTONCLICK(QAbstractButton *control)
{
    // Ticking disables both the template field and its browse button, and unticking enables them
    // again.
    if (control != m_chkbPrototyp)
        return;
    const bool ignored = m_chkbPrototyp->isChecked();
    m_slePrototyp->setEnabled(!ignored);
    m_pbPrototyp->setEnabled(!ignored);
}

void WDLGACADSTART::PB_PROTOTYP()
{
    // GETACADPROTOTYP gives empty text on cancel, so cancelling clears the field; the resulting
    // textChanged then re-evaluates the ignore box.
    setPROTOTYP(GETACADPROTOTYP(this));
}

void WDLGACADSTART::PB_OK()
{
    // A refusal returns before any property is written and before the dialog closes.
    if (const auto warning = drawingNameWarning(ZEICHNUNGSNAME())) {
        platform::showMessageBox(windowTitle(), *warning, platform::MessageIcon::Warning, this);
        m_sleZeichnungsname->setFocus();
        return;   // the dialog stays open for a name
    }
    const bool ignored = m_chkbPrototyp->isChecked();
    // m_owner is a QPointer, so it is null once the owner has been destroyed; the properties are
    // then skipped, but the dialog still closes.
    if (m_owner) {
        m_owner->setProperty("CZEICHNUNG", ZEICHNUNGSNAME());
        m_owner->setProperty("LPROTOTYP", !ignored);
    }
    // This check runs after the owner's properties are written and does not stop the close. After
    // a warning the field is emptied, so the caller reads an empty PROTOTYP together with result
    // 1.
    if (const auto warning = missingTemplateWarning(PROTOTYP(), ignored)) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Zeichnungsvorlagendatei");
        box.text = *warning;
        box.icon = platform::MessageIcon::Warning;
        box.owner = this;
        platform::messageService().showMessage(box);
        setPROTOTYP(QString());
    }
    done(1);
}

void WDLGACADSTART::PB_ABBRUCH()
{
    // Only CZEICHNUNG is cleared; LPROTOTYP keeps whatever value it had.
    if (m_owner)
        m_owner->setProperty("CZEICHNUNG", QString());
    done(0);
}

QString GETACADPROTOTYP(QWidget *owner)
{
    // The dialog starts in the SYS folder of the environment held in globals(). It lives on the
    // stack and is gone when the function returns.
    QFileDialog dialog(owner, QStringLiteral("Zeichnungsvorlagendatei suchen..."), globals().environment.sysFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile accepts only a file that exists, so the returned path named an existing file
    // when it was chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Windows matches "*.DWT" ignoring case; so does this filter.
    dialog.setNameFilter(QStringLiteral("Zeichnungsvorlagendatei (*.[dD][wW][tT])"));
    // Hides the pattern from the visible filter text, so the user sees only the description.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Testing selectedFiles for emptiness keeps front() from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace acad
