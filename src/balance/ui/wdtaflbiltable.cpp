/*
 * Shows one balance kind as a list page: the constructor reads the caller's table once into
 * m_balance, builds the form over that copy, and then sets the state of the zoom button. A press
 * on a row takes that row's handle only after the row's code is found again in the table, when the
 * table is ordered by code. That handle drives both the "Zeigen" button and the immediate zoom.
 * Copying and printing both work from the in-memory list, never from the table.
 */
#include "balance/ui/wdtaflbiltable.h"

#include "balance/balancetables.h"
#include "balance/objectzoom.h"
#include "balance/ui/balancelistmodel.h"
#include "balance/ui/balancereport.h"
#include "balance/ui/wdtaflbil.h"
#include "maker/collationtext.h"
#include "maker/myserver.h"
#include "maker/ui/widesttexts.h"
#include "platform/messageservice.h"
#include "ui/dialogunits.h"
#include "ui/lockedtable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace balance::ui {
namespace {

// Creates a named button of 53 by 12 dialog units at the given position; every button of the page
// shares that size.
QPushButton *button(QWidget *form, const char *name, const QString &caption, int x, int y)
{
    auto *b = new QPushButton(caption, form);
    b->setObjectName(QString::fromLatin1(name));
    ::ui::placeInDialogUnits(*b, x, y, 53, 12);
    return b;
}

// Fills the kind's title into the clipboard confirmation, so each balance kind names itself in the
// message.
QString confirmation(BalanceKind kind)
{
    const QString title = textsOf(kind).title;
    return QStringLiteral("Das Ergebnis für die ") + title +
           QStringLiteral(" wurde\r\nin die Windows-Zwischenablage kopiert!");
}

} // namespace

WDTAFLBILTABLE::WDTAFLBILTABLE(WDTAFLBIL *owner, maker::MYSERVER *table, BalanceKind mode)
    : ::ui::MYDATAWINDOW(owner), m_owner(owner), m_table(table)
{
    // Read before buildForm, because both the list model and sizeColumns take their rows from
    // m_balance.
    m_balance = readBalanceList(*m_table, mode);
    buildForm();
    // Must follow buildForm, which creates m_showButton; with no handle chosen yet, the button
    // starts disabled.
    CHKPBZEIGEN();
}

