/*
 * Lists the projects of the project table as icons, shows the information text of the one clicked
 * and opens it through the ProjectShell on OK; WDLGPROJEKTLOESCHEN reuses the list but confirms
 * and deletes the record instead. The constructor fills the list and ends the dialog at once when
 * the table stays locked, cannot be read or holds no projects; RUN then answers 0 without showing
 * it. Clicks reach LISTVIEWMOUSEBUTTONDOWN through an event filter on the viewport. finish closes
 * the table, unregisters the dialog from the shell and ends it, once only.
 */
#include "projects/explorer/projectdialogs.h"

#include "maker/collationtext.h"
#include "maker/myserver.h"
#include "platform/eventsounds.h"
#include "platform/messageservice.h"
#include "projects/explorer/projectshell.h"
#include "projects/explorer/projecttable.h"
#include "projects/pm_db.h"
#include "resources/images.h"
#include "ui/dialogunits.h"
#include "ui/lockedtable.h"
#include "ui/mywarning.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace projects {

WDLGPROJEKTLADEN::WDLGPROJEKTLADEN(QWidget *owner, ProjectShell &shell)
    : maker::MYDIALOGWINDOW(owner, true), m_shell(shell), m_list(new QListWidget(this)), m_info(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("WDLGPROJEKTLADEN"));
    setWindowTitle(QStringLiteral("Projekt laden"));
    m_list->setObjectName(QStringLiteral("LV_PROJEKTE"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSortingEnabled(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true); // a long name goes on below its icon
    m_list->setToolTip(QStringLiteral("Liste aller vorhandenen Projekte"));
    m_list->viewport()->installEventFilter(this);
    m_info->setObjectName(QStringLiteral("MLE_INFO"));
    m_info->setToolTip(QStringLiteral("Projektinformation"));
    auto *group = new QGroupBox(QStringLiteral("Information"), this);
    group->setObjectName(QStringLiteral("GB_INFO"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_info);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("PB_OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbruch"), this);
    cancel->setObjectName(QStringLiteral("PB_ABBRUCH"));
    connect(ok, &QPushButton::clicked, this, [this] { PB_OK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { PB_ABBRUCH(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 2);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    m_list->setIconSize(QSize(32, 32));
    ui::resizeToDialogUnits(*this, {289, 209});
    CENTER();

    // A chooser that offers only a part of the projects would let the planner take it for the
    // whole list: where another program's lock keeps the table from being read, he tries
    // again or the dialog does not open.
    m_table = openProjectTable();
    // Only a lock is retried; any other failure to open falls through to the error box below.
    while (!m_table->USED() && m_table->STATUSKIND() == maker::ServerError::Locked) {
        if (!ui::retryLockedTable(this, windowTitle(), m_table->STATUS())) {
            PB_ABBRUCH();
            return;
        }
        m_table = openProjectTable();
    }
    // listProjects clears the list through the first callback and adds one item with the trimmed
    // P_NAME per project through the second; a false answer cancels the dialog.
    if (m_table->USED()
        && !listProjects(*m_table, this, windowTitle(), [this] { m_list->clear(); }, [this] {
               new QListWidgetItem(resources::icon(resources::Image::ICOPROJEKTCLOSED),
                                   m_table->FIELDGETTRIM(fields::P_NAME), m_list);
           })) {
        PB_ABBRUCH();
        return;
    }
    if (!m_table->USED()) {
        platform::messageService().showMessage(
            {QStringLiteral("Projekt laden"),
             QStringLiteral("Ich konnte die Datei ") + QString::fromLatin1(PM_DB_KF::CNAME)
                 + QStringLiteral(" nicht öffnen!\r\n") + m_table->failureReport(),
             platform::MessageIcon::Error, platform::MessageButtons::Ok, 1, this});
        PB_ABBRUCH();
        return;
    }
    // Deleted records are no projects: a table that holds only those has none to offer.
    if (m_list->count() == 0) {
        platform::messageService().showMessage(
            {QStringLiteral("Projekt laden"),
             QStringLiteral("Es wurde noch kein Projekt angelegt!\r\nBitte wählen Sie im Menü 'Projekt neu'"),
             platform::MessageIcon::Warning, platform::MessageButtons::Ok, 1, this});
        PB_ABBRUCH();
        return;
    }
    // The shell learns of the dialog only once it has projects to offer; finish clears the entry
    // again.
    m_shell.setNPROJEKTLADEN(this);
}

WDLGPROJEKTLADEN::~WDLGPROJEKTLADEN() = default;

int WDLGPROJEKTLADEN::RUN()
{
    return m_ended ? 0 : SHOW();
}

QString WDLGPROJEKTLADEN::infoText() const
{
    return m_info->toPlainText();
}

void WDLGPROJEKTLADEN::finish()
{
    // m_ended makes finish run only once, although a cancelling constructor and later buttons may
    // each call it.
    if (m_ended)
        return;
    m_ended = true;
    if (m_table && m_table->USED())
        m_table->CLOSE();
    m_shell.setNPROJEKTLADEN(nullptr);
    // The result is 0 on OK too; the chosen project is opened afterwards.
    ENDDIALOG(0);
}

void WDLGPROJEKTLADEN::PB_ABBRUCH()
{
    finish();
}

void WDLGPROJEKTLADEN::PB_OK()
{
    if (m_ended)
        return;
    // The name is taken before finish, and the project is opened only after the table is closed
    // and the dialog has ended; a blank choice just closes it.
    const QString name = m_pressed;
    finish();
    if (!name.trimmed().isEmpty())
        m_shell.DATEIPROJEKTBEARBEITEN(name.trimmed());
}

void WDLGPROJEKTLADEN::preselect(const QString &name)
{
    if (name.trimmed().isEmpty())
        return;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        // Names are compared trimmed; the first match is selected and handled as if pressed, which
        // loads its information.
        if (item->text().trimmed() == name.trimmed()) {
            m_list->setCurrentItem(item);
            m_list->scrollToItem(item);
            LISTVIEWMOUSEBUTTONDOWN(item);
            return;
        }
    }
}

void WDLGPROJEKTLADEN::LISTVIEWMOUSEBUTTONDOWN(QListWidgetItem *item)
{
    // A press on empty space beeps and keeps the previous choice and its information.
    if (!item) {
        platform::WARNINGBEEP();
        return;
    }
    m_pressed = item->text();
    m_info->clear();
    // seekProjectOrAsk places the table on the project's record before INFO is read, and its
    // "\r\n" breaks become "\n" for the text box.
    if (m_table && m_table->USED() && seekProjectOrAsk(*m_table, m_pressed, this, windowTitle()))
        m_info->setPlainText(m_table->FIELDGET(fields::INFO).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void WDLGPROJEKTLADEN::LISTVIEWMOUSEBUTTONDOUBLECLICK(QListWidgetItem *item)
{
    // The press that precedes a double-click has already set m_pressed to this item.
    if (item)
        PB_OK();
}

bool WDLGPROJEKTLADEN::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        QListWidgetItem *item = m_list->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (event->type() == QEvent::MouseButtonPress)
            LISTVIEWMOUSEBUTTONDOWN(item);
        else
            LISTVIEWMOUSEBUTTONDOUBLECLICK(item);
    }
    // The events are passed on, so the list still selects and scrolls as usual.
    return MYDIALOGWINDOW::eventFilter(watched, event);
}

WDLGPROJEKTLOESCHEN::WDLGPROJEKTLOESCHEN(QWidget *owner, ProjectShell &shell) : WDLGPROJEKTLADEN(owner, shell)
{
    setObjectName(QStringLiteral("WDLGPROJEKTLOESCHEN"));
    // The title is set after the base constructor has loaded the list, so any message shown there
    // uses "Projekt laden" as its caption.
    setWindowTitle(QStringLiteral("Projekt löschen"));
}

void WDLGPROJEKTLOESCHEN::PB_OK()
{
    if (hasEnded())
        return;
    const QString name = m_pressed.trimmed();
    const QString caption = QStringLiteral("Projekt löschen");
    if (name.isEmpty()) {
        finish();
        return;
    }
    // An open project, matched by collationUpper of its name, is refused with a warning. Otherwise
    // the record is sought and deleted only after a Yes, and projects are marked changed only when
    // both steps succeed.
    if (m_shell.ISOPENPROJEKT(maker::collationUpper(name))) {
        platform::messageService().showMessage({caption, QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"),
                                                platform::MessageIcon::Warning, platform::MessageButtons::Ok, 1, this});
    } else if (ui::MYWARNING(this, caption, QStringLiteral("Wollen Sie das Projekt ") + name + QStringLiteral(" ")
                                                 + QStringLiteral("wirklich löschen?"))
                       .SHOW()
                   == platform::MessageResult::Yes
               && seekProjectOrAsk(*m_table, name, this, caption) && deleteProjectRecord(*m_table, name, this)) {
        m_shell.setPROJEKTCHANGED(true);
    }
    // finish runs on every path and comes after the deletion, because it closes the table that
    // deleteProjectRecord works on.
    finish();
}

} // namespace projects
