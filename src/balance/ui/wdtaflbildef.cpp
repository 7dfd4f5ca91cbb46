/*
 * Implements the schema editor: the form is built once, and what it shows is always rebuilt from a
 * Shown snapshot that read() fills from m_schemas. Each change (new schema, sum, group, area,
 * deletion) goes through runStep, which lets the planner retry past another program's lock, and is
 * then followed by refresh(), which reads the tables again and shows them. m_madeHere carries the
 * values of sum and group nodes made in this window into the tree's ValueRole, keyed by
 * upper-cased name, and is dropped when another schema is shown. EXTRASFLBIL is the way in: it
 * refuses while a balance is shown and discards any editor whose opening met a lock.
 */
#include "balance/ui/wdtaflbildef.h"

#include "maker/catalogtables.h"
#include "maker/ui/wdlgeingabe.h"
#include "platform/messageservice.h"
#include "resources/images.h"
#include "ui/dialogunits.h"
#include "ui/lockedtable.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QHeaderView>
#include <QTreeWidget>

namespace balance::ui {
namespace {

const QString kCaption = QStringLiteral("Flächenbilanz");
const QString sumPrompt = QStringLiteral("Bitte geben Sie die Bezeichnung für die Flächenbilanz-Summe ein");
constexpr int NameRole = Qt::UserRole;
constexpr int AreaRole = Qt::UserRole + 1;
constexpr int ValueRole = Qt::UserRole + 2;   // the node's value: what an area below it takes as PARENTCODE
// Same role number as NameRole; it is only set on entries of the area list, never on tree items,
// so the two do not collide.
constexpr int CodeRole = Qt::UserRole;

// The AskText used when the constructor gets none: shows the input dialog and returns whatever it
// holds after SHOW returns.
QString askWithInputDialog(QWidget *owner, const QString &prompt)
{
    maker::WDLGEINGABE input(owner, prompt, false);
    input.SHOW();
    return input.EINGABE();
}

} // namespace

WDTAFLBILDEF::WDTAFLBILDEF(QWidget *owner, AskText ask)
    : ::ui::MYDATAWINDOW(owner), m_ask(ask ? std::move(ask) : AskText(askWithInputDialog))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Flächenbilanzen verwalten"));
    // Restored at the end of the constructor; there is no early return in between, so every path
    // restores it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    buildForm();
    // The catalogue's area types are read once: the changes re-read only the schema tables.
    maker::dbFestsetz catalogue(maker::GetCurrentProfile(true));
    // The catalogue's area types feed the area list; a locked catalogue is recorded like a locked
    // schema table, so EXTRASFLBIL offers a retry for it too.
    if (catalogue.USED())
        m_areaTypes = catalogueAreaTypes(catalogue, &m_lockedOut);
    else if (catalogue.STATUSKIND() == maker::ServerError::Locked)
        m_lockedOut = catalogue.STATUS();
    // A schema table that failed for any reason other than a lock is only reported here; the
    // window still opens.
    if (!m_schemas.isOpen() && m_schemas.lockedOut().isEmpty())
        warn(m_schemas.error());
    // EXTRASFLBIL asks the planner about a lock that keeps the opening from the tables.
    if (m_lockedOut.isEmpty()) {
        Shown shown;
        // Tables are read only when no lock has been met yet; a lock met while reading becomes
        // m_lockedOut, and the editor is then deleted unshown by EXTRASFLBIL.
        if (read(0, shown)) {
            showTables(shown);
            // The first schema shown may have no nodes yet; the planner is then asked for its sum
            // node right away.
            askSumNode(shown);
        } else {
            m_lockedOut = m_schemas.lockedOut();
        }
    }
    // showTables fills the box with signals blocked, so EDITCHANGE has not run; the text is an
    // existing schema's name, so "&Neu..." starts disabled.
    m_newButton->setEnabled(false);
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    QApplication::restoreOverrideCursor();
}

WDTAFLBILDEF::~WDTAFLBILDEF() = default;

