/*
 * Merges one object profile into another. Two sorted lists, filled from the profile table, carry
 * each profile's name with its table name as item data. OK stays disabled until both lists have a
 * current item and the two tables differ. OK runs mergeProfiles with a callback that drives the
 * progress bar. The buttons are wired by object name to slots of the same name; a failed merge
 * shows its error and re-enables the controls, success ends with 1 and cancel with 2.
 */
#include "catalog/wdlgobjprofjoin.h"

#include "catalog/profilemerge.h"
#include "platform/messageservice.h"
#include "ui/dialogunits.h"
#include "ui/wrappingcheckbox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace catalog {

namespace {

// The two lists share top edge and size in dialog units and differ only in x. Sorting is on, so
// the rows follow the names, not the table order.
QListWidget *profileList(QWidget *form, const char *name, int x)
{
    auto *list = new QListWidget(form);
    list->setObjectName(QString::fromLatin1(name));
    list->setSortingEnabled(true);
    ui::placeInDialogUnits(*list, {x, 24, 146, 172});
    return list;
}

} // namespace

WDLGOBJPROFJOIN::WDLGOBJPROFJOIN(QWidget *owner, maker::dbObjProf &profiles)
    : maker::MYDIALOGWINDOW(owner, true), m_source(nullptr), m_target(nullptr),
      m_userChanges(new ui::WrappingCheckBox(
          QStringLiteral("Bei vorhandenen Festsetzungen Benutzeränderungen aus dem Quellprofil übernehmen"), this)),
      m_progress(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Objektprofile abgleichen"));
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("GB1"));
    ui::placeInDialogUnits(*frame, {5, 2, 325, 247});
    m_source = profileList(this, "LSTQUELLPROFIL", 13);
    m_target = profileList(this, "LSTZIELPROFIL", 174);
    auto *from = new QLabel(QStringLiteral("Daten kopieren aus Profil"), this);
    from->setObjectName(QStringLiteral("FTQUELLE"));
    ui::placeInDialogUnits(*from, {11, 11, 109, 12});
    auto *into = new QLabel(QStringLiteral("Daten einfügen in Profil"), this);
    into->setObjectName(QStringLiteral("FTZIEL"));
    ui::placeInDialogUnits(*into, {172, 11, 146, 12});
    m_userChanges->setObjectName(QStringLiteral("CHKUSERMOD"));
    ui::placeInDialogUnits(*m_userChanges, {12, 204, 309, 21});
    m_progress->setObjectName(QStringLiteral("PROGBJOIN"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    ui::placeInDialogUnits(*m_progress, {12, 228, 308, 13});
    // Each button's object name is also its slot's name. The lambda calls PBOK or PBCANCEL through
    // the meta-object system, which is why both are Q_INVOKABLE.
    for (const auto &[name, caption, x] : {std::tuple{"PBOK", "OK", 214}, std::tuple{"PBCANCEL", "Abbrechen", 278}}) {
        auto *push = new QPushButton(QString::fromLatin1(caption), this);
        push->setObjectName(QString::fromLatin1(name));
        ui::placeInDialogUnits(*push, {x, 256, 53, 12});
        const QByteArray method(name);
        connect(push, &QPushButton::clicked, this, [this, method] { QMetaObject::invokeMethod(this, method.constData()); });
    }
    ui::resizeToDialogUnits(*this, {333, 278});
    // The lists grow with the dialog, what stands below them follows its lower edge.
    SETDYNALIGNMENT(frame, DynAlignment::WIDTH_AND_HEIGHT);
    SETDYNALIGNMENT(m_source, DynAlignment::HEIGHT);
    SETDYNALIGNMENT(m_target, DynAlignment::WIDTH_AND_HEIGHT);
    SETDYNALIGNMENT(m_userChanges, DynAlignment::Y);
    SETDYNALIGNMENT(m_progress, DynAlignment::Y);
    SETDYNALIGNMENT(button(QStringLiteral("PBOK")), DynAlignment::X_AND_Y);
    SETDYNALIGNMENT(button(QStringLiteral("PBCANCEL")), DynAlignment::X_AND_Y);
    // OK stays off until LISTBOXSELECT sees two different tables. The lists are filled before the
    // signals are connected, so filling them does not change this.
    button(QStringLiteral("PBOK"))->setEnabled(false);
    INITLISTBOX(profiles);
    connect(m_source, &QListWidget::currentItemChanged, this, &WDLGOBJPROFJOIN::LISTBOXSELECT);
    connect(m_target, &QListWidget::currentItemChanged, this, &WDLGOBJPROFJOIN::LISTBOXSELECT);
}

QPushButton *WDLGOBJPROFJOIN::button(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

void WDLGOBJPROFJOIN::INITLISTBOX(maker::dbObjProf &profiles)
{
    // Both lists are filled by walking the same table, so the record pointer is saved here and put
    // back afterwards.
    const quint32 kept = profiles.RECNO();
    for (QListWidget *list : {m_source, m_target}) {
        list->clear();
        for (profiles.GOTOP(); !profiles.ISEOF(); profiles.SKIP()) {
            auto *item = new QListWidgetItem(profiles.FIELDGETTRIM(QStringLiteral("PNAME")).trimmed(), list);
            // Qt::UserRole holds the profile's table name, which LISTBOXSELECT and PBOK compare
            // and pass on.
            item->setData(Qt::UserRole, profiles.FIELDGETTRIM(QStringLiteral("DATEI")).trimmed());
        }
    }
    profiles.GOTO(kept);
}

void WDLGOBJPROFJOIN::LISTBOXSELECT()
{
    const QListWidgetItem *from = m_source->currentItem();
    const QListWidgetItem *into = m_target->currentItem();
    // The tables decide: two names can never stand for the same table here.
    button(QStringLiteral("PBOK"))
        ->setEnabled(from && into && from->data(Qt::UserRole).toString() != into->data(Qt::UserRole).toString());
}

void WDLGOBJPROFJOIN::PBOK()
{
    // Without two current items there is nothing to merge.
    if (!m_source->currentItem() || !m_target->currentItem())
        return;
    // Both buttons are off while the merge runs, so it can be neither started twice nor cancelled
    // midway.
    button(QStringLiteral("PBOK"))->setEnabled(false);
    button(QStringLiteral("PBCANCEL"))->setEnabled(false);
    const MergeOutcome outcome =
        mergeProfiles(m_source->currentItem()->data(Qt::UserRole).toString(),
                      m_target->currentItem()->data(Qt::UserRole).toString(), m_userChanges->isChecked(),
                      [this](int percent) {
                          m_progress->setValue(percent);
                          // repaint() draws the bar immediately instead of waiting for the event
                          // loop.
                          m_progress->repaint();
                      });
    if (!outcome.done) {
        platform::MessageBoxRequest box;
        box.caption = windowTitle();
        box.text = outcome.error;
        box.icon = platform::MessageIcon::Error;
        box.owner = this;
        platform::messageService().showMessage(box);
        // Cancel comes back at once. OK comes back only through LISTBOXSELECT, so it again follows
        // the current marks.
        button(QStringLiteral("PBCANCEL"))->setEnabled(true);
        LISTBOXSELECT();
        return;
    }
    // Closes with result 1 once mergeProfiles reports done.
    ENDDIALOG(1);
}

void WDLGOBJPROFJOIN::PBCANCEL()
{
    ENDDIALOG(2);
}

} // namespace catalog
