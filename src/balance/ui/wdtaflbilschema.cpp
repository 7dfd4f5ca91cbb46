/*
 * The schema page of the balance window: a box of at most kMostSchemas schemas, the chosen
 * schema's tree filled with the areas' balance, an info line and a print button. The constructor
 * fills only the box; setAreas hands over the balance list and builds the first tree, and
 * LISTBOXSELECT rebuilds it for another schema, letting the planner retry past a lock. A lock met
 * in the constructor or setAreas stays in m_lockedOut, and setAreas then reads nothing more. The
 * rows of the last tree built are kept in m_rows for printing, and selecting a row can zoom the
 * CAD side to its object.
 */
#include "balance/ui/wdtaflbilschema.h"

#include "balance/objectzoom.h"
#include "balance/ui/balancereport.h"
#include "balance/ui/wdtaflbil.h"
#include "maker/myserver.h"
#include "platform/messageservice.h"
#include "resources/images.h"
#include "platform/reports/rowsource.h"
#include "ui/dialogunits.h"
#include "ui/lockedtable.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace balance::ui {
namespace {

// The schema box offers this many schemas, the first by name.
constexpr int kMostSchemas = 800;
constexpr int HandleRole = Qt::UserRole;

} // namespace

// Each row becomes one line in the report's single column F, indented by a tab per level below the
// first; a row at level 3 reading "Wohnen" gives "\t\tWohnen".
platform::reports::Report schemaReport(const QString &workDirectory, const QList<SchemaRow> &rows)
{
    QList<QVariantList> lines;
    lines.reserve(rows.size());
    for (const SchemaRow &row : rows)
        lines.append({QString(row.level - 1, u'\t') + row.text});
    auto source = std::make_shared<platform::reports::MemoryRowSource>(QStringList{QStringLiteral("F")}, lines);
    return platform::reports::Report(workDirectory, QStringLiteral("FlBilSch.rpt"), {{QStringLiteral("FLPR"), source}});
}

WDTAFLBILSCHEMA::WDTAFLBILSCHEMA(WDTAFLBIL *owner) : ::ui::MYDATAWINDOW(owner), m_owner(owner)
{
    buildForm();
    const QSignalBlocker blocker(m_schemaBox);
    for (const SchemaName &schema : m_schemas.schemas(kMostSchemas))
        m_schemaBox->addItem(schema.name, schema.number);
    m_lockedOut = m_schemas.lockedOut();
}

void WDTAFLBILSCHEMA::buildForm()
{
    QWidget *form = formView();
    auto *label = new QLabel(QStringLiteral("Flächenbilanzschema:"), form);
    label->setObjectName(QStringLiteral("TXTSCHEMA"));
    ::ui::placeInDialogUnits(*label, 6, 10, 82, 12);
    m_schemaBox = new QComboBox(form);
    m_schemaBox->setObjectName(QStringLiteral("CMBSCHEMA"));
    ::ui::placeInDialogUnits(*m_schemaBox, 95, 9, 164, 12);
    connect(m_schemaBox, &QComboBox::activated, this, &WDTAFLBILSCHEMA::LISTBOXSELECT);

    m_tree = new QTreeWidget(form);
    m_tree->setObjectName(QStringLiteral("TRVSCHEMA"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true);
    ::ui::placeInDialogUnits(*m_tree, 6, 28, 320, 179);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { TREEVIEWSELECTIONCHANGED(current); });

    m_info = new QLabel(form);
    m_info->setObjectName(QStringLiteral("FT_FEHLER"));
    ::ui::placeInDialogUnits(*m_info, 6, 210, 262, 12);

    auto *print = new QPushButton(QStringLiteral("Drucken..."), form);
    print->setObjectName(QStringLiteral("PBDRUCKEN"));
    ::ui::placeInDialogUnits(*print, 272, 211, 53, 12);
    connect(print, &QPushButton::clicked, this, &WDTAFLBILSCHEMA::PBDRUCKEN);
}