void WDTAFLBILDEF::EXTRASFLBIL(QWidget *shell, bool balanceShown)
{
    if (balanceShown) {
        platform::showMessageBox(kCaption,
                                 QStringLiteral("Ich kann die Flächenbilanzverwaltung nicht laden,\r\n"
                                                "wenn eine Flächenbilanz angezeigt wird!\r\n"
                                                "Bitte schließen Sie das Flächenbilanzfenster!"),
                                 platform::MessageIcon::Warning, shell);
        return;
    }
    for (;;) {
        // Each pass builds a fresh editor, which reads the catalogue and the schemas from the
        // start.
        auto *editor = new WDTAFLBILDEF(shell);
        const QString lockedOut = editor->m_lockedOut;
        if (lockedOut.isEmpty()) {
            editor->show();
            return;
        }
        // An editor on schemas read in part would offer to make what is there already.
        delete editor;
        if (!::ui::retryLockedTable(shell, kCaption, lockedOut))
            return;
    }
}

void WDTAFLBILDEF::buildForm()
{
    QWidget *form = formView();
    auto *schemaFrame = new QGroupBox(QStringLiteral("&Flächenbilanzschema"), form);
    ::ui::placeInDialogUnits(*schemaFrame, 10, 6, 331, 34);
    m_schemaBox = new QComboBox(form);
    m_schemaBox->setObjectName(QStringLiteral("CMBSCHEMA"));
    // The edit text is the name of a schema to create: NoInsert keeps Enter from adding it to the
    // list, PBNEU makes it.
    m_schemaBox->setEditable(true);
    m_schemaBox->setInsertPolicy(QComboBox::NoInsert);
    ::ui::placeInDialogUnits(*m_schemaBox, 16, 17, 150, 12);
    connect(m_schemaBox, &QComboBox::editTextChanged, this, &WDTAFLBILDEF::EDITCHANGE);
    // activated comes only from the user picking an entry, not from the programmatic index changes
    // in showTables or LISTBOXSELECT.
    connect(m_schemaBox, &QComboBox::activated, this, &WDTAFLBILDEF::LISTBOXSELECT);

    m_newButton = new QPushButton(QStringLiteral("&Neu..."), form);
    m_newButton->setObjectName(QStringLiteral("PBNEU"));
    ::ui::placeInDialogUnits(*m_newButton, 175, 18, 46, 12);
    connect(m_newButton, &QPushButton::clicked, this, &WDTAFLBILDEF::PBNEU);
    auto *deleteButton = new QPushButton(QStringLiteral("&Löschen"), form);
    deleteButton->setObjectName(QStringLiteral("PBLOESCHEN"));
    ::ui::placeInDialogUnits(*deleteButton, 290, 18, 46, 12);
    connect(deleteButton, &QPushButton::clicked, this, &WDTAFLBILDEF::PBLOESCHEN);

    // Labels are not edited in place: nodes are found by their names.
    m_tree = new QTreeWidget(form);
    m_tree->setObjectName(QStringLiteral("TRVSCHEMA"));
    m_tree->setHeaderHidden(true);
    // Names keep their whole length: the tree scrolls sideways rather than cut them.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    ::ui::placeInDialogUnits(*m_tree, 10, 44, 156, 184);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { TREEVIEWMOUSEBUTTONDOUBLECLICK(item); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        // "&Neue Gruppe" is enabled only for a current group item; with no current item it is
        // disabled.
        m_newGroup->setEnabled(current && !current->data(0, AreaRole).toBool());
    });

    m_menu = new QMenu(this);
    m_newGroup = m_menu->addAction(QStringLiteral("&Neue Gruppe"), this, &WDTAFLBILDEF::NEUEGRUPPE);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("&Löschen"), this, &WDTAFLBILDEF::DELETEELEM);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_tree->viewport()->mapToGlobal(at)); });

    auto *areaFrame = new QGroupBox(QStringLiteral("Flächen"), form);
    ::ui::placeInDialogUnits(*areaFrame, 176, 44, 166, 184);
    m_areaList = new QListWidget(form);
    m_areaList->setObjectName(QStringLiteral("LSTFLAECHEN"));
    ::ui::placeInDialogUnits(*m_areaList, 181, 54, 157, 170);
    // A double click adds the clicked area type below the selected group; PBAPPEND reads the
    // list's current item.
    connect(m_areaList, &QListWidget::itemDoubleClicked, this, &WDTAFLBILDEF::PBAPPEND);

    auto *ok = new QPushButton(QStringLiteral("&Ok"), form);
    ok->setObjectName(QStringLiteral("PBABBRUCH"));
    ::ui::placeInDialogUnits(*ok, 289, 236, 53, 12);
    connect(ok, &QPushButton::clicked, this, &WDTAFLBILDEF::PBABBRUCH);

    ::ui::resizeToDialogUnits(*this, QSize(349, 256));
}