void WDTAFLBILTABLE::buildForm()
{
    QWidget *form = formView();
    connect(button(form, "PBDRUCKEN", QStringLiteral("&Drucken..."), 275, 202), &QPushButton::clicked, this,
            &WDTAFLBILTABLE::PBDRUCKEN);
    connect(button(form, "PBKOPIEREN", QStringLiteral("&Kopieren..."), 184, 203), &QPushButton::clicked, this,
            [this] { PBKOPIEREN(); });
    // The workbook is written for all pages at once by the window's button.
    button(form, "PBEXCEL", QStringLiteral("&Excel...."), 94, 203)->hide();
    // Kept in a member because CHKPBZEIGEN enables and disables it after every press.
    m_showButton = button(form, "PBZEIGEN", QStringLiteral("&Zeigen..."), 3, 203);
    connect(m_showButton, &QPushButton::clicked, this, &WDTAFLBILTABLE::PBZEIGEN);

    m_list = new QTreeView(form);
    m_list->setObjectName(QStringLiteral("LVBILANZ"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    // The model wraps m_balance and is parented to the list, so no item objects are created per
    // row.
    auto *model = new BalanceListModel(m_balance, m_list);
    m_list->setModel(model);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setSectionsMovable(true);
    ::ui::placeInDialogUnits(*m_list, 5, 8, 323, 187);
    // Reacts to the mouse button going down; a press beside the rows gives an invalid index whose
    // row() is -1, which only refreshes the button.
    connect(m_list, &QTreeView::pressed, this, [this](const QModelIndex &index) { LISTVIEWMOUSEBUTTONDOWN(index.row()); });

    // Runs after the model is set, because the header sections it sizes exist only then.
    sizeColumns();
}

// Example: widthChars 10 with an average char width of 7 gives a floor of 78 px; with a caption
// hint of 60 and a widest value of 95, the section becomes 95.
void WDTAFLBILTABLE::sizeColumns()
{
    // Each column as wide as its caption and its widest value, and no narrower than the
    // width the form gives it.
    const QList<ListColumn> columns = listColumns(mode());
    // One width collector per column, all in the list's font; cells.value(i) gives an empty string
    // when a row has fewer cells than there are columns.
    std::vector<maker::WidestTexts> values(std::size_t(columns.size()), maker::WidestTexts(m_list->font()));
    for (const BalanceItem &item : std::as_const(m_balance.items)) {
        const QStringList cells = listCells(m_balance, item);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i].add(cells.value(qsizetype(i)));
    }
    const int charWidth = m_list->fontMetrics().averageCharWidth();
    QHeaderView *header = m_list->header();
    for (int i = 0; i < int(columns.size()); ++i) {
        const int contents = values[std::size_t(i)].cellWidth(*m_list);
        header->resizeSection(i, std::max({columns.at(i).widthChars * charWidth + 8, header->sectionSizeHint(i), contents}));
    }
}

// An index outside 0..count-1, including -1, leaves the selection as it was.
void WDTAFLBILTABLE::LISTVIEWMOUSEBUTTONDOWN(int row)
{
    if (row >= 0 && row < m_balance.items.size()) {
        const BalanceItem &record = m_balance.items.at(row);
        // The table may have changed since the list was read: only a code still there counts.
        const quint32 recno = m_table->RECNO();
        // Only a table ordered by the code field can be searched; in any other order the row is
        // taken without checking it.
        const bool ordered = m_table->ORDER().compare(QString::fromLatin1(fields::CODE_NR), Qt::CaseInsensitive) == 0;
        if (!ordered || seekCode(record.code)) {
            m_selectedHandle = record.handle;
            // Zooms at once only while the window is on top and AutoZoom is on; otherwise the zoom
            // waits for "Zeigen".
            if (m_owner->ONTOP() && m_owner->QUICKZOOM())
                PBZEIGEN();
        } else {
            // The code is gone or the planner cancelled: the previous handle stays selected.
            m_table->GOTO(recno);
        }
    }
    // Runs for every press, including one beside the rows.
    CHKPBZEIGEN();
}

bool WDTAFLBILTABLE::seekCode(const QString &code)
{
    // Repeats the seek only while the failure is another program's lock and the planner chooses to
    // retry; any other failure, or a cancel, ends with false.
    for (;;) {
        // The code is passed in the upper-case form of the collation before the seek.
        if (m_table->SEEK(maker::collationUpper(code)))
            return true;
        if (m_table->STATUSKIND() != maker::ServerError::Locked ||
            !::ui::retryLockedTable(this, textsOf(mode()).title, m_table->STATUS()))
            return false;
    }
}

void WDTAFLBILTABLE::CHKPBZEIGEN()
{
    // With AutoZoom on, a press has already zoomed when the window was on top, so the button stays
    // disabled then.
    m_showButton->setEnabled(!m_selectedHandle.isEmpty() && !m_owner->QUICKZOOM());
}

void WDTAFLBILTABLE::PBZEIGEN() { zoomToObject(m_selectedHandle); }

// Reads the clipboard back and compares it with the text: a mismatch counts as a refusal. Passing
// false copies without the confirmation box.
bool WDTAFLBILTABLE::PBKOPIEREN(bool showMessage)
{
    const QString text = clipboardText(m_balance);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    const QString title = textsOf(mode()).title;
    if (clipboard->text() != text) {
        platform::showMessageBox(title, QStringLiteral("Die Zwischenablage hat die ") + title +
                                            QStringLiteral(" nicht angenommen."),
                                 platform::MessageIcon::Warning);
        return false;
    }
    if (showMessage)
        platform::showMessageBox(title, confirmation(mode()), platform::MessageIcon::Information);
    return true;
}

void WDTAFLBILTABLE::PBDRUCKEN()
{
    // Built from the kind's template in the work directory and from the list read at construction.
    platform::reports::Report report = balanceReport(maker::workDirectory(), m_balance);
    // A missing or faulty template shows the template's name and the report's error text, and
    // nothing is previewed.
    if (!report.isValid()) {
        platform::showMessageBox(textsOf(mode()).title,
                                 QStringLiteral("Die Druckvorlage ") + textsOf(mode()).reportTemplate +
                                     QStringLiteral(" fehlt oder ist fehlerhaft:\r\n") + report.errorText(),
                                 platform::MessageIcon::Warning);
        return;
    }
    // The preview is owned by this page and is printed under the kind's print texts.
    report.preview(balancePrintTexts(mode()), this);
}

} // namespace balance::ui