void WDTAFLBILSCHEMA::setAreas(const BalanceList &areas)
{
    // The areas are kept even when a lock stops the tree from being built.
    m_areas = areas;
    if (!m_lockedOut.isEmpty())
        return;
    // The box's current entry is the first schema added, or none, giving 0 and an empty tree.
    m_shownSchema = m_schemaBox->currentData().toInt();
    const QList<SchemaNode> nodes = m_shownSchema > 0 ? m_schemas.nodes(m_shownSchema) : QList<SchemaNode>{};
    m_lockedOut = m_schemas.lockedOut();
    if (m_lockedOut.isEmpty())
        buildTree(nodes);
}

void WDTAFLBILSCHEMA::LISTBOXSELECT(int)
{
    const int number = m_schemaBox->currentData().toInt();
    for (;;) {
        // Read again on each retry; the shown schema changes only once the reading met no lock.
        const QList<SchemaNode> nodes = number > 0 ? m_schemas.nodes(number) : QList<SchemaNode>{};
        if (m_schemas.lockedOut().isEmpty()) {
            m_shownSchema = number;
            buildTree(nodes);
            return;
        }
        if (!::ui::retryLockedTable(this, balancePrintTexts(BalanceKind::Areas).title, m_schemas.lockedOut()))
            break;
    }
    // Given up: the box goes back, without signals, to the schema whose tree is still shown.
    const QSignalBlocker blocker(m_schemaBox);
    m_schemaBox->setCurrentIndex(m_schemaBox->findData(m_shownSchema));
}

void WDTAFLBILSCHEMA::buildTree(const QList<SchemaNode> &nodes)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_tree->clear();
    // The decimals of the first area are used for the whole balance; 0 when there are no areas.
    const int decimals = m_areas.items.isEmpty() ? 0 : m_areas.items.first().value.decimals;
    const SchemaBalance balance = buildSchemaBalance(nodes, m_areas, decimals);
    m_info->setText(schemaInfoText(balance));
    m_rows = schemaRows(balance);

    const QIcon groupIcon = resources::schemaTreeImage(1);
    const QIcon areaIcon = resources::schemaTreeImage(2);
    // The rows are depth first, so the parent of a row is the last row one level up.
    QList<QTreeWidgetItem *> levels;
    for (const SchemaRow &row : std::as_const(m_rows)) {
        auto *item = new QTreeWidgetItem({row.text});
        item->setData(0, HandleRole, row.handle);
        item->setIcon(0, row.isLeaf ? areaIcon : groupIcon);
        // Trimming to level-1 keeps only the ancestors of this row: level 1 leaves the list empty
        // and makes a top item, level 3 keeps two and hangs the row under the second.
        levels.resize(row.level - 1);
        if (levels.isEmpty()) {
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
            m_tree->addTopLevelItem(item);
        } else {
            levels.last()->addChild(item);
        }
        levels.append(item);
    }
    // Only the first top item is opened; deeper levels stay collapsed.
    if (m_tree->topLevelItemCount() > 0)
        m_tree->topLevelItem(0)->setExpanded(true);
    QApplication::restoreOverrideCursor();
}

void WDTAFLBILSCHEMA::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current)
{
    // Zooms only for a window opened on top by the CAD side with Auto&Zoom checked.
    if (!current || !m_owner->ONTOP() || !m_owner->QUICKZOOM())
        return;
    // A row without an object handle selects without zooming.
    const QString handle = current->data(0, HandleRole).toString().trimmed();
    if (!handle.isEmpty())
        zoomToObject(handle);
}

void WDTAFLBILSCHEMA::PBDRUCKEN()
{
    platform::reports::Report report = schemaReport(maker::workDirectory(), m_rows);
    if (!report.isValid()) {
        platform::showMessageBox(QStringLiteral("Flächenbilanz"),
                                 QStringLiteral("Die Druckvorlage FlBilSch.rpt fehlt oder ist fehlerhaft:\r\n") +
                                     report.errorText(),
                                 platform::MessageIcon::Warning);
        return;
    }
    // The schema prints under the area balance's texts.
    report.preview(balancePrintTexts(BalanceKind::Areas), this);
}

} // namespace balance::ui