void WDTAFLBILDEF::warn(const QString &text)
{
    platform::showMessageBox(kCaption, text, platform::MessageIcon::Warning, this);
}

SchemaName WDTAFLBILDEF::currentSchema() const
{
    const int index = m_schemaBox->currentIndex();
    if (index < 0)
        return {};
    // The number travels as the item's data, so the name shown and the schema number stay paired.
    return {m_schemaBox->itemText(index), m_schemaBox->itemData(index).toInt()};
}

// The step is run again from the start on each retry, so it must be repeatable; PBNEU's lambda,
// for example, assigns the new number anew each time.
WDTAFLBILDEF::Step WDTAFLBILDEF::runStep(const std::function<bool()> &step)
{
    for (;;) {
        if (step())
            return Step::Done;
        const QString locked = m_schemas.lockedOut();
        if (locked.isEmpty()) {
            // Without a lock the failure is final: the planner is shown the error and the caller
            // gets Failed, which most callers still follow with a refresh to show the real state.
            warn(m_schemas.error());
            return Step::Failed;
        }
        if (!::ui::retryLockedTable(this, kCaption, locked))
            return Step::Cancelled;
    }
}

bool WDTAFLBILDEF::read(int current, Shown &shown)
{
    shown.schemas = m_schemas.schemas();
    // A lock on reading the schema list stops here, before any nodes are read.
    if (!m_schemas.lockedOut().isEmpty())
        return false;
    const auto chosen = std::find_if(shown.schemas.begin(), shown.schemas.end(),
                                     [&](const SchemaName &schema) { return schema.number == current; });
    // The requested schema is kept if it still exists, else the first one, else 0; e.g. current 7
    // after it was deleted, with schemas 3 and 5 left, gives 3.
    shown.current = chosen != shown.schemas.end() ? current : (shown.schemas.isEmpty() ? 0 : shown.schemas.first().number);
    shown.nodes = shown.current > 0 ? m_schemas.nodes(shown.current) : QList<SchemaNode>{};
    // Checked again because reading the nodes can meet a lock of its own.
    return m_schemas.lockedOut().isEmpty();
}

void WDTAFLBILDEF::refresh(int current, bool askSum)
{
    Shown shown;
    if (runStep([&] { return read(current, shown); }) != Step::Done) {
        // Gives up on Failed as well as Cancelled: a window whose reading stopped closes (and
        // deletes itself) rather than show stale tables.
        close();
        return;
    }
    showTables(shown);
    if (askSum)
        askSumNode(shown);
}

void WDTAFLBILDEF::showTables(const Shown &shown)
{
    {
        // Blocks editTextChanged while the box is cleared and filled, so EDITCHANGE does not run
        // for these programmatic texts.
        const QSignalBlocker blocker(m_schemaBox);
        m_schemaBox->clear();
        for (const SchemaName &schema : shown.schemas)
            m_schemaBox->addItem(schema.name, schema.number);
        // With shown.current 0 findData gives -1, leaving no schema selected.
        m_schemaBox->setCurrentIndex(m_schemaBox->findData(shown.current));
    }
    m_shownSchemas = shown.schemas;
    m_shownSchema = shown.current;
    // Values made in this window belong to one schema; showing another schema drops them.
    if (shown.current != m_madeHereSchema) {
        m_madeHere.clear();
        m_madeHereSchema = shown.current;
    }
    m_tree->clear();
    const QIcon groupIcon = resources::schemaTreeImage(1);
    const QIcon areaIcon = resources::schemaTreeImage(2);
    QHash<QString, QTreeWidgetItem *> items;
    for (const SchemaNode &node : shown.nodes) {
        // Tree items are found by name ignoring case, so a node whose upper-cased name was already
        // placed is left out; the first one wins.
        const QString key = node.name.toUpper();
        if (items.contains(key))
            continue;
        // Only groups already placed are in items, so a node must come after its parent in
        // shown.nodes; areas are never parents.
        QTreeWidgetItem *parent = items.value(node.parentName);
        const bool top = !node.isArea && node.parentName == QStringLiteral("ROOT");
        // A node that is neither a top group under "ROOT" nor below a placed group is not shown.
        if (!top && !parent)
            continue;
        auto *item = new QTreeWidgetItem({node.name});
        item->setData(0, NameRole, node.name);
        item->setData(0, AreaRole, node.isArea);
        // A node made in this window takes its recorded value ("0" or "GRUP"); any other takes its
        // code as read.
        item->setData(0, ValueRole, m_madeHere.value(key, node.code));
        item->setIcon(0, node.isArea ? areaIcon : groupIcon);
        if (top) {
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
            m_tree->addTopLevelItem(item);
        } else {
            parent->addChild(item);
        }
        if (!node.isArea)
            items.insert(key, item);
    }
    m_tree->expandAll();
    m_areaList->clear();
    // Only catalogue types the shown schema does not hold yet are offered for adding.
    for (const AreaType &type : areaTypesNotIn(m_areaTypes, shown.nodes)) {
        auto *entry = new QListWidgetItem(type.text, m_areaList);
        entry->setData(CodeRole, type.code);
    }
}

