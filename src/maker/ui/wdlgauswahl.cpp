/*
 * A modal chooser in two forms: a QListWidget of texts, or a QTableView over a ServerTableModel of
 * the server's records. Each constructor builds one of the two, leaving the other pointer null,
 * and calls addButtons() to lay it out above OK and Abbrechen. SHOW() runs the dialog, resets
 * every result and then reads the choice from whichever widget exists.
 */
#include "maker/ui/wdlgauswahl.h"

#include "maker/servertablemodel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace maker {

WDLGAUSWAHL::WDLGAUSWAHL(QWidget *owner, const QString &title, const QStringList &texts)
    : QDialog(owner), m_list(new QListWidget(this))
{
    setWindowTitle(title);
    m_list->setObjectName(QStringLiteral("AUSWAHL"));
    m_list->addItems(texts);
    // Preselects only when there are entries; with none, currentItem() stays null and AUSWAHL()
    // stays empty.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    // A double click confirms with the clicked item, which is current by then.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    addButtons(m_list);
}

WDLGAUSWAHL::WDLGAUSWAHL(QWidget *owner, const QString &title, MYSERVER &server, const QStringList &fields)
    : QDialog(owner), m_table(new QTableView(this)), m_model(new ServerTableModel(&server, this))
{
    setWindowTitle(title);
    m_table->setObjectName(QStringLiteral("AUSWAHL"));
    m_table->setModel(m_model);
    // Whole rows, one at a time and read-only, since only the row matters to SHOW().
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // With named fields, every column is hidden first and then only the named ones are shown, in
    // the order given.
    if (!fields.isEmpty()) {
        QHeaderView *header = m_table->horizontalHeader();
        for (int column = 0; column < m_model->columnCount(); ++column)
            header->setSectionHidden(column, true);
        for (int place = 0; place < fields.size(); ++place) {
            // The code takes FIELDPOS as counting from 1; a result of 0 or less gives a negative
            // column, and that field is skipped.
            const int column = server.FIELDPOS(fields.at(place)) - 1;
            if (column < 0)
                continue;
            header->setSectionHidden(column, false);
            // Moves the column from its current visual place to `place`: for fields {"B", "A"},
            // B's column goes to 0, then A's to 1.
            header->moveSection(header->visualIndex(column), place);
        }
    }
    if (m_model->rowCount() > 0)
        m_table->setCurrentIndex(m_model->index(0, 0));
    connect(m_table, &QTableView::doubleClicked, this, &QDialog::accept);
    addButtons(m_table);
}

void WDLGAUSWAHL::addButtons(QWidget *choices)
{
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Given the dialog as parent, the layout becomes the dialog's own, so this is called only once
    // per dialog.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(choices);
    layout->addWidget(buttons);
}

int WDLGAUSWAHL::SHOW()
{
    const bool confirmed = exec() == QDialog::Accepted;
    // Each result is reset first, so a cancel or a second SHOW() never reports an earlier choice.
    m_result = confirmed ? 1 : 2;
    m_auswahl.clear();
    m_record = 0;
    if (confirmed && m_list) {
        const QListWidgetItem *chosen = m_list->currentItem();
        m_auswahl = chosen ? chosen->text() : QString();
    }
    if (confirmed && m_table)
        m_record = m_model->recordOfRow(m_table->selectionModel()->currentIndex().row());
    return m_result;
}

} // namespace maker