void WDTAFLBILDEF::askSumNode(const Shown &shown)
{
    // Asks only when a schema is shown and has no nodes at all.
    if (shown.current == 0 || !shown.nodes.isEmpty())
        return;
    const QString answer = m_ask(this, sumPrompt);
    if (answer.trimmed().isEmpty())
        return;
    const Step step = runStep([&] { return m_schemas.addSumNode(shown.current, answer); });
    // Cancelled leaves the window as it is; Failed still refreshes below, so the tree shows what
    // the table holds.
    if (step == Step::Cancelled)
        return;
    // The sum node's value is recorded only when it was really written.
    if (step == Step::Done)
        m_madeHere.insert(answer.trimmed().toUpper(), QStringLiteral("0"));
    refresh(shown.current, false);
}

QTreeWidgetItem *WDTAFLBILDEF::findNode(const QString &name) const
{
    // Walks every item depth first; the name is compared trimmed and ignoring case, and the first
    // match is returned.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, NameRole).toString().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return *it;
    }
    return nullptr;
}

void WDTAFLBILDEF::selectNode(const QString &name)
{
    // A node no longer there (for example just deleted) falls back to the first top-level item,
    // when there is one.
    if (QTreeWidgetItem *item = findNode(name))
        m_tree->setCurrentItem(item);
    else if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

QString WDTAFLBILDEF::selectedNodeName() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, NameRole).toString() : QString();
}

bool WDTAFLBILDEF::selectedIsGroup() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item && !item->data(0, AreaRole).toBool();
}

void WDTAFLBILDEF::EDITCHANGE(const QString &text)
{
    // Checked against the schemas shown, not read at every key typed: the new schema is
    // checked against the table when it is made.
    QString error;
    // checkSchemaName leaves error empty when the name is acceptable against the schemas shown.
    checkSchemaName(text, m_shownSchemas, &error);
    m_newButton->setEnabled(error.isEmpty());
}

void WDTAFLBILDEF::PBNEU()
{
    const QString typed = m_schemaBox->currentText();
    QString error;
    checkSchemaName(typed, m_shownSchemas, &error);
    if (!error.isEmpty()) {
        warn(error);
        return;
    }
    // The sum is asked first, so that the schema and its sum are written together: a schema
    // is never left without the sum the planner named.
    const QString sum = m_ask(this, sumPrompt);
    int number = 0;
    // createSchema returns 0 on failure; Failed and Cancelled both leave the window unrefreshed.
    if (runStep([&] { return (number = m_schemas.createSchema(typed, sum)) != 0; }) != Step::Done)
        return;
    m_newButton->setEnabled(false);
    // m_madeHere is tied to the new schema before refresh, so showTables keeps the sum's "0"
    // instead of dropping it as another schema's value.
    m_madeHere.clear();
    m_madeHereSchema = number;
    if (!sum.trimmed().isEmpty())
        m_madeHere.insert(sum.trimmed().toUpper(), QStringLiteral("0"));
    refresh(number, false);
}

void WDTAFLBILDEF::LISTBOXSELECT(int index)
{
    Shown shown;
    // read() falls back to the first schema when the chosen one has vanished, so the tree shown
    // may not be the one picked.
    if (runStep([&] { return read(m_schemaBox->itemData(index).toInt(), shown); }) == Step::Done) {
        showTables(shown);
        return;
    }
    // Given up: the schema box shows the schema whose tree is still shown.
    const QSignalBlocker blocker(m_schemaBox);
    // The box is set back without signals to the schema whose tree is still shown.
    m_schemaBox->setCurrentIndex(m_schemaBox->findData(m_shownSchema));
}

void WDTAFLBILDEF::PBLOESCHEN()
{
    const SchemaName schema = currentSchema();
    if (schema.number == 0)
        return;
    platform::MessageBoxRequest question;
    question.caption = QStringLiteral("Flächenbilanzschema löschen");
    question.text = QStringLiteral("Wollen Sie das Flächenbilanzschema \r\n") + schema.name +
                    QStringLiteral("\r\nwirklich löschen?");
    question.icon = platform::MessageIcon::Warning;
    question.buttons = platform::MessageButtons::YesNo;
    question.defaultButton = 2;
    question.owner = this;
    if (platform::messageService().showMessage(question) != platform::MessageResult::Yes)
        return;
    // Refreshed after Failed too; refresh(0, true) shows the first schema left and asks for its
    // sum if it has no nodes.
    if (runStep([&] { return m_schemas.deleteSchema(schema); }) != Step::Cancelled)
        refresh(0, true);
}

void WDTAFLBILDEF::PBABBRUCH() { close(); }

void WDTAFLBILDEF::PBAPPEND()
{
    const QListWidgetItem *entry = m_areaList->currentItem();
    // Without both a current group and a chosen area type nothing is written; focus returns to the
    // list.
    if (!m_tree->currentItem() || !entry) {
        m_areaList->setFocus();
        return;
    }
    if (!selectedIsGroup()) {
        warn(QStringLiteral("Sie müssen eine Gruppe markieren, um Flächen anzufügen!"));
        m_areaList->setFocus();
        return;
    }
    const QString parent = selectedNodeName();
    // The group's value: its code as read, or "0" or "GRUP" when made in this window, as
    // m_madeHere records.
    const QString parentCode = m_tree->currentItem()->data(0, ValueRole).toString();
    const AreaType type{entry->text(), entry->data(CodeRole).toString()};
    if (runStep([&] { return m_schemas.addArea(m_shownSchema, parent, type, parentCode); }) == Step::Cancelled)
        return;
    refresh(m_shownSchema, false);
    // The tree is rebuilt, so the group is reselected by name.
    selectNode(parent);
    m_areaList->setFocus();
}

void WDTAFLBILDEF::NEUEGRUPPE()
{
    // Also taken when no item is current, since selectedIsGroup is then false.
    if (!selectedIsGroup()) {
        warn(QStringLiteral("Eine Fläche kann keine Untergruppe besitzen!"));
        m_tree->setFocus();
        return;
    }
    const QString answer = m_ask(this, QStringLiteral("Bitte geben Sie die Bezeichnung für die neue Gruppe ein"));
    if (answer.trimmed().isEmpty())
        return;
    const QString parent = selectedNodeName();
    const Step step = runStep([&] { return m_schemas.addGroup(m_shownSchema, parent, answer); });
    if (step == Step::Cancelled)
        return;
    // Only a group really written gets the "GRUP" value; after Failed the refresh shows the table
    // as it is.
    if (step == Step::Done)
        m_madeHere.insert(answer.trimmed().toUpper(), QStringLiteral("GRUP"));
    refresh(m_shownSchema, false);
    selectNode(parent);
    m_tree->setFocus();
}

void WDTAFLBILDEF::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item)
{
    if (!item || !item->data(0, AreaRole).toBool())
        return;
    // The item above is remembered by name, because refresh replaces every item; it is reselected
    // after the area is gone.
    QTreeWidgetItem *above = m_tree->itemAbove(item);
    const QString aboveName = above ? above->data(0, NameRole).toString() : QString();
    const SchemaName schema = currentSchema();
    const QString name = item->data(0, NameRole).toString();
    // The schema comes from the box, which showTables and LISTBOXSELECT keep on the schema whose
    // tree is shown.
    if (runStep([&] { return m_schemas.deleteNode(schema.number, schema.name, name); }) == Step::Cancelled)
        return;
    refresh(schema.number, false);
    selectNode(aboveName);
}

void WDTAFLBILDEF::DELETEELEM()
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    const bool isArea = item->data(0, AreaRole).toBool();
    const QTreeWidgetItem *above = m_tree->itemAbove(item);
    const QString aboveName = above ? above->data(0, NameRole).toString() : QString();
    const SchemaName schema = currentSchema();
    const QString name = item->data(0, NameRole).toString();
    if (runStep([&] { return m_schemas.deleteNode(schema.number, schema.name, name); }) == Step::Cancelled)
        return;
    // After a group is deleted the schema may be left without nodes, so the sum is asked for
    // again; after an area it is not.
    refresh(schema.number, !isArea);
    if (isArea) {
        selectNode(aboveName);
        return;
    }
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

} // namespace balance::ui
